#pragma once
// A presentation's text range, with the members the marking code uses: the text, appending,
// sub-ranges by character, the font (colour as 0x00BBGGRR, name, size, bold, italic,
// underline) and the paragraph alignment. Office enumeration values are plain numbers:
// tri-states are -1 (true), 0 (false), -2 (mixed); setting any non-zero value means true.
// Alignments: 1 left, 2 centre, 3 right, 4 justify; -2 when mixed.
//
// MemoryTextStory is the text of one shape, with its formats kept by runs of characters that
// share one format and its alignments per paragraph (paragraphs end with CR). Ranges are views on a story: the
// shape's whole range always covers the whole text; a sub-range covers fixed positions.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "os/text.h"
#include "ui/format_runs.h"

namespace ui {

using os::Text;

constexpr int msoTrue = -1;
constexpr int msoFalse = 0;
constexpr int msoTriStateMixed = -2;
constexpr int ppAlignLeft = 1;
constexpr int ppAlignCenter = 2;
constexpr int ppAlignRight = 3;
constexpr int ppAlignJustify = 4;
constexpr int ppAlignmentMixed = -2;

class PptTextRange {
 public:
  virtual ~PptTextRange() = default;

  virtual Text GetText() const = 0;
  // Replaces the range's characters.
  virtual void SetText(const Text& text) = 0;
  // Adds text right after the range; answers the range of the added text. The added text
  // takes the format of the character before it.
  virtual std::shared_ptr<PptTextRange> InsertAfter(const Text& text) = 0;
  // Characters start .. start+length-1 of this range (1-based), clipped to the range.
  virtual std::shared_ptr<PptTextRange> Characters(int start, int length) = 0;
  virtual int Length() const = 0;

  // Font (Font.Color.RGB, Font.Name, Font.Size, Font.Bold, Font.Italic, Font.Underline).
  // Reading a mixed range gives -2 for tri-states and colours, "" and 0 for name and size.
  virtual int FontColorRGB() const = 0;
  virtual void SetFontColorRGB(int rgb) = 0;
  virtual Text FontName() const = 0;
  virtual void SetFontName(const Text& name) = 0;
  virtual float FontSize() const = 0;
  virtual void SetFontSize(float size) = 0;
  virtual int FontBold() const = 0;
  virtual void SetFontBold(int triState) = 0;
  virtual int FontItalic() const = 0;
  virtual void SetFontItalic(int triState) = 0;
  virtual int FontUnderline() const = 0;
  virtual void SetFontUnderline(int triState) = 0;

  // ParagraphFormat.Alignment of the paragraphs the range touches.
  virtual int ParagraphAlignment() const = 0;
  virtual void SetParagraphAlignment(int alignment) = 0;
};

struct PptCharFormat {
  int colorRGB = 0;
  Text fontName = u"Calibri";
  float size = 18;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const PptCharFormat&, const PptCharFormat&) = default;
};

// A run of characters of one format within one paragraph, for inspection.
struct PptRun {
  Text text;  // without the paragraph's CR
  PptCharFormat format;
  int alignment = ppAlignLeft;  // of the run's paragraph
  friend bool operator==(const PptRun&, const PptRun&) = default;
};

class MemoryTextStory : public std::enable_shared_from_this<MemoryTextStory> {
 public:
  static std::shared_ptr<MemoryTextStory> Create(PptCharFormat defaults = {}, int alignment = ppAlignLeft);

  // The range over the whole text (TextFrame.TextRange).
  std::shared_ptr<PptTextRange> TextRange();

  Text GetText() const;
  int Length() const {
    Ready();
    return static_cast<int>(chars_.size());
  }
  // The runs of the text, paragraph by paragraph (an empty paragraph gives one empty run).
  std::vector<PptRun> Runs() const;
  // Throws std::out_of_range for a position outside the text.
  const PptCharFormat& FormatAt(int index0) const;
  // The end of the run of characters from index0 on that share its format (every character
  // before it has index0's format; the one at it may have it too).
  int FormatRunEnd(int index0) const;
  int AlignmentOfParagraphAt(int index0) const;

  // Editing primitives on 0-based positions (used by the ranges).
  void Replace(int start, int length, const Text& text);
  void FormatChars(int start, int length, const std::function<void(PptCharFormat&)>& f);
  void AlignParagraphs(int start, int length, int alignment);
  int AlignmentOf(int start, int length) const;

  // Text read on first use: fill runs once, on the empty story, before anything looks at or
  // changes it (a shape's text is built from its file only when asked for).
  void SetPendingFill(std::function<void()> fill) { pending_ = std::move(fill); }

 private:
  void Ready() const {
    if (pending_) {
      std::function<void()> fill = std::move(pending_);
      pending_ = nullptr;
      fill();
    }
  }
  mutable std::function<void()> pending_;
  MemoryTextStory(PptCharFormat defaults, int alignment) : defaults_(std::move(defaults)), endAlign_(alignment) {}
  // Gives every paragraph that holds a position in [from, to] the alignment of its first
  // character (the others already have one).
  void Normalize(int from, int to);
  // Gives positions [start, end) of a text of oldLength characters the runs of middle (in the
  // positions after the change, covering [start, end + delta)) and moves the runs after end by
  // delta; neighbouring runs of one format are joined.
  void SetRuns(int start, int end, int delta, int oldLength, const std::vector<FormatRun>& middle);
  Text chars_;
  std::vector<int> aligns_;  // alignment of the paragraph holding each character
  // Formats by runs (ui/format_runs.h).
  struct FormatLess {
    bool operator()(const PptCharFormat& a, const PptCharFormat& b) const;
  };
  std::vector<FormatRun> runs_;
  FormatSet<PptCharFormat, FormatLess> formats_;
  PptCharFormat defaults_;
  int endAlign_;  // alignment of the last paragraph when it holds no character
};

}  // namespace ui
