#pragma once
// Word marking: the formatted marking in a locked rich-text content control in the headers
// and footers of every section of the active document, the marking record in the document
// variable named by the marking name, and the Word application events (new document, before
// print, before save).
//
// Every step acts on Word's active document (the documents the events pass are not
// consulted). Errors of the object model and a missing Word reach the caller (the
// framework's error box). Keeps a reference to the module state.
#include "addin/module_state.h"

namespace office::word {
class Document;
}

namespace addin {

class TWordMarking {
 public:
  explicit TWordMarking(TModuleState& state) : state_(state) {}

  // Writes the formatted-marking file into the marking content control of every header and
  // footer the configuration asks for, in every section of the active document, then stores
  // currentXMarkingStr in the document variable named by the marking name (also when no
  // header or footer is configured). Composes nothing: the callers compose first; a marking
  // file that the last composition could not write is an error, never an older marking.
  void AddMarker2Doc();
  // One header (header true) or footer of one section: rewrites the control tagged
  // "Sentravale_Class" (the last one when there are several) or adds a new one, centred.
  void addHeaderFooter(office::word::Document& objDoc, int section, int hfIndex, bool header);

  // With enforcement on, a document without a stored record is neither printed nor saved
  // (Cancel true, after the refusal box).
  void DocumentBeforePrint(bool& Cancel);
  void DocumentBeforeSave(bool& Cancel);
  // A new document receives the configured default marking (app "Word"); nothing until a
  // configuration with classifications is loaded.
  void NewDocument();

 private:
  bool HasStoredRecord() const;
  void BeforePrintOrSave(bool& Cancel, const char16_t* refusal);

  TModuleState& state_;
};

}  // namespace addin
