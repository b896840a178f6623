#include "addin/word_marking.h"

#include <exception>
#include <string>

#include "addin/document_stores.h"
#include "addin/mail_body_marking.h"
#include "os/platform_error.h"
#include "office/word/word_host.h"

namespace addin {

namespace {

using os::PlatformError;
namespace word = office::word;

const char16_t kMarkingControlTag[] = u"Sentravale_Class";
const char16_t kMarkingControlTitle[] = u"Classification";
const char16_t kWordPrintRefused[] =
    u"ERROR: Document has not been printed.\r(classify the document and print it afterwards.)";
const char16_t kWordSaveRefused[] =
    u"ERROR: Document has not been classified.\r(classify the document and save it afterwards.)";

word::Application& WordApp(const TModuleState& state) {
  if (!state.host.FWord) throw PlatformError("Word is not connected: no active document");
  return *state.host.FWord;
}

// The whole range of one header or footer, taken from its section.
word::Range HeaderFooterRange(word::Document& doc, int section, int hfIndex, bool header) {
  word::Section& s = doc.Sections().Item(section);
  return header ? s.Headers().Item(hfIndex).Range() : s.Footers().Item(hfIndex).Range();
}

// After an insertion the control's content ends with a paragraph mark, which leaves an empty
// paragraph behind it. Only that paragraph goes: the one starting right at the control's end,
// and only when it is empty; text of the header or footer is never removed. leftOver false:
// the insertion left no paragraph of its own, so an empty paragraph there belongs to the
// header or footer and stays (unless it is the last one, whose mark the control takes).
void RemoveEmptyParagraphAfter(word::Range story, word::ContentControl& c, bool leftOver = true) {
  const word::Paragraphs paragraphs = story.Paragraphs();
  for (int i = 1; i <= paragraphs.Count(); ++i) {
    word::Range p = paragraphs.Item(i).Range();
    if (p.Start() < c.End()) continue;
    if (p.Start() == c.End() && p.Text() == u"\r" && (leftOver || i == paragraphs.Count())) p.Delete();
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

}  // namespace

void TWordMarking::AddMarker2Doc() {
  word::Document& doc = WordApp(state_).ActiveDocument();
  const int n = doc.Sections().Count();
  const bool writes = state_.config.wordAddToHeader || state_.config.wordAddToFooter;
  // The file must be the one the last composition wrote: after a failed write no file is
  // left, and nothing older may be inserted in its place.
  if (writes && n > 0 && (!state_.RelForm || !state_.RelForm->markingFileSaved || state_.tmpRTFFileName.empty()))
    throw PlatformError("The formatted marking could not be written to \"" + os::TextToUtf8(state_.tmpRTFFileName) +
                        "\": the document has not been marked.");
  for (int section = 1; section <= n; ++section) {
    for (int hfIndex = word::kHeaderFooterPrimary; hfIndex <= word::kHeaderFooterEvenPages; ++hfIndex) {
      if (state_.config.wordAddToHeader) addHeaderFooter(doc, section, hfIndex, true);
      if (state_.config.wordAddToFooter) addHeaderFooter(doc, section, hfIndex, false);
    }
  }
  // The record, also when no header or footer is configured.
  SetWordDocVariable(state_.host.FWord, MarkingHeaderName(state_), state_.currentXMarkingStr);
}

void TWordMarking::addHeaderFooter(word::Document& objDoc, int section, int hfIndex, bool header) {
  // 1.-2. The header or footer and its marking control (the last one tagged, if several).
  word::Range r = HeaderFooterRange(objDoc, section, hfIndex, header);
  int found = 0;
  for (int i = 1; i <= r.ContentControls().Count(); ++i)
    if (r.ContentControls().Item(i).Tag() == kMarkingControlTag) found = i;

  if (found == 0) {
    // 3. A new control in a new centred paragraph: at the top of a header, at the bottom of
    //    a footer.
    const int lengthBefore = r.StoryOf().Length();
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
      c.Range().InsertFile(state_.tmpRTFFileName);
    } catch (const std::exception&) {
      // No empty, untagged control is left behind.
      try {
        c.Delete(false);
      } catch (const std::exception&) {
      }
      throw;
    }
    // The story grew by more than the control holds when the insertion left a paragraph.
    const bool leftOver = r.StoryOf().Length() - lengthBefore > c.End() - c.Start();
    RemoveEmptyParagraphAfter(HeaderFooterRange(objDoc, section, hfIndex, header), c, leftOver);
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
    c.Range().InsertFile(state_.tmpRTFFileName);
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

// A stored record whose classification is no longer configured counts as none.
bool TWordMarking::HasStoredRecord() const {
  const Text record = GetWordDocVariable(state_.host.FWord, MarkingHeaderName(state_));
  return !record.empty() && !state_.IsUnconfiguredMarking(record);
}

void TWordMarking::BeforePrintOrSave(bool& Cancel, const char16_t* refusal) {
  if (!state_.config.wordEnforceMarking || HasStoredRecord()) {
    Cancel = false;
    return;
  }
  state_.Ui().MessageDlg(refusal, ui::MsgKind::Error, ui::MsgButtons::Abort);
  Cancel = true;
}

void TWordMarking::DocumentBeforePrint(bool& Cancel) { BeforePrintOrSave(Cancel, kWordPrintRefused); }

void TWordMarking::DocumentBeforeSave(bool& Cancel) { BeforePrintOrSave(Cancel, kWordSaveRefused); }

void TWordMarking::NewDocument() {
  // Until a configuration with classifications is loaded there is no default to apply.
  if (!state_.HasClassifications()) return;
  state_.SetRelFormFromMarking(state_.config.defaultMarkingXJSON);
  state_.config.classificationFormat.app = kHostWord;
  marking::TRelForm& form = state_.Form();
  form.buildMarking();
  state_.currentXMarkingStr = form.xMarkingStr;
  AddMarker2Doc();
}

}  // namespace addin
