// Composition on the dialog: the marking text, the formatted-marking file (read back with our
// RTF reader and, when installed, with unrtf), PowerPoint text ranges and the file's saving.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "marking_fixture.h"
#include "ui/ppt_text_range.h"
#include "ui/rtf.h"
#include "support/test_support.h"

namespace marking {
namespace {

using os::TextToUtf8;
using os::Utf8ToText;
using testing::DialogFixture;
using testing::ParseOrDie;

std::string U8(const Text& t) { return TextToUtf8(t); }

// Each test starts from the sample configuration, which loads without messages, with the mail host
// chosen.
class RelFormCompose : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Load(ParseOrDie(testsupport::ReadFileBytes(testsupport::SourcePath("examples/sample-config.json"))));
    ASSERT_TRUE(f.log.empty());
    f.config.classificationFormat.app = u"Outlook";
  }
  // CONFIDENTIAL released to GBR and USA.
  void ChooseConfidentialGbrUsa() {
    // The lower-case class code still selects the classification whose record code is C.
    form.setRelFormFromXJSONStr(u"{\"x-class\": \"c\", \"x-rel\": [\"GBR\", \"USA\"], \"app\": \"email\"}");
    form.buildMarking();
  }
  DialogFixture f;
  TRelForm& form = f.form;
};

// Two CR-ended lines: the class line with its additional text and release list, then the
// translated line.
constexpr char kConfidentialText[] =
    "CONFIDENTIAL (Handle via approved channels only) REL TO GBR, USA\r"
    "ZENTH: //SENTRAVALE CONFIDENTIAL//REL TO GBR, USA\r";

TEST_F(RelFormCompose, TextRecordAndFileOfTheSampleFormat) {
  ChooseConfidentialGbrUsa();
  EXPECT_EQ(U8(form.markingStr), kConfidentialText);
  EXPECT_EQ(U8(form.xMarkingStr),
            R"({"type": "Normal",   "x-class": "C",   "x-rel":   ["GBR", "USA"],  "app": "email"})");
  EXPECT_EQ(U8(form.cs), "CONFIDENTIAL (Handle via approved channels only)");
  EXPECT_EQ(U8(form.acs), " (Handle via approved channels only)");
  EXPECT_EQ(form.co, ui::clRed);
  // Composing also saves the formatted-marking file.
  EXPECT_TRUE(form.markingFileSaved);

  ui::TRichDocument doc = ui::ReadRtf(f.Rtf());
  const auto& paras = doc.Paragraphs();
  // The trailing CR leaves a third, empty paragraph.
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(U8(paras[0].PlainText()), "CONFIDENTIAL (Handle via approved channels only) REL TO GBR, USA");
  EXPECT_EQ(paras[0].alignment, ui::TAlignment::taCenter);
  ASSERT_EQ(paras[0].runs.size(), 2u);
  EXPECT_EQ(paras[0].runs[0].format,
            (ui::TCharFormat{u"Arial", 12, ui::clRed, {ui::TFontStyle::fsBold}}));
  EXPECT_EQ(paras[0].runs[1].format, (ui::TCharFormat{u"Arial", 10, 0x404040, {ui::TFontStyle::fsBold}}));
  EXPECT_EQ(U8(paras[1].PlainText()), "ZENTH: //SENTRAVALE CONFIDENTIAL//REL TO GBR, USA");
  EXPECT_EQ(paras[1].alignment, ui::TAlignment::taLeftJustify);
  EXPECT_EQ(paras[1].runs[0].format,
            (ui::TCharFormat{u"Courier New", 8, ui::clGray, {ui::TFontStyle::fsItalic}}));
  EXPECT_TRUE(paras[2].runs.empty());
  // The preview holds the same document.
  EXPECT_EQ(ui::ResolvedDocument(form.reOutput.Document()), doc);
}

TEST_F(RelFormCompose, AnIndependentRtfReaderSeesTheSameText) {
  // The test is skipped where the external converter is absent.
  if (!std::filesystem::exists("/usr/bin/unrtf")) GTEST_SKIP() << "unrtf is not installed";
  ChooseConfidentialGbrUsa();
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "m.rtf", f.Rtf());
  // The path is single-quoted for the shell, and the converter's error output is discarded.
  std::string cmd = "/usr/bin/unrtf --text '" + (dir / "m.rtf").string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  // The converter prints a header that ends in a dashed line, and the text follows it; the 18
  // skips that line together with its newline.
  size_t body = out.find("-----------------\n");
  ASSERT_NE(body, std::string::npos) << out;
  out = out.substr(body + 18);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  std::string expected = kConfidentialText;
  for (char& c : expected)
    if (c == '\r') c = '\n';
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(out, expected);
}

TEST_F(RelFormCompose, AsTextsTranslatedLinesAndHostWords) {
  TClassificationFormat& fmt = f.config.classificationFormat;
  fmt.requRelAs = true;
  fmt.beforeRelStr = u"[";
  fmt.betweenRelStr = u"=";
  fmt.afterRelStr = u"]";
  fmt.beforeClassWord = u"WORD<Br>";
  // The as texts are given for two entries, one per classification, in order.
  form.relAs[2].as = {u"UK OFFICIAL", u"UK OFFICIAL-SENSITIVE", u"UK SECRET"};
  form.relAs[4].as = {u"US U", u"US CUI", u"US C"};
  fmt.app = u"Word";
  form.setRelFormFromXJSONStr(u"{\"x-class\": \"R\", \"x-rel\": [\"GBR\", \"USA\"]}");
  f.config.requiresTranslatedLabel = false;
  f.config.requiresTranslatedLabel2 = true;
  // Only the second translated group is on, so its line follows the class line; the break tag in
  // the host text becomes CR.
  form.buildMarking();
  // The restricted choice picks the second as text of each entry.
  EXPECT_EQ(U8(form.rs), "[GBR=UK OFFICIAL-SENSITIVE][USA=US CUI]");
  EXPECT_EQ(U8(form.markingStr), "WORD\rRESTRICTED[GBR=UK OFFICIAL-SENSITIVE][USA=US CUI]\rDIFFUSION RESTREINTE DIFFUSION GBR, USA\r");
  EXPECT_NE(U8(form.xMarkingStr).find("\"app\": \"Word\""), std::string::npos);
  // An entry whose "as" list is too short for the classification fails the composition.
  form.relAs[4].as = {u"US U"};
  EXPECT_THROW(form.buildMarking(), std::exception);
}

TEST_F(RelFormCompose, AnEmptyClassPieceGivesAnEmptyMarking) {
  // A single classification whose caption is only a break tag is built by hand, and every parallel
  // list needs its one entry.
  form.ClearClassifications();
  form.rgClassifications.AddItem(u"<bR>");
  for (auto* l : {&form.addClassStr, &form.transClasStr, &form.transClasStr2, &form.xHeaderClassStr,
                  &form.classLevel, &form.sensitivityLevelStr})
    l->push_back(u"");
  form.colorStr.push_back(u"clRed");
  // Choosing the item composes the marking and writes the file without a call to buildMarking.
  form.rgClassifications.SetItemIndex(0);
  EXPECT_EQ(U8(form.markingStr), "");
  EXPECT_TRUE(ui::ReadRtf(f.Rtf()).IsEmpty());
  auto story = ui::MemoryTextStory::Create();
  auto range = story->TextRange();
  range->SetText(u"old");
  // The range's old text is replaced even when the marking is empty.
  form.buildMarkingTextRange(*range);
  EXPECT_EQ(U8(story->GetText()), "");
}

TEST_F(RelFormCompose, PowerPointRangeGetsThePiecesWithTheirFormats) {
  ChooseConfidentialGbrUsa();
  auto story = ui::MemoryTextStory::Create();
  auto range = story->TextRange();
  range->SetText(u"previous marking");
  // The range's previous text is replaced, not extended.
  form.buildMarkingTextRange(*range);
  // afterTransComplClass is not placed in text ranges; afterComplClass is appended.
  EXPECT_EQ(U8(story->GetText()), kConfidentialText);
  std::vector<ui::PptRun> runs = story->Runs();
  // There are at least the class, release and translated runs.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(U8(runs[0].text), "CONFIDENTIAL (Handle via approved channels only)");
  EXPECT_EQ(runs[0].format, (ui::PptCharFormat{ui::clRed, u"Arial", 12, true, false, false}));
  // The translated piece begins with the line break that ends the first paragraph, so its
  // alignment reaches that paragraph too, as a range touching a paragraph mark does.
  EXPECT_EQ(runs[0].alignment, ui::ppAlignLeft);
  EXPECT_EQ(U8(runs[1].text), " REL TO GBR, USA");
  EXPECT_EQ(runs[1].format, (ui::PptCharFormat{0x404040, u"Arial", 10, true, false, false}));
  EXPECT_EQ(U8(runs[2].text), "ZENTH: //SENTRAVALE CONFIDENTIAL//REL TO GBR, USA");
  EXPECT_EQ(runs[2].format, (ui::PptCharFormat{ui::clGray, u"Courier New", 8, false, true, false}));
  EXPECT_EQ(runs[2].alignment, ui::ppAlignLeft);

  // Without the translated line the class line keeps its own alignment; right maps to 3.
  f.config.requiresTranslatedLabel = false;
  f.config.classificationFormat.relAlignment = ui::TAlignment::taRightJustify;
  form.buildMarkingTextRange(*range);
  runs = story->Runs();
  EXPECT_EQ(U8(story->GetText()), "CONFIDENTIAL (Handle via approved channels only) REL TO GBR, USA\r");
  EXPECT_EQ(runs[0].alignment, ui::ppAlignRight);  // the release piece's, set last
  f.config.classificationFormat.relAlignment = ui::TAlignment::taCenter;
  form.buildMarkingTextRange(*range);
  EXPECT_EQ(story->Runs()[0].alignment, ui::ppAlignCenter);
}

TEST_F(RelFormCompose, ALockedFileIsSavedOnALaterAttempt) {
  // Choosing the first classification composes once; the counters are reset after that.
  form.rgClassifications.SetItemIndex(0);
  const int64_t start = f.clock.NowMs();
  // Attempts fail while the manual clock is less than 300 ms past the start, and the retry waits
  // advance that clock.
  f.failWrite = [&] { return f.clock.NowMs() - start < 300; };  // locked for 300 ms
  f.writes = 0;
  f.files.clear();
  form.buildMarking();
  EXPECT_TRUE(form.markingFileSaved);
  // Attempts come at 0, 50, and so on up to 300 ms; the 7th, at 300 ms, succeeds.
  EXPECT_EQ(f.writes, 7);
  EXPECT_EQ(f.clock.NowMs() - start, 300);
  EXPECT_FALSE(f.Rtf().empty());
}

TEST_F(RelFormCompose, AFileThatCannotBeWrittenLeavesNoStaleMarking) {
  form.rgClassifications.SetItemIndex(0);
  ASSERT_FALSE(f.Rtf().empty());  // an earlier marking
  bool timerFired = false;
  // A timer due at 100 ms shows whether the retry waits run due timers.
  os::Timer timer(f.clock);
  timer.SetInterval(100);
  timer.OnTimer = [&] { timerFired = true; };
  timer.SetEnabled(true);
  // Every attempt fails.
  f.failWrite = [] { return true; };
  f.writes = 0;
  const int64_t start = f.clock.NowMs();
  Text text = form.buildMarking();
  EXPECT_EQ(U8(text), "UNCLASSIFIED\rZENTH: //SENTRAVALE UNCLASSIFIED//\r");  // text and fields still set
  // All 19 attempts are made, with 18 waits of 50 ms between them.
  EXPECT_EQ(f.writes, 19);
  EXPECT_EQ(f.clock.NowMs() - start, 18 * 50);
  EXPECT_FALSE(timerFired);  // waiting between attempts runs no timer
  EXPECT_FALSE(form.markingFileSaved);
  // The earlier file is removed, so no stale marking remains.
  EXPECT_TRUE(f.Rtf().empty());
  // Insert reports the failure and the dialog stays open.
  std::vector<std::string> errors;
  // Errors raised by the click are collected here instead of being shown.
  ui::ScopedUserErrorHandler handler([&](const std::exception& e) { errors.push_back(e.what()); });
  form.modalResult = ui::ModalResult::None;
  form.btnInsert.UserClick();
  // Insert leaves the result unset, so the dialog does not close.
  EXPECT_EQ(form.modalResult, ui::ModalResult::None);
  ASSERT_EQ(errors.size(), 1u);
  // The error names the file.
  EXPECT_NE(errors[0].find("SentravaleTmp.rtf"), std::string::npos);
  // Running the due timers now fires the one that was skipped during the waits.
  f.clock.RunDue();
  EXPECT_TRUE(timerFired);
}

// The largest sizes a configuration can give (32-bit integers) compose without overflow:
// the preview's height stays positive and the file holds the largest size the RTF reader
// accepts.
TEST(RelFormComposeSizes, LargestConfiguredFontSize) {
  std::string json = testsupport::ReadFileBytes(testsupport::SourcePath("examples/sample-config.json"));
  // Every fontSize number in the sample is replaced by the largest 32-bit value.
  for (size_t at = json.find("\"fontSize\""); at != std::string::npos; at = json.find("\"fontSize\"", at + 1)) {
    const size_t start = json.find_first_of("0123456789", at);
    const size_t end = json.find_first_not_of("0123456789", start);
    json.replace(start, end - start, "2147483647");
  }
  DialogFixture f;
  f.Load(ParseOrDie(json));
  ASSERT_EQ(f.config.classificationFormat.classFontSize, 2147483647);
  f.config.classificationFormat.app = u"Outlook";
  f.form.setRelFormFromXJSONStr(u"{\"x-class\": \"c\", \"x-rel\": [\"GBR\", \"USA\"], \"app\": \"email\"}");
  EXPECT_EQ(U8(f.form.buildMarking()), kConfidentialText);
  // Both heights stay positive despite the huge size.
  EXPECT_GT(f.form.reOutput.Height, 0);
  EXPECT_GT(f.form.reOutput.ContentHeight(), 0);
  const std::string rtf = f.Rtf();
  EXPECT_NE(rtf.find("\\fs2147483647"), std::string::npos);
  // No size was written as a negative number.
  EXPECT_EQ(rtf.find("\\fs-"), std::string::npos);
  ui::TRichDocument doc = ui::ReadRtf(rtf);
  for (const auto& p : doc.Paragraphs())
    for (const auto& r : p.runs) EXPECT_EQ(r.format.size, 1073741824);
}

// Writes to a real temporary folder using the form's own writer, not the fixture's.
TEST(RelFormFile, WritesARealFileAtomically) {
  testsupport::TempDir dir;
  TConfiguration config;
  testing::RecordingUi ui;
  os::ManualClock clock;
  TRelForm form(config, ui, clock);
  form.markingStrRTFFileName = os::Utf8ToText((dir / "SentravaleTmp.rtf").string());
  form.rgClassifications.AddItem(u"SECRET");
  // Each parallel list gets one entry for the single classification.
  for (auto* l : {&form.transClasStr, &form.transClasStr2, &form.xHeaderClassStr, &form.classLevel,
                  &form.sensitivityLevelStr})
    l->push_back(u"S");
  form.addClassStr.push_back(u"");
  form.colorStr.push_back(u"clRed");
  form.rgClassifications.SetItemIndex(0);
  // Choosing the item saves the file.
  EXPECT_TRUE(form.markingFileSaved);
  ui::TRichDocument doc = ui::ReadRtf(testsupport::ReadFileBytes(dir / "SentravaleTmp.rtf"));
  EXPECT_EQ(U8(doc.PlainText(u"|")), "SECRET");
  EXPECT_EQ(doc.Paragraphs()[0].runs[0].format.color, ui::clRed);
  // A folder that cannot hold the file: no file, failure reported.
  form.markingStrRTFFileName = os::Utf8ToText((dir / "missing" / "x.rtf").string());
  // saveRTFFile returns false and creates neither the folder nor the file.
  EXPECT_FALSE(form.saveRTFFile());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing" / "x.rtf"));
}

}  // namespace
}  // namespace marking
