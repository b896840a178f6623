/*
 * Converts a TRichDocument to and from RTF. WriteRtf builds the body first, collecting fonts and
 * colours into tables as it goes, then writes the header with those tables ahead of the body.
 * ReadRtf hands the bytes to Reader, a single-pass scanner. Reader keeps a stack of per-group
 * State and routes each character by the current destination into font names, colour entries or
 * body runs, throwing PlatformError on input it rejects. ResolvedDocument fills in defaults the
 * way WriteRtf does, so its result can be compared with a document that was written and then read.
 */
#include "ui/rtf.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "os/platform_error.h"

namespace ui {

using os::PlatformError;
using os::Text;

namespace {

// ---------------------------------------------------------------- writer

void AppendEscaped(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // \uN takes a signed 16-bit value; "?" is the fallback for readers without Unicode.
      out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
    }
  }
}

// Indexes are 1-based because the written table starts with an empty entry for the automatic
// colour. A repeated colour reuses its first index.
int ColorIndex(std::vector<uint32_t>& table, TColor color) {
  uint32_t rgb = ColorToRGB(color);
  auto it = std::find(table.begin(), table.end(), rgb);
  if (it != table.end()) return static_cast<int>(it - table.begin()) + 1;
  table.push_back(rgb);
  return static_cast<int>(table.size());
}

// Font numbers are 0-based; WriteRtf seeds slot 0 with the default font so that the header's
// \deff0 names it.
int FontIndex(std::vector<Text>& table, const Text& name) {
  auto it = std::find(table.begin(), table.end(), name);
  if (it != table.end()) return static_cast<int>(it - table.begin());
  table.push_back(name);
  return static_cast<int>(table.size()) - 1;
}

// The default branch covers taLeftJustify and any value outside the three alignments.
const char* AlignWord(TAlignment a) {
  switch (a) {
    case TAlignment::taRightJustify: return "\\qr";
    case TAlignment::taCenter: return "\\qc";
    default: return "\\ql";
  }
}

// Font names end at ";" in the font table; keep them printable and unambiguous.
Text CleanFontName(const Text& name) {
  Text out;
  for (char16_t c : name) {
    if (c == u';' || c < 0x20) continue;
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- reader

// Windows-1252 code points of bytes 0x80..0x9F (others map to themselves).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes below 0x80 and from 0xA0 up have the same code points in Windows-1252 as in Unicode, so
// only the 0x80..0x9F block needs the table.
char16_t FromCp1252(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
  return b;
}

// Where characters of the current group go: body runs, the font table or one braced font entry in
// it, the colour table, or nowhere.
enum class Dest { Body, FontTable, FontEntry, ColorTable, Skip };

// A copy is pushed at each '{' and dropped at '}', so formatting set inside a group ends with it.
struct State {
  Dest dest = Dest::Body;
  TCharFormat format;  // fontName holds the font number as decimal text while reading
  int fontNumber = -1;
  TAlignment alignment = TAlignment::taLeftJustify;
  int uc = 1;
  bool starGroup = false;  // "\*" seen at the start of this group
  bool groupStart = true;  // nothing but "{" seen in this group so far
};

// Caps the group stack, so deeply nested input throws instead of growing the stack without bound.
constexpr size_t kMaxDepth = 512;

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  TRichDocument Run() {
    // Only the prefix is checked; the version number after \rtf is then read as an ordinary
    // control word that changes nothing.
    if (in_.substr(0, 5) != "{\\rtf") throw PlatformError("RTF: not an RTF document");
    doc_.Clear();
    State top;
    // 12 points, the same size that \plain restores and that Run stores as the document default.
    top.format.size = 12;
    stack_.push_back(top);
    pos_ = 1;  // after the outer "{"
    bool closed = false;
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        if (stack_.size() >= kMaxDepth) throw PlatformError("RTF: groups nested too deeply");
        State s = stack_.back();
        s.starGroup = false;
        s.groupStart = true;
        stack_.push_back(s);
        pendingSkip_ = 0;
        continue;
      }
      if (c == '}') {
        ++pos_;
        pendingSkip_ = 0;
        // The outer group's closing brace ends the document. Its alignment goes to the last
        // paragraph, which may have had no characters to take it.
        if (stack_.size() == 1) {
          doc_.Paragraphs().back().alignment = stack_.back().alignment;
          closed = true;
          break;
        }
        // FinishGroup runs before the pop so that it sees the closing group's destination, e.g. a
        // font entry {\f1 Arial} written without a ';'.
        FinishGroup();
        stack_.pop_back();
        continue;
      }
      if (c == '\\') {
        ControlItem();
        continue;
      }
      ++pos_;
      // Raw line breaks belong to the file layout, not the text; only \par, \line or an escaped
      // break ends a paragraph.
      if (c == '\r' || c == '\n') continue;
      Char(FromCp1252(static_cast<unsigned char>(c)));
    }
    if (!closed) throw PlatformError("RTF: document breaks off before its closing brace");
    // After the closing brace only line breaks, spaces and NUL bytes may follow.
    for (size_t i = pos_; i < in_.size(); ++i) {
      char c = in_[i];
      if (c != '\r' && c != '\n' && c != ' ' && c != '\0') throw PlatformError("RTF: data after the document");
    }
    // Non-strict lookup: a \deff number missing from the font table falls back to Tahoma instead
    // of throwing.
    doc_.defaultFontName = FontName(defaultFont_, /*strict=*/false);
    doc_.defaultFontSize = 12;
    doc_.Normalize();
    return std::move(doc_);
  }

 private:
  State& Cur() { return stack_.back(); }

  // With strict set, a number missing from a non-empty table throws. With no font table at all,
  // every number maps to Tahoma.
  Text FontName(int number, bool strict) {
    auto it = fonts_.find(number);
    if (it != fonts_.end()) return it->second;
    if (strict && !fonts_.empty()) throw PlatformError("RTF: font " + std::to_string(number) + " is not in the font table");
    return u"Tahoma";
  }

  void FinishGroup() {
    State& s = Cur();
    // A name still unterminated when its group closes is stored as if a ';' had ended it.
    if ((s.dest == Dest::FontEntry || s.dest == Dest::FontTable) && !fontText_.empty()) EndFontName();
  }

  // Trims spaces at both ends and stores the name under the current group's font number. Text seen
  // before any \f (number -1) is dropped.
  void EndFontName() {
    Text name = fontText_;
    while (!name.empty() && name.back() == u' ') name.pop_back();
    while (!name.empty() && name.front() == u' ') name.erase(name.begin());
    if (Cur().fontNumber >= 0) fonts_[Cur().fontNumber] = name;
    fontText_.clear();
  }

  void Char(char16_t ch) {
    State& s = Cur();
    s.groupStart = false;
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    switch (s.dest) {
      case Dest::Skip: return;
      case Dest::FontTable:
      case Dest::FontEntry:
        if (ch == u';') {
          EndFontName();
        } else {
          fontText_ += ch;
        }
        return;
      case Dest::ColorTable:
        if (ch == u';') {
          // Each ';' closes one colour entry. An entry with no \red, \green or \blue is the
          // automatic colour, kept as black, so the table's leading ';' fills index 0.
          colors_.push_back(hasColor_ ? RGBToColor(red_, green_, blue_) : clBlack);
          red_ = green_ = blue_ = 0;
          hasColor_ = false;
        }
        return;
      case Dest::Body: break;
    }
    TCharFormat f = s.format;
    // The run stores the resolved font name, not a number. Strict lookup turns a \f number missing
    // from the font table into an error.
    f.fontName = FontName(s.fontNumber < 0 ? defaultFont_ : s.fontNumber, true);
    // Alignment is taken from the state at each character and again at \par and the closing brace,
    // so the alignment in effect when the paragraph ends wins.
    doc_.Paragraphs().back().alignment = s.alignment;
    TParagraph& p = doc_.Paragraphs().back();
    if (!p.runs.empty() && p.runs.back().format == f) {
      p.runs.back().text += ch;
    } else {
      p.runs.push_back(TRun{Text(1, ch), f});
    }
  }

  // Returns early outside the body, so a \par inside a skipped or table group adds no paragraph.
  void Par() {
    State& s = Cur();
    if (s.dest != Dest::Body) return;
    doc_.Paragraphs().back().alignment = s.alignment;
    TParagraph next;
    next.alignment = s.alignment;
    doc_.Paragraphs().push_back(next);
  }

  void ControlItem() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) throw PlatformError("RTF: document ends inside a control word");
    char c = in_[pos_];
    // A non-letter after the backslash is a control symbol of exactly one character.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    size_t start = pos_;
    while (pos_ < in_.size() && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z'))) {
      ++pos_;
      if (pos_ - start > 32) throw PlatformError("RTF: control word too long");
    }
    std::string word(in_.substr(start, pos_ - start));
    bool hasParam = false;
    bool negative = false;
    long long param = 0;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    size_t digits = 0;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      param = param * 10 + (in_[pos_] - '0');
      ++pos_;
      // Ten digits fit easily in long long, and the range check below then keeps the value within
      // int.
      if (++digits > 10) throw PlatformError("RTF: numeric parameter too long");
      hasParam = true;
    }
    if (negative && !hasParam) throw PlatformError("RTF: sign without a number after \\" + word);
    if (negative) param = -param;
    // One space after a control word is its delimiter, not text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    if (param > kRtfMaxParameter || param < -kRtfMaxParameter - 1) throw PlatformError("RTF: numeric parameter out of range");
    ControlWord(word, hasParam, static_cast<int>(param));
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}': Char(static_cast<char16_t>(c)); return;
      // \~ is a non-breaking space and \_ a non-breaking hyphen.
      case '~': Char(0x00A0); return;
      case '_': Char(0x2011); return;
      case '-': return;  // optional hyphen
      case '*':
        // \* marks an ignorable destination only as the first item in its group; the next control
        // word then turns the group to Skip.
        if (Cur().groupStart) {
          Cur().starGroup = true;
        }
        return;
      case '\'': {
        // Needs two more bytes; \'e9 gives byte 0xE9, which becomes U+00E9.
        if (pos_ + 2 > in_.size()) throw PlatformError("RTF: document ends inside \\'hh");
        int hi = HexValue(in_[pos_]);
        int lo = HexValue(in_[pos_ + 1]);
        if (hi < 0 || lo < 0) throw PlatformError("RTF: bad hexadecimal digits after \\'");
        pos_ += 2;
        Char(FromCp1252(static_cast<unsigned char>(hi * 16 + lo)));
        return;
      }
      case '\r':
      // A backslash before a raw CR or LF breaks the paragraph like \par.
      case '\n': Par(); return;
      default: return;  // \| \: and other symbols without meaning here
    }
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void Destination(Dest d) {
    Cur().dest = d;
  }

  void ControlWord(const std::string& w, bool hasParam, int p) {
    State& s = Cur();
    // groupStart is read before it is cleared, because both the font-entry rule and the
    // ignorable-destination rule depend on this word being the group's first.
    bool wasStart = s.groupStart;
    s.groupStart = false;
    // These words throw in any group not already skipped; \bin throws even inside a skipped group.
    if (w == "bin" || w == "pict" || w == "object" || w == "shp" || w == "objdata") {
      if (s.dest != Dest::Skip) throw PlatformError("RTF: embedded \\" + w + " content cannot be read");
      if (w == "bin") throw PlatformError("RTF: binary data cannot be read");
      return;
    }
    if (s.dest == Dest::Skip) return;
    // The word itself is not looked at, so even a known word after \* is skipped: {\*\fonttbl ...}
    // would be ignored.
    if (wasStart && s.starGroup) {
      // An ignorable destination: skip the whole group.
      Destination(Dest::Skip);
      return;
    }
    if (w == "fonttbl") return Destination(Dest::FontTable);
    if (w == "colortbl") {
      Destination(Dest::ColorTable);
      return;
    }
    // Any of these words switches the current group, and any groups nested in it, to Skip up to
    // its closing brace, whether or not the word comes first.
    static const char* const kSkipped[] = {
        "info", "stylesheet", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
        "filetbl", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
        "footerf", "footnote", "annotation", "pntext", "pn", "nonshppict", "xmlnstbl",
        "themedata", "colorschememapping", "latentstyles", "datastore", "fldinst", "author",
        "title", "subject", "operator", "company", "keywords", "comment", "doccomm"};
    for (const char* k : kSkipped) {
      if (w == k) return Destination(Dest::Skip);
    }
    // Inside the font table only \f matters. A \f that opens a group makes that group one font
    // entry. A \f in mid-table first ends any unterminated name.
    if (s.dest == Dest::FontTable || s.dest == Dest::FontEntry) {
      if (w == "f") {
        if (!fontText_.empty()) EndFontName();
        s.fontNumber = p;
        if (wasStart) s.dest = Dest::FontEntry;
      }
      return;
    }
    if (s.dest == Dest::ColorTable) {
      // Components are clamped to 0..255; a missing parameter reads as 0.
      int v = std::clamp(p, 0, 255);
      if (w == "red") {
        red_ = static_cast<uint8_t>(v);
        hasColor_ = true;
      } else if (w == "green") {
        green_ = static_cast<uint8_t>(v);
        hasColor_ = true;
      } else if (w == "blue") {
        blue_ = static_cast<uint8_t>(v);
        hasColor_ = true;
      }
      return;
    }
    // A toggle word with no parameter, or with a nonzero one, switches the style on: \b is on, \b0
    // is off.
    bool on = !hasParam || p != 0;
    // \line also breaks the paragraph, because paragraphs are the only breaks the document keeps.
    if (w == "par" || w == "line") return Par();
    // \pard resets only alignment, the one paragraph property kept.
    if (w == "pard") {
      s.alignment = TAlignment::taLeftJustify;
      return;
    }
    // Justified and distributed alignment both read as left.
    if (w == "ql" || w == "qj" || w == "qd") {
      s.alignment = TAlignment::taLeftJustify;
      return;
    }
    if (w == "qr") {
      s.alignment = TAlignment::taRightJustify;
      return;
    }
    if (w == "qc") {
      s.alignment = TAlignment::taCenter;
      return;
    }
    // \plain also forgets the font number, so later text uses the \deff font.
    if (w == "plain") {
      s.format = TCharFormat{};
      s.format.size = 12;
      s.fontNumber = -1;
      return;
    }
    if (w == "deff") {
      defaultFont_ = p;
      return;
    }
    if (w == "f") {
      s.fontNumber = p;
      return;
    }
    if (w == "fs") {
      if (!hasParam || p <= 0) p = 24;
      // Half-points round up to whole points: \fs21 gives 11. A missing or non-positive value
      // reads as 24, which is 12 points. The int64_t sum avoids overflow at the largest parameter.
      s.format.size = static_cast<int>((static_cast<int64_t>(p) + 1) / 2);
      return;
    }
    if (w == "cf") {
      // \cf indexes the colour table read so far. Index 0 and a missing parameter mean the
      // automatic colour, kept as black. Any index past the table throws.
      if (p == 0) {
        s.format.color = clBlack;  // the automatic colour
      } else if (p > 0 && static_cast<size_t>(p) < colors_.size()) {
        s.format.color = colors_[p];
      } else {
        throw PlatformError("RTF: colour " + std::to_string(p) + " is not in the colour table");
      }
      return;
    }
    if (w == "b") return SetStyle(TFontStyle::fsBold, on);
    if (w == "i") return SetStyle(TFontStyle::fsItalic, on);
    if (w == "strike" || w == "striked") return SetStyle(TFontStyle::fsStrikeOut, on);
    if (w == "ulnone") return SetStyle(TFontStyle::fsUnderline, false);
    if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "uldashd" || w == "uldashdd" ||
        w == "ulth" || w == "ulw" || w == "ulwave") {
      return SetStyle(TFontStyle::fsUnderline, on);
    }
    if (w == "uc") {
      s.uc = std::max(0, p);
      return;
    }
    if (w == "u") {
      int v = p < 0 ? p + 65536 : p;
      if (v < 0 || v > 0xFFFF) throw PlatformError("RTF: \\u value out of range");
      Char(static_cast<char16_t>(v));
      pendingSkip_ = s.uc;
      return;
    }
    if (w == "tab") return Char(u'\t');
    if (w == "emdash") return Char(0x2014);
    if (w == "endash") return Char(0x2013);
    if (w == "emspace") return Char(0x2003);
    if (w == "enspace") return Char(0x2002);
    if (w == "bullet") return Char(0x2022);
    if (w == "lquote") return Char(0x2018);
    if (w == "rquote") return Char(0x2019);
    if (w == "ldblquote") return Char(0x201C);
    if (w == "rdblquote") return Char(0x201D);
    // Any other control word changes nothing we keep.
  }

  // Changes only the current group's style, so the group's closing brace undoes it.
  void SetStyle(TFontStyle st, bool on) {
    if (on) {
      Cur().format.style.Include(st);
    } else {
      Cur().format.style.Exclude(st);
    }
  }

  // A view that does not own the bytes; ReadRtf keeps them alive for the whole of Run.
  std::string_view in_;
  size_t pos_ = 0;
  std::vector<State> stack_;
  TRichDocument doc_;
  // Font number to trimmed name, filled while reading the font table.
  std::map<int, Text> fonts_;
  Text fontText_;
  std::vector<TColor> colors_;  // entry 0 is the automatic colour
  bool hasColor_ = false;
  uint8_t red_ = 0, green_ = 0, blue_ = 0;
  int defaultFont_ = 0;
  int pendingSkip_ = 0;
};

}  // namespace

// Example: 12 points gives 24; 2000000000 points gives 4000000000, which is capped to 2147483647.
int64_t RtfHalfPoints(int points) {
  return std::min<int64_t>(static_cast<int64_t>(points) * 2, kRtfMaxParameter);
}

std::string WriteRtf(const TRichDocument& doc) {
  // The default font takes slot 0 so the header's \deff0 names it; an empty name is written as
  // Tahoma.
  std::vector<Text> fonts{CleanFontName(doc.defaultFontName.empty() ? Text(u"Tahoma") : doc.defaultFontName)};
  std::vector<uint32_t> colors;
  std::string body;
  const std::vector<TParagraph>& paras = doc.Paragraphs();
  for (size_t i = 0; i < paras.size(); ++i) {
    // \par goes between paragraphs, not after the last, so N paragraphs read back as N.
    if (i > 0) body += "\\par\r\n";
    body += "\\pard";
    body += AlignWord(paras[i].alignment);
    for (const TRun& run : paras[i].runs) {
      if (run.text.empty()) continue;
      const TCharFormat& f = run.format;
      int font = FontIndex(fonts, f.fontName.empty() ? fonts[0] : CleanFontName(f.fontName));
      // Size falls back to the document default, then to 8 if that is not positive.
      int size = f.size > 0 ? f.size : (doc.defaultFontSize > 0 ? doc.defaultFontSize : 8);
      int color = ColorIndex(colors, f.color);
      // Each run writes its full format, off forms included, so nothing carries over from the
      // previous run.
      body += "\\f" + std::to_string(font) + "\\fs" + std::to_string(RtfHalfPoints(size)) + "\\cf" + std::to_string(color);
      body += f.style.Has(TFontStyle::fsBold) ? "\\b" : "\\b0";
      body += f.style.Has(TFontStyle::fsItalic) ? "\\i" : "\\i0";
      body += f.style.Has(TFontStyle::fsUnderline) ? "\\ul" : "\\ulnone";
      body += f.style.Has(TFontStyle::fsStrikeOut) ? "\\strike" : "\\strike0";
      // The space ends the last control word. The reader drops exactly one space, so a run that
      // starts with a space keeps it.
      body += ' ';
      AppendEscaped(body, run.text);
    }
  }
  // The header is assembled after the body because the font and colour tables are only complete
  // once every run has been seen.
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil ";
    AppendEscaped(out, fonts[i]);
    out += ";}";
  }
  out += "}{\\colortbl;";
  for (uint32_t rgb : colors) {
    out += "\\red" + std::to_string(RedOf(rgb)) + "\\green" + std::to_string(GreenOf(rgb)) + "\\blue" +
           std::to_string(BlueOf(rgb)) + ";";
  }
  out += "}\r\n";
  out += body;
  out += "}\r\n";
  return out;
}

// A fresh Reader for each call; Run throws PlatformError on rejected input.
TRichDocument ReadRtf(std::string_view rtf) { return Reader(rtf).Run(); }

TRichDocument ResolvedDocument(const TRichDocument& doc) {
  TRichDocument out = doc;
  // Uses the same defaults as WriteRtf: the cleaned name, Tahoma for an empty name, and then a
  // size of 8 when the default size is not positive.
  Text defName = CleanFontName(doc.defaultFontName.empty() ? Text(u"Tahoma") : doc.defaultFontName);
  int defSize = doc.defaultFontSize > 0 ? doc.defaultFontSize : 8;
  for (TParagraph& p : out.Paragraphs()) {
    for (TRun& r : p.runs) {
      r.format.fontName = r.format.fontName.empty() ? defName : CleanFontName(r.format.fontName);
      if (r.format.size <= 0) r.format.size = defSize;
      // Replaces the colour by the TColor cast of its RGB value, the value WriteRtf writes for it.
      r.format.color = static_cast<TColor>(ColorToRGB(r.format.color));
    }
  }
  // Normalizing after resolution lets runs merge that differed only by an empty versus a default
  // font or size.
  out.Normalize();
  out.defaultFontName = defName;
  // 12 matches the default size the reader sets.
  out.defaultFontSize = 12;
  return out;
}

}  // namespace ui
