/*
 * Implements presentation text ranges as views over a shared MemoryTextStory. The story holds the
 * characters, a run list of format ids into a FormatSet, one alignment per character, and
 * endAlign_ for a last paragraph with no characters. Each range operation turns its fixed start
 * and length into clamped 0-based positions and calls a story primitive: Replace, FormatChars,
 * AlignParagraphs or AlignmentOf. Every story member first calls Ready, so a pending fill runs
 * before anything reads or changes the text. Edits rebuild runs through SetRuns, which joins
 * neighbours of one format, and Replace ends with Normalize so each touched paragraph has one
 * alignment.
 */
#include "ui/ppt_text_range.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <tuple>

namespace ui {

using os::Text;

namespace {

// A whole range follows the story's current length. A sub-range keeps start_ and length_ and
// clamps them to the story on each use, so edits elsewhere can shrink it but never push it past
// the end.
class MemoryTextRange : public PptTextRange {
 public:
  MemoryTextRange(std::shared_ptr<MemoryTextStory> story, bool whole, int start, int length)
      : story_(std::move(story)), whole_(whole), start_(start), length_(length) {}

  Text GetText() const override { return story_->GetText().substr(static_cast<size_t>(S()), static_cast<size_t>(L())); }

  // A sub-range takes the new text's length so it keeps covering what it wrote; the whole range
  // needs nothing, since L() reads the story's length.
  void SetText(const Text& text) override {
    story_->Replace(S(), L(), text);
    if (!whole_) length_ = static_cast<int>(text.size());
  }

  // The text goes in at the range's end as a zero-length Replace, so it takes the format of the
  // character before pos; the answered sub-range covers exactly the inserted characters.
  std::shared_ptr<PptTextRange> InsertAfter(const Text& text) override {
    int pos = S() + L();
    story_->Replace(pos, 0, text);
    return std::make_shared<MemoryTextRange>(story_, false, pos, static_cast<int>(text.size()));
  }

  // Turns the 1-based start into an offset and clips both ends. On a range of length 5,
  // Characters(4, 10) gives offset 3 and length 2, and Characters(0, 3) gives offset 0 and length
  // 3.
  std::shared_ptr<PptTextRange> Characters(int start, int length) override {
    int l = L();
    int from = std::clamp(start - 1, 0, l);
    int len = std::clamp(length, 0, l - from);
    return std::make_shared<MemoryTextRange>(story_, false, S() + from, len);
  }

  int Length() const override { return L(); }

  int FontColorRGB() const override {
    return Common<int>([](const PptCharFormat& f) { return f.colorRGB; }, msoTriStateMixed);
  }
  void SetFontColorRGB(int rgb) override {
    story_->FormatChars(S(), L(), [&](PptCharFormat& f) { f.colorRGB = rgb; });
  }
  Text FontName() const override {
    return Common<Text>([](const PptCharFormat& f) { return f.fontName; }, Text());
  }
  void SetFontName(const Text& name) override {
    story_->FormatChars(S(), L(), [&](PptCharFormat& f) { f.fontName = name; });
  }
  float FontSize() const override {
    return Common<float>([](const PptCharFormat& f) { return f.size; }, 0.0f);
  }
  void SetFontSize(float size) override {
    story_->FormatChars(S(), L(), [&](PptCharFormat& f) { f.size = size; });
  }
  int FontBold() const override { return Tri([](const PptCharFormat& f) { return f.bold; }); }
  void SetFontBold(int t) override {
    story_->FormatChars(S(), L(), [&](PptCharFormat& f) { f.bold = t != 0; });
  }
  int FontItalic() const override { return Tri([](const PptCharFormat& f) { return f.italic; }); }
  void SetFontItalic(int t) override {
    story_->FormatChars(S(), L(), [&](PptCharFormat& f) { f.italic = t != 0; });
  }
  int FontUnderline() const override { return Tri([](const PptCharFormat& f) { return f.underline; }); }
  void SetFontUnderline(int t) override {
    story_->FormatChars(S(), L(), [&](PptCharFormat& f) { f.underline = t != 0; });
  }

  int ParagraphAlignment() const override { return story_->AlignmentOf(S(), L()); }
  void SetParagraphAlignment(int a) override { story_->AlignParagraphs(S(), L(), a); }

 private:
  // A sub-range at 8 on a story cut to 5 characters starts at 5 and, through L(), has length 0.
  int S() const { return whole_ ? 0 : std::min(start_, story_->Length()); }
  int L() const { return whole_ ? story_->Length() : std::clamp(length_, 0, story_->Length() - S()); }

  // The format that applies to an empty range: that of the character before it.
  PptCharFormat Insertion() const {
    int s = S();
    if (s > 0) return story_->FormatAt(s - 1);
    // At position 0 there is no character before, so the first character's format applies; an
    // empty story answers a default-constructed PptCharFormat.
    if (story_->Length() > 0) return story_->FormatAt(0);
    return PptCharFormat{};
  }

  // Compares one value per run, not per character: FormatRunEnd moves i to the next run boundary,
  // and the first differing value answers mixed at once. An empty range answers the insertion
  // format's value, never mixed.
  template <typename V, typename Get>
  V Common(Get get, V mixed) const {
    int s = S(), l = L();
    if (l == 0) return get(Insertion());
    V first = get(story_->FormatAt(s));
    for (int i = story_->FormatRunEnd(s); i < s + l; i = story_->FormatRunEnd(i)) {
      if (!(get(story_->FormatAt(i)) == first)) return mixed;
    }
    return first;
  }

  // The same walk as Common for the bool attributes, mapping a shared value to msoTrue (-1) or
  // msoFalse (0) and any difference to msoTriStateMixed (-2).
  template <typename Get>
  int Tri(Get get) const {
    int s = S(), l = L();
    if (l == 0) return get(Insertion()) ? msoTrue : msoFalse;
    bool first = get(story_->FormatAt(s));
    for (int i = story_->FormatRunEnd(s); i < s + l; i = story_->FormatRunEnd(i)) {
      if (get(story_->FormatAt(i)) != first) return msoTriStateMixed;
    }
    return first ? msoTrue : msoFalse;
  }

  std::shared_ptr<MemoryTextStory> story_;
  bool whole_;
  int start_;
  int length_;
};

}  // namespace

// Uses new because the constructor is private, which make_shared cannot reach; the story has to be
// owned by a shared_ptr for shared_from_this in TextRange to work.
std::shared_ptr<MemoryTextStory> MemoryTextStory::Create(PptCharFormat defaults, int alignment) {
  return std::shared_ptr<MemoryTextStory>(new MemoryTextStory(std::move(defaults), alignment));
}

// The whole range's start and length fields stay 0 and unused; S and L read the story each time.
std::shared_ptr<PptTextRange> MemoryTextStory::TextRange() {
  return std::make_shared<MemoryTextRange>(shared_from_this(), true, 0, 0);
}

Text MemoryTextStory::GetText() const {
  Ready();
  return chars_;
}

// Gives FormatSet's map a strict ordering: colour and the three styles first, then the size's bit
// pattern, then the font name. Because bit patterns are compared, 0.0 and -0.0 count as different
// formats.
bool MemoryTextStory::FormatLess::operator()(const PptCharFormat& a, const PptCharFormat& b) const {
  // Sizes by their bits, so that every float (also a NaN) has its place.
  auto key = [](const PptCharFormat& f) {
    return std::tie(f.colorRGB, f.bold, f.italic, f.underline);
  };
  if (key(a) != key(b)) return key(a) < key(b);
  uint32_t sa = std::bit_cast<uint32_t>(a.size), sb = std::bit_cast<uint32_t>(b.size);
  if (sa != sb) return sa < sb;
  return a.fontName < b.fontName;
}

const PptCharFormat& MemoryTextStory::FormatAt(int index0) const {
  Ready();
  if (index0 < 0 || index0 >= Length()) throw std::out_of_range("character position outside the text");
  // Finds the run by binary search and returns a reference into the FormatSet, whose entries keep
  // their place.
  return formats_[runs_[RunIndexAt(runs_, index0)].format];
}

// Runs starting at 0 and 4 in a 10-character text give 4 for index 2 and 10 for index 6; negative
// positions give 0, and positions at or past the end give Length().
int MemoryTextStory::FormatRunEnd(int index0) const {
  Ready();
  if (index0 < 0) return 0;
  if (index0 >= Length()) return Length();
  size_t i = RunIndexAt(runs_, index0);
  return i + 1 < runs_.size() ? runs_[i + 1].start : Length();
}

void MemoryTextStory::SetRuns(int start, int end, int delta, int oldLength, const std::vector<FormatRun>& middle) {
  // The window of runs replaced: from the one before the run holding start (to join with it)
  // to the one after the run holding end - 1.
  size_t first = start < oldLength ? RunIndexAt(runs_, start) : runs_.size();
  // Example: runs at 0, 5 and 9 in 12 characters, replacing [6, 10). first is 1 (the run holding
  // 6) and last is 3 (one past the run holding 10), so lo is 0 and hi is 3, the whole list.
  size_t last = end < oldLength ? RunIndexAt(runs_, end) + 1 : runs_.size();  // runs [first, last) are cut
  size_t lo = first > 0 ? first - 1 : 0;
  size_t hi = std::min(last + 1, runs_.size());
  std::vector<FormatRun> window;
  window.reserve(middle.size() + 5);
  // push drops a run whose format equals the window's last one, which joins neighbours of one
  // format inside the window.
  auto push = [&window](FormatRun r) {
    if (!window.empty() && window.back().format == r.format) return;
    window.push_back(r);
  };
  for (size_t i = lo; i < first; ++i) push(runs_[i]);
  // Keeps the head of the run holding start when that run began before start.
  if (first < runs_.size() && runs_[first].start < start) push(runs_[first]);
  for (const FormatRun& r : middle) push(r);
  // The tail of the run holding end restarts at the position end has after the change, end +
  // delta.
  if (end < oldLength) push(FormatRun{end + delta, runs_[last - 1].format});
  for (size_t i = last; i < hi; ++i) push(FormatRun{runs_[i].start + delta, runs_[i].format});
  // Runs past the window are only shifted; their neighbours among themselves already differ.
  if (delta != 0)
    for (size_t i = hi; i < runs_.size(); ++i) runs_[i].start += delta;
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(lo), runs_.begin() + static_cast<std::ptrdiff_t>(hi));
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(lo), window.begin(), window.end());
  // The text after the window starts with a run of its own: join it when it has the format
  // the window ends in.
  size_t after = lo + window.size();
  if (after < runs_.size() && after > 0 && runs_[after].format == runs_[after - 1].format)
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(after));
}

// Positions outside the text, Length() included, answer endAlign_.
int MemoryTextStory::AlignmentOfParagraphAt(int index0) const {
  Ready();
  if (index0 >= 0 && index0 < Length()) return aligns_[static_cast<size_t>(index0)];
  return endAlign_;
}

// Splits the text at each CR, then walks the format runs inside each paragraph; a piece joins the
// previous run only within one paragraph, so no run crosses a CR. For "ab\r" with one format the
// result is the run "ab", then one empty run with the CR's format and endAlign_ for the paragraph
// after the final CR.
std::vector<PptRun> MemoryTextStory::Runs() const {
  Ready();
  std::vector<PptRun> runs;
  const int n = Length();
  int i = 0;
  while (i < n) {
    // One paragraph: [i, cr), its mark at cr (or none at the end).
    size_t found = chars_.find(u'\r', static_cast<size_t>(i));
    const int cr = found == Text::npos ? n : static_cast<int>(found);
    if (cr == i) {
      runs.push_back(PptRun{Text(), FormatAt(cr), aligns_[static_cast<size_t>(cr)]});
    } else {
      bool paragraphStart = true;
      for (int p = i; p < cr;) {
        const int e = std::min(FormatRunEnd(p), cr);
        const PptCharFormat& f = FormatAt(p);
        Text piece = chars_.substr(static_cast<size_t>(p), static_cast<size_t>(e - p));
        if (!paragraphStart && runs.back().format == f) {
          runs.back().text += piece;
        } else {
          runs.push_back(PptRun{std::move(piece), f, aligns_[static_cast<size_t>(p)]});
        }
        paragraphStart = false;
        p = e;
      }
    }
    i = cr + 1;
  }
  if (n > 0 && chars_.back() == u'\r') runs.push_back(PptRun{Text(), FormatAt(n - 1), endAlign_});
  return runs;
}

// Inserted text takes the format of the first replaced character, else of the character before
// start, else of the first character, else the story defaults. It takes the alignment of the
// paragraph start lies in, or of the next one when start follows a CR.
void MemoryTextStory::Replace(int start, int length, const Text& text) {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  size_t s = static_cast<size_t>(start);
  const PptCharFormat* format = &defaults_;
  if (length > 0) {
    format = &FormatAt(start);
  } else if (start > 0) {
    format = &FormatAt(start - 1);
  } else if (n > 0) {
    format = &FormatAt(0);
  }
  int align = endAlign_;
  if (start > 0 && chars_[s - 1] != u'\r') {
    align = aligns_[s - 1];
  } else if (start < n) {
    align = aligns_[s];
  }
  const int inserted = static_cast<int>(text.size());
  std::vector<FormatRun> middle;
  // The whole inserted text forms one run; SetRuns joins it to a neighbour of the same format.
  if (inserted > 0) middle.push_back(FormatRun{start, formats_.Id(*format)});
  SetRuns(start, start + length, inserted - length, n, middle);
  chars_.replace(s, static_cast<size_t>(length), text);
  aligns_.erase(aligns_.begin() + start, aligns_.begin() + start + length);
  aligns_.insert(aligns_.begin() + start, text.size(), align);
  // When the text becomes empty, its lone paragraph keeps the alignment chosen above.
  if (chars_.empty()) endAlign_ = align;
  // Deleting the CR between a left and a centred paragraph leaves one paragraph, and Normalize
  // makes all of it left, the alignment of its first character.
  Normalize(start, start + inserted);
}

// Applies f to a copy of each run's format, one piece per run clipped to [start, end), and gives
// the pieces to SetRuns with delta 0. An empty range changes nothing.
void MemoryTextStory::FormatChars(int start, int length, const std::function<void(PptCharFormat&)>& f) {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  if (length == 0) return;
  const int end = start + length;
  std::vector<FormatRun> middle;
  for (int p = start; p < end;) {
    const int e = std::min(FormatRunEnd(p), end);
    PptCharFormat changed = FormatAt(p);
    f(changed);
    middle.push_back(FormatRun{p, formats_.Id(changed)});
    p = e;
  }
  SetRuns(start, end, 0, n, middle);
}

// Widens the range to whole paragraphs: back to just after the previous CR, and forward to the
// next CR, which belongs to its paragraph. In "ab\rcd" with start 1 and length 0, first is 0 and
// last 2, so positions 0 to 2 change and endAlign_ stays.
void MemoryTextStory::AlignParagraphs(int start, int length, int alignment) {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  int first = start;
  while (first > 0 && chars_[static_cast<size_t>(first - 1)] != u'\r') --first;
  int last = start + (length > 0 ? length - 1 : 0);
  while (last < n && chars_[static_cast<size_t>(last)] != u'\r') ++last;
  for (int i = first; i <= last && i < n; ++i) aligns_[static_cast<size_t>(i)] = alignment;
  // The range reaches the last paragraph (also the empty one after a final CR).
  if (last >= n || start + length >= n) endAlign_ = alignment;
  // Whole paragraphs took one alignment: the others are as they were.
}

// Starts from the alignment of the paragraph at start and answers ppAlignmentMixed (-2) at the
// first character that differs. An empty range answers that one paragraph's alignment.
int MemoryTextStory::AlignmentOf(int start, int length) const {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  int first = AlignmentOfParagraphAt(start);
  for (int i = start; i < start + length; ++i) {
    if (aligns_[static_cast<size_t>(i)] != first) return ppAlignmentMixed;
  }
  return first;
}

void MemoryTextStory::Normalize(int from, int to) {
  // From the start of the paragraph holding from to the mark of the one holding to.
  size_t i = static_cast<size_t>(std::clamp(from, 0, Length()));
  while (i > 0 && chars_[i - 1] != u'\r') --i;
  const size_t last = static_cast<size_t>(std::clamp(to, 0, Length()));
  bool paragraphStart = true;
  int align = endAlign_;
  for (; i < chars_.size(); ++i) {
    if (paragraphStart) {
      if (i > last) return;  // the paragraphs from here on were not touched
      align = aligns_[i];
    }
    aligns_[i] = align;
    paragraphStart = chars_[i] == u'\r';
  }
  // When the text ends without a CR, endAlign_ is kept equal to the last paragraph's alignment, so
  // AlignmentOfParagraphAt(Length()) agrees with it.
  if (!chars_.empty() && chars_.back() != u'\r') endAlign_ = aligns_.back();
}

}  // namespace ui
