// Word marking: the formatted marking in locked content controls in every header and footer,
// the record in the document variable, and the Word events (new document, before print and
// save) on the in-memory Word host.
#include <gtest/gtest.h>

#include "addin/document_stores.h"
#include "addin_fixture.h"
#include "platform/word/word_host.h"

namespace {

using addintest::Record;
using platform::MsgButton;
using platform::MsgButtons;
using platform::MsgKind;
using platform::Text;
namespace word = platform::word;

const Text kPrintRefused = u"ERROR: Document has not been printed.\r(classify the document and print it afterwards.)";
const Text kSaveRefused = u"ERROR: Document has not been classified.\r(classify the document and save it afterwards.)";
const Text kName = u"xTestMarking";  // the fixture configuration's marking name
const Text kTag = u"Sentravale_Class";

class WordMarking : public addintest::DocumentHostFixture {
 protected:
  WordMarking() : DocumentHostFixture(u"rtSentravaleWord") {}
  void Connect() override { framework->ConnectWord(module, app); }
  // Connects to Word and runs the start-up step; headers and footers are both written.
  void Start() {
    ConnectAndStart();
    module.config.wordAddToHeader = true;
    module.config.wordAddToFooter = true;
  }
  word::Document& Doc() { return app.ActiveDocument(); }
  Text Stored() { return addin::GetWordDocVariable(&app, kName); }
  word::Story& Story(int section, int index, bool header) {
    word::Section& s = Doc().Sections().Item(section);
    return header ? s.Headers().Item(index).StoryOf() : s.Footers().Item(index).StoryOf();
  }
  std::vector<word::ContentControl*> Tagged(word::Story& story) {
    std::vector<word::ContentControl*> out;
    for (word::ContentControl* c : story.Controls())
      if (c->Tag() == kTag) out.push_back(c);
    return out;
  }
  // The paragraphs the marking file holds now, as the control shows them (the last one
  // without its mark).
  Text MarkingText() {
    word::Application scratch;
    word::Document& d = scratch.Documents().Add();
    word::Range r = d.Content();
    r.InsertFile(module.tmpRTFFileName);
    Text t = r.Text();
    if (!t.empty() && t.back() == u'\r') t.pop_back();
    return t;
  }
  // Every header and footer of every section holds exactly one locked marking control with
  // text; the header shows it first, the footer last; prefix/suffix: the text around it.
  void ExpectMarked(const Text& text, const Text& headerRest = u"\r", const Text& footerBefore = u"\r") {
    for (int s = 1; s <= Doc().Sections().Count(); ++s) {
      for (int i = 1; i <= 3; ++i) {
        for (bool header : {true, false}) {
          SCOPED_TRACE("section " + std::to_string(s) + (header ? " header " : " footer ") + std::to_string(i));
          word::Story& story = Story(s, i, header);
          auto tagged = Tagged(story);
          ASSERT_EQ(tagged.size(), 1u);
          word::ContentControl& c = *tagged[0];
          EXPECT_EQ(c.Title(), u"Classification");
          EXPECT_EQ(c.Type(), word::kContentControlRichText);
          EXPECT_TRUE(c.LockContentControl());
          EXPECT_TRUE(c.LockContents());
          // The control ends with the marking's last paragraph mark only when text follows it.
          Text inside = story.Text(c.Start(), c.End());
          if (header && headerRest != u"\r" && !inside.empty() && inside.back() == u'\r') inside.pop_back();
          EXPECT_EQ(inside, text);
          if (header)
            EXPECT_EQ(story.Text(), text + headerRest);
          else
            EXPECT_EQ(story.Text(), footerBefore + text + u"\r");
          EXPECT_EQ(story.AlignmentAt(c.Start()), word::kAlignCenter);
        }
      }
    }
  }

  word::Application app{&ui};
};

TEST_F(WordMarking, NewDocumentGetsTheDefaultMarking) {
  Start();
  app.Documents().Add();
  const Text expected = Record("R", "\"a1\"", "Word");
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(module.currentXMarkingStr, expected);
  EXPECT_EQ(module.config.classificationFormat.app, u"Word");
  const Text text = MarkingText();
  EXPECT_NE(text.find(u"RESTRICTED"), Text::npos);
  ExpectMarked(text);
  // The formatting of the file comes along (the classification is bold).
  word::ContentControl& c = *Tagged(Story(1, 1, true))[0];
  const size_t at = text.find(u"RESTRICTED");
  EXPECT_TRUE(Story(1, 1, true).FormatAt(c.Start() + static_cast<int>(at)).bold);
}

TEST_F(WordMarking, NothingBeforeTheConfigurationIsLoaded) {
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  framework->ConnectWord(module, app);
  app.Documents().Add();  // no error box, no marking
  EXPECT_EQ(Stored(), u"");
  EXPECT_TRUE(Story(1, 1, true).Controls().empty());
}

TEST_F(WordMarking, MarkingTwiceRewritesTheSameControls) {
  Start();
  app.Documents().Add();
  Doc().Sections().Add();
  ASSERT_TRUE(QuickSelect(2));  // SECRET REL ALPHA
  const Text secret = MarkingText();
  ASSERT_NE(secret.find(u"SECRET"), Text::npos);
  ExpectMarked(secret);
  const int firstId = Tagged(Story(2, 3, false))[0]->ID();
  ASSERT_TRUE(QuickSelect(1));  // UNCLASSIFIED
  const Text unclassified = MarkingText();
  ExpectMarked(unclassified);
  EXPECT_EQ(Tagged(Story(2, 3, false))[0]->ID(), firstId);
  ASSERT_TRUE(QuickSelect(2));
  ExpectMarked(secret);
  EXPECT_EQ(Stored(), Record("S", "\"a1\"", "Word"));
}

TEST_F(WordMarking, TextOfHeadersAndFootersIsKept) {
  Start();
  // Written before the add-in could mark anything.
  framework->Disconnect();
  app.Documents().Add();
  for (int i = 1; i <= 3; ++i) {
    Story(1, i, true).Range().SetText(u"Company Ltd");
    Story(1, i, false).Range().SetText(u"Page 1");
  }
  Start();
  ASSERT_TRUE(QuickSelect(2));
  const Text secret = MarkingText();
  // The header's own paragraph follows the marking; the footer's precedes it.
  ExpectMarked(secret, u"\rCompany Ltd\r", u"Page 1\r");
  ASSERT_TRUE(QuickSelect(3));
  ExpectMarked(MarkingText(), u"\rCompany Ltd\r", u"Page 1\r");

  // Text the user typed after the footer's marking survives the next marking.
  word::Story& footer = Story(1, 1, false);
  word::Range end(&footer, footer.Length() - 1, footer.Length() - 1);
  end.InsertBefore(u"\rprinted copy");
  ASSERT_TRUE(QuickSelect(2));
  EXPECT_EQ(footer.Text(), u"Page 1\r" + secret + u"\rprinted copy\r");
  ASSERT_EQ(Tagged(footer).size(), 1u);
}

TEST_F(WordMarking, SettingsOffStillStoreTheRecord) {
  Start();
  module.config.wordAddToHeader = false;
  module.config.wordAddToFooter = false;
  word::Document& doc = app.Documents().Add();
  EXPECT_EQ(Stored(), Record("R", "\"a1\"", "Word"));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Story(1, i, true).Text(), u"\r");
    EXPECT_EQ(Story(1, i, false).Text(), u"\r");
  }
  // The enforced save goes through.
  ASSERT_TRUE(module.config.wordEnforceMarking);
  doc.SaveAs2(platform::TextFromPath(dir / "plain.docx"));
  EXPECT_NE(doc.Path(), u"");

  // Only the header: the footers stay as they are.
  module.config.wordAddToHeader = true;
  ASSERT_TRUE(QuickSelect(2));
  EXPECT_EQ(Tagged(Story(1, 2, true)).size(), 1u);
  EXPECT_TRUE(Story(1, 2, false).Controls().empty());
}

TEST_F(WordMarking, LastOfSeveralTaggedControlsIsRewritten) {
  Start();
  framework->Disconnect();
  app.Documents().Add();
  word::Story& header = Story(1, 1, true);
  header.Range().SetText(u"one\rtwo");
  word::ContentControl& first = header.AddControl(0, 3, word::kContentControlRichText);
  word::ContentControl& second = header.AddControl(4, 7, word::kContentControlRichText);
  first.SetTag(kTag);
  second.SetTag(kTag);
  second.SetLockContents(true);
  second.SetLockContentControl(true);
  Start();
  ASSERT_TRUE(QuickSelect(2));
  EXPECT_EQ(header.Text(first.Start(), first.End()), u"one");
  EXPECT_EQ(header.Text(second.Start(), second.End()), MarkingText());
  EXPECT_TRUE(second.LockContents());
  EXPECT_TRUE(second.LockContentControl());
  EXPECT_EQ(header.Text(), u"one\r" + MarkingText() + u"\r");
}

TEST_F(WordMarking, EnforcementRefusesAnUnclassifiedDocument) {
  // A document that existed before the add-in connected carries no record.
  word::Document& doc = app.Documents().Add();
  Start();
  ASSERT_TRUE(module.config.wordEnforceMarking);
  ui.ExpectMessage(kSaveRefused, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  doc.SaveAs2(platform::TextFromPath(dir / "refused.docx"));
  ui.ExpectMessage(kPrintRefused, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(doc.PrintOut());
  ui.VerifyAllAnswered();
  EXPECT_EQ(doc.Path(), u"");

  // A record naming a classification no longer configured counts as none.
  addin::SetWordDocVariable(&app, kName, Record("GONE", "", "Word"));
  ui.ExpectMessage(kPrintRefused, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(doc.PrintOut());
  ui.VerifyAllAnswered();

  // Classified: both go through.
  addin::SetWordDocVariable(&app, kName, u"");
  ui.ExpectForm(u"RelForm", [](platform::IModalForm& f) {
    auto& form = dynamic_cast<marking::TRelForm&>(f);
    EXPECT_EQ(form.rgClassifications.ItemIndex(), 1);  // the configured default
    form.btnInsertClick();
    return platform::ModalResult::OK;
  });
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.classify"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Stored(), Record("R", "\"a1\"", "Word"));
  EXPECT_TRUE(doc.PrintOut());
  doc.SaveAs2(platform::TextFromPath(dir / "classified.docx"));
  EXPECT_NE(doc.Path(), u"");

  // Enforcement off: never cancelled, also when another add-in had cancelled.
  module.config.wordEnforceMarking = false;
  addin::SetWordDocVariable(&app, kName, u"");
  bool cancel = true, saveAsUI = false;
  module.adxWordAppEvents1DocumentBeforePrint(doc, cancel);
  EXPECT_FALSE(cancel);
  cancel = true;
  module.adxWordAppEvents1DocumentBeforeSave(doc, saveAsUI, cancel);
  EXPECT_FALSE(cancel);
}

TEST_F(WordMarking, NoMarkingFileMarksNothing) {
  Start();
  word::Document& doc = app.Documents().Add();
  const Text before = Stored();
  const Text header = Story(1, 1, true).Text();
  // The composition cannot write the file: no older marking is inserted instead.
  module.Form().writeFile = [](const Text&, const std::string&) { throw platform::PlatformError("disk full"); };
  Text shown;
  platform::Expectation e;
  e.kind = platform::PromptKind::ErrorBox;
  e.WhileOpen([&](const platform::Prompt& p) { shown = p.text; });
  ui.Expect(e);
  QuickSelect(2);
  ui.VerifyAllAnswered();
  EXPECT_NE(shown.find(u"formatted marking could not be written"), Text::npos);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Story(1, 1, true).Text(), header);
  (void)doc;
}

TEST_F(WordMarking, DeletedControlIsRecreated) {
  Start();
  app.Documents().Add();
  word::ContentControl& c = *Tagged(Story(1, 1, false))[0];
  c.SetLockContentControl(false);
  c.SetLockContents(false);
  c.Delete(true);
  ASSERT_TRUE(Tagged(Story(1, 1, false)).empty());
  ASSERT_TRUE(QuickSelect(2));
  const Text secret = MarkingText();
  ASSERT_EQ(Tagged(Story(1, 1, false)).size(), 1u);
  EXPECT_EQ(Story(1, 1, false).Text(Tagged(Story(1, 1, false))[0]->Start(), Tagged(Story(1, 1, false))[0]->End()),
            secret);
}

}  // namespace
