#pragma once
// The file formats of the in-memory document hosts: .docx, .xlsx and .pptx read and written
// through the package layer. A document that came from a file keeps every part it does not
// change (the original package is kept with the document); a new one gets a minimal valid
// package.
//
// Word: body and header/footer texts per section with their content controls (w:sdt: tag,
// alias, lock), paragraph alignment and run formatting (font, size, colour, bold, italic,
// underline, strike); document variables (w:docVars/w:docVar in the settings part, "_xHHHH_"
// escapes decoded and encoded); built-in and custom properties. A story is written back only
// when it changed, and then a header, a footer or a one-section body keeps its unchanged
// leading and trailing blocks as they were written (pictures, fields, tables, styles); a
// header or footer that differs only in its marking control (tag "Sentravale_Class") keeps
// every other block and gets the control spliced in. A section without a header or footer of
// its own shows its predecessor's; once changed, it gets a copy of that part (with its
// relationships). The main part and the settings are written only when they changed; parts
// nested deeper than the readers follow are refused ("document too deeply nested").
// Excel: worksheets and chart sheets (names; a new chart sheet gets an empty chart), each
// sheet's left/centre/right header and footer (headerFooter/oddHeader, oddFooter), cell texts
// (changed cells are written in place through the shared strings table, plain numbers as
// numbers; unchanged cells keep their formulas and styles), custom and built-in properties.
// PowerPoint: slides with their shapes (names, position, size, text), slide tags (ppt/tags/),
// the notes and handout masters' header and footer (texts and visibility; the master is
// created when a presentation without one gets a text), custom and built-in properties,
// slide size; new slides, text boxes and changed texts and tags are written back into the
// presentation it came from.
//
// Legacy binary files (.doc, .xls, .ppt) and encrypted packages fail to open with a clear
// error, as do files that are no package or lack their main part.
#include "platform/excel/excel_host.h"
#include "platform/ooxml/package.h"
#include "platform/powerpoint/powerpoint_host.h"
#include "platform/word/word_host.h"

namespace platform::ooxml {

class WordFormat : public word::IDocumentFormat {
 public:
  void Load(const Text& path, word::Document& doc) override;
  void Save(const word::Document& doc, const Text& path) override;
  // The same on a package in memory (tests, fuzzing).
  static void LoadPackage(const Package& pkg, word::Document& doc);
  static Package SavePackage(const word::Document& doc);
};

class WorkbookFormat : public excel::IWorkbookFormat {
 public:
  void Load(const Text& path, excel::Workbook& wb) override;
  void Save(const excel::Workbook& wb, const Text& path) override;
  static void LoadPackage(const Package& pkg, excel::Workbook& wb);
  static Package SavePackage(const excel::Workbook& wb);
};

class PresentationFormat : public powerpoint::IPresentationFormat {
 public:
  void Load(const Text& path, powerpoint::Presentation& pres) override;
  void Save(const powerpoint::Presentation& pres, const Text& path) override;
  static void LoadPackage(const Package& pkg, powerpoint::Presentation& pres);
  static Package SavePackage(const powerpoint::Presentation& pres);
};

}  // namespace platform::ooxml
