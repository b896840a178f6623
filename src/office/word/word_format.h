#pragma once
// The .docx file format of the in-memory Word host, read and written through the package
// layer. A document that came from a file keeps every part it does not change (the original
// package is kept with the document); a new one gets a minimal valid package.
//
// Body and header/footer texts per section with their content controls (w:sdt: tag,
// alias, lock), paragraph alignment and run formatting (font, size, colour, bold, italic,
// underline, strike); document variables (w:docVars/w:docVar in the settings part, "_xHHHH_"
// escapes decoded and encoded); built-in and custom properties. A story is written back only
// when it changed, and then a header, a footer or each section of a body keeps its unchanged
// leading and trailing blocks as they were written (pictures, fields, tables, styles); a
// header or footer that differs only in its marking control (tag "Sentravale_Class") keeps
// every other block and gets the control spliced in. A changed block is written anew only when
// the text model holds all of it; otherwise the save is refused with an error naming the part,
// and nothing is written. A body ending in a table shows an empty paragraph after it (what is
// typed at the end goes there). Parts added to a strict package use strict names. A section without a header or footer of
// its own shows its predecessor's; once changed, it gets a copy of that part (with its
// relationships). The main part and the settings are written only when they changed; parts
// nested deeper than the readers follow are refused ("document too deeply nested").
//
// Legacy binary files (.doc, .xls, .ppt) and encrypted packages fail to open with a clear
// error, as do files that are no package or lack their main part.
#include "office/common/package.h"
#include "office/word/word_host.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::ooxml {

class WordFormat : public word::IDocumentFormat {
 public:
  void Load(const Text& path, word::Document& doc) override;
  void Save(const word::Document& doc, const Text& path) override;
  // The same on a package in memory (tests, fuzzing).
  static void LoadPackage(const Package& pkg, word::Document& doc);
  static Package SavePackage(const word::Document& doc);
};

}  // namespace office::ooxml
