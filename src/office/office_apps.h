#pragma once
// Starting the in-memory Office applications as automation starts them by ProgID, with their
// real file formats (.docx, .xlsx, .pptx) and the PDF exporter.
//
//   auto app = office::ooxml::CreateOleObject(u"Word.Application");
//   app.word->SetVisible(false);
//   auto& doc = app.word->Documents().Open(path);     // legacy .doc and encrypted files fail
//
// Each application gets the formats and the exporter; ui (may be null) answers their prompts.
#include <memory>

#include "office/excel/excel_host.h"
#include "office/powerpoint/powerpoint_host.h"
#include "os/text.h"
#include "ui/user_interface.h"
#include "office/word/word_host.h"

namespace office {
using os::Text;
using ui::UserInterface;
}  // namespace office

namespace office::ooxml {

std::unique_ptr<word::Application> NewWordApplication(UserInterface* ui = nullptr);
std::unique_ptr<excel::Application> NewExcelApplication(UserInterface* ui = nullptr);
std::unique_ptr<powerpoint::Application> NewPowerPointApplication(UserInterface* ui = nullptr);

// The application a ProgID names: exactly one member is set.
struct OfficeApplication {
  std::unique_ptr<word::Application> word;
  std::unique_ptr<excel::Application> excel;
  std::unique_ptr<powerpoint::Application> powerPoint;
};

// "Word.Application", "Excel.Application" or "PowerPoint.Application" (ignoring case);
// any other ProgID fails with "Invalid class string".
OfficeApplication CreateOleObject(const Text& progId, UserInterface* ui = nullptr);

}  // namespace office::ooxml
