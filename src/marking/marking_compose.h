#pragma once
// Composition of a marking from the dialog's choice: the pieces (opening, class, release and
// the two translated lines), the formatted marking as a sequence of formatted insertions, and
// the plain marking text. The dialog (marking/rel_form.h) gathers the choice from its lists
// and drives these helpers.
#include <functional>
#include <vector>

#include "marking/config_model.h"
#include "ui/controls/rich_edit.h"
#include "ui/rich_text.h"

namespace marking {

// "<BR>" in any mix of case becomes one carriage return.
Text ReplaceBR(const Text& s);

// One ticked release entry as composition sees it.
struct TReleaseChoice {
  Text caption;
  Text trans;
  Text trans2;
  Text as;  // the entry's "as" text for the selected classification (used with requRelAs)
};

// The selected classification as composition sees it.
struct TClassChoice {
  Text caption;
  Text addClass;
  Text trans;
  Text trans2;
  TColor color = 0;
};

struct TMarkingPieces {
  Text bcs;  // opening piece
  Text cs;   // class piece (with the additional part)
  Text acs;  // additional part
  Text rs;   // release piece
  Text ts;   // first translated line
  Text ts2;  // second translated line
  TColor co = 0;
};

TMarkingPieces ComposePieces(const TClassificationFormat& format, const TClassChoice& cls,
                             const std::vector<TReleaseChoice>& ticked);

using ui::TCharFormat;

// Where a formatted marking is written: a caret that inserts text with the current character
// format, and an alignment that applies to the paragraph holding the caret (paragraphs that
// an inserted line break creates take the alignment of the one they were split from).
class IMarkingCanvas {
 public:
  virtual ~IMarkingCanvas() = default;
  virtual void Clear(const Text& baseFont, int32_t baseSize) = 0;
  virtual void SetCharFormat(const TCharFormat& f) = 0;
  virtual void SetAlignment(TAlignment a) = 0;
  virtual void Insert(const Text& text) = 0;
};

// A canvas over a rich-text control whose caret stays at the end of its text (the dialog's
// preview). Clearing sets the control's base font (Tahoma 8 when none is given). Keeps a
// reference to the control; the control must outlive the canvas.
class TRichEditCanvas : public IMarkingCanvas {
 public:
  explicit TRichEditCanvas(ui::TRichEdit& re) : re_(re) {}
  void Clear(const Text& baseFont, int32_t baseSize) override;
  void SetCharFormat(const TCharFormat& f) override { re_.SelAttributes = f; }
  void SetAlignment(TAlignment a) override { re_.SetParagraphAlignment(a); }
  void Insert(const Text& text) override { re_.InsertText(text); }

 private:
  ui::TRichEdit& re_;
};

// Writes the formatted marking onto a canvas and answers its plain text (line breaks as single
// carriage returns). When the class piece is empty or a single line break the marking is
// empty: the canvas is cleared and the empty text answered.
Text RenderMarking(const TClassificationFormat& format, bool requiresTranslatedLabel,
                   bool requiresTranslatedLabel2, const TMarkingPieces& pieces, IMarkingCanvas& canvas);

// The five pieces (opening, class, release, the two translated lines) with "<BR>" replaced
// and the translated lines switched off by their flags, each with its font group.
struct TFormattedPiece {
  Text text;
  TFontGroupId group;
};
std::vector<TFormattedPiece> MarkingPieceList(const TClassificationFormat& format, bool requiresTranslatedLabel,
                                              bool requiresTranslatedLabel2, const TMarkingPieces& pieces);

// Line breaks normalised: CR LF, LF CR... each CR, LF or CR LF pair becomes one CR; no LF remains.
Text NormaliseLineBreaks(const Text& s);

// Saves through attempt() up to 19 times, waiting 50 ms between attempts through wait().
// Answers whether an attempt succeeded.
bool SaveWithRetry(const std::function<bool()>& attempt, const std::function<void(uint32_t)>& wait);
inline constexpr int kRTFSaveAttempts = 19;
inline constexpr uint32_t kRTFSaveDelayMs = 50;

}  // namespace marking
