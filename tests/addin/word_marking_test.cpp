// Word marking: the formatted marking in locked content controls in every header and footer,
// the record in the document variable, and the Word events (new document, before print and
// save) on the in-memory Word host.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "addin/document_stores.h"
#include "addin_fixture.h"
#include "office/ooxml_test_support.h"
#include "office/office_formats.h"
#include "office/word/word_host.h"

namespace {

using addintest::Record;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
namespace word = office::word;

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
    module.State().config.wordAddToHeader = true;
    module.State().config.wordAddToFooter = true;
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
    r.InsertFile(module.State().tmpRTFFileName);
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

  // Opens the outside file source (in dir), marks it with quick-select 2 and saves it as
  // first.docx, then opens that, marks it with quick-select 3 and saves it as second.docx.
  void MarkTwiceAndSave(const char* source) {
    const auto path = [&](const char* leaf) { return os::TextFromPath(dir / leaf); };
    app.Documents().Open(path(source));
    ASSERT_TRUE(QuickSelect(2));
    Doc().SaveAs2(path("first.docx"));
    Doc().Close();
    app.Documents().Open(path("first.docx"));
    ASSERT_TRUE(QuickSelect(3));
    Doc().SaveAs2(path("second.docx"));
    Doc().Close();
  }

  word::Application app{&ui};
};

TEST_F(WordMarking, NewDocumentGetsTheDefaultMarking) {
  Start();
  app.Documents().Add();
  const Text expected = Record("R", "\"a1\"", "Word");
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(module.State().currentXMarkingStr, expected);
  EXPECT_EQ(module.State().config.classificationFormat.app, u"Word");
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
  module.State().config.wordAddToHeader = false;
  module.State().config.wordAddToFooter = false;
  word::Document& doc = app.Documents().Add();
  EXPECT_EQ(Stored(), Record("R", "\"a1\"", "Word"));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Story(1, i, true).Text(), u"\r");
    EXPECT_EQ(Story(1, i, false).Text(), u"\r");
  }
  // The enforced save goes through.
  ASSERT_TRUE(module.State().config.wordEnforceMarking);
  doc.SaveAs2(os::TextFromPath(dir / "plain.docx"));
  EXPECT_NE(doc.Path(), u"");

  // Only the header: the footers stay as they are.
  module.State().config.wordAddToHeader = true;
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
  ASSERT_TRUE(module.State().config.wordEnforceMarking);
  ui.ExpectMessage(kSaveRefused, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  doc.SaveAs2(os::TextFromPath(dir / "refused.docx"));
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
  ui.ExpectForm(u"RelForm", [](ui::IModalForm& f) {
    auto& form = dynamic_cast<marking::TRelForm&>(f);
    EXPECT_EQ(form.rgClassifications.ItemIndex(), 1);  // the configured default
    form.btnInsertClick();
    return ui::ModalResult::OK;
  });
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.classify"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Stored(), Record("R", "\"a1\"", "Word"));
  EXPECT_TRUE(doc.PrintOut());
  doc.SaveAs2(os::TextFromPath(dir / "classified.docx"));
  EXPECT_NE(doc.Path(), u"");

  // Enforcement off: never cancelled, also when another add-in had cancelled.
  module.State().config.wordEnforceMarking = false;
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
  module.State().Form().writeFile = [](const Text&, const std::string&) { throw os::PlatformError("disk full"); };
  Text shown;
  ui::Expectation e;
  e.kind = ui::PromptKind::ErrorBox;
  e.WhileOpen([&](const ui::Prompt& p) { shown = p.text; });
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


// A .docx from outside: section 1 has its own header (a PAGE field, a table, a picture) and
// footer; section 2 has no references of its own, so it shows section 1's.
namespace outside {
const char* kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
const std::string kField =
    R"(<w:p><w:pPr><w:pStyle w:val="Header"/><w:jc w:val="right"/></w:pPr><w:r><w:t xml:space="preserve">Page </w:t></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)";
const std::string kTable =
    R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid>)"
    R"(<w:tr><w:tc><w:p><w:r><w:t>Acme Ltd</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Plan B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
const std::string kPicture =
    R"(<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="914400" cy="457200"/>)"
    R"(<wp:docPr id="1" name="Logo"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
    R"(<pic:pic><pic:blipFill><a:blip r:embed="rIdImg"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
const std::string kFooterField =
    R"(<w:p><w:pPr><w:pStyle w:val="Footer"/></w:pPr><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)";
const std::string kHeader =
    std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:hdr )") + kW +
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">)" +
    kField + kTable + kPicture + "</w:hdr>";
const std::string kFooter = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:ftr )") + kW + ">" +
                            kFooterField + "</w:ftr>";
const std::string kDocument =
    std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )") + kW +
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)"
    R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdH"/><w:footerReference w:type="default" r:id="rIdF"/>)"
    R"(<w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:pPr><w:r><w:t>Section one</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>Section two</w:t></w:r></w:p><w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)";
const std::string kSettings = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings )") + kW +
                              R"(><w:zoom w:percent="120"/><w:defaultTabStop w:val="708"/><w:compat/></w:settings>)";

std::map<std::string, std::string> Parts() {
  const char* ct = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  auto override = [&](const char* part, const char* type) {
    return std::string(R"(<Override PartName=")") + part + R"(" ContentType=")" + ct + type + R"("/>)";
  };
  const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  auto relationship = [&](const char* id, const char* type, const char* target) {
    return std::string(R"(<Relationship Id=")") + id + R"(" Type=")" + rel + type + R"(" Target=")" + target + R"("/>)";
  };
  const char* rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  return {
      {"[Content_Types].xml",
       std::string(R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                   R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                   R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)") +
           override("/word/document.xml", "document.main+xml") + override("/word/header1.xml", "header+xml") +
           override("/word/footer1.xml", "footer+xml") + override("/word/settings.xml", "settings+xml") + "</Types>"},
      {"_rels/.rels", rels + relationship("rId1", "officeDocument", "word/document.xml") + "</Relationships>"},
      {"word/document.xml", kDocument},
      {"word/_rels/document.xml.rels", rels + relationship("rIdH", "header", "header1.xml") +
                                           relationship("rIdF", "footer", "footer1.xml") +
                                           relationship("rIdS", "settings", "settings.xml") + "</Relationships>"},
      {"word/header1.xml", kHeader},
      {"word/_rels/header1.xml.rels", rels + relationship("rIdImg", "image", "media/image1.png") + "</Relationships>"},
      {"word/footer1.xml", kFooter},
      {"word/settings.xml", kSettings},
      {"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really"},
  };
}
}  // namespace outside

// What a saved package shows: the header and footer parts each section refers to.
struct SavedWord {
  std::map<std::string, std::string> parts;  // name -> bytes, read with unzip
  // Per section (in order): type -> part, for headers and footers.
  std::vector<std::map<std::string, std::string>> headers, footers;

  explicit SavedWord(const std::filesystem::path& file) {
    std::string listing = dochosts_test::RunCommand("unzip -Z1 '" + file.string() + "'");
    for (size_t a = 0, b; a < listing.size(); a = b + 1) {
      b = listing.find('\n', a);
      std::string name = listing.substr(a, b - a);
      if (!name.empty()) parts[name] = dochosts_test::UnzipPart(file, name);
    }
    std::map<std::string, std::string> targets;
    pugi::xml_document rels;
    rels.load_string(parts["word/_rels/document.xml.rels"].c_str());
    for (auto r : rels.document_element().children())
      targets[r.attribute("Id").value()] = "word/" + std::string(r.attribute("Target").value());
    for (auto& [id, t] : targets)
      if (t.rfind("word//", 0) == 0) t = t.substr(6);  // an absolute target
    pugi::xml_document doc;
    doc.load_string(parts["word/document.xml"].c_str());
    for (pugi::xpath_node sp : doc.select_nodes("//w:sectPr")) {
      headers.emplace_back();
      footers.emplace_back();
      for (auto ref : sp.node().children("w:headerReference"))
        headers.back()[ref.attribute("w:type").value()] = targets[ref.attribute("r:id").value()];
      for (auto ref : sp.node().children("w:footerReference"))
        footers.back()[ref.attribute("w:type").value()] = targets[ref.attribute("r:id").value()];
    }
  }
  // The part without its marking controls, and how many there were.
  std::string WithoutMarking(const std::string& part, int* controls) {
    pugi::xml_document doc;
    doc.load_string(parts[part].c_str());
    *controls = 0;
    for (pugi::xpath_node n : doc.select_nodes("//w:sdt[w:sdtPr/w:tag/@w:val='Sentravale_Class']")) {
      ++*controls;
      n.node().parent().remove_child(n.node());
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
  }
};

TEST_F(WordMarking, MarkingADocumentFromOutsideKeepsEveryOtherNode) {
  Start();
  office::ooxml::WordFormat format;
  app.SetFormat(&format);
  dochosts_test::ZipParts(dir / "outside.docx", outside::Parts());
  const auto path = [&](const char* leaf) { return os::TextFromPath(dir / leaf); };

  ASSERT_NO_FATAL_FAILURE(MarkTwiceAndSave("outside.docx"));

  for (const char* leaf : {"first.docx", "second.docx"}) {
    SCOPED_TRACE(leaf);
    dochosts_test::ExpectValidPackage(dir / leaf);
    SavedWord saved(dir / leaf);
    // Parts the marking does not change stay as they were; the body keeps its text.
    EXPECT_EQ(saved.parts["word/media/image1.png"], outside::Parts()["word/media/image1.png"]);
    EXPECT_NE(saved.parts["word/document.xml"].find("<w:t>Section one</w:t></w:r></w:p><w:p><w:r><w:t>Section two</w:t>"),
              std::string::npos);
    EXPECT_NE(saved.parts["word/settings.xml"].find(R"(<w:zoom w:percent="120"/><w:defaultTabStop w:val="708"/><w:compat/>)"),
              std::string::npos);
    ASSERT_EQ(saved.headers.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
      for (const char* type : {"default", "first", "even"}) {
        for (bool header : {true, false}) {
          SCOPED_TRACE("section " + std::to_string(s + 1) + " " + type + (header ? " header" : " footer"));
          const std::string part = (header ? saved.headers : saved.footers)[s][type];
          ASSERT_FALSE(part.empty());
          int controls = 0;
          const std::string rest = saved.WithoutMarking(part, &controls);
          EXPECT_EQ(controls, 1);
          if (std::string(type) != "default") continue;
          // The section's own content, and the one section 2 took over from section 1,
          // stay outside the control as written; the picture keeps its relationship.
          if (header) {
            for (const std::string& block : {outside::kField, outside::kTable, outside::kPicture})
              EXPECT_NE(rest.find(block), std::string::npos) << rest;
            const std::string rels = "word/_rels/" + part.substr(part.rfind('/') + 1) + ".rels";
            EXPECT_NE(saved.parts[rels].find(R"(Id="rIdImg")"), std::string::npos) << rels;
          } else {
            EXPECT_NE(rest.find(outside::kFooterField), std::string::npos) << rest;
          }
        }
      }
    }
  }
  // What Word shows after the second marking: the marking above the header's own content.
  word::Document& back = app.Documents().Open(path("second.docx"));
  for (int s = 1; s <= 2; ++s) {
    const Text header = back.Sections().Item(s).Headers().Item(1).Range().Text();
    EXPECT_EQ(header.find(u"SECRET"), Text::npos);
    EXPECT_EQ(header.substr(header.size() - 25), u"\rPage 1\rAcme Ltd\rPlan B\r\r") << s;
    const Text footer = back.Sections().Item(s).Footers().Item(1).Range().Text();
    EXPECT_EQ(footer.substr(0, 2), u"1\r");
  }
}


// What python's XML reader finds of a part's blocks: the top-level elements of the part in the
// original and the saved package, canonical, with the marking controls left out of the saved
// one; "same" when they match, else both lists.
std::string BlocksOutsideMarking(const std::filesystem::path& before, const std::filesystem::path& after,
                                 const std::string& beforePart, const std::string& afterPart) {
  const std::string script = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
def blocks(path, part):
    root = ET.fromstring(zipfile.ZipFile(path).read(part))
    out = []
    for c in root:
        tag = c.find(W + 'sdtPr/' + W + 'tag')
        if c.tag == W + 'sdt' and tag is not None and tag.get(W + 'val') == 'Sentravale_Class':
            continue
        out.append(ET.canonicalize(ET.tostring(c, encoding='unicode')))
    return out
a = blocks(sys.argv[1], sys.argv[2]); b = blocks(sys.argv[3], sys.argv[4])
print('same' if a == b else 'before:\n' + '\n'.join(a) + '\nafter:\n' + '\n'.join(b))
)PY";
  const std::filesystem::path py = before.parent_path() / "blocks.py";
  testsupport::WriteFileBytes(py, script);
  std::string out = dochosts_test::RunCommand("python3 '" + py.string() + "' '" + before.string() + "' '" + beforePart +
                                              "' '" + after.string() + "' '" + afterPart + "' 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A footer of formatted runs (fonts, sizes, styles, capitals) with a PAGE field in both forms,
// and a header whose logo is a picture beside formatted text: marking adds its control and
// leaves every block of them as written, also when a section shows the part of another.
TEST_F(WordMarking, FormattedFootersWithFieldsAndLogosSurviveMarking) {
  Start();
  office::ooxml::WordFormat format;
  app.SetFormat(&format);
  const std::string rpr = R"(<w:rPr><w:rStyle w:val="Strong"/><w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:b/><w:caps/><w:sz w:val="16"/></w:rPr>)";
  const std::string footer =
      std::string(R"(<w:ftr )") + outside::kW + ">" +
      R"(<w:p><w:pPr><w:pStyle w:val="Footer"/><w:jc w:val="center"/><w:rPr><w:b/><w:caps/></w:rPr></w:pPr>)" +
      "<w:r>" + rpr + R"(<w:t xml:space="preserve">Company Address </w:t></w:r><w:r>)" + rpr +
      R"(<w:t xml:space="preserve">mail Phone </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r>)" + rpr +
      R"(<w:t>1</w:t></w:r></w:fldSimple></w:p>)"
      R"(<w:p><w:pPr><w:pStyle w:val="Footer"/><w:jc w:val="right"/></w:pPr>)"
      R"(<w:r><w:rPr><w:i/><w:sz w:val="16"/></w:rPr><w:t xml:space="preserve">Page </w:t></w:r>)"
      R"(<w:r><w:rPr><w:i/><w:sz w:val="16"/></w:rPr><w:fldChar w:fldCharType="begin"/></w:r>)"
      R"(<w:r><w:rPr><w:i/><w:sz w:val="16"/></w:rPr><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"
      R"(<w:r><w:rPr><w:i/><w:sz w:val="16"/></w:rPr><w:fldChar w:fldCharType="separate"/></w:r>)"
      R"(<w:r><w:rPr><w:i/><w:sz w:val="16"/></w:rPr><w:t>1</w:t></w:r>)"
      R"(<w:r><w:rPr><w:i/><w:sz w:val="16"/></w:rPr><w:fldChar w:fldCharType="end"/></w:r></w:p></w:ftr>)";
  std::string logo = outside::kPicture;
  logo.insert(logo.rfind("</w:p>"), "<w:r>" + rpr + "<w:t>Company</w:t></w:r>");
  auto parts = outside::Parts();
  parts["word/footer1.xml"] = footer;
  // The header starts with an empty paragraph of its own, which the marking keeps.
  parts["word/header1.xml"] = outside::kHeader.substr(0, outside::kHeader.find('>', outside::kHeader.find("<w:hdr")) + 1) +
                              R"(<w:p><w:pPr><w:pStyle w:val="Header"/><w:rPr><w:lang w:val="fr-CH"/></w:rPr></w:pPr></w:p>)" +
                              logo + "</w:hdr>";
  dochosts_test::ZipParts(dir / "logo.docx", parts);
  ASSERT_NO_FATAL_FAILURE(MarkTwiceAndSave("logo.docx"));
  for (const char* leaf : {"first.docx", "second.docx"}) {
    SCOPED_TRACE(leaf);
    dochosts_test::ExpectValidPackage(dir / leaf);
    SavedWord saved(dir / leaf);
    ASSERT_EQ(saved.headers.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
      for (bool header : {true, false}) {
        const std::string part = (header ? saved.headers : saved.footers)[s]["default"];
        int controls = 0;
        saved.WithoutMarking(part, &controls);
        EXPECT_EQ(controls, 1) << part;
        EXPECT_EQ(BlocksOutsideMarking(dir / "logo.docx", dir / leaf, header ? "word/header1.xml" : "word/footer1.xml", part),
                  "same")
            << part;
      }
    }
  }
}

TEST_F(WordMarking, EmptyHeadersFromOutsideKeepTheirParagraph) {
  Start();
  office::ooxml::WordFormat format;
  app.SetFormat(&format);
  const std::string emptyHeader = R"(<w:p><w:pPr><w:pStyle w:val="Header"/></w:pPr></w:p>)";
  const std::string emptyFooter = R"(<w:p><w:pPr><w:pStyle w:val="Footer"/><w:jc w:val="right"/></w:pPr></w:p>)";
  auto parts = outside::Parts();
  parts["word/header1.xml"] = std::string("<w:hdr ") + outside::kW + ">" + emptyHeader + "</w:hdr>";
  parts["word/footer1.xml"] = std::string("<w:ftr ") + outside::kW + ">" + emptyFooter + "</w:ftr>";
  parts.erase("word/_rels/header1.xml.rels");
  dochosts_test::ZipParts(dir / "empty.docx", parts);
  ASSERT_NO_FATAL_FAILURE(MarkTwiceAndSave("empty.docx"));
  for (const char* leaf : {"first.docx", "second.docx"}) {
    SCOPED_TRACE(leaf);
    SavedWord saved(dir / leaf);
    for (bool header : {true, false}) {
      const std::string part = (header ? saved.headers : saved.footers)[0]["default"];
      int controls = 0;
      EXPECT_NE(saved.WithoutMarking(part, &controls).find(header ? emptyHeader : emptyFooter), std::string::npos)
          << saved.parts[part];
      EXPECT_EQ(controls, 1);
      // The control holds the marking's paragraphs only: none of them is empty.
      pugi::xml_document doc;
      doc.load_string(saved.parts[part].c_str());
      for (pugi::xpath_node p : doc.select_nodes("//w:sdtContent/w:p"))
        EXPECT_TRUE(p.node().select_node(".//w:t")) << saved.parts[part];
    }
  }
}

}  // namespace
