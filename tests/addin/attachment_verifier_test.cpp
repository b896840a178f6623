// The verification of attachment copies on a pool of threads: real packages written by the
// hosts, sound and damaged, their files removed as soon as they are handed over.
#include "addin/attachment_verifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/common/package.h"
#include "office/office_apps.h"
#include "office/word/word_host.h"
#include "os/files.h"
#include "os/platform_error.h"
#include "support/test_support.h"

namespace {

using addin::TAttachmentVerifier;
using os::Text;
using os::TextFromPath;
using office::ooxml::OfficeApp;

class AttachmentVerifier : public ::testing::Test {
 protected:
  void SetUp() override {
    auto word = office::ooxml::NewWordApplication();
    office::word::Document& doc = word->Documents().Add();
    doc.Content().InsertAfter(u"Quarterly figures");
    doc.SaveAs2(TextFromPath(dir / "whole.docx"));
    whole = testsupport::ReadFileBytes(dir / "whole.docx");
    office::ooxml::Package pkg = office::ooxml::Package::FromMemory(whole);
    pkg.Write("word/document.xml", "<broken>");
    broken = pkg.ToBytes();
  }
  // A copy of the bytes, handed over and removed at once, as the check does.
  size_t AddRemoved(TAttachmentVerifier& v, const std::string& bytes, OfficeApp app = OfficeApp::Word) {
    const auto file = dir / "copy.docx";
    testsupport::WriteFileBytes(file, bytes);
    const size_t ticket = v.Add(TextFromPath(file), app);
    std::filesystem::remove(file);
    return ticket;
  }

  testsupport::TempDir dir;
  std::string whole, broken;
};

// Each ticket answers for its own copy, read on under no name, whichever order the tickets
// are asked in and however many threads take them.
TEST_F(AttachmentVerifier, EachTicketAnswersForItsCopy) {
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    TAttachmentVerifier v(threads);
    std::vector<bool> expected;
    std::vector<size_t> tickets;
    for (int i = 0; i < 12; ++i) {
      const bool sound = i % 3 != 1;
      // An Excel workbook is not what a Word document's bytes are.
      const OfficeApp app = i == 5 ? OfficeApp::Excel : OfficeApp::Word;
      tickets.push_back(AddRemoved(v, sound ? whole : broken, app));
      expected.push_back(sound && i != 5);
    }
    for (size_t i = tickets.size(); i-- > 0;) EXPECT_EQ(v.OpensWhole(tickets[i]), expected[i]) << i;
    for (size_t i = 0; i < tickets.size(); ++i) EXPECT_EQ(v.OpensWhole(tickets[i]), expected[i]) << i;
  }
}

// A copy that is no package fails when it is handed over; one that is not there too.
TEST_F(AttachmentVerifier, ACopyThatCannotBeOpenedFailsWhenHandedOver) {
  TAttachmentVerifier v(2);
  EXPECT_THROW(AddRemoved(v, "not a zip"), os::PlatformError);
  EXPECT_THROW(v.Add(TextFromPath(dir / "missing.docx"), OfficeApp::Word), os::PlatformError);
  EXPECT_TRUE(v.OpensWhole(AddRemoved(v, whole)));
}

// Verifications never asked for are dropped or finished when the verifier goes.
TEST_F(AttachmentVerifier, GoesWithVerificationsNotAskedFor) {
  for (int round = 0; round < 3; ++round) {
    TAttachmentVerifier v(3);
    for (int i = 0; i < 20; ++i) AddRemoved(v, i % 2 ? whole : broken);
  }
  SUCCEED();
}

}  // namespace
