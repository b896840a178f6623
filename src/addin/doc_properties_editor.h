#pragma once
// The document-properties editor in the add-in: the editor window (addin/doc_properties_form.h)
// is created hidden at connection, before the start-up step reads the per-user file (its
// creation creates or completes that file), shown by the Word and Excel Properties buttons
// and freed at disconnection.
//
// Keeps a reference to the module state. A per-user file that cannot be created, read or
// parsed is reported in the error box at creation; the commands' errors (no document open,
// no editor) reach the caller.
#include <memory>

#include "addin/module_state.h"

namespace office {
class BuiltInDocumentProperties;
}

namespace addin {

class TWordProp;

class TPropertiesEditor {
 public:
  explicit TPropertiesEditor(TModuleState& state) : state_(state) {}

  // Connection step 2: the window, hidden; its creation creates or completes the per-user
  // file. A failure is shown in the error box and the connection goes on with the lists
  // unfilled.
  void CreateWordProp();
  // Shutdown: the window goes.
  void FreeForms() { WordProp.reset(); }
  // Word "Properties" and Excel "Pro- perties": the editor on the active document or
  // workbook, shown modally (its result is not used).
  void ShowForDocument();
  void ShowForWorkbook();

  // The editor window (while connected).
  std::shared_ptr<TWordProp> WordProp;

 private:
  void ShowEditorOn(office::BuiltInDocumentProperties& doc);

  TModuleState& state_;
};

}  // namespace addin
