#pragma once
// A rich-text document: paragraphs of formatted runs, as a rich-edit control or a word
// processor's story holds them. Paragraph breaks are not characters of any run; the plain
// text joins paragraphs with a line break of the caller's choice.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ui/color.h"
#include "os/text.h"

namespace ui {

using os::Text;

// Font styles of the forms (a set).
enum class TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (TFontStyle s : styles) bits_ |= static_cast<uint8_t>(s);
  }
  constexpr bool Has(TFontStyle s) const { return (bits_ & static_cast<uint8_t>(s)) != 0; }
  constexpr void Include(TFontStyle s) { bits_ |= static_cast<uint8_t>(s); }
  constexpr void Exclude(TFontStyle s) { bits_ &= static_cast<uint8_t>(~static_cast<uint8_t>(s)); }
  constexpr void Clear() { bits_ = 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(TFontStyles a, TFontStyles b) { return a.bits_ == b.bits_; }

 private:
  uint8_t bits_ = 0;
};

// Paragraph alignment of the forms: left 0, right 1, centre 2.
enum class TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// The character format of a run. An empty font name or a size of 0 means the document's
// default font or size.
struct TCharFormat {
  Text fontName;
  int size = 0;  // points
  TColor color = clBlack;
  TFontStyles style;
  friend bool operator==(const TCharFormat&, const TCharFormat&) = default;
};

struct TRun {
  Text text;  // never holds CR or LF
  TCharFormat format;
  friend bool operator==(const TRun&, const TRun&) = default;
};

struct TParagraph {
  TAlignment alignment = TAlignment::taLeftJustify;
  std::vector<TRun> runs;
  Text PlainText() const;
  friend bool operator==(const TParagraph&, const TParagraph&) = default;
};

class TRichDocument {
 public:
  TRichDocument();  // one empty paragraph

  // The document's default font (what runs with an empty name or size 0 use).
  Text defaultFontName = u"Tahoma";
  int defaultFontSize = 8;

  // Never empty: an empty document is one paragraph without runs.
  std::vector<TParagraph>& Paragraphs() { return paragraphs_; }
  const std::vector<TParagraph>& Paragraphs() const { return paragraphs_; }

  void Clear();
  bool IsEmpty() const;  // one paragraph without text

  // Paragraph texts joined by lineBreak.
  Text PlainText(const Text& lineBreak = u"\r\n") const;

  // Appends text in a format at the end of the last paragraph; each CR, LF or CR LF in
  // the text starts a new paragraph with the alignment of the paragraph it splits.
  void Append(const Text& text, const TCharFormat& format);

  // Joins neighbouring runs of the same format and drops empty runs.
  void Normalize();

  friend bool operator==(const TRichDocument& a, const TRichDocument& b);

 private:
  std::vector<TParagraph> paragraphs_;
};

}  // namespace ui
