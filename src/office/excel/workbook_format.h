#pragma once
// The .xlsx file format of the in-memory Excel host, read and written through the package
// layer. A workbook that came from a file keeps every part it does not change; a new one gets
// a minimal valid package.
//
// Worksheets and chart sheets (names; a new chart sheet gets an empty chart), each
// sheet's left/centre/right header and footer (headerFooter/oddHeader, oddFooter), cell texts
// (changed cells are written in place through the shared strings table, plain numbers as
// numbers; unchanged cells keep their formulas and styles), custom and built-in properties.
//
// Legacy binary files (.doc, .xls, .ppt) and encrypted packages fail to open with a clear
// error, as do files that are no package or lack their main part.
#include "office/common/package.h"
#include "office/excel/excel_host.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::ooxml {

class WorkbookFormat : public excel::IWorkbookFormat {
 public:
  void Load(const Text& path, excel::Workbook& wb) override;
  void Save(const excel::Workbook& wb, const Text& path) override;
  static void LoadPackage(const Package& pkg, excel::Workbook& wb);
  static Package SavePackage(const excel::Workbook& wb);
};

}  // namespace office::ooxml
