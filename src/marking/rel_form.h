#pragma once
// TRelForm: the classification dialog. The person picks one classification, ticks
// "RELEASABLE TO" entries directly or through release groups, watches the formatted marking
// in the preview and confirms with Insert. The same object holds the configured lists (filled
// by the configuration loader), composes markings and reads and writes marking records; it
// lives for the whole connection and is shown modally. Keeps references to the
// configuration, the user interface and the clock it is made with; they must outlive it.
//
// Every list lookup is bounds-checked: an index beyond a list raises PlatformError ("List
// index out of bounds (n)") instead of reading past it.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "marking/config_model.h"
#include "marking/marking_compose.h"
#include "os/clock.h"
#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/hint.h"
#include "ui/controls/menu_item.h"
#include "ui/controls/radio_group.h"
#include "ui/controls/rich_edit.h"
#include "ui/ppt_text_range.h"
#include "ui/user_interface.h"

namespace marking {

// A release entry's line of relAs: its caption and its own list of "as" texts, one per
// classification in classification order.
struct TRelAsLine {
  Text caption;
  std::vector<Text> as;
};

enum class TFormBorderStyle { bsSizeable, bsSingle };

inline constexpr char16_t kRelFormCaption[] = u" Sentravale v6.3";

class TRelForm : public ui::IModalForm {
 public:
  TRelForm(TConfiguration& config, ui::UserInterface& ui, os::Clock& clock);
  ~TRelForm() override;
  TRelForm(const TRelForm&) = delete;
  TRelForm& operator=(const TRelForm&) = delete;

  Text FormName() const override { return u"RelForm"; }
  // Showing the dialog composes (FormShow); an error there reaches the caller of ShowModal.
  void OnShow() override { FormShow(); }
  // At the console: the visible boxes with their items, the filter and the preview's text.
  Text ConsoleView() const override;
  // Console commands, run as a person's actions: "class N", "rel N", "group N" (1-based),
  // "filter TEXT", "enter", "selectall", "preview" (double-click), "insert" or "ok".
  bool ConsoleCommand(const Text& command) override;
  // What a command the dialog did not take misses: a classification number that is not
  // offered (or disabled), a box that is hidden, or a command it does not have.
  Text ConsoleRefusal(const Text& command) const override;

  // Shows the dialog modally through the user interface. Answers OK only after a
  // successful Insert.
  ui::ModalResult ShowModal();
  // True once a configuration load has narrowed the window to its classification box: the
  // release and group boxes and the filter then lie outside the visible window.
  bool Narrowed() const { return BorderStyle == TFormBorderStyle::bsSingle; }

  // ---- The form and its controls ----
  Text Caption;
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  int ClientWidth = 679;
  int ClientHeight = 362;
  int Width = 695;
  int Height = 420;
  bool FormStyleStayOnTop = true;

  ui::TControl GroupBox1;  // "CLASSIFICATION", 241 px wide
  ui::TControl GroupBox2;  // "RELEASABLE TO", 272 px wide
  ui::TControl GroupBox3;  // "RELEASE GROUP"
  ui::TControl gbAction;   // "Action"
  ui::TControl gbFilter;   // "Filter"
  ui::TRadioGroup rgClassifications;
  ui::TCheckListBox clbRelTo;
  ui::TCheckListBox clbRelGroup;
  ui::TButton btnInsert;
  ui::TButton btnCancel;
  ui::TCheckBox btnSelectAll;
  ui::TEdit eSelectRelTo;
  ui::TRichEdit reOutput;
  ui::TMenuItem Version1;
  ui::THints hints;  // the application's hint switch as this form sees it

  // ---- Configured lists (Part of the configuration model) ----
  std::vector<Text> addClassStr, transClasStr, transClasStr2, colorStr, xHeaderClassStr, classLevel,
      sensitivityLevelStr;
  std::vector<Text> clbRelToHints, transRelStr, transRelStr2, xHeaderRelStr;
  std::vector<TRelAsLine> relAs;
  std::vector<Text> clbRelGroupHints;
  std::vector<Text> groupSelectXRel;
  Text xHeaderRelStrDel;

  // ---- Dialog state and the last composition ----
  int searchIndexRelTo = -1;
  Text bcs, cs, acs, rs, ts, ts2;
  TColor co = 0;
  Text markingStr;
  Text xMarkingStr;
  Text markingStrRTFFileName;
  // Whether the last save of the formatted-marking file succeeded. After a failed save no
  // file is left at markingStrRTFFileName, so no older marking can be inserted.
  bool markingFileSaved = false;

  // How the formatted-marking file is written and removed (replaceable in tests). The
  // writer replaces the file as a whole and throws when it cannot.
  std::function<void(const Text& path, const std::string& bytes)> writeFile;
  std::function<void(const Text& path)> removeFile;

  // ---- Handlers ----
  void FormCreate();
  void FormShow();
  void rgClassificationsClick();
  void btnInsertClick();
  void btnSelectAllClick();
  void clbRelGroupClickCheck();
  void clbRelToMouseDown(int item);
  void clbRelGroupMouseDown(int item);
  void eSelectRelToChange();
  void eSelectRelToKeyPress(char16_t& key);
  void reOutputResizeRequest(int requestedHeight);
  void Version1Click();

  // ---- Composition ----
  void buildMarkingStrings();
  Text buildMarkingRTF_Str();
  Text buildMarking();
  // Saves the preview as RTF to markingStrRTFFileName: up to 19 attempts 50 ms apart. After
  // the last failure the file is removed and false answered.
  bool saveRTFFile();
  void buildMarkingTextRange(ui::PptTextRange& tr);
  void formatTextRange(ui::PptTextRange& tr, const Text& textAdd, TColor fontColor, const Text& fontName,
                       int fontSize, TFontStyles fontStyles, TAlignment alignment);

  // ---- Records ----
  Text relMarkingsToXJSONStr() const;
  Text getXJSONStrFromRelForm() const;
  Text setAppInXJSONStr(const Text& JSONStr, TApp app) const;
  void setRelFormFromXJSONStr(const Text& JSONStr);
  void setRelForm(const Text& xClass, const Text& xRel);
  Text xClassFromXJSONStr(const Text& JSONStr) const;

  // ---- Lists, as the loader fills them ----
  // Empties the classification items and their lists.
  void ClearClassifications();
  // Empties the release entries and their lists.
  void ClearReleaseEntries();
  // Empties the release groups and their lists.
  void ClearReleaseGroups();
  // The release entries' positions by caption (in list order), so that the group code lists
  // of a whole configuration are built in one pass over the entries.
  using TCaptionIndex = std::unordered_map<Text, std::vector<int>>;
  TCaptionIndex ReleaseCaptionIndex() const;
  // The group code list of a group's release names: the header codes of every entry whose
  // caption equals a name exactly, in the names' order (entries with one caption in list
  // order), joined by xHeaderRelStrDel.
  Text GroupCodeList(const std::vector<Text>& names) const;
  Text GroupCodeList(const std::vector<Text>& names, const TCaptionIndex& index) const;
  // Narrows the window to its classification box and hides the Version entry.
  void NarrowToClassificationBox();

  // Bounds-checked access to a list line.
  static const Text& Line(const std::vector<Text>& list, int index);

  // The configuration the dialog composes with.
  TConfiguration& config() { return config_; }

 private:
  TConfiguration& config_;
  ui::UserInterface& ui_;
  os::Clock& clock_;
};

}  // namespace marking
