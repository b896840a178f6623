// The Save As of a document that was never saved, in the three document hosts: the proposal is
// the documents folder with the document's name and the host's extension, a relative answer
// is taken in the documents folder, and a name without an extension gets the host's.
#include "office/common/host_documents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "office/excel/excel_host.h"
#include "office/fake_ui.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/machine.h"
#include "os/platform_error.h"
#include "support/test_support.h"

namespace {

using os::Text;
using os::TextFromPath;

struct Host {
  const char* name;
  Text newName;  // the name of a new document
  Text ext;
  // Makes a new document, saves it (the Save As prompt answers) and tells its full name
  // afterwards (empty when it has none).
  std::function<Text(ui::UserInterface&)> saveNew;
};

const Host kHosts[] = {
    {"Word", u"Document1", u".docx",
     [](ui::UserInterface& ui) {
       office::word::Application app(&ui);
       auto& doc = app.Documents().Add();
       doc.Save();
       return doc.Path().empty() ? Text() : doc.FullName();
     }},
    {"Excel", u"Book1", u".xlsx",
     [](ui::UserInterface& ui) {
       office::excel::Application app(&ui);
       auto& wb = app.Workbooks().Add();
       wb.Save();
       return wb.Path().empty() ? Text() : wb.FullName();
     }},
    {"PowerPoint", u"Presentation1", u".pptx",
     [](ui::UserInterface& ui) {
       office::powerpoint::Application app(&ui);
       auto& pres = app.Presentations().Add();
       pres.Save();
       return pres.Path().empty() ? Text() : pres.FullName();
     }},
};

TEST(SaveAsOfANewDocument, ProposesTheDocumentsFolderAndTakesRelativeAnswersThere) {
  testsupport::TempDir dir;
  os::FixedFolders folders(dir / "app", dir / "docs");
  os::MachineServices services;
  services.folders = &folders;
  const os::ScopedMachine machine(services);
  const Text docs = TextFromPath(dir / "docs");
  for (const Host& host : kHosts) {
    SCOPED_TRACE(host.name);
    const Text proposal = docs + u"/" + host.newName + host.ext;
    struct Case {
      Text answer;
      Text saved;
    };
    const Case cases[] = {
        {proposal, proposal},                                // the proposal accepted
        {u"report" + host.ext, docs + u"/report" + host.ext},  // a bare name
        {u"sub/../plan", docs + u"/plan" + host.ext},          // relative, without an extension
        {u"notes.v2", docs + u"/notes.v2"},                    // an extension of the user's choice
        {TextFromPath(dir / "elsewhere.x"), TextFromPath(dir / "elsewhere.x")},
        {u"", u""},                                            // cancelled
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(os::TextToUtf8(c.answer));
      dochosts_test::FakeUi ui;
      ui.fileNames.push_back(c.answer);
      EXPECT_EQ(host.saveNew(ui), c.saved);
      EXPECT_EQ(ui.prompts, std::vector<Text>{u"Save As|" + proposal});
    }
  }
}

// Without a documents folder nothing is proposed in the current folder: the save fails.
TEST(SaveAsOfANewDocument, FailsWithoutADocumentsFolder) {
  os::FixedFolders folders("relative/app", "relative/docs");
  os::MachineServices services;
  services.folders = &folders;
  const os::ScopedMachine machine(services);
  for (const Host& host : kHosts) {
    SCOPED_TRACE(host.name);
    dochosts_test::FakeUi ui;
    EXPECT_THROW(host.saveNew(ui), os::PlatformError);
    EXPECT_TRUE(ui.prompts.empty());
  }
}

}  // namespace
