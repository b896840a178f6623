#pragma once
// The classification dialog on a silent user interface and a manual clock, filled from small
// tables of classifications and releasability entries, for the fuzz targets that feed it
// records and mail bodies from outside. Nothing is written to disk.
#include <initializer_list>
#include <string>

#include "marking/rel_form.h"
#include "os/clock.h"
#include "os/text.h"
#include "ui/user_interface.h"

namespace fuzzsupport {

// Answers every prompt as a person dismissing it would.
class SilentUi : public ui::UserInterface {
 public:
  ui::MsgButton MessageDlg(const os::Text&, ui::MsgKind, ui::MsgButtons) override {
    return ui::MsgButton::OK;
  }
  void ShowMessage(const os::Text&) override {}
  os::Text InputBox(const os::Text&, const os::Text&, const os::Text& d) override { return d; }
  bool InputPassword(const os::Text&, const os::Text&, os::Text&) override { return false; }
  ui::ModalResult ShowModal(ui::IModalForm&) override { return ui::ModalResult::Cancel; }
  bool PromptForFileName(const os::Text&, bool, os::Text&) override { return false; }
  void ErrorBox(const os::Text&) override {}
};

// A classification: its name in the dialog, its translated text and its mail header value.
struct ClassRow {
  const char16_t* name;
  const char16_t* translated;
  const char16_t* xHeader;
};
// A releasability entry: its label in the dialog, its translated text and its header value.
struct EntryRow {
  const char16_t* label;
  const char16_t* translated;
  const char16_t* xHeader;
};

struct RelFormDialog {
  RelFormDialog(std::initializer_list<ClassRow> classes, std::initializer_list<EntryRow> entries) {
    form.writeFile = [](const os::Text&, const std::string&) {};
    form.removeFile = [](const os::Text&) {};
    form.xHeaderRelStrDel = u";";
    for (const ClassRow& c : classes) {
      form.rgClassifications.AddItem(c.name);
      form.addClassStr.push_back(u"");
      form.transClasStr.push_back(c.translated);
      form.transClasStr2.push_back(c.translated);
      form.colorStr.push_back(u"clRed");
      form.xHeaderClassStr.push_back(c.xHeader);
      form.classLevel.push_back(u"1");
      form.sensitivityLevelStr.push_back(u"0");
    }
    for (const EntryRow& e : entries) {
      form.clbRelTo.AddItem(e.label);
      form.clbRelToHints.push_back(e.label);
      form.transRelStr.push_back(e.translated);
      form.transRelStr2.push_back(e.translated);
      form.xHeaderRelStr.push_back(e.xHeader);
      form.relAs.push_back({e.label, {u"x", u"y", u"z"}});
    }
  }

  marking::TConfiguration config;
  SilentUi ui;
  os::ManualClock clock;
  marking::TRelForm form{config, ui, clock};
};

}  // namespace fuzzsupport
