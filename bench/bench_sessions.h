#pragma once
// The add-in module in a test machine (in-memory registry, folders in a temporary directory,
// scripted prompts), connected to one in-memory host, for the document benches. A session is
// set up on construction; each host's session disconnects in its destructor, while its host
// still exists.
#include <filesystem>
#include <memory>

#include "addin_fixture.h"
#include "office/excel/excel_host.h"
#include "office/office_apps.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace benchsessions {

class Session : public addintest::ModuleFixture {
 public:
  void Start() {
    SetUp();
    ConnectAndStart();
  }
  void TestBody() override {}
  using ModuleFixture::framework;
  using ModuleFixture::module;
  using ModuleFixture::outlook;
  std::filesystem::path File(const char* leaf) const { return dir / leaf; }
};

// Word, with the marking in every header and footer.
class WordSession : public Session {
 public:
  ~WordSession() override { TearDown(); }
  WordSession() {
    Start();
    module.State().config.wordAddToHeader = true;
    module.State().config.wordAddToFooter = true;
  }
  void Connect() override { framework->ConnectWord(module, *app); }
  std::unique_ptr<office::word::Application> app = office::ooxml::NewWordApplication(&ui);
};

// Excel, with the marking in every worksheet's header and footer.
class ExcelSession : public Session {
 public:
  ~ExcelSession() override { TearDown(); }
  ExcelSession() {
    Start();
    module.State().config.excelAddToHeader = true;
    module.State().config.excelAddToFooter = true;
  }
  void Connect() override { framework->ConnectExcel(module, *app); }
  std::unique_ptr<office::excel::Application> app = office::ooxml::NewExcelApplication(&ui);
};

class PowerPointSession : public Session {
 public:
  ~PowerPointSession() override { TearDown(); }
  PowerPointSession() {
    Start();
    ui.ClearTranscript();
  }
  void Connect() override { framework->ConnectPowerPoint(module, *app); }
  std::unique_ptr<office::powerpoint::Application> app = office::ooxml::NewPowerPointApplication(&ui);
};

}  // namespace benchsessions
