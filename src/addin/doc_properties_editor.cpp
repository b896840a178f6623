/*
 * Creates the properties window, shows it on the active Word document or Excel workbook, and frees
 * it. The window reads and writes properties only through the activeDoc pointer, which
 * ShowEditorOn sets for the length of one modal showing.
 */
#include "addin/doc_properties_editor.h"

#include <exception>

#include "addin/doc_properties_form.h"
#include "office/excel/excel_host.h"
#include "office/word/word_host.h"
#include "os/platform_error.h"

namespace addin {

using os::PlatformError;

void TPropertiesEditor::CreateWordProp() {
  WordProp = std::make_shared<TWordProp>(state_.Ui());
  // With the host framework, creation runs inside its Guard. Without it, a std::exception is shown
  // in the error box with the add-in name, and WordProp stays set with possibly unfilled lists.
  auto create = [this] { WordProp->FormCreate(); };
  if (auto* fw = state_.host.Framework()) {
    fw->Guard(create);
  } else {
    try {
      create();
    } catch (const std::exception& e) {
      state_.Ui().ErrorBox(office::framework::FormatAddInError(state_.host.AddInName, os::Utf8ToText(e.what())));
    }
  }
}

// Shows the editor on a document's built-in properties; the document is forgotten again
// when the window closes.
void TPropertiesEditor::ShowEditorOn(office::BuiltInDocumentProperties& doc) {
  if (!WordProp) throw PlatformError("The document-properties editor is not available.");
  TWordProp& form = *WordProp;
  // The guard clears activeDoc on every way out of ShowModal, including an exception, so the
  // window never keeps a pointer to a document after the command.
  struct Forget {
    TWordProp& f;
    ~Forget() { f.activeDoc = nullptr; }
  } forget{form};
  form.activeDoc = &doc;
  form.ShowModal();
}

void TPropertiesEditor::ShowForDocument() {
  if (!state_.host.FWord) throw PlatformError("The Properties command needs Word.");
  ShowEditorOn(state_.host.FWord->ActiveDocument().BuiltInDocumentProperties());
}

void TPropertiesEditor::ShowForWorkbook() {
  if (!state_.host.FExcel) throw PlatformError("The Properties command needs Excel.");
  ShowEditorOn(state_.host.FExcel->ActiveWorkbook().BuiltinDocumentProperties());
}

}  // namespace addin
