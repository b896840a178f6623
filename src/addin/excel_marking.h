#pragma once
// Excel marking: the plain marking text in the centre header and footer of every worksheet
// of the active workbook, the marking record in the workbook's custom property named by the
// marking name, and the Excel application events (new workbook, new sheet, before print,
// before save).
//
// Every step acts on Excel's active workbook (the objects the events pass are not
// consulted). Errors of the object model and a missing Excel reach the caller. Keeps a
// reference to the module state.
#include <cstdint>

#include "addin/module_state.h"

namespace office::excel {
class Workbook;
}

namespace addin {

class TExcelMarking {
 public:
  explicit TExcelMarking(TModuleState& state) : state_(state) {}

  // Writes currentMarkingStr into the centre header and/or footer of every worksheet of the
  // active workbook (as configured; "&" written as "&&") and stores currentXMarkingStr in
  // the workbook's custom property named by the marking name. A text over 250 characters is
  // refused with an error box; a sheet that cannot be written (a cell being edited) shows a
  // tip and stores nothing.
  void AddMarker2Excel();
  // Rebuilds the workbook's stored record (BuildMarkingFromXJSON) and writes its text into
  // the worksheets again; the record itself is not rewritten. Nothing stored (or a record
  // whose classification is no longer configured): nothing changes. Errors reach the caller.
  void VerifyExcelMarker();
  // True when the active workbook has a stored record, which is then applied again
  // (VerifyExcelMarker); false, with nothing done, when not.
  bool verifyMarkerInSheet();

  // A new workbook receives the configured default marking (app "Excel").
  void NewWorkbook();
  // A new sheet receives the workbook's stored marking, or the default when none is stored.
  void WorkbookNewSheet();
  // Before printing and saving the stored marking is written again; with enforcement on a
  // workbook without a stored record is refused (Cancel true, after the refusal box).
  void WorkbookBeforePrint(bool& Cancel);
  void WorkbookBeforeSave(bool& Cancel);

 private:
  // What the last complete pass of WriteWorksheets wrote: into which workbook, its page-setup
  // revision after the pass, how many worksheets, the text, and which sections.
  struct WrittenPass {
    const office::excel::Workbook* workbook = nullptr;
    uint64_t revision = 0;
    int worksheets = 0;
    Text code;
    bool header = false, footer = false;
  };

  void WriteWorksheets(const Text& marking);
  Text StoredRecord() const;
  void BeforePrintOrSave(bool& Cancel, const char16_t* refusal);

  TModuleState& state_;
  WrittenPass written_;
};

}  // namespace addin
