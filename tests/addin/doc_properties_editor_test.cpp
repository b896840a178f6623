// The document-properties editor in the connected module: the per-user file at connection,
// the fields and the document's built-in properties, templates and pick lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "addin/addin_fixture.h"
#include "addin/doc_properties_form.h"
#include "addin/kov_crypt.h"
#include "marking/json.h"
#include "office/excel/excel_host.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace {

using addin::TWordProp;
using addintest::ModuleFixture;
using ui::ModalResult;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
using os::Utf8ToText;

// Values of the ten properties, by field (Title, Subject, Category, Keywords, Comments,
// LastAuthor, Author, Format, Manager, Company).
using Values = std::array<Text, 10>;

// Values follow the field order of TWordProp::Fields(), so position 5 is LastAuthor and 6 is
// Author, and the helpers below index both with the same f. Comments holds a CR LF pair so that a
// multi-line value has to survive the round trip through the editor's memo field.
const Values kDocValues = {u"Annual",   u"Figures", u"Finance", u"budget", u"line 1\r\nline 2",
                           u"Bob",      u"Ann",     u"A4",      u"Carol",  u"Example Ltd"};

// Fixture for the properties editor. It keeps fake Word, Excel and PowerPoint applications for the
// connect calls, and reads and writes the per-user JSON file under AppData as raw bytes. It also
// copies the ten document properties to and from the editor's fields by field position.
class DocProps : public ModuleFixture {
 protected:
  // The base teardown runs first; then the namespace-level certificate name is cleared. Connection
  // sets that name from the file and it outlives the fixture, so a later test would otherwise
  // start with this test's value.
  void TearDown() override {
    ModuleFixture::TearDown();
    addin::currentECCCert.myECCCertName.clear();
  }

  os::fs::path File() const { return AppData() / "SentravaleUserData.json"; }
  std::string FileBytes() const { return testsupport::ReadFileBytes(File()); }
  // The AppData directory is created first because no connection may have made it yet. The content
  // is written byte for byte so that tests can place broken or hand-edited JSON.
  void PutFile(const std::string& content) const {
    std::filesystem::create_directories(AppData());
    testsupport::WriteFileBytes(File(), content);
  }
  // A parse failure is recorded as a non-fatal failure that shows the raw bytes. An empty JsonNode
  // is then returned so the test goes on to its remaining checks.
  marking::JsonNode FileJson() const {
    auto doc = marking::ParseString(os::BytesToText(FileBytes()));
    EXPECT_TRUE(doc.has_value()) << FileBytes();
    return doc.value_or(marking::JsonNode());
  }

  // Connects Word (with the fixture configuration) and opens a document.
  office::word::Document& ConnectWord() {
    // The configuration has to be served before connecting. Advancing the clock by
    // kTimerLoadConfigMs fires the timed start-up step. The document is added only after that, so
    // callers get a started module with exactly one open document.
    ServeSignedConfig(marking::testing::FixtureConfigJson());
    framework->ConnectWord(module, word);
    clock.Advance(addin::kTimerLoadConfigMs);
    return word.Documents().Add();
  }
  // The form is created at connection and freed by Disconnect, so this is meant to be called only
  // while a host is connected.
  TWordProp& Editor() {
    EXPECT_TRUE(module.Properties().WordProp);
    return *module.Properties().WordProp;
  }

  // Queues the editor; the driver acts on it and answers its result (None: the form's own).
  void ExpectEditor(std::function<ModalResult(TWordProp&)> driver) {
    // The UI double calls the driver when the modal form named WordProp is shown. The cast gives
    // the driver the editor's controls. Returning None keeps the result the form set itself, for
    // example OK after Button1 (Update).
    ui.ExpectForm(u"WordProp", [driver](ui::IModalForm& f) { return driver(dynamic_cast<TWordProp&>(f)); });
  }
  // Clicking the Word ribbon's properties button shows the editor, which the handler queued by
  // ExpectEditor then answers.
  void PressWord() { EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.properties")); }

  static void SetDoc(office::BuiltInDocumentProperties& p, const Values& v) {
    // Fields()[f].index maps position f to the document property, e.g. f = 2 to the Category
    // property.
    for (size_t f = 0; f < v.size(); ++f) p.SetValue(TWordProp::Fields()[f].index, v[f]);
  }
  static Values DocValues(const office::BuiltInDocumentProperties& p) {
    Values v;
    for (size_t f = 0; f < v.size(); ++f) v[f] = p.Value(TWordProp::Fields()[f].index);
    return v;
  }
  static Values FieldValues(const TWordProp& w) {
    Values v;
    // The editor's field texts are read in the same order, so they compare directly with a Values
    // array.
    for (size_t f = 0; f < v.size(); ++f) v[f] = w.FieldText(f);
    return v;
  }
  static void SetFields(TWordProp& w, const Values& v) {
    for (size_t f = 0; f < v.size(); ++f) w.SetFieldText(f, v[f]);
  }
  static std::vector<Text> Items(const ui::TComboBox& c) { return c.Items(); }

  // The applications are members so they outlive each test body while the module stays attached to
  // them.
  office::word::Application word;
  office::excel::Application excel;
  office::powerpoint::Application powerpoint;
};

// The exact bytes of a freshly created file: empty lists, an empty certificate name and a font
// size of 10. Tests compare byte for byte, so member order and the absence of whitespace both
// count.
const char kDefaultFile[] =
    R"({"categories":[],"ECC":{"myCert":""},"templates":[],"quickSelect":[],"keywords":[],"font":{"size":10}})";

// ---------------------------------------------------------------- the file at connection

TEST_F(DocProps, EveryHostCreatesTheFileAtConnection) {
  // Each entry connects a different host to the same module, so the loop checks that every host
  // creates the file the same way.
  struct Host {
    const char* name;
    std::function<void()> connect;
  } hosts[] = {
      {"Outlook", [&] { framework->ConnectOutlook(module, outlook); }},
      {"Word", [&] { framework->ConnectWord(module, word); }},
      {"Excel", [&] { framework->ConnectExcel(module, excel); }},
      {"PowerPoint", [&] { framework->ConnectPowerPoint(module, powerpoint); }},
  };
  // The configuration is served once and reused by all four connections.
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  for (auto& h : hosts) {
    // Removing the file makes each host create it anew. The stale name lets the loop check that
    // the start-up step overwrites the name with the file's empty myCert.
    std::filesystem::remove(File());
    addin::currentECCCert.myECCCertName = u"stale";
    // Only the connection has run here, not the timed start-up step, so the file already exists
    // before anything reads it.
    h.connect();
    // Created before the start-up step reads it.
    EXPECT_EQ(FileBytes(), kDefaultFile) << h.name;
    // ASSERT rather than EXPECT, because the next line dereferences the form.
    ASSERT_TRUE(module.Properties().WordProp) << h.name;
    EXPECT_FALSE(module.Properties().WordProp->Visible);
    // Firing the timer runs the start-up step, which reads myCert "" from the new file and so
    // clears "stale".
    clock.Advance(addin::kTimerLoadConfigMs);
    EXPECT_EQ(addin::currentECCCert.myECCCertName, u"") << h.name;
    // Disconnecting frees the forms, so the next host starts without an editor.
    framework->Disconnect();
    EXPECT_FALSE(module.Properties().WordProp) << h.name;  // freed with the forms
  }
  // No queued UI expectation may remain after the four connections.
  EXPECT_EQ(ui.Pending(), 0u);
}

TEST_F(DocProps, ConnectionCompletesTheFileAndFillsTheLists) {
  // The file has five members: two of the default lists, the certificate, a foreign member "mine"
  // and a template list. That list has a stray string element between two objects.
  PutFile(R"({"categories":["A","B"],"keywords":["k1"],"ECC":{"myCert":"ann@example.org"},"mine":{"x":1},)"
          R"("templates":[{"templateName":"T1","title":"x"},"junk",{"templateName":"T2"}]})");
  ConnectWord();
  const marking::JsonNode doc = FileJson();
  // 7 = the file's 5 members (categories, keywords, ECC, mine, templates) + the 2 defaults that
  // connection added (font, quickSelect).
  EXPECT_EQ(doc.Count(), 7u);
  EXPECT_EQ(doc.Get(u"font")->AsJSon(), u"{\"size\":10}");
  EXPECT_EQ(doc.Get(u"quickSelect")->AsJSon(), u"[]");
  EXPECT_EQ(doc.Get(u"mine")->AsJSon(), u"{\"x\":1}");
  // The file keeps all 3 template elements, but the pick list below shows only the two objects T1
  // and T2.
  EXPECT_EQ(doc.Get(u"templates")->Count(), 3u);  // the stray element stays
  EXPECT_EQ(addin::currentECCCert.myECCCertName, u"ann@example.org");
  EXPECT_EQ(Items(Editor().cbCategories), (std::vector<Text>{u"A", u"B"}));
  EXPECT_EQ(Items(Editor().cbKeywords), (std::vector<Text>{u"k1"}));
  EXPECT_EQ(Items(Editor().cbSelectTemplate), (std::vector<Text>{u"T1", u"T2"}));
}

TEST_F(DocProps, ABrokenFileIsReportedAndNeverReplaced) {
  // Truncated JSON that cannot parse.
  const std::string broken = R"({"categories":["A"],"templates":[)";
  PutFile(broken);
  // An error box of any text. The same expectation is queued for connection and again for each
  // failing file command below.
  ui::Expectation box;
  box.kind = ui::PromptKind::ErrorBox;
  ui.Expect(box);
  auto& doc = ConnectWord();
  // The error box has to appear during connection, before the editor is ever shown.
  ui.VerifyAllAnswered();
  const std::string shown = ui.TranscriptText();
  EXPECT_NE(shown.find("SentravaleUserData.json"), std::string::npos) << shown;
  EXPECT_EQ(FileBytes(), broken);
  // The connection went on: the start-up step ran, the lists stay empty.
  EXPECT_GT(module.State().Form().rgClassifications.Count(), 0);
  EXPECT_EQ(Editor().cbCategories.Count(), 0);
  EXPECT_EQ(Editor().cbSelectTemplate.Count(), 0);
  // The editor still edits the document; its file commands fail and leave the file alone.
  ExpectEditor([&](TWordProp& w) {
    w.Memo1.UserSetText(u"New title");
    w.btNewTemplate.UserClick();
    w.btCatAdd.UserClick();
    w.Button1.UserClick();
    return ModalResult::None;
  });
  // Expectations follow the click order: for each file command, first its input prompt, then an
  // error box.
  ui.ExpectInput(u"Please type the name for the new Template", u"T");
  ui.Expect(box);
  ui.ExpectInput(u"Please type an additional Catagory", u"C");
  ui.Expect(box);
  PressWord();
  ui.VerifyAllAnswered();
  // The broken file stays byte for byte, yet Update still wrote the new title to the document.
  EXPECT_EQ(FileBytes(), broken);
  EXPECT_EQ(doc.BuiltInDocumentProperties().Value(office::kPropertyTitle), u"New title");
  EXPECT_EQ(Editor().cbCategories.Count(), 0);
}

// ---------------------------------------------------------------- the document

TEST_F(DocProps, ShowLoadsTheTenPropertiesAndUpdateWritesThem) {
  // A Revision value is set besides the ten fields to show that Update writes no other property.
  auto& doc = ConnectWord();
  auto& props = doc.BuiltInDocumentProperties();
  SetDoc(props, kDocValues);
  props.SetValue(office::kPropertyRevision, u"7");
  const Values edited = {u"T2", u"S2", u"C2", u"K2", u"c\r\nd", u"LA2", u"A2", u"F2", u"M2", u"Co2"};
  Values shown;
  ExpectEditor([&](TWordProp& w) {
    EXPECT_TRUE(w.Visible);
    shown = FieldValues(w);
    SetFields(w, edited);
    w.Button1.UserClick();
    // Update sets OK itself, which the transcript check below relies on.
    return ModalResult::None;  // Update closes it with OK
  });
  PressWord();
  ui.VerifyAllAnswered();
  EXPECT_EQ(shown, kDocValues);
  EXPECT_EQ(DocValues(props), edited);
  EXPECT_EQ(props.Value(office::kPropertyRevision), u"7");  // only the ten
  EXPECT_NE(ui.TranscriptText().find("-> OK"), std::string::npos);
  EXPECT_FALSE(Editor().Visible);
  // After closing, the form holds no document, so a later showing has to pick up the active one
  // again.
  EXPECT_EQ(Editor().activeDoc, nullptr);
  // Shown again: every field comes from the document, Last author included.
  props.SetValue(office::kPropertyLastAuthor, u"Dave");
  ExpectEditor([&](TWordProp& w) {
    shown = FieldValues(w);
    return ModalResult::Cancel;
  });
  PressWord();
  Values expected = edited;
  // Position 5 is LastAuthor, the only value changed since Update.
  expected[5] = u"Dave";
  EXPECT_EQ(shown, expected);
}

TEST_F(DocProps, CancelWritesNothing) {
  // A one-template file, so that selecting index 0 raises the Overwrite/Add prompt for T.
  PutFile(R"({"templates":[{"templateName":"T","title":"Plan","company":"X"}]})");
  auto& doc = ConnectWord();
  SetDoc(doc.BuiltInDocumentProperties(), kDocValues);
  ExpectEditor([&](TWordProp& w) {
    // The driver overwrites the fields, applies template T with Yes, adds the category "New", then
    // presses Button2 (Cancel).
    SetFields(w, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"});
    w.cbSelectTemplate.UserSelect(0);
    w.btCatAdd.UserClick();
    w.Button2.UserClick();
    return ModalResult::None;
  });
  ui.ExpectMessage(u"The entries of template T will YES=Overwrite, NO=Add all current property values. "
                   u"CANCEL=no change.",
                   MsgKind::Confirmation, MsgButtons::YesNoCancel, MsgButton::Yes);
  ui.ExpectInput(u"Please type an additional Catagory", u"New");
  PressWord();
  ui.VerifyAllAnswered();
  // Cancel leaves all ten document properties as they were, whatever was typed or applied.
  EXPECT_EQ(DocValues(doc.BuiltInDocumentProperties()), kDocValues);
  EXPECT_NE(ui.TranscriptText().find("-> Cancel"), std::string::npos);
  // File commands are not undone by Cancel.
  EXPECT_EQ(FileJson().Get(u"categories")->AsJSon(), u"[\"New\"]");
}

// Excel uses a workbook rather than a document, and the property collection is spelled
// BuiltinDocumentProperties there. The editor is the same form.
TEST_F(DocProps, ExcelEditsTheActiveWorkbook) {
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  framework->ConnectExcel(module, excel);
  clock.Advance(addin::kTimerLoadConfigMs);
  auto& wb = excel.Workbooks().Add();
  wb.BuiltinDocumentProperties().SetValue(office::kPropertyCompany, u"Old Ltd");
  Text shownCompany;
  ExpectEditor([&](TWordProp& w) {
    // Edit16 shows Company and Memo2 holds Subject, as the checks after Update show.
    shownCompany = w.Edit16.GetText();
    w.Edit16.SetText(u"New Ltd");
    w.Memo2.UserSetText(u"Sheet figures");
    w.Button1.UserClick();
    return ModalResult::None;
  });
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleExcel.properties"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(shownCompany, u"Old Ltd");
  EXPECT_EQ(wb.BuiltinDocumentProperties().Value(office::kPropertyCompany), u"New Ltd");
  EXPECT_EQ(wb.BuiltinDocumentProperties().Value(office::kPropertySubject), u"Sheet figures");
}

// Word is connected and started, but no document is ever added.
TEST_F(DocProps, NoDocumentIsAnError) {
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  framework->ConnectWord(module, word);
  clock.Advance(addin::kTimerLoadConfigMs);
  // The error text is the add-in's common exception prefix followed by the reason.
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\n"
                    u"This command is not available because no document is open.");
  PressWord();
  ui.VerifyAllAnswered();
  // Outlook and PowerPoint have no Properties button.
  EXPECT_EQ(ribbon->Find(u"rtSentravalePowerPoint.properties"), nullptr);
  EXPECT_EQ(ribbon->Find(u"rtSentravaleOutlook.properties"), nullptr);
}

// ---------------------------------------------------------------- templates

const char kTemplatesFile[] =
    R"({"templates":[{"templateName":"Plan","title":"Plan","subject":"S","category":"C","keywords":"K",)"
    R"("comments":"Co","author":"Au","lastauthor":"LA","manager":"M","company":"Cy","format":"F","extra":"keep"},)"
    R"({"templateName":"Sparse","title":12}]})";

// All cases share one document and file. Each shows the editor anew, selects a template, answers
// the prompt and then cancels, so the document never changes between cases.
TEST_F(DocProps, SelectingATemplateOverwritesAddsOrChangesNothing) {
  PutFile(kTemplatesFile);
  auto& doc = ConnectWord();
  SetDoc(doc.BuiltInDocumentProperties(), kDocValues);
  const Values plan = {u"Plan", u"S", u"C", u"K", u"Co", u"LA", u"Au", u"F", u"M", u"Cy"};
  struct Case {
    int item;
    MsgButton answer;
    Values expected;
  };
  Values appended;
  for (size_t f = 0; f < 10; ++f) appended[f] = kDocValues[f] + plan[f];
  // The Sparse case checks that Yes overwrites every field. The number 12 becomes the text "12",
  // and each missing member becomes the empty text.
  const Case cases[] = {
      {0, MsgButton::Yes, plan},
      {0, MsgButton::No, appended},  // "Annual" + "Plan" = "AnnualPlan"
      {0, MsgButton::Cancel, kDocValues},
      // Missing members count as the empty text; a number member as its text.
      {1, MsgButton::Yes, {u"12", u"", u"", u"", u"", u"", u"", u"", u"", u""}},
  };
  // Snapshot taken after connection, which may already have completed the file.
  const std::string fileBefore = FileBytes();
  for (const Case& c : cases) {
    Values shown;
    // The fields are captured right after the selection and its prompt, before Cancel closes the
    // form.
    ExpectEditor([&](TWordProp& w) {
      w.cbSelectTemplate.UserSelect(c.item);
      shown = FieldValues(w);
      return ModalResult::Cancel;
    });
    // The prompt names the selected template, so the expected text is built per case.
    const Text name = c.item == 0 ? u"Plan" : u"Sparse";
    ui.ExpectMessage(u"The entries of template " + name +
                         u" will YES=Overwrite, NO=Add all current property values. CANCEL=no change.",
                     MsgKind::Confirmation, MsgButtons::YesNoCancel, c.answer);
    PressWord();
    ui.VerifyAllAnswered();
    // The answer is printed on failure to tell the four cases apart.
    EXPECT_EQ(shown, c.expected) << static_cast<int>(c.answer);
  }
  EXPECT_EQ(appended[0], u"AnnualPlan");
  EXPECT_EQ(FileBytes(), fileBefore);  // reading a template writes nothing
  EXPECT_EQ(DocValues(doc.BuiltInDocumentProperties()), kDocValues);
  // Typed text that selects no template changes nothing (no prompt).
  ExpectEditor([&](TWordProp& w) {
    // Typing only sets the combo's text. Since no message is queued, any prompt here would be
    // unexpected.
    w.cbSelectTemplate.UserType(u"Plan");
    EXPECT_EQ(FieldValues(w), kDocValues);
    return ModalResult::Cancel;
  });
  PressWord();
}

// The fields include a CR LF pair and a non-ASCII character to check how both reach the file.
TEST_F(DocProps, NewTemplateFromTheFieldsWithUniqueNames) {
  PutFile(kTemplatesFile);
  ConnectWord();
  const Values fields = {u"t", u"s", u"c", u"k", u"x\r\ny", u"la", u"a", u"f", u"m", u"\u00e9 Ltd"};
  ExpectEditor([&](TWordProp& w) {
    SetFields(w, fields);
    // Each of the four clicks uses one input prompt, in the order queued below.
    for (int i = 0; i < 4; ++i) w.btNewTemplate.UserClick();
    return ModalResult::Cancel;
  });
  const Text prompt = u"Please type the name for the new Template";
  ui.ExpectInput(prompt, u"Annual");
  ui.ExpectShowMessage(u"New Template with name Annual has been created");
  // "Plan" matches an existing name exactly and is refused, while "plan" is accepted, so names are
  // compared with case.
  ui.ExpectInput(prompt, u"Plan");  // taken
  ui.ExpectShowMessage(u"Error - the template Plan exists already. The template names must be unique.");
  ui.ExpectInput(prompt, u"plan");  // names differ in case: accepted
  ui.ExpectShowMessage(u"New Template with name plan has been created");
  // A cancelled input adds nothing and shows no message.
  ui.ExpectInput(prompt, std::nullopt);  // cancelled: nothing
  PressWord();
  ui.VerifyAllAnswered();
  // New names are appended after the file's templates, in the order they were created.
  EXPECT_EQ(Items(Editor().cbSelectTemplate), (std::vector<Text>{u"Plan", u"Sparse", u"Annual", u"plan"}));
  const marking::JsonNode doc = FileJson();
  const marking::JsonNode& templates = *doc.Get(u"templates");
  ASSERT_EQ(templates.Count(), 4u);
  const marking::JsonNode& annual = templates.Element(2);
  // 11 = templateName + the ten field members.
  EXPECT_EQ(annual.Count(), 11u);
  EXPECT_EQ(annual.Get(u"templateName")->StringValue(), u"Annual");
  for (size_t f = 0; f < 10; ++f)
    EXPECT_EQ(annual.Get(TWordProp::Fields()[f].member)->StringValue(), fields[f]) << f;
  // Adding templates keeps the unknown member of an existing one.
  EXPECT_EQ(templates.Element(0).Get(u"extra")->StringValue(), u"keep");
  EXPECT_NE(FileBytes().find("\\u00e9 Ltd"), std::string::npos);  // escaped file form
}

TEST_F(DocProps, EditTemplateUpdatesItsTenMembersOnly) {
  PutFile(kTemplatesFile);
  ConnectWord();
  const Values fields = {u"t", u"s", u"c", u"k", u"co", u"la", u"a", u"f", u"m", u"cy"};
  const Text selectPrompt =
      u"The entries of template Plan will YES=Overwrite, NO=Add all current property values. CANCEL=no change.";
  const Text confirm = u"The template Plan will be updated with the current settings. Please confirm or cancel.";
  ExpectEditor([&](TWordProp& w) {
    // The first click has no selection. The selection then raises the Overwrite/Add prompt,
    // answered Cancel so the fields stay. After the new fields are typed, the update is cancelled
    // once and confirmed once.
    w.btEditTemplate.UserClick();  // nothing selected
    w.cbSelectTemplate.UserSelect(0);
    SetFields(w, fields);
    w.btEditTemplate.UserClick();  // cancelled
    w.btEditTemplate.UserClick();
    return ModalResult::Cancel;
  });
  ui.ExpectShowMessage(u"No template selected. First select a template, then it can be edited");
  ui.ExpectMessage(selectPrompt, MsgKind::Confirmation, MsgButtons::YesNoCancel, MsgButton::Cancel);
  ui.ExpectMessage(confirm, MsgKind::Confirmation, MsgButtons::OKCancel, MsgButton::Cancel);
  ui.ExpectMessage(confirm, MsgKind::Confirmation, MsgButtons::OKCancel, MsgButton::OK);
  ui.ExpectShowMessage(u"Template with name Plan has been updated.");
  const std::string before = FileBytes();
  PressWord();
  ui.VerifyAllAnswered();
  const marking::JsonNode doc = FileJson();
  // Plan is still first, and only its ten members took the field texts.
  const marking::JsonNode& plan = doc.Get(u"templates")->Element(0);
  EXPECT_EQ(plan.Get(u"templateName")->StringValue(), u"Plan");
  EXPECT_EQ(plan.Get(u"extra")->StringValue(), u"keep");
  for (size_t f = 0; f < 10; ++f) EXPECT_EQ(plan.Get(TWordProp::Fields()[f].member)->StringValue(), fields[f]);
  // The other template is untouched, and its number member stays a number.
  EXPECT_EQ(doc.Get(u"templates")->Element(1).AsJSon(), u"{\"templateName\":\"Sparse\",\"title\":12}");
  EXPECT_NE(FileBytes(), before);
}

TEST_F(DocProps, DeleteTemplateRemovesTheSelectedOne) {
  PutFile(R"({"templates":[{"templateName":"A"},{"templateName":"B"},{"templateName":"C"}]})");
  ConnectWord();
  // Every template selection raises the Overwrite/Add prompt. Cancel keeps the fields, so only the
  // deletion matters.
  auto selectAndCancel = [&](const Text& name) {
    ui.ExpectMessage(u"The entries of template " + name +
                         u" will YES=Overwrite, NO=Add all current property values. CANCEL=no change.",
                     MsgKind::Confirmation, MsgButtons::YesNoCancel, MsgButton::Cancel);
  };
  // Deletion asks for OK/Cancel with the template's name.
  auto confirmDelete = [&](const Text& name, MsgButton answer) {
    ui.ExpectMessage(u"The template " + name + u" will be deleted. Please confirm or cancel.", MsgKind::Confirmation,
                     MsgButtons::OKCancel, answer);
  };
  // Nothing selected; cancelled; then B deleted.
  ExpectEditor([&](TWordProp& w) {
    // Delete with no selection, then select B and delete twice: once cancelled, once confirmed.
    w.btDeleteTemplate.UserClick();
    w.cbSelectTemplate.UserSelect(1);
    w.btDeleteTemplate.UserClick();
    w.btDeleteTemplate.UserClick();
    return ModalResult::Cancel;
  });
  ui.ExpectShowMessage(u"No template selected. First select a template, then it can be deleted.");
  selectAndCancel(u"B");
  confirmDelete(u"B", MsgButton::Cancel);
  confirmDelete(u"B", MsgButton::OK);
  ui.ExpectShowMessage(u"Template with name B has been deleted.");
  PressWord();
  ui.VerifyAllAnswered();
  // Only B left the file, and the emptied selection becomes -1.
  EXPECT_EQ(FileJson().Get(u"templates")->AsJSon(), u"[{\"templateName\":\"A\"},{\"templateName\":\"C\"}]");
  EXPECT_EQ(Items(Editor().cbSelectTemplate), (std::vector<Text>{u"A", u"C"}));
  EXPECT_EQ(Editor().cbSelectTemplate.ItemIndex(), -1);

  // Another host put a template in front since the list was filled: C is still the one
  // deleted. One that is gone meanwhile deletes nothing and says so.
  PutFile(R"({"templates":[{"templateName":"Z"},{"templateName":"A"},{"templateName":"C"}],"x":1})");
  // C is still item 1 of the list, but the deletion finds it by name in the new file, where it is
  // at position 2. The list is then refilled from the file as Z, A. After the file is replaced,
  // item 0 is Z, and it is deleted.
  ExpectEditor([&](TWordProp& w) {
    w.cbSelectTemplate.UserSelect(1);
    w.btDeleteTemplate.UserClick();
    PutFile(R"({"templates":[{"templateName":"Z"}]})");
    w.cbSelectTemplate.UserSelect(0);
    w.btDeleteTemplate.UserClick();
    return ModalResult::Cancel;
  });
  selectAndCancel(u"C");
  confirmDelete(u"C", MsgButton::OK);
  ui.ExpectShowMessage(u"Template with name C has been deleted.");
  selectAndCancel(u"Z");
  confirmDelete(u"Z", MsgButton::OK);
  ui.ExpectShowMessage(u"Template with name Z has been deleted.");
  PressWord();
  ui.VerifyAllAnswered();
  EXPECT_EQ(FileJson().Get(u"templates")->AsJSon(), u"[]");

  // The list is refilled with Q, then the file is swapped for one without Q before Delete, so the
  // name matches nothing.
  PutFile(R"({"templates":[{"templateName":"Q"}]})");
  ExpectEditor([&](TWordProp& w) {
    w.initialiseCbSelectTemplate();
    w.cbSelectTemplate.UserSelect(0);
    PutFile(R"({"templates":[{"templateName":"R"}]})");
    w.btDeleteTemplate.UserClick();
    return ModalResult::Cancel;
  });
  selectAndCancel(u"Q");
  confirmDelete(u"Q", MsgButton::OK);
  ui.ExpectShowMessage(u"The template Q is no longer in the per-user file; nothing was deleted.");
  PressWord();
  ui.VerifyAllAnswered();
  // The file with R is left as written.
  EXPECT_EQ(FileJson().Get(u"templates")->AsJSon(), u"[{\"templateName\":\"R\"}]");
}

// ---------------------------------------------------------------- pick lists

TEST_F(DocProps, PickListsBuildTheTextsAndKeepTheirFileLists) {
  // One pick list: its file member, the document field it fills, accessors for its combo and
  // buttons, and its prompt texts.
  struct List {
    const char* member;
    TWordProp::TField field;
    std::function<ui::TComboBox&(TWordProp&)> box;
    std::function<ui::TButton&(TWordProp&)> add, del;
    Text addPrompt, noneSelected, what;
  };
  const List lists[] = {
      {"categories", TWordProp::Fields()[2], [](TWordProp& w) -> ui::TComboBox& { return w.cbCategories; },
       [](TWordProp& w) -> ui::TButton& { return w.btCatAdd; },
       [](TWordProp& w) -> ui::TButton& { return w.btCatDel; }, u"Please type an additional Catagory",
       u"No category selected. First select a category, then it can be deleted.", u"Category"},
      {"keywords", TWordProp::Fields()[3], [](TWordProp& w) -> ui::TComboBox& { return w.cbKeywords; },
       [](TWordProp& w) -> ui::TButton& { return w.btKeyAdd; },
       [](TWordProp& w) -> ui::TButton& { return w.btKeyDel; }, u"Please type an additional Keyword",
       u"No Keyword selected. First select a Keyword, then it can be deleted.", u"Keyword"},
  };
  // Each list gets a fresh file and connection. The Disconnect at the end lets the next iteration
  // connect again.
  for (const List& l : lists) {
    SCOPED_TRACE(l.member);
    const std::string m = l.member;
    // The number 7 is skipped by the combo but kept in the file. "other" also holds a B, to show
    // that only the named member is edited.
    PutFile(R"({")" + m + R"(":["A","B",7,"C"],"other":["B"]})");
    auto& doc = ConnectWord();
    // Position 2 is Category and 3 is Keywords in the Values order.
    const size_t field = l.field.index == office::kPropertyCategory ? 2 : 3;
    EXPECT_EQ(Items(l.box(Editor())), (std::vector<Text>{u"A", u"B", u"C"}));
    ExpectEditor([&](TWordProp& w) {
      w.SetFieldText(field, Text());
      l.box(w).UserSelect(1);  // into the empty text: the entry alone
      EXPECT_EQ(w.FieldText(field), u"B");
      l.box(w).UserSelect(2);  // then a comma and a blank before it
      EXPECT_EQ(w.FieldText(field), u"B, C");
      l.box(w).UserType(u"A");  // typed text selects nothing
      EXPECT_EQ(w.FieldText(field), u"B, C");
      l.del(w).UserClick();     // nothing selected
      l.add(w).UserClick();     // cancelled
      l.add(w).UserClick();     // "B" again: duplicates are allowed
      EXPECT_EQ(Items(l.box(w)), (std::vector<Text>{u"A", u"B", u"C", u"B"}));
      l.box(w).UserSelect(1);
      l.del(w).UserClick();  // cancelled
      // The result, ["A",7,"C","B"], shows that the first B was removed by its file position past
      // the number, while the added B stays.
      l.del(w).UserClick();  // the second entry: B at file position 1
      w.Button1.UserClick();
      return ModalResult::None;
    });
    ui.ExpectShowMessage(l.noneSelected);
    ui.ExpectInput(l.addPrompt, std::nullopt);
    ui.ExpectInput(l.addPrompt, u"B");
    const Text confirm = u"The " + l.what + u" B will be deleted. Please confirm or cancel.";
    ui.ExpectMessage(confirm, MsgKind::Confirmation, MsgButtons::OKCancel, MsgButton::Cancel);
    ui.ExpectMessage(confirm, MsgKind::Confirmation, MsgButtons::OKCancel, MsgButton::OK);
    ui.ExpectShowMessage(l.what + u" B has been deleted.");
    PressWord();
    ui.VerifyAllAnswered();
    const marking::JsonNode file = FileJson();
    // The number stays in place and the added B stays at the end.
    EXPECT_EQ(file.Get(Utf8ToText(m))->AsJSon(), u"[\"A\",7,\"C\",\"B\"]");
    EXPECT_EQ(file.Get(u"other")->AsJSon(), u"[\"B\"]");
    EXPECT_EQ(Items(l.box(Editor())), (std::vector<Text>{u"A", u"C", u"B"}));
    // Selecting B again for the deletion appended it once more.
    EXPECT_EQ(doc.BuiltInDocumentProperties().Value(l.field.index), u"B, C, B");
    // Disconnecting frees the editor so the second list starts clean.
    framework->Disconnect();
  }
}

TEST_F(DocProps, AListOfAnotherTypeIsNeitherShownNorReplaced) {
  // Both lists have the wrong type: categories is a string and templates is an object.
  const std::string content = R"({"categories":"hand edited","templates":{"templateName":"X"}})";
  PutFile(content);
  ConnectWord();
  // Connection may add missing members, but it keeps the wrong-typed ones, as the check below
  // shows.
  const std::string completed = FileBytes();
  EXPECT_NE(completed.find("\"categories\":\"hand edited\""), std::string::npos);
  EXPECT_EQ(Editor().cbCategories.Count(), 0);
  EXPECT_EQ(Editor().cbSelectTemplate.Count(), 0);
  // Adding to a member that is not a list fails with the common exception prefix and leaves the
  // file alone.
  const Text error =
      u"Sentravale_class error: the add-in has fired an exception.\r\n"
      u"The member \"categories\" of the per-user file is no list; the file was left unchanged.";
  ExpectEditor([&](TWordProp& w) {
    w.btCatAdd.UserClick();
    return ModalResult::Cancel;
  });
  ui.ExpectInput(u"Please type an additional Catagory", u"C");
  ui.ExpectErrorBox(error);
  PressWord();
  ui.VerifyAllAnswered();
  // The file is exactly as connection left it.
  EXPECT_EQ(FileBytes(), completed);
  EXPECT_EQ(Editor().cbCategories.Count(), 0);
}

// ---------------------------------------------------------------- console

TEST_F(DocProps, ConsoleCommandsDriveTheEditor) {
  // The template name holds an ESC control character. The message box shows it as is, while the
  // console view has to replace it.
  PutFile(R"({"templates":[{"templateName":"Plan\u001b[2J","title":"Plan"}],"keywords":["k1"]})");
  auto& doc = ConnectWord();
  ExpectEditor([&](TWordProp& w) {
    // "title" and "set <field>" write fields. "set update" is refused because only field names may
    // follow "set".
    EXPECT_TRUE(w.ConsoleCommand(u"title Annual report"));
    EXPECT_TRUE(w.ConsoleCommand(u"set lastauthor Bob"));
    EXPECT_TRUE(w.ConsoleCommand(u"set subject Figures"));
    EXPECT_FALSE(w.ConsoleCommand(u"set update"));  // only fields after "set"
    // Console indices start at 1: "pickkeyword 1" picks k1, the only keyword. "template 1" picks
    // Plan, and its prompt is answered No, so Plan is appended to the title.
    EXPECT_TRUE(w.ConsoleCommand(u"pickkeyword 1"));
    EXPECT_TRUE(w.ConsoleCommand(u"template 1"));
    const Text view = w.ConsoleView();
    EXPECT_NE(view.find(u"Title: \"Annual reportPlan\""), Text::npos);
    EXPECT_NE(view.find(u"LastAuthor: \"Bob\""), Text::npos);
    EXPECT_NE(view.find(u"Keywords: \"k1\""), Text::npos);
    // In the view, ESC is shown as '?', and the listing numbers the template from 1.
    EXPECT_NE(view.find(u"1 Plan?[2J"), Text::npos);  // no escape sequence reaches the console
    EXPECT_EQ(view.find(u'\x1b'), Text::npos);
    EXPECT_FALSE(w.ConsoleCommand(u"frobnicate"));
    // "update" acts like Button1 and sets OK on the form.
    EXPECT_TRUE(w.ConsoleCommand(u"update"));
    EXPECT_EQ(w.modalResult, ModalResult::OK);
    return ModalResult::None;
  });
  ui.ExpectMessage(u"The entries of template Plan\x1b[2J will YES=Overwrite, NO=Add all current property values. "
                   u"CANCEL=no change.",
                   MsgKind::Confirmation, MsgButtons::YesNoCancel, MsgButton::No);
  PressWord();
  ui.VerifyAllAnswered();
  // The document gets the appended title and the two set fields.
  EXPECT_EQ(doc.BuiltInDocumentProperties().Value(office::kPropertyTitle), u"Annual reportPlan");
  EXPECT_EQ(doc.BuiltInDocumentProperties().Value(office::kPropertyLastAuthor), u"Bob");
  EXPECT_EQ(doc.BuiltInDocumentProperties().Value(office::kPropertySubject), u"Figures");
}

}  // namespace
