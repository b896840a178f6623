// Word marking: the formatted marking in a locked rich-text content control in the headers
// and footers of every section of the active document, the marking record in the document
// variable named by the marking name, and the Word application events (new document, before
// print, before save).
#include <exception>
#include <string>

#include "addin/addin_module.h"
#include "addin/document_stores.h"
#include "addin/mail_body_marking.h"
#include "addin/module_units.h"
#include "os/platform_error.h"
#include "office/word/word_host.h"

namespace addin {

namespace {

using platform::PlatformError;
namespace word = platform::word;

const char16_t kMarkingControlTag[] = u"Sentravale_Class";
const char16_t kMarkingControlTitle[] = u"Classification";
const char16_t kWordPrintRefused[] =
    u"ERROR: Document has not been printed.\r(classify the document and print it afterwards.)";
const char16_t kWordSaveRefused[] =
    u"ERROR: Document has not been classified.\r(classify the document and save it afterwards.)";

word::Application& WordApp(const TAddInModule& module) {
  if (!module.FWord) throw PlatformError("Word is not connected: no active document");
  return *module.FWord;
}

// The whole range of one header or footer, taken from its section.
word::Range HeaderFooterRange(word::Document& doc, int section, int hfIndex, bool header) {
  word::Section& s = doc.Sections().Item(section);
  return header ? s.Headers().Item(hfIndex).Range() : s.Footers().Item(hfIndex).Range();
}

// After an insertion the control's content ends with a paragraph mark, which leaves an empty
// paragraph behind it. Only that paragraph goes: the one starting right at the control's end,
// and only when it is empty; text of the header or footer is never removed.
void RemoveEmptyParagraphAfter(word::Range story, word::ContentControl& c) {
  const word::Paragraphs paragraphs = story.Paragraphs();
  for (int i = 1; i <= paragraphs.Count(); ++i) {
    word::Range p = paragraphs.Item(i).Range();
    if (p.Start() < c.End()) continue;
    if (p.Start() == c.End() && p.Text() == u"\r") p.Delete();
    return;
  }
}

void LockControl(word::ContentControl& c, bool on) {
  if (on) {
    c.SetLockContentControl(true);
    c.SetLockContents(true);
  } else {
    c.SetLockContents(false);
    c.SetLockContentControl(false);
  }
}

// A stored record whose classification is no longer configured counts as none.
bool HasStoredRecord(const TAddInModule& module) {
  const Text record = GetWordDocVariable(module.FWord, MarkingHeaderName(module));
  return !record.empty() && !module.IsUnconfiguredMarking(record);
}

void BeforePrintOrSave(TAddInModule& module, bool& Cancel, const char16_t* refusal) {
  if (!module.config.wordEnforceMarking || HasStoredRecord(module)) {
    Cancel = false;
    return;
  }
  module.Ui().MessageDlg(refusal, platform::MsgKind::Error, platform::MsgButtons::Abort);
  Cancel = true;
}

}  // namespace

void TAddInModule::AddMarker2Doc() {
  word::Document& doc = WordApp(*this).ActiveDocument();
  const int n = doc.Sections().Count();
  const bool writes = config.wordAddToHeader || config.wordAddToFooter;
  // The file must be the one the last composition wrote: after a failed write no file is
  // left, and nothing older may be inserted in its place.
  if (writes && n > 0 && (!RelForm || !RelForm->markingFileSaved || tmpRTFFileName.empty()))
    throw PlatformError("The formatted marking could not be written to \"" + platform::TextToUtf8(tmpRTFFileName) +
                        "\": the document has not been marked.");
  for (int section = 1; section <= n; ++section) {
    for (int hfIndex = word::kHeaderFooterPrimary; hfIndex <= word::kHeaderFooterEvenPages; ++hfIndex) {
      if (config.wordAddToHeader) addHeaderFooter(doc, section, hfIndex, true);
      if (config.wordAddToFooter) addHeaderFooter(doc, section, hfIndex, false);
    }
  }
  // The record, also when no header or footer is configured.
  SetWordDocVariable(FWord, MarkingHeaderName(*this), currentXMarkingStr);
}

void TAddInModule::addHeaderFooter(word::Document& objDoc, int section, int hfIndex, bool header) {
  // 1.-2. The header or footer and its marking control (the last one tagged, if several).
  word::Range r = HeaderFooterRange(objDoc, section, hfIndex, header);
  int found = 0;
  for (int i = 1; i <= r.ContentControls().Count(); ++i)
    if (r.ContentControls().Item(i).Tag() == kMarkingControlTag) found = i;

  if (found == 0) {
    // 3. A new control in a new centred paragraph: at the top of a header, at the bottom of
    //    a footer.
    if (header) {
      r.Collapse(word::kCollapseStart);
      r.InsertParagraphAfter();
    } else {
      r.InsertParagraphAfter();
      r.Collapse(word::kCollapseEnd);
    }
    r.ParagraphFormat().SetAlignment(word::kAlignCenter);
    word::ContentControl& c = objDoc.ContentControls().Add(word::kContentControlRichText, r);
    try {
      c.Range().InsertFile(tmpRTFFileName);
    } catch (const std::exception&) {
      // No empty, untagged control is left behind.
      try {
        c.Delete(false);
      } catch (const std::exception&) {
      }
      throw;
    }
    RemoveEmptyParagraphAfter(HeaderFooterRange(objDoc, section, hfIndex, header), c);
    c.SetTag(kMarkingControlTag);
    c.SetTitle(kMarkingControlTitle);
    LockControl(c, true);
    return;
  }

  // 4. The existing control: unlocked for the rewrite, locked again afterwards (also when
  //    the rewrite fails).
  word::ContentControl& c = r.ContentControls().Item(found);
  LockControl(c, false);
  try {
    c.Range().InsertFile(tmpRTFFileName);
    RemoveEmptyParagraphAfter(HeaderFooterRange(objDoc, section, hfIndex, header), c);
  } catch (const std::exception&) {
    try {
      LockControl(c, true);
    } catch (const std::exception&) {
    }
    throw;
  }
  LockControl(c, true);
}

void TAddInModule::adxWordAppEvents1DocumentBeforePrint(word::Document& /*Doc*/, bool& Cancel) {
  BeforePrintOrSave(*this, Cancel, kWordPrintRefused);
}

void TAddInModule::adxWordAppEvents1DocumentBeforeSave(word::Document& /*Doc*/, bool& /*SaveAsUI*/, bool& Cancel) {
  BeforePrintOrSave(*this, Cancel, kWordSaveRefused);
}

void TAddInModule::adxWordAppEvents1NewDocument(word::Document& /*Doc*/) {
  // Until a configuration with classifications is loaded there is no default to apply.
  if (!HasClassifications()) return;
  SetRelFormFromMarking(config.defaultMarkingXJSON);
  config.classificationFormat.app = kHostWord;
  marking::TRelForm& form = Form();
  form.buildMarking();
  currentXMarkingStr = form.xMarkingStr;
  AddMarker2Doc();
}

void InstallWordMarking(TAddInModule& module) {
  module.hooks.AddMarker2Doc = [&module] { module.AddMarker2Doc(); };
  auto prev = module.hooks.ConnectHostEvents;
  module.hooks.ConnectHostEvents = [prev, &module](platform::addin::AddInFramework& fw) {
    if (prev) prev(fw);
    if (!module.FWord) return;
    word::Application& app = *module.FWord;
    fw.Sink(app.NewDocument, [&module](word::Document& doc) { module.adxWordAppEvents1NewDocument(doc); });
    fw.Sink(app.DocumentBeforePrint,
            [&module](word::Document& doc, bool& cancel) { module.adxWordAppEvents1DocumentBeforePrint(doc, cancel); });
    fw.Sink(app.DocumentBeforeSave, [&module](word::Document& doc, bool& saveAsUI, bool& cancel) {
      module.adxWordAppEvents1DocumentBeforeSave(doc, saveAsUI, cancel);
    });
  };
}

}  // namespace addin
