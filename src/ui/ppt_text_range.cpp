#include "ui/ppt_text_range.h"

#include <algorithm>

namespace platform {
namespace {

class MemoryTextRange : public PptTextRange {
 public:
  MemoryTextRange(std::shared_ptr<MemoryTextStory> story, bool whole, int start, int length)
      : story_(std::move(story)), whole_(whole), start_(start), length_(length) {}

  Text GetText() const override { return story_->GetText().substr(static_cast<size_t>(S()), static_cast<size_t>(L())); }

  void SetText(const Text& text) override {
    story_->Replace(S(), L(), text);
    if (!whole_) length_ = static_cast<int>(text.size());
  }

  std::shared_ptr<PptTextRange> InsertAfter(const Text& text) override {
    int pos = S() + L();
    story_->Replace(pos, 0, text);
    return std::make_shared<MemoryTextRange>(story_, false, pos, static_cast<int>(text.size()));
  }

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
  int S() const { return whole_ ? 0 : std::min(start_, story_->Length()); }
  int L() const { return whole_ ? story_->Length() : std::clamp(length_, 0, story_->Length() - S()); }

  // The format that applies to an empty range: that of the character before it.
  PptCharFormat Insertion() const {
    int s = S();
    if (s > 0) return story_->FormatAt(s - 1);
    if (story_->Length() > 0) return story_->FormatAt(0);
    return PptCharFormat{};
  }

  template <typename V, typename Get>
  V Common(Get get, V mixed) const {
    int s = S(), l = L();
    if (l == 0) return get(Insertion());
    V first = get(story_->FormatAt(s));
    for (int i = s + 1; i < s + l; ++i) {
      if (!(get(story_->FormatAt(i)) == first)) return mixed;
    }
    return first;
  }

  template <typename Get>
  int Tri(Get get) const {
    int s = S(), l = L();
    if (l == 0) return get(Insertion()) ? msoTrue : msoFalse;
    bool first = get(story_->FormatAt(s));
    for (int i = s + 1; i < s + l; ++i) {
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

std::shared_ptr<MemoryTextStory> MemoryTextStory::Create(PptCharFormat defaults, int alignment) {
  return std::shared_ptr<MemoryTextStory>(new MemoryTextStory(std::move(defaults), alignment));
}

std::shared_ptr<PptTextRange> MemoryTextStory::TextRange() {
  return std::make_shared<MemoryTextRange>(shared_from_this(), true, 0, 0);
}

Text MemoryTextStory::GetText() const {
  Ready();
  Text t;
  t.reserve(chars_.size());
  for (const Cell& c : chars_) t += c.ch;
  return t;
}

int MemoryTextStory::AlignmentOfParagraphAt(int index0) const {
  Ready();
  if (index0 >= 0 && index0 < Length()) return chars_[static_cast<size_t>(index0)].align;
  return endAlign_;
}

std::vector<PptRun> MemoryTextStory::Runs() const {
  Ready();
  std::vector<PptRun> runs;
  bool paragraphStart = true;
  for (const Cell& c : chars_) {
    if (c.ch == u'\r') {
      if (paragraphStart) runs.push_back(PptRun{Text(), c.format, c.align});
      paragraphStart = true;
      continue;
    }
    if (!paragraphStart && !runs.empty() && runs.back().format == c.format) {
      runs.back().text += c.ch;
    } else {
      runs.push_back(PptRun{Text(1, c.ch), c.format, c.align});
    }
    paragraphStart = false;
  }
  if (paragraphStart && !chars_.empty()) runs.push_back(PptRun{Text(), chars_.back().format, endAlign_});
  return runs;
}

void MemoryTextStory::Replace(int start, int length, const Text& text) {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  size_t s = static_cast<size_t>(start);
  PptCharFormat format = defaults_;
  if (length > 0) {
    format = chars_[s].format;
  } else if (start > 0) {
    format = chars_[s - 1].format;
  } else if (n > 0) {
    format = chars_[0].format;
  }
  int align = endAlign_;
  if (start > 0 && chars_[s - 1].ch != u'\r') {
    align = chars_[s - 1].align;
  } else if (start < n) {
    align = chars_[s].align;
  }
  chars_.erase(chars_.begin() + start, chars_.begin() + start + length);
  chars_.insert(chars_.begin() + start, text.size(), Cell{u'\0', format, align});
  for (size_t i = 0; i < text.size(); ++i) chars_[s + i].ch = text[i];
  if (chars_.empty()) endAlign_ = align;
  Normalize(start, start + static_cast<int>(text.size()));
}

void MemoryTextStory::FormatChars(int start, int length, const std::function<void(PptCharFormat&)>& f) {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  for (int i = start; i < start + length; ++i) f(chars_[static_cast<size_t>(i)].format);
}

void MemoryTextStory::AlignParagraphs(int start, int length, int alignment) {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  int first = start;
  while (first > 0 && chars_[static_cast<size_t>(first - 1)].ch != u'\r') --first;
  int last = start + (length > 0 ? length - 1 : 0);
  while (last < n && chars_[static_cast<size_t>(last)].ch != u'\r') ++last;
  for (int i = first; i <= last && i < n; ++i) chars_[static_cast<size_t>(i)].align = alignment;
  // The range reaches the last paragraph (also the empty one after a final CR).
  if (last >= n || start + length >= n) endAlign_ = alignment;
  // Whole paragraphs took one alignment: the others are as they were.
}

int MemoryTextStory::AlignmentOf(int start, int length) const {
  Ready();
  int n = Length();
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  int first = AlignmentOfParagraphAt(start);
  for (int i = start; i < start + length; ++i) {
    if (chars_[static_cast<size_t>(i)].align != first) return ppAlignmentMixed;
  }
  return first;
}

void MemoryTextStory::Normalize(int from, int to) {
  // From the start of the paragraph holding from to the mark of the one holding to.
  size_t i = static_cast<size_t>(std::clamp(from, 0, Length()));
  while (i > 0 && chars_[i - 1].ch != u'\r') --i;
  const size_t last = static_cast<size_t>(std::clamp(to, 0, Length()));
  bool paragraphStart = true;
  int align = endAlign_;
  for (; i < chars_.size(); ++i) {
    Cell& c = chars_[i];
    if (paragraphStart) {
      if (i > last) return;  // the paragraphs from here on were not touched
      align = c.align;
    }
    c.align = align;
    paragraphStart = c.ch == u'\r';
  }
  if (!chars_.empty() && chars_.back().ch != u'\r') endAlign_ = chars_.back().align;
}

}  // namespace platform
