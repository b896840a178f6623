#pragma once
// The commands that set a marking: the classification button of every tab, the quick-select
// buttons and AddMarker, which hands the current marking to the host's marking step.
//
// Keeps references to the module state and to the units that mark in the hosts: the mail
// marking (whose polling also gives a compose item its first marking before the user's
// choice is applied), the Word, Excel and PowerPoint marking. Errors of the dialog, of a
// record and of a marking step reach the caller (the framework's error box).
#include "addin/excel_marking.h"
#include "addin/mail_marking.h"
#include "addin/module_state.h"
#include "addin/powerpoint_marking.h"
#include "addin/word_marking.h"
#include "ui/ribbon.h"

namespace addin {

// The classification button's answer while no configuration is loaded (before the start-up
// step, or when no configuration could be loaded).
inline constexpr char16_t kNoConfigurationMessage[] =
    u"No configuration is loaded, so there is no classification to choose.";

class TClassificationCommands {
 public:
  TClassificationCommands(TModuleState& state, TMailMarking& mail, TWordMarking& word, TExcelMarking& excel,
                          TPowerPointMarking& powerPoint)
      : state_(state), mail_(mail), word_(word), excel_(excel), powerPoint_(powerPoint) {}

  // Applies the current marking in the host: Outlook checks the active inspector item's next
  // record against its last record (a lower class level is refused with the [Abort] box)
  // and runs the mail marking step; Word composes and runs AddMarker2Doc; Excel runs
  // AddMarker2Excel; PowerPoint runs addMarker2PowerPoint with currentXMarkingStr.
  void AddMarker();
  // The classification split button of the compose, appointment, Word, Excel and PowerPoint
  // tabs: opens the dialog on the item's or document's record and applies the choice.
  void Classify();
  // Every quick-select button: applies the configured record in the button's Description.
  void QuickSelect(ui::ribbon::RibbonControl& sender);
  // True (after showing the [Abort] box) when next's class level is below last's.
  bool RefuseLowerClassification(const Text& lastRecord, const Text& nextRecord);
  // True (after saying so, unless Outlook has no item to mark) while no configuration with
  // classifications is loaded.
  bool RefuseWithoutConfiguration();

 private:
  // Loads record into the dialog, then sets the host word app (so that the record's own
  // application word does not decide the composition).
  void LoadDialog(const Text& record, const Text& app);
  // The dialog's choice, composed for the host word app, becomes the current marking.
  void TakeDialogMarking(const Text& app);

  TModuleState& state_;
  TMailMarking& mail_;
  TWordMarking& word_;
  TExcelMarking& excel_;
  TPowerPointMarking& powerPoint_;
};

}  // namespace addin
