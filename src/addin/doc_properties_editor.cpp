// The document-properties editor in the add-in module: created at connection (before the
// start-up step reads the per-user file), shown by the Word and Excel Properties buttons,
// freed at disconnection.
#include <exception>

#include "addin/addin_module.h"
#include "addin/doc_properties_form.h"
#include "addin/module_units.h"
#include "office/excel/excel_host.h"
#include "os/platform_error.h"
#include "office/word/word_host.h"

namespace addin {

using platform::PlatformError;

namespace {

// Shows the editor on a document's built-in properties; the document is forgotten again
// when the window closes.
void ShowEditorOn(TAddInModule& module, platform::BuiltInDocumentProperties& doc) {
  if (!module.WordProp) throw PlatformError("The document-properties editor is not available.");
  TWordProp& form = *module.WordProp;
  struct Forget {
    TWordProp& f;
    ~Forget() { f.activeDoc = nullptr; }
  } forget{form};
  form.activeDoc = &doc;
  form.ShowModal();
}

}  // namespace

void TAddInModule::rtSentravaleWordControls0Controls3Click() {
  if (!FWord) throw PlatformError("The Properties command needs Word.");
  ShowEditorOn(*this, FWord->ActiveDocument().BuiltInDocumentProperties());
}

void TAddInModule::rtSentravaleExcelControls0Controls3Click() {
  if (!FExcel) throw PlatformError("The Properties command needs Excel.");
  ShowEditorOn(*this, FExcel->ActiveWorkbook().BuiltinDocumentProperties());
}

void InstallDocumentPropertiesEditor(TAddInModule& module) {
  // Connection step 2: the window, hidden; its creation creates or completes the per-user
  // file. A file that cannot be created, read or parsed is reported in the error box and
  // left as it is; the connection goes on with the lists unfilled.
  auto prevCreate = module.hooks.CreateWordProp;
  module.hooks.CreateWordProp = [prevCreate, &module] {
    if (prevCreate) prevCreate();
    module.WordProp = std::make_shared<TWordProp>(module.Ui());
    auto create = [&module] { module.WordProp->FormCreate(); };
    if (auto* fw = module.Framework()) {
      fw->Guard(create);
    } else {
      try {
        create();
      } catch (const std::exception& e) {
        module.Ui().ErrorBox(platform::addin::FormatAddInError(module.AddInName, platform::Utf8ToText(e.what())));
      }
    }
  };
  auto prevFree = module.hooks.FreeForms;
  module.hooks.FreeForms = [prevFree, &module] {
    if (prevFree) prevFree();
    module.WordProp.reset();
  };
  module.hooks.BindRibbonControls.push_back([&module](platform::ribbon::Ribbon& ribbon) {
    using platform::ribbon::RibbonControl;
    if (ribbon.Find(u"rtSentravaleWord.properties"))
      ribbon.Bind(u"rtSentravaleWord.properties",
                  [&module](RibbonControl&) { module.rtSentravaleWordControls0Controls3Click(); });
    if (ribbon.Find(u"rtSentravaleExcel.properties"))
      ribbon.Bind(u"rtSentravaleExcel.properties",
                  [&module](RibbonControl&) { module.rtSentravaleExcelControls0Controls3Click(); });
  });
}

}  // namespace addin
