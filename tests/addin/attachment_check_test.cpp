// The attachment classification check: attachments are real .docx, .xlsx, .pptx and PDF files
// written by the in-memory Office hosts and the PDF exporter, read back by the check through
// a temporary copy in the application-data folder.
#include "addin/attachment_check.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "addin/current_marking.h"
#include "addin/outlook_props.h"
#include "addin/pdf_marking_metadata.h"
#include "addin_fixture.h"
#include "base/file_lock.h"
#include "office/common/document_properties.h"
#include "office/common/package.h"
#include "office/excel/excel_host.h"
#include "office/office_apps.h"
#include "office/common/pdf_exporter.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace {

using namespace addin;
using addintest::Record;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using ui::PromptKind;
using os::Text;
using os::TextFromPath;
namespace fs = std::filesystem;

// The fixture configuration's marking name.
const Text kMarkingName = u"xTestMarking";

// An Office attachment with no record gives its name plus kAttachmentNoClassification and the
// request suffix. One whose stored value is not a known record gives
// kAttachmentNoProperClassification plus the suffix. PDF lines in the cases below are built
// without the suffix.
const Text kSuffix = kAttachmentRequestSuffix;
const Text kNoClass = Text(kAttachmentNoClassification) + kSuffix;
const Text kNoProper = Text(kAttachmentNoProperClassification) + kSuffix;

// Each test starts with the module connected and started and with automatic encryption of all
// attachments switched off. It then opens one new compose mail, whose inspector and item stay in
// insp and mail for the test.
class AttachmentCheck : public addintest::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    ConnectAndStart();
    // With this off, no attachment is renamed by the configuration, so the expected summaries can
    // quote every attachment name exactly as it was attached.
    module.State().config.automaticallyEncryptAllAttachments = false;
    insp = outlook.NewMail();
    mail = insp->CurrentItem();
  }

  // ---- attachment files, written by the hosts themselves (nothing: no record stored)
  std::string Docx(const std::optional<Text>& record) {
    // Each call makes a fresh Word application, so no document from an earlier call is shared. The
    // record goes into a document variable named kMarkingName, while Xlsx and Pptx store it as a
    // custom document property instead.
    auto word = office::ooxml::NewWordApplication();
    office::word::Document& doc = word->Documents().Add();
    doc.Content().InsertAfter(u"Quarterly figures");
    // Only a present optional writes anything. An empty Text still writes an empty value, which
    // the cases below expect to count as improperly marked rather than unmarked.
    if (record) doc.Variables().Item(kMarkingName).SetValue(*record);
    return SavedBytes(u"w.docx", [&](const Text& p) { doc.SaveAs2(p); });
  }
  // Builds an empty workbook; the record, when given, becomes a custom document property named
  // kMarkingName.
  std::string Xlsx(const std::optional<Text>& record) {
    auto excel = office::ooxml::NewExcelApplication();
    office::excel::Workbook& book = excel->Workbooks().Add();
    if (record) book.CustomDocumentProperties().Add(kMarkingName, false, 4, *record);
    return SavedBytes(u"x.xlsx", [&](const Text& p) { book.SaveAs(p); });
  }
  // One slide is added so the presentation has content besides its properties.
  std::string Pptx(const std::optional<Text>& record) {
    auto ppt = office::ooxml::NewPowerPointApplication();
    office::powerpoint::Presentation& pres = ppt->Presentations().Add();
    pres.Slides().Add(1);
    if (record) pres.CustomDocumentProperties().Add(kMarkingName, false, 4, *record);
    return SavedBytes(u"p.pptx", [&](const Text& p) { pres.SaveAs(p); });
  }
  // Renders a one-page PDF with a single text block through the exporter and writes it to
  // dir/fixture.pdf. With a record, it stamps the record into that file's metadata, then reads the
  // bytes back. Every call reuses the same file, so the returned string is the only lasting copy.
  std::string Pdf(const std::optional<Text>& record) {
    office::pdf::FixedDocument doc;
    office::pdf::FixedPage page;
    office::pdf::FixedBlock block;
    block.left = 36;
    block.top = 36;
    block.width = 500;
    block.height = 14;
    block.lines = {u"Plan"};
    page.blocks.push_back(block);
    doc.pages = {page};
    const fs::path file = dir / "fixture.pdf";
    testsupport::WriteFileBytes(file, office::pdf::PdfExporter::Render(doc));
    // The record is written into the metadata after rendering, so the PDF's page content is the
    // same whether or not a record is present.
    if (record) SetPDFMetadataValue(TextFromPath(file), kMarkingName, *record);
    return testsupport::ReadFileBytes(file);
  }
  // Lets each host save through its own save call into dir/fixtures/<leaf>, creating the folder
  // first, and returns the saved bytes. A later call with the same leaf overwrites the file, which
  // is why the bytes are read out at once.
  template <class Save>
  std::string SavedBytes(const Text& leaf, Save save) {
    const fs::path file = dir / "fixtures" / os::PathFromText(leaf);
    fs::create_directories(file.parent_path());
    save(TextFromPath(file));
    return testsupport::ReadFileBytes(file);
  }

  void Attach(const Text& name, std::string bytes) { mail->Attachments().AddContent(name, std::move(bytes), false); }
  // The mail's level comes from a record stored under kXCurrentMark. Per the results expected
  // below, R counts as level 2 and S as level 3, and U is lower than both.
  void SetMailLevel(const std::string& cls) { SetEmailUserProp(mail, kXCurrentMark, Record(cls)); }

  // level starts at -2, a value none of the checks below expect. So a call that left it unwritten
  // would fail every level expectation.
  struct Result {
    Text summary;
    int level = -2;
  };
  // Runs only the classification pass, without any box. summary gets one line per higher, unmarked
  // or improperly marked attachment, in attachment order and each ended by \r. level gets the
  // highest level found, or kUnmarkedAttachmentLevel once anything is unmarked.
  Result Classify() {
    Result r;
    module.Mail().AttachmentCheck().getEmailWordAttachmentsClassification(r.summary, r.level);
    return r;
  }
  // Together the two flags pick the outcome traced in TheTwoSettingsDecideRefuseWarnOrNoCheck.
  // Allow off refuses with an Abort error box. Allow and warn on asks OK/Cancel. Allow on with
  // warn off skips the check without reading any attachment.
  void Settings(bool allow, bool warn) {
    module.State().config.allowLowerAttachmentClassification = allow;
    module.State().config.warnLowerAttachmentClassification = warn;
  }
  // Temporary copies left in the application-data folder.
  std::vector<std::string> TempCopies() const {
    // rfind with position 0 is a prefix test. The lock file's name begins with a dot, so it never
    // matches, and CopiesLeftByAStoppedCheckAreRemoved relies on that.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(AppData()))
      if (e.path().filename().string().rfind("Sentravale_TempData", 0) == 0) out.push_back(e.path().filename());
    return out;
  }

  std::shared_ptr<office::outlook::Inspector> insp;
  std::shared_ptr<office::outlook::OutlookItem> mail;
};

// The same mail is checked twice: first with no attachments at all, then with files whose last
// extension is not a checked one. Both rounds give an empty summary and level 0, a hidden progress
// window and a confirmation that returns true without any box.
TEST_F(AttachmentCheck, NoCheckedAttachmentsPassWithTheProgressWindowShownAndHidden) {
  SetMailLevel("R");
  Settings(false, true);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      // Other types, even with Office-like content, are never opened.
      Attach(u"notes.txt", "plain");
      // Real Word content under a .docm name is still skipped, so the choice is made by the name
      // and never by the bytes.
      Attach(u"macro.docm", Docx(std::nullopt));
      Attach(u"letter.rtf", "{\\rtf1 x}");
      Attach(u"README", "no extension");
      // Only the last extension counts, so a .docx inside the name does not make the attachment
      // checked.
      Attach(u"archive.docx.zip", "PK");
    }
    // The transcript is cleared each round, so the search for the progress-hidden entry below
    // checks this round's call alone.
    ui.ClearTranscript();
    const Result r = Classify();
    EXPECT_EQ(r.summary, u"");
    EXPECT_EQ(r.level, 0);
    EXPECT_FALSE(ui.progress.visible);
    EXPECT_NE(ui.TranscriptText().find("Progress hidden"), std::string::npos) << ui.TranscriptText();
    EXPECT_TRUE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());
  }
  EXPECT_TRUE(TempCopies().empty());
}

// U is lower than the mail's R, R is equal and S is higher. So only the two S attachments give
// lines, each with the S caption, and the level is the highest, 3.
TEST_F(AttachmentCheck, OnlyHigherAttachmentsGiveLinesWithTheirCaption) {
  SetMailLevel("R");  // level 2
  Attach(u"low.docx", Docx(Record("U", "", "Word")));
  Attach(u"high.xlsx", Xlsx(Record("S", "", "Excel")));
  Attach(u"same.pptx", Pptx(Record("R", "", "PowerPoint")));
  Attach(u"high.pdf", Pdf(Record("s")));  // codes compare ignoring case
  const Result r = Classify();
  EXPECT_EQ(r.summary, u"high.xlsx: SECRET\rhigh.pdf: SECRET\r");
  EXPECT_EQ(r.level, 3);
  EXPECT_TRUE(TempCopies().empty());
}

// With the S button's caption cleared in the form, the line falls back to the record's code
// exactly as stored, lower case here. The level still resolves to 3.
TEST_F(AttachmentCheck, AHigherLevelWithoutACaptionIsNamedByTheRecordsCode) {
  SetMailLevel("R");
  marking::TRelForm& form = Form();
  const int secret = ClassIndexOfCode(form, u"S");
  ASSERT_GE(secret, 0);
  form.rgClassifications.Button(secret).Caption.clear();
  Attach(u"high.docx", Docx(Record("s")));
  const Result r = Classify();
  EXPECT_EQ(r.summary, u"high.docx: s\r");
  EXPECT_EQ(r.level, 3);
}

// Allow and warn are both off, which would refuse a higher attachment. Here the attachments are
// only equal or lower, so the summary stays empty, level is the highest found (R, 2) and the
// confirmation passes.
TEST_F(AttachmentCheck, SameOrLowerLevelPassesSilently) {
  SetMailLevel("R");
  Settings(false, false);
  Attach(u"same.docx", Docx(Record("R")));
  Attach(u"low.pdf", Pdf(Record("U")));
  const Result r = Classify();
  EXPECT_EQ(r.summary, u"");
  EXPECT_EQ(r.level, 2);
  EXPECT_TRUE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());  // no box expected
}

// Each case runs alone on an emptied mail, and every one sets the level to
// kUnmarkedAttachmentLevel. Office files with no record get the no-classification text. An empty
// value, a value that is not a record, or a record with the unknown code Z get the no-proper text.
// PDFs with no metadata, or that do not parse, get the no-proper text without the suffix.
TEST_F(AttachmentCheck, UnmarkedAndImproperlyMarkedDocuments) {
  SetMailLevel("R");
  struct Case {
    Text name;
    std::string bytes;
    Text line;
  };
  const std::vector<Case> cases = {
      {u"bare.docx", Docx(std::nullopt), u"bare.docx" + kNoClass},
      {u"bare.xlsx", Xlsx(std::nullopt), u"bare.xlsx" + kNoClass},
      {u"bare.pptx", Pptx(std::nullopt), u"bare.pptx" + kNoClass},
      {u"junk.docx", Docx(u"not a record"), u"junk.docx" + kNoProper},
      {u"empty.xlsx", Xlsx(u""), u"empty.xlsx" + kNoProper},
      {u"other.pptx", Pptx(Record("Z")), u"other.pptx" + kNoProper},
      // A PDF's line carries no request.
      {u"bare.pdf", Pdf(std::nullopt), u"bare.pdf" + Text(kAttachmentNoProperClassification)},
      {u"broken.pdf", "%PDF-1.7 truncated", u"broken.pdf" + Text(kAttachmentNoProperClassification)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::TextToUtf8(c.name));
    while (mail->Attachments().Count() > 0) mail->Attachments().Item(1)->Delete();
    // Items are numbered from 1 and shift down after each delete, which is why the loop above
    // always deletes Item(1) until Count is 0.
    Attach(c.name, c.bytes);
    const Result r = Classify();
    EXPECT_EQ(r.summary, c.line + u"\r");
    EXPECT_EQ(r.level, kUnmarkedAttachmentLevel);
  }
  EXPECT_TRUE(TempCopies().empty());
}

// The unmarked attachment decides the level and switches the box to the unclassified error. The
// summary still lists the higher attachment too, in attachment order, while the lower one gives no
// line.
TEST_F(AttachmentCheck, UnmarkedAndHigherTogetherGiveTheUnclassifiedError) {
  SetMailLevel("R");
  Settings(false, true);
  Attach(u"high.docx", Docx(Record("S")));
  Attach(u"bare.xlsx", Xlsx(std::nullopt));
  Attach(u"low.pptx", Pptx(Record("U")));
  const Result r = Classify();
  const Text summary = u"high.docx: SECRET\rbare.xlsx" + kNoClass + u"\r";
  EXPECT_EQ(r.summary, summary);
  EXPECT_EQ(r.level, kUnmarkedAttachmentLevel);

  // The box text is the unclassified error prefix followed by the same summary that Classify
  // returned.
  ui.ExpectMessage(Text(kAttachmentErrorUnclassified) + summary, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());
  ui.VerifyAllAnswered();
}

// The mail is U, so all four R attachments are higher. The extension is matched without regard to
// case, while each line keeps the name exactly as attached.
TEST_F(AttachmentCheck, ExtensionCaseDoesNotMatter) {
  SetMailLevel("U");
  Attach(u"Report.DocX", Docx(Record("R")));
  Attach(u"BOOK.XLSX", Xlsx(Record("R")));
  Attach(u"deck.PpTx", Pptx(Record("R")));
  Attach(u"scan.Pdf", Pdf(Record("R")));
  const Result r = Classify();
  EXPECT_EQ(r.summary, u"Report.DocX: RESTRICTED\rBOOK.XLSX: RESTRICTED\rdeck.PpTx: RESTRICTED\rscan.Pdf: RESTRICTED\r");
  EXPECT_EQ(r.level, 2);
}

// With allow off the check refuses through an Abort error box, whatever warn says. With allow and
// warn on it asks OK/Cancel and sends only on OK. With allow on and warn off it returns true
// without reading anything. An unmarked attachment switches both texts to their unclassified
// forms.
TEST_F(AttachmentCheck, TheTwoSettingsDecideRefuseWarnOrNoCheck) {
  SetMailLevel("R");
  const Text higher = u"high.docx: SECRET\r";
  const Text unmarked = u"bare.docx" + kNoClass + u"\r";
  struct Case {
    const char* what;
    bool allow, warn;
    bool unmarkedFile;
    std::optional<MsgButton> answer;  // nothing: no box
    Text message;
    MsgKind kind;
    bool result;
  };
  const std::vector<Case> cases = {
      {"refuse (off, off)", false, false, false, MsgButton::Abort, kAttachmentErrorHigher + higher, MsgKind::Error, false},
      {"refuse (off, on)", false, true, false, MsgButton::Abort, kAttachmentErrorHigher + higher, MsgKind::Error, false},
      {"refuse unmarked", false, true, true, MsgButton::Abort, kAttachmentErrorUnclassified + unmarked, MsgKind::Error,
       false},
      {"warn, OK sends", true, true, false, MsgButton::OK, kAttachmentWarnHigher + higher, MsgKind::Warning, true},
      {"warn, Cancel refuses", true, true, false, MsgButton::Cancel, kAttachmentWarnHigher + higher, MsgKind::Warning,
       false},
      {"warn unmarked, OK sends", true, true, true, MsgButton::OK, kAttachmentWarnUnclassified + unmarked,
       MsgKind::Warning, true},
      {"no check", true, false, false, std::nullopt, u"", MsgKind::Error, true},
  };
  // Built once outside the loop; each case attaches one of the two byte strings under a name
  // matching its kind.
  const std::string high = Docx(Record("S"));
  const std::string bare = Docx(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (mail->Attachments().Count() > 0) mail->Attachments().Item(1)->Delete();
    Attach(c.unmarkedFile ? u"bare.docx" : u"high.docx", c.unmarkedFile ? bare : high);
    Settings(c.allow, c.warn);
    // Error boxes offer Abort alone and warnings offer OK/Cancel. A case with no answer expects no
    // box, so any box shown would be left unanswered and fail VerifyAllAnswered.
    if (c.answer)
      ui.ExpectMessage(c.message, c.kind, c.kind == MsgKind::Error ? MsgButtons::Abort : MsgButtons::OKCancel,
                       *c.answer);
    // After clearing, a check that reads attachments logs its progress entry first, at position 0.
    // A skipped check logs none, so find returns npos.
    ui.ClearTranscript();
    EXPECT_EQ(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass(), c.result);
    ui.VerifyAllAnswered();
    // Without a check the attachments are not even read.
    EXPECT_EQ(ui.TranscriptText().find("Progress"), c.answer ? 0u : std::string::npos) << ui.TranscriptText();
  }
  // Not even a document that cannot be opened is touched then.
  Attach(u"old.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 legacy");
  // The last case left allow on and warn off, so even this legacy document, which counts as
  // unmarked once read, lets the mail pass because nothing is read.
  EXPECT_TRUE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());
}

// The appointment's inspector is the active one, so there is no compose mail to check. Its
// unmarked Word attachment gives an empty summary, level 0, no progress entry and a true result.
TEST_F(AttachmentCheck, NoMailNoCheck) {
  Settings(false, true);
  // An appointment is not checked; neither is anything without an inspector.
  auto appt = outlook.NewItem(office::outlook::olAppointment);
  appt->CurrentItem()->Attachments().AddContent(u"bare.docx", Docx(std::nullopt), false);
  ui.ClearTranscript();
  const Result r = Classify();
  EXPECT_EQ(r.summary, u"");
  EXPECT_EQ(r.level, 0);
  EXPECT_TRUE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());
  EXPECT_EQ(ui.TranscriptText().find("Progress"), std::string::npos);
}

TEST_F(AttachmentCheck, TheTemporaryCopyHasAFixedNameAndIsRemovedAlsoOnFailure) {
  SetMailLevel("R");
  Settings(false, true);
  // Only the extension is kept, upper-cased, on a fixed name in the application-data folder, so
  // any folder part in the attachment name is dropped. A second attachment with the same extension
  // reuses the same copy path.
  EXPECT_EQ(AttachmentTempFileName(u"a/b.Docx"), TextFromPath(AppData() / "Sentravale_TempData.DOCX"));
  EXPECT_EQ(AttachmentTempFileName(u"x.pdf"), TextFromPath(AppData() / "Sentravale_TempData.PDF"));
  // An unchecked extension, text after the extension, or a name with no dot at all each throw
  // PlatformError instead of giving a path.
  EXPECT_THROW(AttachmentTempFileName(u"x.exe"), os::PlatformError);
  EXPECT_THROW(AttachmentTempFileName(u"x.docx/../y"), os::PlatformError);
  EXPECT_THROW(AttachmentTempFileName(u"docx"), os::PlatformError);

  // A legacy document cannot be opened: it counts as unmarked, the next attachment is still
  // read, the copy is gone and the progress window hidden.
  Attach(u"old.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 legacy binary document");
  // The three attachments are read in order, so a failure opening one must not stop the next. Each
  // of the three still gets its own line.
  Attach(u"broken.pdf", "%PDF-1.7 truncated");
  Attach(u"later.xlsx", Xlsx(std::nullopt));
  // Called directly with level starting at 0, to show the unmarked level replaces it.
  Text summary;
  int level = 0;
  module.Mail().AttachmentCheck().getEmailWordAttachmentsClassification(summary, level);
  EXPECT_EQ(summary, Text(u"old.doc") + kAttachmentNoClassification + kAttachmentRequestSuffix + u"\r" +
                         u"broken.pdf" + kAttachmentNoProperClassification + u"\r" + u"later.xlsx" +
                         kAttachmentNoClassification + kAttachmentRequestSuffix + u"\r");
  EXPECT_EQ(level, kUnmarkedAttachmentLevel);
  EXPECT_TRUE(TempCopies().empty());
  EXPECT_FALSE(ui.progress.visible);
  // Both the fixture's progress view and the module's own ProgressForm must end hidden after the
  // failures.
  EXPECT_FALSE(module.State().ProgressForm->Visible);
}

// A check that was stopped (its process killed) leaves its copy of an attachment behind:
// the next check, and the start-up sweep, remove it; the lock file is not a copy.
TEST_F(AttachmentCheck, CopiesLeftByAStoppedCheckAreRemoved) {
  SetMailLevel("R");
  Settings(false, true);
  // Each planted file has the fixed copy name of one extension, as a check ended mid-read would
  // leave it.
  auto leave = [&](const char* leaf) {
    std::ofstream(AppData() / leaf) << "a copy of a classified attachment";
  };
  leave("Sentravale_TempData.DOCX");
  leave("Sentravale_TempData.PDF");
  // The next check reads only an xlsx, yet it must also remove the DOCX and PDF copies planted
  // above.
  Attach(u"later.xlsx", Xlsx(std::nullopt));
  Text summary;
  int level = 0;
  module.Mail().AttachmentCheck().getEmailWordAttachmentsClassification(summary, level);
  EXPECT_TRUE(TempCopies().empty());

  leave("Sentravale_TempData.PPTX");
  // The start-up sweep removes a copy planted later, while the lock file stays in place.
  RemoveLeftAttachmentCopies();
  EXPECT_TRUE(TempCopies().empty());
  EXPECT_TRUE(fs::exists(AppData() / ".Sentravale_TempData.lock"));
}

// The start-up sweep never waits for a check running in another process: while the copies'
// lock is held it leaves the copies (they are that check's) and returns; the next sweep
// removes them. The alarm ends the test should the sweep wait.
TEST_F(AttachmentCheck, StartUpSweepSkipsWhileACheckHoldsTheCopies) {
  std::ofstream(AppData() / "Sentravale_TempData.DOCX") << "a copy being read";
  {
    // Holding this lock while the sweep runs shows how the sweep behaves when a check owns the
    // copies.
    const base::FileLock check(AppData() / ".Sentravale_TempData");
    ::alarm(60);
    // alarm(60) raises SIGALRM after 60 seconds, whose default action ends the process. A sweep
    // that blocked on the lock would therefore end the run rather than hang, and alarm(0) cancels
    // the alarm once the sweep returns.
    RemoveLeftAttachmentCopies();
    ::alarm(0);
    // The sweep returned while the lock was held and left the one copy.
    EXPECT_EQ(TempCopies().size(), 1u);
  }
  // The lock is released at the end of the block, so the same sweep now removes the copy.
  RemoveLeftAttachmentCopies();
  EXPECT_TRUE(TempCopies().empty());
}

// Protection renames report.docx to report.docx.qrx without touching the content: the check
// reads such an attachment as the document it still is, so protecting a mail never lets a
// higher or unmarked document through.
TEST_F(AttachmentCheck, ProtectedAttachmentsAreRatedAsTheDocumentsTheyAre) {
  // The mail is U, so both S documents are higher and refused. Renaming them must change only the
  // names in the lines, while the text file stays unchecked before and after.
  SetMailLevel("U");
  Settings(false, true);
  Attach(u"report.docx", Docx(Record("S")));
  Attach(u"scan.pdf", Pdf(Record("S")));
  Attach(u"notes.txt", "plain");
  const Text before = Text(kAttachmentErrorHigher) + u"report.docx: SECRET\rscan.pdf: SECRET\r";
  ui.ExpectMessage(before, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());
  ui.VerifyAllAnswered();

  // The renaming keeps every attachment's content and appends .qrx, the text file included. The
  // count stays 3 and Item(1) keeps its place.
  module.Protection().Renaming().encryptEmailAttachments(u"Table", Text(), Text(), Text(), {});
  ASSERT_EQ(mail->Attachments().Count(), 3);
  ASSERT_EQ(mail->Attachments().Item(1)->FileName(), u"report.docx.qrx");
  // Only the names change in the box text: both documents are still rated SECRET through the
  // extension beneath .qrx.
  const Text after = Text(kAttachmentErrorHigher) + u"report.docx.qrx: SECRET\rscan.pdf.qrx: SECRET\r";
  ui.ExpectMessage(after, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());
  ui.VerifyAllAnswered();
  EXPECT_TRUE(TempCopies().empty());
}

// A .qrx suffix, in any case or repeated, is peeled off, and the extension beneath decides whether
// and how the attachment is checked. The line always keeps the full attachment name. A name that
// is only .qrx, or whose remainder has no dot, is not checked at all.
TEST_F(AttachmentCheck, AProtectedNameIsRatedByTheNameBeneathIt) {
  SetMailLevel("U");
  struct Case {
    Text name;
    std::string bytes;
    Text line;  // empty: not checked
  };
  const std::vector<Case> cases = {
      {u"Plan.XLSX.QRX", Xlsx(Record("R")), u"Plan.XLSX.QRX: RESTRICTED"},
      {u"deck.pptx.qrx.qrx", Pptx(Record("S")), u"deck.pptx.qrx.qrx: SECRET"},
      {u"bare.docx.Qrx", Docx(std::nullopt), u"bare.docx.Qrx" + kNoClass},
      {u"bare.pdf.qrx", Pdf(std::nullopt), u"bare.pdf.qrx" + Text(kAttachmentNoProperClassification)},
      {u"notes.txt.qrx", "plain", u""},
      {u".qrx", "plain", u""},
      {u"docx.qrx", "plain", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::TextToUtf8(c.name));
    while (mail->Attachments().Count() > 0) mail->Attachments().Item(1)->Delete();
    Attach(c.name, c.bytes);
    const Result r = Classify();
    EXPECT_EQ(r.summary, c.line.empty() ? Text() : c.line + u"\r");
  }
  // The copy is named from the extension beneath .qrx, so it shares the DOCX copy's fixed name.
  EXPECT_EQ(AttachmentTempFileName(u"r.docx.qrx"), TextFromPath(AppData() / "Sentravale_TempData.DOCX"));
  EXPECT_TRUE(TempCopies().empty());
}

// Whatever goes wrong while an attachment is opened, its temporary copy is gone afterwards and
// the attachment counts as unmarked; the check goes on with the next one.
TEST_F(AttachmentCheck, AFailedOpeningLeavesNoCopyAndCountsAsUnmarked) {
  SetMailLevel("R");
  const std::string docx = Docx(Record("R"));
  std::string flipped = docx;
  // Inverts 64 bytes starting a third of the way into the package. This damages its middle while
  // the size stays the same.
  for (size_t i = flipped.size() / 3; i < flipped.size() / 3 + 64; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  struct Case {
    const char* what;
    Text name;
    std::string bytes;
    std::function<void(const Text&)> inject;  // runs once the copy is saved
    Text line;
  };
  const Text noClass = kNoClass + u"\r";
  const Text noProperPdf = Text(kAttachmentNoProperClassification) + u"\r";
  // The first three cases damage the bytes themselves. The last three throw from the copy-saved
  // hook: a platform error, an allocation failure, and an int that derives from no exception
  // class. Every case must count as unmarked, and the PDF's line again omits the request suffix.
  const std::vector<Case> cases = {
      {"truncated package", u"cut.docx", docx.substr(0, docx.size() / 2), nullptr, u"cut.docx" + noClass},
      {"damaged package", u"flipped.docx", flipped, nullptr, u"flipped.docx" + noClass},
      {"zip header only", u"hollow.xlsx", std::string("PK\x03\x04", 4) + std::string(40, '\0'), nullptr,
       u"hollow.xlsx" + noClass},
      {"host error", u"fine.pptx", Pptx(Record("R")),
       [](const Text&) { throw os::PlatformError("document too deeply nested"); }, u"fine.pptx" + noClass},
      {"out of memory", u"fine.docx", docx, [](const Text&) { throw std::bad_alloc(); }, u"fine.docx" + noClass},
      {"not an exception class", u"fine.pdf", Pdf(Record("R")), [](const Text&) { throw 42; },
       u"fine.pdf" + noProperPdf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (mail->Attachments().Count() > 0) mail->Attachments().Item(1)->Delete();
    Attach(c.name, c.bytes);
    // A higher document after the failing one must still be read, and its line must follow the
    // first one's.
    Attach(u"next.docx", Docx(Record("S")));
    bool copySeen = false;
    int copies = 0;
    // Once the first attachment's first copy is saved.
    mail->Attachments().Item(1)->onSaved = [&](const Text& copy) {
      // Only the first saved copy runs the injection. A document that opens whole is copied a
      // second time to read its record, as the thread test counts, and that second save must not
      // throw.
      if (++copies > 1) return;
      // Records that the copy existed on disk when the hook ran. The empty TempCopies afterwards
      // then shows the copy was removed, not that it was never written.
      copySeen = fs::exists(os::PathFromText(copy));
      if (c.inject) c.inject(copy);
    };
    const Result r = Classify();
    EXPECT_TRUE(copySeen);
    // The failing attachment's line comes first, then next.docx at SECRET, so the check went on
    // past the failure.
    EXPECT_EQ(r.summary, c.line + u"next.docx: SECRET\r");
    EXPECT_EQ(r.level, kUnmarkedAttachmentLevel);
    EXPECT_TRUE(TempCopies().empty());
    EXPECT_FALSE(ui.progress.visible);
  }
}

// A part's bytes replaced (the rest of the package as it was).
std::string WithPart(const std::string& zip, const std::string& part, const std::string& bytes) {
  // Loads the package, overwrites one part and writes it back, so only that part differs from a
  // package the host saved.
  office::ooxml::Package pkg = office::ooxml::Package::FromMemory(zip);
  pkg.Write(part, bytes);
  return pkg.ToBytes();
}

// The package with the CRC of a part's entry changed, in its local header and in the
// directory: its data no longer matches.
std::string WithWrongCrc(std::string zip, const std::string& part) {
  // Little-endian 16-bit read, the byte order the ZIP format uses for header fields; u32 joins two
  // of these.
  auto u16 = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // Walks the package's directory entries. In the ZIP layout an entry's name length sits at offset
  // 28 and its name starts at offset 46.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    // An entry matches only when both its name bytes and its name length equal part's, so a longer
    // name that merely begins with part is skipped.
    if (zip.compare(at + 46, u16(at + 28), part) != 0 || u16(at + 28) != part.size()) continue;
    // Offset 16 of the directory entry holds the first byte of its CRC. XOR with a nonzero mask
    // always changes that byte.
    zip[at + 16] = static_cast<char>(zip[at + 16] ^ 0x5A);
    // Offset 42 gives where the entry's local header starts, and that header's CRC begins at its
    // byte 14. Changing both the same way keeps the two copies equal to each other but wrong for
    // the data.
    const size_t local = u32(at + 42);
    zip[local + 14] = static_cast<char>(zip[local + 14] ^ 0x5A);
    return zip;
  }
  // On no match the test fails and the package comes back unchanged. The case then sees a whole
  // document and fails its unmarked expectation too.
  ADD_FAILURE() << "no entry " << part;
  return zip;
}

// The name of the first part whose name holds `piece`.
std::string PartNamed(const std::string& zip, const std::string& piece) {
  // The hosts choose part names such as numbered headers or slides, so parts are found by a piece
  // of the name, taking the first in PartNames order.
  for (const std::string& name : office::ooxml::Package::FromMemory(zip).PartNames())
    if (name.find(piece) != std::string::npos) return name;
  ADD_FAILURE() << "no part named like " << piece;
  return {};
}

// Only the record is read from an attached document, but one that its host could not open
// whole (a damaged part it reads: bad XML, a CRC error; a document past what a document may
// cost) counts as unmarked.
TEST_F(AttachmentCheck, ADocumentThatCannotBeOpenedWholeCountsAsUnmarked) {
  SetMailLevel("R");
  auto word = office::ooxml::NewWordApplication();
  office::word::Document& doc = word->Documents().Add();
  doc.Content().InsertAfter(u"Quarterly figures");
  // The header, the cell text and the slide tag add parts beyond the one holding the record. The
  // cases can then damage a part the record does not live in.
  doc.Sections().Item(1).Headers().Item(1).Range().InsertAfter(u"Head office");
  doc.Variables().Item(kMarkingName).SetValue(Record("R"));
  const std::string docx = SavedBytes(u"h.docx", [&](const Text& p) { doc.SaveAs2(p); });

  auto excel = office::ooxml::NewExcelApplication();
  office::excel::Workbook& book = excel->Workbooks().Add();
  book.Worksheets().Item(1).SetCell(1, 1, u"Quarterly figures");
  book.CustomDocumentProperties().Add(kMarkingName, false, 4, Record("R"));
  const std::string xlsx = SavedBytes(u"s.xlsx", [&](const Text& p) { book.SaveAs(p); });

  auto ppt = office::ooxml::NewPowerPointApplication();
  office::powerpoint::Presentation& pres = ppt->Presentations().Add();
  pres.Slides().Add(1).Tags().Add(u"Owner", u"Finance");
  pres.CustomDocumentProperties().Add(kMarkingName, false, 4, Record("R"));
  const std::string pptx = SavedBytes(u"t.pptx", [&](const Text& p) { pres.SaveAs(p); });

  // Each lookup fails the test if the host wrote no such part, and would then damage a part with
  // an empty name.
  const std::string header = PartNamed(docx, "word/header");
  const std::string sheet = PartNamed(xlsx, "worksheets/sheet");
  const std::string strings = PartNamed(xlsx, "sharedStrings");
  const std::string slide = PartNamed(pptx, "slides/slide");
  const std::string tags = PartNamed(pptx, "tags/");
  const std::string bad = "<broken>";
  std::string settings = office::ooxml::Package::FromMemory(docx).Read("word/settings.xml");
  // Appends 2,100,000 processing instructions to settings.xml. The XML stays well-formed, so only
  // its growth can make the opening fail.
  for (int i = 0; i < 2'100'000; ++i) settings += "<?x?>";

  const struct {
    Text name;
    std::string bytes;
  } cases[] = {
      {u"body-xml.docx", WithPart(docx, "word/document.xml", bad)},
      {u"header-xml.docx", WithPart(docx, header, bad)},
      {u"body-crc.docx", WithWrongCrc(docx, "word/document.xml")},
      {u"sheet-xml.xlsx", WithPart(xlsx, sheet, bad)},
      {u"strings-xml.xlsx", WithPart(xlsx, strings, bad)},
      {u"strings-crc.xlsx", WithWrongCrc(xlsx, strings)},
      {u"slide-xml.pptx", WithPart(pptx, slide, bad)},
      {u"tags-xml.pptx", WithPart(pptx, tags, bad)},
      {u"slide-crc.pptx", WithWrongCrc(pptx, slide)},
      {u"settings-instructions.docx", WithPart(docx, "word/settings.xml", settings)},
  };
  // Whole, each passes.
  for (const auto& [name, bytes] : {std::pair{u"whole.docx", docx}, {u"whole.xlsx", xlsx}, {u"whole.pptx", pptx}})
    Attach(name, bytes);
  // The three undamaged documents, all R on an R mail, give no lines and level 2. Each failing
  // case below therefore comes from its damage alone.
  Result r = Classify();
  EXPECT_EQ(r.summary, u"");
  EXPECT_EQ(r.level, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(os::TextToUtf8(c.name));
    while (mail->Attachments().Count() > 0) mail->Attachments().Item(1)->Delete();
    Attach(c.name, c.bytes);
    r = Classify();
    // Every damaged package gives the no-classification text with the suffix, even though its
    // record part is intact.
    EXPECT_EQ(r.summary, c.name + kNoClass + u"\r");
    EXPECT_EQ(r.level, kUnmarkedAttachmentLevel);
    EXPECT_TRUE(TempCopies().empty());
  }
}

// Office attachments are verified on a pool of threads while the next ones are copied: the
// summary, the level, the copies (their order) and the box are those of the check on the
// calling thread alone, whatever the number of threads, with damaged, unmarked, higher and
// lower documents of every kind mixed (d.pptx is lower), and nothing left behind.
TEST_F(AttachmentCheck, VerifyingOnThreadsAnswersWhatOneThreadAnswers) {
  SetMailLevel("R");
  Settings(false, true);
  const std::string docx = Docx(Record("S"));
  const std::string xlsx = Xlsx(Record("R"));
  const std::string pptx = Pptx(Record("U"));
  Attach(u"a.docx", docx);
  Attach(u"b-crc.docx", WithWrongCrc(docx, "word/document.xml"));
  Attach(u"c.xlsx", xlsx);
  Attach(u"notes.txt", "plain");
  Attach(u"d.pptx", pptx);
  Attach(u"e-none.xlsx", Xlsx(std::nullopt));
  Attach(u"f.pdf", Pdf(Record("S")));
  Attach(u"g-xml.pptx", WithPart(pptx, PartNamed(pptx, "slides/slide"), "<broken>"));
  Attach(u"h.docx.qrx", docx);
  Attach(u"i-cut.xlsx", xlsx.substr(0, xlsx.size() / 2));
  // Six more R documents, equal to the mail and so without lines, give the pool more documents to
  // verify at once than its smaller sizes have threads.
  for (int i = 0; i < 6; ++i) Attach(u"j" + os::Utf8ToText(std::to_string(i)) + u".docx", Docx(Record("R")));
  // Lines follow attachment order whichever thread finishes first. c, d, the j documents and the
  // text file give none, and h.docx.qrx is rated as the docx beneath.
  const Text expected = u"a.docx: SECRET\r" + Text(u"b-crc.docx") + kNoClass + u"\r" + u"e-none.xlsx" + kNoClass + u"\rf.pdf: SECRET\r" + u"g-xml.pptx" + kNoClass +
                        u"\rh.docx.qrx: SECRET\r" + u"i-cut.xlsx" + kNoClass + u"\r";
  std::vector<Text> firstCopies;
  // Thread counts 0, 1, 3 and 16 are each run on the same mail, and each must give the same
  // summary, level, copy order and box.
  for (unsigned threads : {0u, 1u, 3u, 16u}) {
    SCOPED_TRACE(threads);
    module.Mail().AttachmentCheck().SetVerificationThreads(threads);
    std::vector<Text> copies;
    // The hook is set again every round because copies is a new vector each time. It records each
    // saved copy in the order the saves happen.
    for (int i = 1; i <= mail->Attachments().Count(); ++i)
      mail->Attachments().Item(i)->onSaved = [&](const Text& copy) { copies.push_back(copy); };
    const Result r = Classify();
    EXPECT_EQ(r.summary, expected);
    EXPECT_EQ(r.level, kUnmarkedAttachmentLevel);
    EXPECT_TRUE(TempCopies().empty());
    if (firstCopies.empty()) firstCopies = copies;
    EXPECT_EQ(copies, firstCopies);
    ui.ExpectMessage(Text(kAttachmentErrorUnclassified) + expected, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
    EXPECT_FALSE(module.Mail().AttachmentCheck().verifyEmailClassToAttachClass());
    ui.VerifyAllAnswered();
    EXPECT_FALSE(ui.progress.visible);
  }
  // Copied: every Office document and PDF once in order, and each Office document that opens
  // whole once more to read its record.
  EXPECT_EQ(firstCopies.size(), 15u + 11u);
}

// The check inside the send: the mail is marked by the inspector polling, then sent.
class AttachmentCheckOnSend : public AttachmentCheck {
 protected:
  // Advancing past kTimerCheckInspectorsMs lets the inspector polling give the new mail its
  // default RESTRICTED record. The assertion checks that record before any test sends.
  void SetUp() override {
    AttachmentCheck::SetUp();
    clock.Advance(addin::kTimerCheckInspectorsMs + 100);  // default marking: RESTRICTED
    ASSERT_EQ(GetEmailUserProp(mail, kXCurrentMark), Record("R", "\"a1\""));
  }
};

// The same higher attachment first blocks the send, leaving the mail a draft. After allow is
// switched on, a second send checks again, shows the warning and sends on OK.
TEST_F(AttachmentCheckOnSend, HigherAttachmentRefusedThenSentOnceWarningsAllowIt) {
  Settings(false, true);
  Attach(u"plan.pptx", Pptx(Record("S")));
  ui.ExpectMessage(Text(kAttachmentErrorHigher) + u"plan.pptx: SECRET\r", MsgKind::Error, MsgButtons::Abort,
                   MsgButton::Abort);
  EXPECT_FALSE(outlook.Send(*insp));
  ui.VerifyAllAnswered();
  EXPECT_EQ(mail->State(), office::outlook::ItemState::Draft);

  Settings(true, true);
  ui.ExpectMessage(Text(kAttachmentWarnHigher) + u"plan.pptx: SECRET\r", MsgKind::Warning, MsgButtons::OKCancel,
                   MsgButton::OK);
  EXPECT_TRUE(outlook.Send(*insp));
  ui.VerifyAllAnswered();
  EXPECT_EQ(mail->State(), office::outlook::ItemState::Sent);
  EXPECT_TRUE(TempCopies().empty());
}

// A legacy document that cannot be opened blocks the send with the unclassified error and the
// request suffix. With allow on, the same attachment only brings a warning that OK overrides.
TEST_F(AttachmentCheckOnSend, AnAttachmentThatCannotBeOpenedCountsAsUnmarked) {
  Settings(false, true);
  Attach(u"old.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 legacy binary document");
  ui.ExpectMessage(Text(kAttachmentErrorUnclassified) + u"old.doc" + kAttachmentNoClassification +
                       kAttachmentRequestSuffix + u"\r",
                   MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(outlook.Send(*insp));
  ui.VerifyAllAnswered();
  EXPECT_EQ(mail->State(), office::outlook::ItemState::Draft);
  EXPECT_TRUE(TempCopies().empty());
  EXPECT_FALSE(ui.progress.visible);

  // With warnings allowed the user may send it anyway.
  Settings(true, true);
  ui.ExpectMessage(Text(kAttachmentWarnUnclassified) + u"old.doc" + kAttachmentNoClassification +
                       kAttachmentRequestSuffix + u"\r",
                   MsgKind::Warning, MsgButtons::OKCancel, MsgButton::OK);
  EXPECT_TRUE(outlook.Send(*insp));
  ui.VerifyAllAnswered();
  EXPECT_EQ(mail->State(), office::outlook::ItemState::Sent);
}

}  // namespace
