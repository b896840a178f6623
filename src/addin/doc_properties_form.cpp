/*
 * The properties window: ten fields copied between controls and the built-in document properties,
 * pick lists for categories and keywords, and named templates, all kept in the per-user file.
 * Fields() fixes the field numbers that FieldText, SetFieldText and the console use. FormCreate
 * fills the lists once, FormShow loads the fields from activeDoc, and Button1Click writes them
 * back, so activeDoc must be set before either runs. Each list keeps the array position every item
 * came from, which the delete commands use to find the element. ConsoleView and ConsoleCommand
 * drive the same controls as text.
 */
#include "addin/doc_properties_form.h"

#include <cstdint>
#include <optional>
#include <string>

#include "marking/json.h"
#include "marking/user_config.h"
#include "os/platform_error.h"

namespace addin {

using marking::JsonNode;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::PlatformError;

namespace {

// The member of a template object that holds its name; the field values sit beside it under the
// members of Fields().
constexpr char16_t kTemplateName[] = u"templateName";

// The texts of a template object's name (how the template list shows it).
Text TemplateNameOf(const JsonNode& element) { return marking::UserDataText(element, kTemplateName); }

// An array without the element at pos.
JsonNode WithoutElement(const JsonNode& array, size_t pos) {
  // Copies every element but pos, so [a, b, c] with pos 1 gives [a, c], and a pos past the end
  // gives an unchanged copy.
  JsonNode out = JsonNode::Array();
  for (size_t i = 0; i < array.Count(); ++i)
    if (i != pos) out.Append(array.Element(i));
  return out;
}

// The position of the entry to delete: the one the list was filled from when it still holds
// the entry, else the first element that does (another host may have changed the file since
// the list was filled); nothing when the file no longer holds it.
template <class Matches>
std::optional<size_t> PositionToDelete(const JsonNode& array, size_t listed, Matches matches) {
  // When two elements match, the listed one wins. With templates named "X" at positions 2 and 5
  // and listed = 5, position 5 is deleted, not 2. SIZE_MAX skips this path and goes to the search.
  if (listed < array.Count() && matches(array.Element(listed))) return listed;
  for (size_t i = 0; i < array.Count(); ++i)
    if (matches(array.Element(i))) return i;
  return std::nullopt;
}

// Used for the 1-based item numbers of the console view.
Text Number(size_t i) { return os::Utf8ToText(std::to_string(i)); }

}  // namespace

// The position in this table is the field number. Fields 0 to 4 are Memo1 to Memo5 and fields 5 to
// 9 are Edit2 and Edit13 to Edit16, which is why Category is Memo3 and Keywords is Memo4, the
// memos the pick lists append to.
const std::array<TWordProp::TField, 10>& TWordProp::Fields() {
  static const std::array<TField, 10> fields = {{
      {u"Title", office::kPropertyTitle, u"title", u"title"},
      {u"Subject", office::kPropertySubject, u"subject", u"subject"},
      {u"Category", office::kPropertyCategory, u"category", u"category"},
      {u"Keywords", office::kPropertyKeywords, u"keywords", u"keywords"},
      {u"Comments", office::kPropertyComments, u"comments", u"comments"},
      {u"LastAuthor", office::kPropertyLastAuthor, u"lastauthor", u"lastauthor"},
      {u"Author", office::kPropertyAuthor, u"author", u"author"},
      {u"Format", office::kPropertyFormat, u"format", u"format"},
      {u"Manager", office::kPropertyManager, u"manager", u"manager"},
      {u"Company", office::kPropertyCompany, u"company", u"company"},
  }};
  return fields;
}

// Each pick list ties its combo box to the memo that picks are appended to and to its per-user
// array member; its positions start empty until the list is filled.
TWordProp::TWordProp(ui::UserInterface& ui)
    : ui_(ui),
      categories_{&cbCategories, &Memo3, marking::kUserDataCategories, {}},
      keywords_{&cbKeywords, &Memo4, marking::kUserDataKeywords, {}} {
  SetupControls();
}

void TWordProp::SetupControls() {
  auto memo = [](ui::TMemo& m, const char16_t* name) {
    m.Name = name;
    m.ScrollBars = ui::TScrollStyle::ssVertical;
  };
  memo(Memo1, u"Memo1");
  memo(Memo2, u"Memo2");
  memo(Memo3, u"Memo3");
  memo(Memo4, u"Memo4");
  memo(Memo5, u"Memo5");
  Edit2.Name = u"Edit2";
  Edit13.Name = u"Edit13";
  Edit14.Name = u"Edit14";
  Edit15.Name = u"Edit15";
  Edit16.Name = u"Edit16";
  // Caption and text are both set to the prompt. ConsoleView shows the Caption while nothing is
  // selected.
  auto combo = [](ui::TComboBox& c, const char16_t* name, const char16_t* text) {
    c.Name = name;
    c.Caption = text;
    c.SetText(text);
  };
  combo(cbCategories, u"cbCategories", kSelectToAdd);
  combo(cbKeywords, u"cbKeywords", kSelectToAdd);
  combo(cbSelectTemplate, u"cbSelectTemplate", kSelectTemplate);
  // The click handlers capture this and a member pointer, so they always act on this form object.
  auto button = [this](ui::TButton& b, const char16_t* name, const char16_t* caption, void (TWordProp::*fn)()) {
    b.Name = name;
    b.Caption = caption;
    b.Owner = this;
    b.OnClick = [this, fn] { (this->*fn)(); };
  };
  button(btCatAdd, u"btCatAdd", u"Add", &TWordProp::btCatAddClick);
  button(btCatDel, u"btCatDel", u"Del", &TWordProp::btCatDelClick);
  button(btKeyAdd, u"btKeyAdd", u"Add", &TWordProp::btKeyAddClick);
  button(btKeyDel, u"btKeyDel", u"Del", &TWordProp::btKeyDelClick);
  button(btNewTemplate, u"btNewTemplate", u"New", &TWordProp::btNewTemplateClick);
  button(btEditTemplate, u"btEditTemplate", u"Edit", &TWordProp::btEditTemplateClick);
  button(btDeleteTemplate, u"btDeleteTemplate", u"Del", &TWordProp::btDeleteTemplateClick);
  button(Button1, u"Button1", u"Update", &TWordProp::Button1Click);
  // Update both writes the fields (its OnClick) and carries the OK result. Cancel only carries its
  // result and writes nothing.
  Button1.modalResult = ui::ModalResult::OK;
  Button2.Name = u"Button2";
  Button2.Caption = u"Cancel";
  Button2.Owner = this;
  Button2.modalResult = ui::ModalResult::Cancel;
  cbCategories.OnChange = [this] { cbCategoriesChange(); };
  cbKeywords.OnChange = [this] { cbKeywordsChange(); };
  cbSelectTemplate.OnChange = [this] { cbSelectTemplateChange(); };
}

ui::ModalResult TWordProp::ShowModal() {
  // Visible is true only while ShowModal runs, and the destructor resets it even when the showing
  // throws.
  struct Shown {
    bool& v;
    explicit Shown(bool& visible) : v(visible) { v = true; }
    ~Shown() { v = false; }
  } shown(Visible);
  return ui_.ShowModal(*this);
}

// ------------------------------------------------------------------ fields

Text TWordProp::FieldText(size_t field) const {
  // Numbers follow Fields(), and 10 or above throws. The two switches must stay in the same order
  // as the table.
  switch (field) {
    case 0: return Memo1.GetText();
    case 1: return Memo2.GetText();
    case 2: return Memo3.GetText();
    case 3: return Memo4.GetText();
    case 4: return Memo5.GetText();
    case 5: return Edit2.GetText();
    case 6: return Edit13.GetText();
    case 7: return Edit14.GetText();
    case 8: return Edit15.GetText();
    case 9: return Edit16.GetText();
  }
  throw PlatformError("no field " + std::to_string(field));
}

void TWordProp::SetFieldText(size_t field, const Text& text) {
  switch (field) {
    case 0: return Memo1.SetText(text);
    case 1: return Memo2.SetText(text);
    case 2: return Memo3.SetText(text);
    case 3: return Memo4.SetText(text);
    case 4: return Memo5.SetText(text);
    case 5: return Edit2.SetText(text);
    case 6: return Edit13.SetText(text);
    case 7: return Edit14.SetText(text);
    case 8: return Edit15.SetText(text);
    case 9: return Edit16.SetText(text);
  }
  throw PlatformError("no field " + std::to_string(field));
}

// Throws while no document is set, so FormShow and Button1Click work only inside ShowEditorOn.
void TWordProp::setBuildInDocProp(int name, const Text& value) {
  if (!activeDoc) throw PlatformError("No document is open: the document properties cannot be written.");
  activeDoc->SetValue(name, value);
}

Text TWordProp::getBuildInDocProp(int name) const {
  if (!activeDoc) throw PlatformError("No document is open: the document properties cannot be read.");
  return activeDoc->Value(name);
}

// ------------------------------------------------------------------ lists

void TWordProp::initialiseCbSelectTemplate() {
  // templatePositions_[k] is the array index of list item k. Non-object elements are skipped, so
  // [obj, 5, obj] lists two templates with positions 0 and 2.
  cbSelectTemplate.ClearItems();
  templatePositions_.clear();
  const JsonNode doc = marking::ReadUserData();
  const JsonNode* templates = doc.Get(marking::kUserDataTemplates);
  // A missing or non-array member leaves the list empty rather than failing.
  if (!templates || !templates->IsArray()) return;
  for (size_t i = 0; i < templates->Count(); ++i) {
    const JsonNode& t = templates->Element(i);
    if (!t.IsObject()) continue;
    cbSelectTemplate.AddItem(TemplateNameOf(t));
    templatePositions_.push_back(i);
  }
}

// Same scheme as the template list, but only string elements are listed, and their positions go
// into the pick list's own vector.
void TWordProp::FillPickList(TPickList& list) {
  list.box->ClearItems();
  list.positions.clear();
  const JsonNode doc = marking::ReadUserData();
  const JsonNode* values = doc.Get(list.member);
  if (!values || !values->IsArray()) return;
  for (size_t i = 0; i < values->Count(); ++i) {
    const JsonNode& v = values->Element(i);
    if (!v.IsString()) continue;
    list.box->AddItem(v.StringValue());
    list.positions.push_back(i);
  }
}

void TWordProp::InitialiseCbCategories() { FillPickList(categories_); }

void TWordProp::InitialiseCbKeywords() { FillPickList(keywords_); }

// ------------------------------------------------------------------ form events

void TWordProp::FormCreate() {
  Caption = kWordPropCaption;
  cbSelectTemplate.ClearItems();
  cbCategories.ClearItems();
  cbKeywords.ClearItems();
  // The per-user file is completed before any list reads it.
  marking::CompleteUserData();
  initialiseCbSelectTemplate();
  InitialiseCbCategories();
  InitialiseCbKeywords();
}

void TWordProp::FormShow() {
  const auto& fields = Fields();
  // Each property goes into its control in table order, and the first failure (for example, no
  // document) stops the rest.
  for (size_t f = 0; f < fields.size(); ++f) SetFieldText(f, getBuildInDocProp(fields[f].index));
}

void TWordProp::Button1Click() {
  const auto& fields = Fields();
  // Writes all ten controls back, empty ones included.
  for (size_t f = 0; f < fields.size(); ++f) setBuildInDocProp(fields[f].index, FieldText(f));
}

// ------------------------------------------------------------------ templates

void TWordProp::cbSelectTemplateChange() {
  const int i = cbSelectTemplate.ItemIndex();
  // The list is matched by name in a fresh read of the file, not by stored position.
  if (i < 0) return;  // typed text that selects no template
  const Text name = cbSelectTemplate.Item(i);
  const MsgButton answer = ui_.MessageDlg(u"The entries of template " + name +
                                              u" will YES=Overwrite, NO=Add all current property values. "
                                              u"CANCEL=no change.",
                                          MsgKind::Confirmation, MsgButtons::YesNoCancel);
  // Yes replaces each field with the template value. No appends it with no separator ("Draft" then
  // "Final" gives "DraftFinal"). Any other answer changes nothing.
  if (answer != MsgButton::Yes && answer != MsgButton::No) return;
  const JsonNode doc = marking::ReadUserData();
  const JsonNode* templates = doc.Get(marking::kUserDataTemplates);
  if (!templates || !templates->IsArray()) return;
  const auto& fields = Fields();
  // Every object with that name is applied in array order. With No, duplicates append twice, and
  // with Yes, the last one wins.
  for (const JsonNode& t : templates->Elements()) {
    if (!t.IsObject() || TemplateNameOf(t) != name) continue;
    for (size_t f = 0; f < fields.size(); ++f) {
      const Text value = marking::UserDataText(t, fields[f].member);
      SetFieldText(f, answer == MsgButton::Yes ? value : FieldText(f) + value);
    }
  }
}

void TWordProp::btNewTemplateClick() {
  const Text name = ui_.InputBox(u"Create New Template", u"Please type the name for the new Template", Text());
  // An empty answer cancels the command.
  if (name.empty()) return;
  // Uniqueness is checked, case-sensitively, only against the list as last filled, not against the
  // file.
  for (const Text& entry : cbSelectTemplate.Items()) {
    if (entry == name) {
      ui_.ShowMessage(u"Error - the template " + name + u" exists already. The template names must be unique.");
      return;
    }
  }
  JsonNode t = JsonNode::Object();
  t.Put(kTemplateName, JsonNode::String(name));
  const auto& fields = Fields();
  // The new template takes the current text of all ten fields under their member names.
  for (size_t f = 0; f < fields.size(); ++f) t.Put(fields[f].member, JsonNode::String(FieldText(f)));
  marking::UpdateUserData([&](JsonNode& doc) {
    marking::UserDataArrayForChange(doc, marking::kUserDataTemplates).Append(t);
  });
  ui_.ShowMessage(u"New Template with name " + name + u" has been created");
  // The list is refilled so that its positions include the new element.
  initialiseCbSelectTemplate();
}

void TWordProp::btEditTemplateClick() {
  const int i = cbSelectTemplate.ItemIndex();
  if (i < 0) {
    ui_.ShowMessage(u"No template selected. First select a template, then it can be edited");
    return;
  }
  const Text name = cbSelectTemplate.Item(i);
  // Only Cancel stops the command.
  if (ui_.MessageDlg(u"The template " + name + u" will be updated with the current settings. Please confirm or cancel.",
                     MsgKind::Confirmation, MsgButtons::OKCancel) == MsgButton::Cancel)
    return;
  int updated = 0;
  const auto& fields = Fields();
  // Every object with that name is updated. A count of 0 means the template left the file after
  // the list was filled.
  marking::UpdateUserData([&](JsonNode& doc) {
    JsonNode& templates = marking::UserDataArrayForChange(doc, marking::kUserDataTemplates);
    for (size_t e = 0; e < templates.Count(); ++e) {
      JsonNode& t = templates.Element(e);
      if (!t.IsObject() || TemplateNameOf(t) != name) continue;
      for (size_t f = 0; f < fields.size(); ++f) t.Put(fields[f].member, JsonNode::String(FieldText(f)));
      ++updated;
    }
  });
  if (updated > 0)
    ui_.ShowMessage(u"Template with name " + name + u" has been updated.");
  else
    ui_.ShowMessage(u"The template " + name + u" is no longer in the per-user file; nothing was updated.");
  initialiseCbSelectTemplate();
}

void TWordProp::btDeleteTemplateClick() {
  const int i = cbSelectTemplate.ItemIndex();
  if (i < 0) {
    ui_.ShowMessage(u"No template selected. First select a template, then it can be deleted.");
    return;
  }
  const Text name = cbSelectTemplate.Item(i);
  if (ui_.MessageDlg(u"The template " + name + u" will be deleted. Please confirm or cancel.", MsgKind::Confirmation,
                     MsgButtons::OKCancel) == MsgButton::Cancel)
    return;
  // A selection without a stored position falls back to a search by name.
  const size_t listed = static_cast<size_t>(i) < templatePositions_.size() ? templatePositions_[i] : SIZE_MAX;
  bool deleted = false;
  marking::UpdateUserData([&](JsonNode& doc) {
    JsonNode& templates = marking::UserDataArrayForChange(doc, marking::kUserDataTemplates);
    auto pos = PositionToDelete(templates, listed,
                                [&](const JsonNode& t) { return t.IsObject() && TemplateNameOf(t) == name; });
    if (!pos) return;
    // The array is replaced by a copy without the element.
    templates = WithoutElement(templates, *pos);
    deleted = true;
  });
  if (deleted)
    ui_.ShowMessage(u"Template with name " + name + u" has been deleted.");
  else
    ui_.ShowMessage(u"The template " + name + u" is no longer in the per-user file; nothing was deleted.");
  // Refilled because the positions after the deleted element have shifted.
  initialiseCbSelectTemplate();
}

// ------------------------------------------------------------------ pick lists

void TWordProp::PickListChange(TPickList& list) {
  const int i = list.box->ItemIndex();
  if (i < 0) return;  // typed text that selects no entry
  const Text value = list.box->Item(i);
  const Text& current = list.memo->GetText();
  // Picks are added to the memo's text as a comma list: with "A" already there, picking "B" gives
  // "A, B".
  list.memo->SetText(current.empty() ? value : current + u", " + value);
}

void TWordProp::PickListAdd(TPickList& list, const Text& caption, const Text& prompt) {
  const Text value = ui_.InputBox(caption, prompt, Text());
  // An empty answer cancels. Duplicates are not checked, so the same value can be stored twice.
  if (value.empty()) return;
  size_t position = 0;
  marking::UpdateUserData([&](JsonNode& doc) {
    JsonNode& values = marking::UserDataArrayForChange(doc, list.member);
    values.Append(JsonNode::String(value));
    // The value was appended last, so its position is the new count minus one, and the box gets
    // the item without a refill.
    position = values.Count() - 1;
  });
  list.box->AddItem(value);
  list.positions.push_back(position);
}

void TWordProp::PickListDel(TPickList& list, const Text& noneSelected, const Text& what) {
  const int i = list.box->ItemIndex();
  if (i < 0) {
    ui_.ShowMessage(noneSelected);
    return;
  }
  const Text value = list.box->Item(i);
  if (ui_.MessageDlg(u"The " + what + u" " + value + u" will be deleted. Please confirm or cancel.",
                     MsgKind::Confirmation, MsgButtons::OKCancel) == MsgButton::Cancel)
    return;
  // A selection without a stored position falls back to a search for the text.
  const size_t listed = static_cast<size_t>(i) < list.positions.size() ? list.positions[i] : SIZE_MAX;
  bool deleted = false;
  marking::UpdateUserData([&](JsonNode& doc) {
    JsonNode& values = marking::UserDataArrayForChange(doc, list.member);
    auto pos = PositionToDelete(values, listed,
                                [&](const JsonNode& v) { return v.IsString() && v.StringValue() == value; });
    if (!pos) return;
    values = WithoutElement(values, *pos);
    deleted = true;
  });
  if (deleted)
    ui_.ShowMessage(what + u" " + value + u" has been deleted.");
  else
    ui_.ShowMessage(u"The " + what + u" " + value + u" is no longer in the per-user file; nothing was deleted.");
  // The list is re-read from the file, so positions after the deleted element are correct again.
  FillPickList(list);
}

void TWordProp::cbCategoriesChange() { PickListChange(categories_); }
void TWordProp::cbKeywordsChange() { PickListChange(keywords_); }

void TWordProp::btCatAddClick() {
  PickListAdd(categories_, u"Add value to Category selection box", u"Please type an additional Catagory");
}
void TWordProp::btKeyAddClick() {
  PickListAdd(keywords_, u"Add value to Keywords selection box", u"Please type an additional Keyword");
}

void TWordProp::btCatDelClick() {
  PickListDel(categories_, u"No category selected. First select a category, then it can be deleted.", u"Category");
}
void TWordProp::btKeyDelClick() {
  PickListDel(keywords_, u"No Keyword selected. First select a Keyword, then it can be deleted.", u"Keyword");
}

// ------------------------------------------------------------------ console

Text TWordProp::ConsoleView() const {
  // The text view: the caption, each field in quotes, then the three combo lists with 1-based
  // numbers, a "<" after the selected item, and the command help.
  Text v = Caption + u"\n";
  const auto& fields = Fields();
  for (size_t f = 0; f < fields.size(); ++f)
    v += Text(fields[f].caption) + u": \"" + os::PrintableText(FieldText(f)) + u"\"\n";
  auto list = [&](const char16_t* title, const ui::TComboBox& box) {
    // While nothing is selected, the prompt caption is shown instead of the typed text.
    v += Text(title) + u": " + (box.ItemIndex() < 0 ? Text(box.Caption) : os::PrintableText(box.GetText())) +
         u"\n";
    for (int i = 0; i < box.Count(); ++i)
      v += u"  " + Number(static_cast<size_t>(i) + 1) + u" " + os::PrintableText(box.Item(i)) +
           (i == box.ItemIndex() ? u"  <" : u"") + u"\n";
  };
  list(u"Category pick list", cbCategories);
  list(u"Keyword pick list", cbKeywords);
  list(u"Template", cbSelectTemplate);
  v += u"Commands: set title|subject|category|keywords|comments|lastauthor|author|format|manager|company TEXT,\n"
       u"  pickcategory N, addcategory, delcategory, pickkeyword N, addkeyword, delkeyword,\n"
       u"  template N, newtemplate, edittemplate, deltemplate, update, cancel";
  return v;
}

bool TWordProp::ConsoleCommand(const Text& command) {
  // The verb is the text up to the first blank, lowercased. The argument is the rest, unchanged,
  // so "title My Report" sets the title to "My Report".
  size_t blank = command.find(u' ');
  Text verb = os::LowerCase(command.substr(0, blank));
  Text arg = blank == Text::npos ? Text() : command.substr(blank + 1);
  // "set FIELD TEXT" sets a field whatever its name (the host program takes "subject" for
  // its own command); "FIELD TEXT" is the short form.
  bool fieldOnly = false;
  // After "set", the second word becomes the verb and only field names are accepted.
  if (verb == u"set") {
    const Text rest = arg;
    blank = rest.find(u' ');
    verb = os::LowerCase(rest.substr(0, blank));
    arg = blank == Text::npos ? Text() : rest.substr(blank + 1);
    fieldOnly = true;
  }
  // Turns a 1-based number into an index: "3" gives 2. Empty text, non-digits, more than six
  // digits (which keeps n inside int) and "0" give -1.
  auto index = [&]() -> int {
    int n = 0;
    if (arg.empty() || arg.size() > 6) return -1;
    for (char16_t c : arg) {
      if (c < u'0' || c > u'9') return -1;
      n = n * 10 + (c - u'0');
    }
    return n - 1;
  };
  const auto& fields = Fields();
  for (size_t f = 0; f < fields.size(); ++f) {
    if (verb != fields[f].command) continue;
    // The five memo fields take UserSetText, and the edit fields take SetFieldText.
    if (f < 5) {
      ui::TMemo* memos[] = {&Memo1, &Memo2, &Memo3, &Memo4, &Memo5};
      memos[f]->UserSetText(arg);
    } else {
      SetFieldText(f, arg);
    }
    return true;
  }
  // "set" with an unknown field fails here, so "set update" does not press Update.
  if (fieldOnly) return false;
  // The commands act through the controls' own user actions (UserSelect, UserClick), not by
  // calling the handlers directly.
  if (verb == u"pickcategory") cbCategories.UserSelect(index());
  else if (verb == u"addcategory") btCatAdd.UserClick();
  else if (verb == u"delcategory") btCatDel.UserClick();
  else if (verb == u"pickkeyword") cbKeywords.UserSelect(index());
  else if (verb == u"addkeyword") btKeyAdd.UserClick();
  else if (verb == u"delkeyword") btKeyDel.UserClick();
  else if (verb == u"template") cbSelectTemplate.UserSelect(index());
  else if (verb == u"newtemplate") btNewTemplate.UserClick();
  else if (verb == u"edittemplate") btEditTemplate.UserClick();
  else if (verb == u"deltemplate") btDeleteTemplate.UserClick();
  else if (verb == u"update" || verb == u"ok") Button1.UserClick();
  else if (verb == u"cancel") Button2.UserClick();
  else return false;
  return true;
}

}  // namespace addin
