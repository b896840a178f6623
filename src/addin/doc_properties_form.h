#pragma once
// The document-properties editor `WordProp`: a modal window over ten built-in document
// properties of a Word document or Excel workbook (title, subject, category, keywords,
// comments, author, last author, format, manager, company). The fields can be filled from
// named templates and the category and keyword texts built from pick lists; templates and
// pick lists live in the per-user file (marking/user_config.h). Update writes the ten fields
// into the document; Cancel writes nothing.
//
//   TWordProp form(ui);           // hidden
//   form.FormCreate();            // creates/completes the per-user file, fills the lists
//   form.activeDoc = &doc.BuiltInDocumentProperties();
//   ui.ShowModal(form);           // FormShow loads the fields; Update writes them
//
// Every file command re-reads the per-user file right before it changes it and writes it
// whole. Template values and list entries only ever become field texts. Errors of a command
// (a file that does not parse, a member of another type, no document) end the command:
// they reach the caller, which shows them (the add-in's error box for a person's action).
// Keeps a reference to the user interface; it must outlive the form. activeDoc points at
// the document's properties, which must outlive the showing it is set for.
#include <array>
#include <cstddef>
#include <vector>

#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/memo.h"
#include "office/common/document_properties.h"
#include "os/text.h"
#include "ui/user_interface.h"

namespace addin {

using os::Text;

inline constexpr char16_t kWordPropCaption[] = u"Sentravale - BuildIn Properties";
inline constexpr char16_t kSelectToAdd[] = u"[SELECT TO ADD]";
inline constexpr char16_t kSelectTemplate[] = u"[SELECT TEMPLATE]";

class TWordProp : public ui::IModalForm {
 public:
  explicit TWordProp(ui::UserInterface& ui);
  TWordProp(const TWordProp&) = delete;
  TWordProp& operator=(const TWordProp&) = delete;

  Text Caption = kWordPropCaption;
  static constexpr int ClientWidth = 567;
  static constexpr int ClientHeight = 387;
  bool Visible = false;

  // The document or workbook being edited (its built-in properties); set by the Properties
  // buttons before the window is shown.
  office::BuiltInDocumentProperties* activeDoc = nullptr;

  // Fields (group caption: control).
  ui::TMemo Memo1;   // "Title"
  ui::TMemo Memo2;   // "Subject"
  ui::TMemo Memo3;   // "Category"
  ui::TMemo Memo4;   // "Keywords"
  ui::TMemo Memo5;   // "Comments"
  ui::TEdit Edit2;   // "LastAuthor"
  ui::TEdit Edit13;  // "Author"
  ui::TEdit Edit14;  // "Format"
  ui::TEdit Edit15;  // "Manager"
  ui::TEdit Edit16;  // "Company"
  // Pick lists and their buttons.
  ui::TComboBox cbCategories;
  ui::TButton btCatAdd, btCatDel;
  ui::TComboBox cbKeywords;
  ui::TButton btKeyAdd, btKeyDel;
  // "Template" group.
  ui::TComboBox cbSelectTemplate;
  ui::TButton btNewTemplate, btEditTemplate, btDeleteTemplate;
  // "Document" group: Update (result OK), Cancel (result Cancel).
  ui::TButton Button1, Button2;

  // Shows the window modally; answers its result.
  ui::ModalResult ShowModal();

  // Built-in properties of activeDoc by Office index (1 Title, 2 Subject, ...). No document
  // fails (os::PlatformError), as does a property the host refuses.
  void setBuildInDocProp(int name, const Text& value);
  Text getBuildInDocProp(int name) const;

  // The lists from the per-user file (file errors reach the caller; the list is then empty).
  void initialiseCbSelectTemplate();
  void InitialiseCbCategories();
  void InitialiseCbKeywords();

  // Events.
  void FormCreate();  // creates and completes the per-user file, fills the three lists
  void FormShow();    // loads the ten fields from activeDoc
  void Button1Click();
  void btNewTemplateClick();
  void btEditTemplateClick();
  void btDeleteTemplateClick();
  void cbSelectTemplateChange();
  void btCatAddClick();
  void btCatDelClick();
  void cbCategoriesChange();
  void btKeyAddClick();
  void btKeyDelClick();
  void cbKeywordsChange();

  // One of the ten fields: its group caption, property index, template member and text.
  struct TField {
    const char16_t* caption;
    int index;
    const char16_t* member;
    const char16_t* command;  // console command that sets it
  };
  // The ten fields in the order they are loaded and written.
  static const std::array<TField, 10>& Fields();
  Text FieldText(size_t field) const;
  void SetFieldText(size_t field, const Text& text);

  // IModalForm
  Text FormName() const override { return u"WordProp"; }
  void OnShow() override { FormShow(); }
  Text ConsoleView() const override;
  bool ConsoleCommand(const Text& command) override;

 private:
  // A pick list with its file member and its texts.
  struct TPickList {
    ui::TComboBox* box;
    ui::TMemo* memo;
    const char16_t* member;
    std::vector<size_t> positions;  // file array position of each entry at the last refill
  };
  void FillPickList(TPickList& list);
  void PickListChange(TPickList& list);
  void PickListAdd(TPickList& list, const Text& caption, const Text& prompt);
  void PickListDel(TPickList& list, const Text& noneSelected, const Text& what);
  void SetupControls();

  ui::UserInterface& ui_;
  TPickList categories_;
  TPickList keywords_;
  std::vector<size_t> templatePositions_;
};

}  // namespace addin
