/*
 * Keeps a Word-like story as a vector of cells: one per character, each with its format, and with
 * an alignment that paragraph marks use. The document, window, selection, font and find members
 * all work on these cells. Every edit goes through WordEditorDocument::Replace, which checks
 * editability, never removes the final mark and raises OnChange; the selection members build the
 * characters and formats, hand them over, then set start_ and end_ themselves. Find compiles its
 * text into literal and star tokens and matches them by stepping a set of states through the text.
 * Header and footer stories are separate documents made on demand that defer to the body's
 * protection and are laid out with it for PDF export.
 */
#include "office/outlook/word_editor.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "office/common/document_layout.h"
#include "os/files.h"
#include "os/platform_error.h"
#include "ui/rtf.h"

namespace office {

using os::PlatformError;
using ui::TAlignment;
using ui::TCharFormat;
using ui::TParagraph;
using ui::TRichDocument;
using ui::TRun;
using os::Text;

namespace {

// Digits, ASCII letters, underscore, and every code unit from 0xC0 up except two count as word
// characters for whole-word matching.
bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// One pattern element: star set means any run of characters, otherwise ch must match one
// character.
struct Token {
  bool star;
  char16_t ch;
};

// Without wildcards every character, "*" and "\" included, is a literal token; with them "\" makes
// the next character literal, so a trailing "\" cannot be completed and is refused like the
// reserved operators.
std::vector<Token> Compile(const Text& pattern, bool wildcards) {
  std::vector<Token> out;
  if (!wildcards) {
    for (char16_t c : pattern) out.push_back(Token{false, c});
    return out;
  }
  static const std::u16string kOperators = u"?@<>[]{}()!";
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    if (c == u'\\') {
      if (i + 1 >= pattern.size()) {
        throw PlatformError("The Find What text contains a Pattern Match expression which is not valid.");
      }
      out.push_back(Token{false, pattern[++i]});
    } else if (c == u'*') {
      out.push_back(Token{true, 0});
    } else if (kOperators.find(c) != std::u16string::npos) {
      throw PlatformError("The Find What text contains a Pattern Match expression which is not valid.");
    } else {
      out.push_back(Token{false, c});
    }
  }
  return out;
}

// The shortest match of tokens starting at s, ending at or before `to`; -1 when none.
int ShortestMatchEnd(const Text& text, int s, int to, const std::vector<Token>& toks, bool matchCase) {
  // State i means the first i tokens are matched; cur holds the states reached before position p,
  // and state m means the whole pattern is matched.
  size_t m = toks.size();
  std::vector<char> cur(m + 1, 0), next(m + 1, 0);
  // A star may match nothing, so a state sitting on a star also reaches the state after it.
  auto closure = [&](std::vector<char>& set) {
    for (size_t i = 0; i < m; ++i) {
      if (set[i] && toks[i].star) set[i + 1] = 1;
    }
  };
  cur[0] = 1;
  closure(cur);
  // The first position at which state m is reached is returned, giving the shortest end; e.g.
  // "a*c" on "abcc" from 0 reaches state 3 after the first "c" and returns 3.
  for (int p = s;; ++p) {
    if (cur[m]) return p;
    if (p >= to) return -1;
    char16_t c = text[static_cast<size_t>(p)];
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t i = 0; i < m; ++i) {
      if (!cur[i]) continue;
      // A star absorbs the character and stays in its state, so later characters can still be
      // skipped by it.
      if (toks[i].star) {
        next[i] = 1;
        any = true;
      } else if (matchCase ? toks[i].ch == c : os::Latin1Upper(toks[i].ch) == os::Latin1Upper(c)) {
        next[i + 1] = 1;
        any = true;
      }
    }
    // No state survived this character, so no longer prefix can match either.
    if (!any) return -1;
    closure(next);
    cur.swap(next);
  }
}

bool FindTokens(const Text& text, int from, int to, const std::vector<Token>& toks, bool matchCase,
                bool wholeWord, bool forward, int& start, int& end) {
  // An empty pattern never matches, which keeps an empty find text from selecting an empty span.
  if (toks.empty()) return false;
  auto tryAt = [&](int s) {
    int e = ShortestMatchEnd(text, s, to, toks, matchCase);
    if (e < 0) return false;
    if (wholeWord) {
      // With whole words a match bordered on either side by a word character is rejected and the
      // next start is tried.
      if (s > 0 && IsWordChar(text[static_cast<size_t>(s - 1)])) return false;
      if (e < static_cast<int>(text.size()) && IsWordChar(text[static_cast<size_t>(e)])) return false;
    }
    start = s;
    end = e;
    return true;
  };
  // Forward tries starts from `from` upward, backward from to - 1 downward; both return the first
  // start that matches, each with its shortest end, which may not pass `to`.
  if (forward) {
    for (int s = from; s < to; ++s) {
      if (tryAt(s)) return true;
    }
  } else {
    for (int s = to - 1; s >= from; --s) {
      if (tryAt(s)) return true;
    }
  }
  return false;
}

// The most an inserted file may hold.
constexpr uint64_t kMaxRtfFileBytes = 16 * 1024 * 1024;

// The file is read whole with a 16 MiB limit, and the failure message names the file.
std::string ReadRtfFile(const Text& fileName) {
  return os::ReadWholeFile(os::PathFromText(fileName), kMaxRtfFileBytes,
                       "Word could not read the file " + os::TextToUtf8(fileName) + ": ");
}

}  // namespace

bool WildcardFind(const Text& text, int from, int to, const Text& pattern, bool matchCase, bool forward,
                  int& start, int& end) {
  // Wildcards are always on here and whole-word matching is never applied; `to` is clamped no
  // lower than `from`, so a reversed range searches nothing.
  std::vector<Token> toks = Compile(pattern, true);
  from = std::clamp(from, 0, static_cast<int>(text.size()));
  to = std::clamp(to, from, static_cast<int>(text.size()));
  return FindTokens(text, from, to, toks, matchCase, false, forward, start, end);
}

// ------------------------------------------------------------------ document

WordEditorDocument::WordEditorDocument() {
  // A new story is just the final paragraph mark; it must exist before the window, whose selection
  // refers to this document.
  cells_.push_back(Cell{u'\r', defaultFormat, TAlignment::taLeftJustify});
  window_ = std::make_unique<WordEditorWindow>(*this);
}

WordEditorWindow& WordEditorDocument::Windows(int index) {
  // Only Windows(1) exists; any other index fails as a missing collection member would.
  if (index != 1) throw PlatformError("The requested member of the collection does not exist.");
  return *window_;
}

Text WordEditorDocument::ContentText() const {
  Text t;
  t.reserve(cells_.size());
  for (const Cell& c : cells_) t += c.ch;
  return t;
}

TRichDocument WordEditorDocument::Paragraphs() const {
  TRichDocument d;
  d.defaultFontName = defaultFormat.fontName;
  d.defaultFontSize = defaultFormat.size;
  // The paragraph list is cleared first so the result holds exactly one paragraph per mark.
  d.Paragraphs().clear();
  TParagraph p;
  for (const Cell& c : cells_) {
    // A mark closes the paragraph and gives it the mark's alignment; the paragraph still open
    // after the final mark is empty and is never added.
    if (c.ch == u'\r') {
      p.alignment = c.align;
      d.Paragraphs().push_back(std::move(p));
      p = TParagraph{};
      continue;
    }
    // Adjacent characters of equal format share one run.
    if (!p.runs.empty() && p.runs.back().format == c.format) {
      p.runs.back().text += c.ch;
    } else {
      p.runs.push_back(TRun{Text(1, c.ch), c.format});
    }
  }
  return d;
}

Text WordEditorDocument::BodyText() const {
  Text out;
  // The loop stops before the last cell, dropping the final mark; inner marks become CR LF, e.g.
  // cells "ab\rc\r" give "ab\r\nc".
  for (size_t i = 0; i + 1 < cells_.size(); ++i) {
    if (cells_[i].ch == u'\r') {
      out += u"\r\n";
    } else {
      out += cells_[i].ch;
    }
  }
  return out;
}

void WordEditorDocument::SetBodyText(const Text& text) {
  TRichDocument d;
  d.Append(text, defaultFormat);
  SetContent(d);
}

void WordEditorDocument::SetContent(const TRichDocument& doc) {
  cells_.clear();
  for (const TParagraph& p : doc.Paragraphs()) {
    // A paragraph's mark takes the format of its last run, or the default format when it has no
    // runs.
    TCharFormat last = defaultFormat;
    for (const TRun& r : p.runs) {
      for (char16_t c : r.text) cells_.push_back(Cell{c, r.format, p.alignment});
      last = r.format;
    }
    cells_.push_back(Cell{u'\r', last, p.alignment});
  }
  // An empty rich document still leaves the one final mark the story needs.
  if (cells_.empty()) cells_.push_back(Cell{u'\r', defaultFormat, TAlignment::taLeftJustify});
  // The selection is reset to the start, since old offsets may lie beyond the new content.
  window_->Selection().SetRange(0, 0);
  if (OnChange) OnChange();
}

void WordEditorDocument::CheckEditable() const {
  // A header or footer asks its body first, so it is locked whenever the body is.
  if (owner_) owner_->CheckEditable();
  if (protectionType_ != wdNoProtection) {
    throw PlatformError("This method or property is not available because the document is locked for editing.");
  }
}

int WordEditorDocument::ParagraphStart(int pos) const {
  // Walks back to just after the preceding mark, or to 0.
  pos = std::clamp(pos, 0, Length());
  while (pos > 0 && cells_[static_cast<size_t>(pos - 1)].ch != u'\r') --pos;
  return pos;
}

// Answers the position after the next mark at or after pos; inside the last paragraph that is
// Length(), the position past the final mark.
int WordEditorDocument::NextParagraphStart(int pos) const {
  int n = Length();
  for (int i = std::max(pos, 0); i < n; ++i) {
    if (cells_[static_cast<size_t>(i)].ch == u'\r') return i + 1;
  }
  return n;
}

void WordEditorDocument::Replace(int start, int end, const std::vector<std::pair<char16_t, TCharFormat>>& chars,
                                 const std::vector<TAlignment>* markAlignments) {
  CheckEditable();
  int n = Length();
  // Both ends are clamped to n - 1, so the final mark at n - 1 is never erased.
  start = std::clamp(start, 0, n - 1);
  end = std::clamp(end, start, n - 1);  // the final mark stays
  cells_.erase(cells_.begin() + start, cells_.begin() + end);
  // New marks take the alignment of the paragraph they are typed into, unless given.
  TAlignment here = TAlignment::taLeftJustify;
  // After the erase the final mark still lies at or after start, so this always finds the mark of
  // the paragraph the text goes into.
  for (int i = start; i < Length(); ++i) {
    if (cells_[static_cast<size_t>(i)].ch == u'\r') {
      here = cells_[static_cast<size_t>(i)].align;
      break;
    }
  }
  std::vector<Cell> ins;
  ins.reserve(chars.size());
  size_t mark = 0;
  for (const auto& [ch, fmt] : chars) {
    TAlignment a = here;
    // Supplied alignments are used in order, one per inserted mark; marks beyond the list take the
    // paragraph's alignment.
    if (ch == u'\r' && markAlignments && mark < markAlignments->size()) a = (*markAlignments)[mark++];
    ins.push_back(Cell{ch, fmt, a});
  }
  cells_.insert(cells_.begin() + start, ins.begin(), ins.end());
  if (OnChange) OnChange();
}

WordEditorDocument& WordEditorDocument::PrimaryHeader() {
  // Made on first use with the body's default format as it is at that moment; owner_ links its
  // editability to the body.
  if (!header_) {
    header_ = std::make_unique<WordEditorDocument>();
    header_->owner_ = this;
    header_->defaultFormat = defaultFormat;
  }
  return *header_;
}

WordEditorDocument& WordEditorDocument::PrimaryFooter() {
  if (!footer_) {
    footer_ = std::make_unique<WordEditorDocument>();
    footer_->owner_ = this;
    footer_->defaultFormat = defaultFormat;
  }
  return *footer_;
}

namespace {

// Any alignment not centred or right, justified included, is printed left.
pdf::BlockAlignment ToBlockAlignment(TAlignment a) {
  switch (a) {
    case TAlignment::taCenter: return pdf::BlockAlignment::Centre;
    case TAlignment::taRightJustify: return pdf::BlockAlignment::Right;
    case TAlignment::taLeftJustify: break;
  }
  return pdf::BlockAlignment::Left;
}

// The paragraphs of a story as printed lines (without the final mark's empty paragraph).
std::vector<LaidLine> StoryLines(const WordEditorDocument* story) {
  std::vector<LaidLine> lines;
  // A story not yet made prints no lines.
  if (!story) return lines;
  const TRichDocument rich = story->Paragraphs();
  for (const TParagraph& p : rich.Paragraphs()) {
    Text t;
    for (const TRun& r : p.runs) t += r.text;
    lines.push_back({t, ToBlockAlignment(p.alignment)});
  }
  while (!lines.empty() && lines.back().text.empty()) lines.pop_back();
  return lines;
}

}  // namespace

pdf::FixedDocument WordEditorDocument::Layout(bool includeDocProps) const {
  pdf::FixedDocument doc;
  doc.includeDocProperties = includeDocProps;
  doc.info.creator = u"Word";
  AddWordSectionPages(doc, StoryLines(header_.get()), StoryLines(this), StoryLines(footer_.get()));
  return doc;
}

void WordEditorDocument::ExportAsFixedFormat(const Text& outputFileName, int exportFormat, bool includeDocProps) {
  // The checks run in this order: format, file name, exporter; nothing is laid out until all pass.
  if (exportFormat != wdExportFormatPDF) throw PlatformError("ExportAsFixedFormat: only PDF (17) is supported");
  if (outputFileName.empty()) throw PlatformError("ExportAsFixedFormat: empty file name");
  if (!exporter) throw PlatformError("ExportAsFixedFormat: no PDF exporter is available");
  exporter->Export(Layout(includeDocProps), outputFileName);
}

// ------------------------------------------------------------------ window

WordSelection& WordEditorWindow::Selection() {
  switch (seekView_) {
    // Asking for the header or footer selection creates that story if it does not exist yet.
    case wdSeekCurrentPageHeader: return doc_.PrimaryHeader().Windows(1).Selection();
    case wdSeekCurrentPageFooter: return doc_.PrimaryFooter().Windows(1).Selection();
    default: return selection_;
  }
}

void WordEditorWindow::SetSeekView(int view) {
  if (view != wdSeekMainDocument && view != wdSeekCurrentPageHeader && view != wdSeekCurrentPageFooter)
    throw PlatformError("View.SeekView: value " + std::to_string(view) + " is not offered");
  seekView_ = view;
}

// ------------------------------------------------------------------ selection

Text WordSelection::GetText() const {
  Text all = doc_.ContentText();
  // The text includes paragraph marks, and the final mark too when End is Length().
  return all.substr(static_cast<size_t>(start_), static_cast<size_t>(end_ - start_));
}

void WordSelection::SetRange(int start, int end) {
  int n = doc_.Length();
  // Both ends lie in [0, Length()] with end not before start.
  start_ = std::clamp(start, 0, n);
  end_ = std::clamp(end, start_, n);
}

int WordSelection::Move(int unit, int count) {
  int n = doc_.Length();
  // Moving back starts from the selection's start, moving forward from its end; either is capped
  // before the final mark.
  int pos = count < 0 ? start_ : end_;
  pos = std::min(pos, n - 1);
  int moved = 0;
  switch (unit) {
    case wdStory:
      if (count < 0) {
        moved = pos > 0 ? 1 : 0;
        pos = 0;
      } else if (count > 0) {
        // Moving to the end of the story stops before the final mark, and counts 1 only if the
        // point actually moved.
        moved = pos < n - 1 ? 1 : 0;
        pos = n - 1;
      }
      break;
    case wdCharacter: {
      // Moves are capped at the story's ends: with n = 5, pos = 3 and count = 4 the point lands on
      // 4 and the answer is 1.
      int target = std::clamp(pos + count, 0, n - 1);
      moved = std::abs(target - pos);
      pos = target;
      break;
    }
    case wdParagraph:
      if (count > 0) {
        for (; moved < count; ++moved) {
          int next = doc_.NextParagraphStart(pos);
          // Stops when the next paragraph start would be past the final mark, so the last
          // paragraph is never left.
          if (next >= n) break;
          pos = next;
        }
      } else {
        for (; moved < -count; ++moved) {
          int ps = doc_.ParagraphStart(pos);
          // Inside a paragraph the first step goes to its start; from a paragraph start it goes to
          // the previous paragraph's start.
          if (ps < pos) {
            pos = ps;
          } else if (pos > 0) {
            pos = doc_.ParagraphStart(pos - 1);
          } else {
            break;
          }
        }
      }
      break;
    default: throw PlatformError("Bad parameter: unit " + std::to_string(unit) + " is not supported here.");
  }
  start_ = end_ = pos;
  // The answer carries the sign of count.
  return count < 0 ? -moved : moved;
}

int WordSelection::MoveDown(int unit, int count, int extend) {
  if (unit != wdParagraph) throw PlatformError("Bad parameter: unit " + std::to_string(unit) + " is not supported here.");
  int n = doc_.Length();
  // Extending starts from the end; otherwise from the insertion point, or the end of a span.
  int pos = extend == wdExtend ? end_ : (start_ == end_ ? start_ : end_);
  int moved = 0;
  for (; moved < count; ++moved) {
    // A step that reaches Length() still counts; e.g. in "ab\r" from 0, count 2 answers 1.
    if (pos >= n) break;
    pos = doc_.NextParagraphStart(pos);
  }
  if (extend == wdExtend) {
    // Extending may cover the final mark; a move instead caps the point before it.
    end_ = std::max(pos, start_);
  } else {
    start_ = end_ = std::min(pos, n - 1);
  }
  return moved;
}

void WordSelection::Collapse(int direction) {
  if (direction == wdCollapseStart) {
    end_ = start_;
  } else {
    int n = doc_.Length();
    // The insertion point never lands after the final mark.
    start_ = end_ = std::min(end_, n - 1);
  }
}

void WordSelection::InsertFile(const Text& fileName, const Text& /*range*/, bool /*confirmConversions*/,
                               bool /*link*/, bool /*attachment*/) {
  // Protection is checked before the file is read, so a locked document fails without touching the
  // file.
  doc_.CheckEditable();
  TRichDocument rich = ui::ResolvedDocument(ui::ReadRtf(ReadRtfFile(fileName)));
  std::vector<std::pair<char16_t, TCharFormat>> chars;
  std::vector<TAlignment> aligns;
  for (const TParagraph& p : rich.Paragraphs()) {
    TCharFormat last = p.runs.empty() ? doc_.defaultFormat : p.runs.back().format;
    // An empty paragraph's mark takes the format of the character before the selection, or the
    // default at the story's start.
    if (p.runs.empty() && start_ > 0) last = doc_.FormatAt(start_ - 1);
    for (const TRun& r : p.runs) {
      for (char16_t c : r.text) chars.emplace_back(c, r.format);
    }
    chars.emplace_back(u'\r', last);
    aligns.push_back(p.alignment);
  }
  int at = start_;
  doc_.Replace(start_, end_, chars, &aligns);
  // The new selection covers all inserted characters, one mark per file paragraph included.
  SetRange(at, at + static_cast<int>(chars.size()));
}

namespace {

// Text as cells of one format, line breaks of any kind as paragraph marks.
std::vector<std::pair<char16_t, TCharFormat>> PlainChars(const Text& text, const TCharFormat& fmt) {
  std::vector<std::pair<char16_t, TCharFormat>> chars;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\n') {
      // CR LF becomes one mark and a lone LF becomes a mark; e.g. "a\r\nb\nc" gives a, mark, b,
      // mark, c.
      if (i > 0 && text[i - 1] == u'\r') continue;
      c = u'\r';
    }
    chars.emplace_back(c, fmt);
  }
  return chars;
}

}  // namespace

void WordSelection::TypeText(const Text& text) {
  doc_.CheckEditable();
  // New text takes the format of the character before it, of the first character at the start of a
  // non-empty story, or the default in an empty one.
  TCharFormat fmt = doc_.defaultFormat;
  if (start_ > 0) {
    fmt = doc_.FormatAt(start_ - 1);
  } else if (doc_.Length() > 1) {
    fmt = doc_.FormatAt(0);
  }
  auto chars = PlainChars(text, fmt);
  int at = start_;
  doc_.Replace(start_, end_, chars);
  start_ = end_ = at + static_cast<int>(chars.size());
}


void WordSelection::InsertBefore(const Text& text) {
  doc_.CheckEditable();
  int n = doc_.Length();
  // Positions are capped before the final mark, and the old end is kept to shift it by the
  // inserted count afterwards.
  int at = std::min(start_, n - 1);
  int end = std::min(std::max(end_, at), n - 1);
  TCharFormat fmt = at > 0 ? doc_.FormatAt(at - 1) : (n > 1 ? doc_.FormatAt(0) : doc_.defaultFormat);
  auto chars = PlainChars(text, fmt);
  doc_.Replace(at, at, chars);
  start_ = at;
  end_ = end + static_cast<int>(chars.size());
}

void WordSelection::InsertAfter(const Text& text) {
  doc_.CheckEditable();
  int n = doc_.Length();
  // The text goes in at the end (capped before the final mark) while the start stays where it was.
  int at = std::min(end_, n - 1);
  int start = std::min(start_, at);
  TCharFormat fmt = at > 0 ? doc_.FormatAt(at - 1) : (n > 1 ? doc_.FormatAt(0) : doc_.defaultFormat);
  auto chars = PlainChars(text, fmt);
  doc_.Replace(at, at, chars);
  start_ = start;
  end_ = at + static_cast<int>(chars.size());
}

void WordFont::Reset() {
  WordEditorDocument& doc = selection_.doc_;
  doc.CheckEditable();
  int n = doc.Length();
  int start = std::clamp(selection_.Start(), 0, n);
  int end = std::clamp(selection_.End(), start, n);
  if (start == end) return;
  // Rewrite the span with the same characters and paragraph alignments in the default format.
  std::vector<std::pair<char16_t, TCharFormat>> chars;
  std::vector<TAlignment> aligns;
  const TRichDocument para = doc.Paragraphs();
  size_t paragraph = 0;  // the paragraph holding position i
  // Counts the marks before start to know which paragraph the first rewritten character belongs
  // to.
  for (int j = 0; j < start; ++j)
    if (doc.CharAt(j) == u'\r') ++paragraph;
  // The final mark is left out, so only chars.size() cells are replaced and the story keeps its
  // closing mark.
  for (int i = start; i < end && i < n - 1; ++i) {
    char16_t c = doc.CharAt(i);
    chars.emplace_back(c, doc.defaultFormat);
    // Each rewritten mark carries its own paragraph's alignment, so Replace keeps alignments
    // unchanged.
    if (c == u'\r') aligns.push_back(para.Paragraphs()[paragraph++].alignment);
  }
  doc.Replace(start, start + static_cast<int>(chars.size()), chars, &aligns);
}

// ------------------------------------------------------------------ find

bool WordFind::Execute(const Text& findText, bool matchCase, bool matchWholeWord, bool matchWildcards,
                       bool /*matchSoundsLike*/, bool /*matchAllWordForms*/, bool forward, int wrap, bool /*format*/,
                       const Text& replaceWith, int replace, bool /*matchKashida*/, bool /*matchDiacritics*/,
                       bool /*matchAlefHamza*/, bool /*matchControl*/) {
  if (findText.size() > 255) throw PlatformError("The string parameter is too long.");
  // The pattern is compiled before the search, so an invalid pattern fails even when nothing could
  // match.
  std::vector<Token> toks = Compile(findText, matchWildcards);
  WordSelection& sel = doc_.Windows(1).Selection();
  Text text = doc_.ContentText();
  int n = static_cast<int>(text.size());
  bool collapsed = sel.start_ == sel.end_;
  // A collapsed selection searches forward to the story's end or backward from its start; a span
  // searches only itself.
  int from = collapsed ? (forward ? sel.start_ : 0) : sel.start_;
  int to = collapsed ? (forward ? n : sel.start_) : sel.end_;
  bool wholeWord = matchWholeWord && !matchWildcards;
  int ms = 0, me = 0;
  bool found = FindTokens(text, from, to, toks, matchCase, wholeWord, forward, ms, me);
  // Wrapping is only done from an insertion point with wdFindContinue, and then searches the part
  // not yet searched.
  if (!found && collapsed && wrap == wdFindContinue) {
    found = forward ? FindTokens(text, 0, sel.start_, toks, matchCase, wholeWord, true, ms, me)
                    : FindTokens(text, sel.start_, n, toks, matchCase, wholeWord, false, ms, me);
  }
  if (!found) return false;
  if (replace == wdReplaceNone) {
    sel.SetRange(ms, me);
    return true;
  }
  auto replaceAt = [&](int s, int e) {
    // The replacement takes the format of the first matched character.
    TCharFormat fmt = s < n ? doc_.FormatAt(s) : doc_.defaultFormat;
    std::vector<std::pair<char16_t, TCharFormat>> chars;
    for (char16_t c : replaceWith) chars.emplace_back(c, fmt);
    doc_.Replace(s, e, chars);
    return s + static_cast<int>(chars.size());
  };
  int after = replaceAt(ms, me);
  sel.SetRange(ms, after);
  if (replace == wdReplaceAll) {
    // limit follows the end of the original scope as replacements change the length; e.g.
    // replacing each "a" by "bb" in "aXaXa" moves it up by 1 each time.
    int limitShift = static_cast<int>(replaceWith.size()) - (me - ms);
    int limit = to + limitShift;
    for (;;) {
      Text now = doc_.ContentText();
      limit = std::min(limit, static_cast<int>(now.size()));
      // The search resumes after the last replacement, so new text is never searched again; an
      // empty match ends the loop, which would otherwise repeat at the same place.
      if (!FindTokens(now, after, limit, toks, matchCase, wholeWord, true, ms, me) || me == ms) break;
      int end = replaceAt(ms, me);
      limit += static_cast<int>(replaceWith.size()) - (me - ms);
      after = end;
      sel.SetRange(ms, after);
    }
  }
  return true;
}

}  // namespace office
