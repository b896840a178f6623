/*
 * Implements an in-memory Word object model. Each Story keeps its text as UTF-16 characters ending
 * in a paragraph mark, along with a list of format runs over interned character formats, one
 * alignment per character, and the content controls anchored in it. Range, Paragraph, Selection
 * and ContentControl hold a story pointer and character offsets, and every text edit goes through
 * Story::ReplaceContent, which checks control locks, rebuilds runs and alignments and moves
 * control anchors. Documents own sections (a body plus three headers and three footers each) and
 * variables. The Application owns the documents, tracks the active one and routes loading, saving
 * and PDF export through its format and exporter objects.
 */
#include "office/word/word_host.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "office/common/document_files.h"
#include "office/common/host_documents.h"
#include "office/common/document_layout.h"
#include "os/platform_error.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::word {
namespace {

// Converts text to UTF-8 only to build error messages.
std::string U8(const os::Text& t) { return os::TextToUtf8(t); }

// Appends text to out with each line break as a paragraph mark: CR LF as one, a lone LF as one.
template <typename Out>
void AppendWithParagraphMarks(std::u16string_view text, Out& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\n') {
      // Example: "a\r\nb" gives a, CR, b, because the CR is copied as it is and the LF after it is
      // skipped; "a\nb" also gives a, CR, b.
      if (i > 0 && text[i - 1] == u'\r') continue;
      c = u'\r';
    }
    out.push_back(c);
  }
}

// Every failure in this file is raised as os::PlatformError, and AddReadControls relies on that
// type to skip spans it cannot add.
[[noreturn]] void Fail(const std::string& what) { throw os::PlatformError(what); }

}  // namespace

// =============================================================================================
// Story

Story::Story(Document& doc, Kind kind) : doc_(doc), kind_(kind) {
  // A new story is one empty paragraph: the final paragraph mark, one run at 0 in the default
  // format, and a left alignment for that mark. ReplaceContent and Range::Delete never remove this
  // last mark.
  chars_.push_back(u'\r');
  runs_.push_back({0, formats_.Id(CharFormat{})});
  alignments_.push_back(kAlignLeft);
}

// Compares the six fields lexicographically and compares size only when all six tie. This gives
// the strict weak ordering that an ordered container of formats needs.
bool Story::FormatLess::operator()(const CharFormat& a, const CharFormat& b) const {
  // Sizes that compare equal order as equal (0 and -0).
  auto size = [](double d) { return d == 0 ? 0.0 : d; };
  return std::tie(a.fontName, a.color, a.bold, a.italic, a.underline, a.strike) <
             std::tie(b.fontName, b.color, b.bold, b.italic, b.underline, b.strike) ||
         (std::tie(a.fontName, a.color, a.bold, a.italic, a.underline, a.strike) ==
              std::tie(b.fontName, b.color, b.bold, b.italic, b.underline, b.strike) &&
          size(a.size) < size(b.size));
}

// Finds the run holding pos with ui::RunIndexAt and maps its interned id back to a format. Callers
// in this file clamp pos into the story first.
const CharFormat& Story::FormatAt(int pos) const {
  Ready();
  return formats_[runs_[ui::RunIndexAt(runs_, pos)].format];
}

// Returns where the format at pos stops: the next run's start, or the story length for the last
// run. Example: runs at 0 and 3 in a 6-character story give 3 for pos 1 and 6 for pos 4.
int Story::FormatRunEnd(int pos) const {
  Ready();
  size_t r = ui::RunIndexAt(runs_, pos);
  return r + 1 < runs_.size() ? runs_[r + 1].start : Length();
}

// Builds content for ReplaceContent by hand. A new run starts only where the format changes, so
// consecutive appends in one format share a run. The resize gives any characters that have no
// alignment yet the sameAlignment value. Example: appending "ab" with alignment 2 to empty content
// gives one run at 0 and alignments 2, 2.
void Story::Content::Append(std::u16string_view text, const CharFormat& f, int alignment) {
  if (text.empty()) return;
  if (runs.empty() || !(runs.back().format == f)) runs.push_back({static_cast<int>(chars.size()), f});
  alignments.resize(chars.size(), sameAlignment);  // one per character from here on
  chars.insert(chars.end(), text.begin(), text.end());
  alignments.insert(alignments.end(), text.size(), alignment);
}

// Content with no runs yet reports the default format, taken from one shared static.
const CharFormat& Story::Content::LastFormat() const {
  static const CharFormat kDefault;
  return runs.empty() ? kDefault : runs.back().format;
}

// Undoes the last character. When that character was the only one in the last run, the run is
// dropped too, so no run starts at chars.size().
void Story::Content::PopBack() {
  if (chars.empty()) return;
  chars.pop_back();
  if (!alignments.empty()) alignments.pop_back();
  if (runs.back().start == static_cast<int>(chars.size())) runs.pop_back();
}

// Stories have no lock of their own: they can be edited while their document is open and the
// application has not quit.
void Story::CheckEditable() const { doc_.CheckOpen(); }

// Runs the pending fill once. The fill is moved out and cleared before it is called, so pending_
// is already empty while it runs. The saved flag is restored afterwards, so loading content lazily
// does not count as a change.
void Story::FillNow() const {
  std::function<void(Story&)> fill = std::move(pending_);
  pending_ = nullptr;
  const bool saved = doc_.Saved();
  fill(const_cast<Story&>(*this));
  doc_.SetSaved(saved);
}

// Both ends are clamped, start to 0..Length and end to start..Length. A reversed or overlong range
// therefore yields a shorter or empty text instead of failing.
os::Text Story::Text(int start, int end) const {
  Ready();
  start = std::clamp(start, 0, Length());
  end = std::clamp(end, start, Length());
  return os::Text(chars_.begin() + start, chars_.begin() + end);
}

int Story::AlignmentAt(int pos) const {
  int mark = 0;
  return AlignmentAt(pos, &mark);
}

// A paragraph's alignment is stored at its mark, so this scans forward from pos to the first CR,
// reads the alignment there and reports where that mark is through markPos. Example: in "ab\rc\r",
// pos 1 reads index 2 and pos 3 reads index 4. Because pos is clamped to the last character, a
// position at or past the end reads the final mark.
int Story::AlignmentAt(int pos, int* markPos) const {
  Ready();
  pos = std::clamp(pos, 0, Length() - 1);
  for (int i = pos; i < Length(); ++i)
    if (chars_[i] == u'\r') {
      *markPos = i;
      return alignments_[i];
    }
  *markPos = Length() - 1;
  return alignments_.back();
}

// Only values 0 to 9 are accepted. The value is written to the mark of every paragraph the range
// touches, using ParagraphSpans' overlap rule, and the document becomes dirty even when no value
// actually changed.
void Story::SetAlignmentOfParagraphs(int start, int end, int alignment) {
  Ready();
  CheckEditable();
  if (alignment < 0 || alignment > 9) Fail("ParagraphFormat.Alignment: invalid value " + std::to_string(alignment));
  for (auto& [s, e] : ParagraphSpans(start, end)) alignments_[e - 1] = alignment;
  doc_.MarkDirty();
}

// Lists each paragraph as [first character, one past its mark). A non-empty range takes every
// paragraph it overlaps; a collapsed range takes the one paragraph holding start. Example:
// "ab\rc\r" has [0,3) and [3,5); range 2..4 yields both, and 3..3 yields only [3,5). Because start
// is clamped to the last character, a collapsed range at Length still finds the last paragraph.
std::vector<std::pair<int, int>> Story::ParagraphSpans(int start, int end) const {
  Ready();
  std::vector<std::pair<int, int>> out;
  int len = Length();
  start = std::clamp(start, 0, len - 1);
  end = std::clamp(end, start, len);
  int ps = 0;
  for (int i = 0; i < len; ++i) {
    if (chars_[i] != u'\r') continue;
    int pe = i + 1;
    bool hit = start < end ? (ps < end && pe > start) : (ps <= start && start < pe);
    if (hit) out.emplace_back(ps, pe);
    ps = pe;
  }
  return out;
}

// Returns each paragraph's text without its mark.
std::vector<os::Text> Story::ParagraphTexts() const {
  std::vector<os::Text> out;
  for (auto& [s, e] : AllParagraphs()) out.push_back(Text(s, e - 1));
  return out;
}

std::vector<ContentControl*> Story::Controls() const { return ControlsWithin(0, Length()); }

// Keeps the controls that lie wholly inside start..end. They are sorted by start, with the outer
// control first on a tie, which puts nested controls in document order; stable_sort keeps creation
// order for equal spans.
std::vector<ContentControl*> Story::ControlsWithin(int start, int end) const {
  Ready();
  std::vector<ContentControl*> out;
  for (auto& c : controls_)
    if (start <= c->start_ && c->end_ <= end) out.push_back(c.get());
  std::stable_sort(out.begin(), out.end(), [](ContentControl* a, ContentControl* b) {
    if (a->start_ != b->start_) return a->start_ < b->start_;
    return a->end_ > b->end_;  // the outer control first
  });
  return out;
}

// Turns plain text into content for inserting at pos. It takes the format of the character before
// pos, as typing would, but at a paragraph start it takes the format of the character at pos.
// alignments stays empty, so every inserted character later gets the alignment of the paragraph
// holding pos. Example: in "ab\rc\r", pos 3 follows a mark and takes c's format.
Story::Content Story::PlainContent(const os::Text& text, int pos) const {
  Ready();
  pos = std::clamp(pos, 0, Length() - 1);
  Content content;
  content.chars.reserve(text.size());
  AppendWithParagraphMarks(text, content.chars);
  // Empty text gives empty content with no run, which ReplaceContent treats as a pure deletion.
  if (content.chars.empty()) return content;
  content.runs.push_back({0, (pos > 0 && chars_[pos - 1] != u'\r') ? FormatAt(pos - 1) : FormatAt(pos)});
  content.sameAlignment = AlignmentAt(pos);
  return content;
}

// Replaces start..end with content and returns the new span [start, start + n). via is the control
// whose own range is being edited, or null. That control and every control holding it grow or
// shrink with the edit, and only their contents lock applies.
std::pair<int, int> Story::ReplaceContent(int start, int end, const Content& content, ContentControl* via) {
  Ready();
  CheckEditable();
  int len = Length();
  // Unlike Text, this fails on a bad range instead of clamping it.
  if (start < 0 || end > len || start > end)
    Fail("Range out of the story: " + std::to_string(start) + ".." + std::to_string(end));
  // The final paragraph mark stays.
  if (end == len) {
    // Example: in a 5-character story, 2..5 becomes 2..4 and 5..5 becomes 4..4, so the final mark
    // is never replaced.
    end = len - 1;
    start = std::min(start, end);
  }
  const int n = static_cast<int>(content.size());
  const int delta = n - (end - start);
  // An ancestor is any other control whose span holds via's span.
  auto isAncestorOfVia = [&](const ContentControl* c) {
    return via && c != via && c->start_ <= via->start_ && via->end_ <= c->end_;
  };

  // Every lock is checked before anything changes.
  std::vector<ContentControl*> doomed;
  for (auto& up : controls_) {
    ContentControl* c = up.get();
    if (c == via || isAncestorOfVia(c)) {
      if (c->lockContents_) Fail("The content control \"" + U8(c->title_) + "\" is locked: its contents cannot be edited");
      continue;
    }
    // A control wholly inside a non-empty range is deleted with it. An empty control sitting
    // exactly at either edge is not covered and survives. Example: replacing 2..6 removes a
    // control at 3..5 but keeps an empty one at 6..6.
    bool covered = start < end && start <= c->start_ && c->end_ <= end &&
                   !(c->start_ == c->end_ && (c->start_ == start || c->start_ == end));
    if (covered) {
      if (c->lockControl_) Fail("The content control \"" + U8(c->title_) + "\" is locked: it cannot be deleted");
      doomed.push_back(c);
      continue;
    }
    // For a non-empty range, touching means overlapping the control's span. For an insertion
    // point, it means lying strictly between the control's edges, so inserting right at a locked
    // control's edge is allowed.
    bool touchesInside = start < end ? (start < c->end_ && end > c->start_) : (c->start_ < start && start < c->end_);
    if (touchesInside && c->lockContents_)
      Fail("The content control \"" + U8(c->title_) + "\" is locked: its contents cannot be edited");
    // A non-empty edit that runs past either edge of a control it touches would cut that control,
    // which the control lock forbids.
    bool crosses = touchesInside && start < end && (start < c->start_ || end > c->end_);
    if (crosses && c->lockControl_)
      Fail("The content control \"" + U8(c->title_) + "\" is locked: it cannot be deleted");
  }

  // The edit. The runs before start stay, the content's follow, then the format at end goes
  // on after them (neighbours of one format joined).
  std::vector<ui::FormatRun> runs;
  runs.reserve(runs_.size() + content.runs.size() + 1);
  // When a run starts where the previous one did, the previous run has become empty and is
  // replaced.
  auto push = [&](int pos, uint32_t id) {
    if (!runs.empty() && runs.back().start == pos) runs.pop_back();  // it became empty
    if (!runs.empty() && runs.back().format == id) return;
    runs.push_back({pos, id});
  };
  // This lookup is done before runs_ changes: the run covering end supplies the format that
  // resumes after the new content. Example: runs {0:A, 3:B} in a 6-character story, with 1..4
  // replaced by two characters in format C (delta -1), become {0:A, 1:C, 3:B}.
  const size_t atEnd = ui::RunIndexAt(runs_, end);
  for (size_t i = 0; i < runs_.size() && runs_[i].start < start; ++i) push(runs_[i].start, runs_[i].format);
  // Content run starts are relative to the content, so they are moved to start, and each format is
  // interned here to get its id.
  for (auto& run : content.runs) push(start + run.start, formats_.Id(run.format));
  push(start + n, runs_[atEnd].format);
  for (size_t i = atEnd + 1; i < runs_.size(); ++i) push(runs_[i].start + delta, runs_[i].format);
  runs_ = std::move(runs);
  // Characters and alignments are erased and inserted in step, which keeps exactly one alignment
  // per character.
  chars_.erase(chars_.begin() + start, chars_.begin() + end);
  alignments_.erase(alignments_.begin() + start, alignments_.begin() + end);
  chars_.insert(chars_.begin() + start, content.chars.begin(), content.chars.end());
  // Content from PlainContent has no per-character alignments and takes the alignment of the
  // paragraph it lands in. Rich content carries its own alignments.
  if (content.alignments.empty())
    alignments_.insert(alignments_.begin() + start, content.size(), content.sameAlignment);
  else
    alignments_.insert(alignments_.begin() + start, content.alignments.begin(), content.alignments.end());

  // Anchors follow.
  for (auto& up : controls_) {
    ContentControl* c = up.get();
    if (std::find(doomed.begin(), doomed.end(), c) != doomed.end()) continue;
    // The edited control and its ancestors keep their start and absorb the whole length change at
    // their end.
    if (c == via || isAncestorOfVia(c)) {
      c->end_ += delta;
      continue;
    }
    int s = c->start_, e = c->end_;
    if (start == end) {
      if (s == e) {
        // An empty control at the insertion point, or after it, moves past the new text.
        if (s >= start) s = e = s + n;
      } else {
        if (s >= start) s += n;  // text at a control's start goes before it
        if (e > start) e += n;   // text at its end goes after it
      }
    } else {
      // For a replacement, edges before start stay and edges at or after end shift by delta. An
      // edge inside the replaced span moves to a bound: a start goes after the new text and an end
      // goes before it. An end that lands before its start is raised to the start, leaving an
      // empty control. Example: a control at 2..5 becomes 2..3 when 3..7 is replaced by one
      // character.
      s = s <= start ? s : (s >= end ? s + delta : start + n);
      e = e <= start ? e : (e >= end ? e + delta : start);
      if (e < s) e = s;
    }
    c->start_ = s;
    c->end_ = e;
  }
  // Doomed controls are removed only after the anchor loop, so controls_ does not change while
  // that loop walks it.
  for (ContentControl* c : doomed) RemoveControl(c);
  doc_.MarkDirty();
  return {start, start + n};
}

// Adds a control over start..end after the same final-mark clamp as ReplaceContent, accepting
// types 0 to 14. Each existing control must hold the new range, lie inside it, or be disjoint from
// it, and touching only at an edge counts as disjoint. Inside a contents-locked control, the only
// range allowed is a non-empty one equal to that control's span.
ContentControl& Story::AddControl(int start, int end, int type) {
  Ready();
  CheckEditable();
  int len = Length();
  if (start < 0 || end > len || start > end) Fail("ContentControls.Add: range out of the story");
  if (end == len) {
    end = len - 1;
    start = std::min(start, end);
  }
  if (type < 0 || type > 14) Fail("ContentControls.Add: invalid type " + std::to_string(type));
  for (auto& up : controls_) {
    ContentControl* c = up.get();
    bool inside = c->start_ <= start && end <= c->end_;
    bool around = start <= c->start_ && c->end_ <= end;
    bool overlap = start < c->end_ && c->start_ < end;
    if (overlap && !inside && !around) Fail("ContentControls.Add: the range cuts through another content control");
    if (inside && c->lockContents_ && (c->start_ < start || end < c->end_ || start == end))
      Fail("ContentControls.Add: the range lies in a content control whose contents are locked");
  }
  // The story keeps ownership. The returned reference stays valid after the control is removed,
  // because RemoveControl moves the owning pointer rather than destroying the control.
  controls_.push_back(std::make_unique<ContentControl>(this, start, end, type, doc_.NextControlId()));
  doc_.MarkDirty();
  return *controls_.back();
}

// Adds controls read from a file and returns one pointer per span, in the spans' order, with null
// for each span that was skipped.
std::vector<ContentControl*> Story::AddReadControls(const std::vector<ControlSpan>& spans) {
  Ready();
  CheckEditable();
  std::vector<ContentControl*> out(spans.size(), nullptr);
  // When the story already has controls, each span goes through AddControl so every overlap and
  // lock rule applies. A span that fails is left null instead of stopping the rest.
  if (!controls_.empty()) {
    for (size_t i = 0; i < spans.size(); ++i) {
      try {
        out[i] = &AddControl(spans[i].start, spans[i].end, spans[i].type);
      } catch (const os::PlatformError&) {
      }
    }
    return out;
  }
  // In document order (an outer control before the ones it holds), each control must lie
  // inside the innermost one still open at its start, or after it.
  const int limit = Length() - 1;
  std::vector<size_t> order(spans.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (spans[a].start != spans[b].start) return spans[a].start < spans[b].start;
    return spans[a].end > spans[b].end;
  });
  auto inside = [&](size_t outer, size_t inner) {
    return spans[outer].start <= spans[inner].start && spans[inner].end <= spans[outer].end;
  };
  std::vector<bool> keep(spans.size(), false);
  std::vector<size_t> open;
  // Example: A 0..10, B 2..5 and C 4..12 sort as A, B, C. A opens, and B lies inside A and opens.
  // C is neither inside B nor at or after B's end, so it is skipped as cutting through B.
  for (size_t i : order) {
    const ControlSpan& x = spans[i];
    if (x.start < 0 || x.start > x.end || x.end > limit || x.type < 0 || x.type > 14) continue;
    while (!open.empty() && spans[open.back()].end <= x.start && !inside(open.back(), i)) open.pop_back();
    if (!open.empty() && !inside(open.back(), i)) continue;  // cuts through it
    keep[i] = true;
    open.push_back(i);
  }
  // Kept controls are created in input order, not in sorted order, so ids are drawn in the spans'
  // order and out[i] matches spans[i].
  for (size_t i = 0; i < spans.size(); ++i) {
    if (!keep[i]) continue;
    controls_.push_back(std::make_unique<ContentControl>(this, spans[i].start, spans[i].end, spans[i].type,
                                                         doc_.NextControlId()));
    out[i] = controls_.back().get();
  }
  // The document is marked dirty only when at least one span was kept.
  if (!controls_.empty()) doc_.MarkDirty();
  return out;
}

// A removed control is flagged deleted and its owning pointer moves to removed_. Pointers held by
// callers stay valid, and later calls on the control fail in CheckAlive. A pointer that is not in
// controls_ is ignored.
void Story::RemoveControl(ContentControl* c) {
  Ready();
  for (auto it = controls_.begin(); it != controls_.end(); ++it) {
    if (it->get() == c) {
      c->deleted_ = true;
      removed_.push_back(std::move(*it));
      controls_.erase(it);
      doc_.MarkDirty();
      return;
    }
  }
}

// =============================================================================================
// Paragraphs, ParagraphFormat, ContentControls

Range Paragraph::Range() const { return word::Range(story_, start_, end_); }

// The paragraph's alignment is read at its own mark, which is found by scanning forward from its
// first character.
int Paragraph::Alignment() const { return story_->AlignmentAt(start_); }

// Indexes are 1-based into the spans copied when the collection was made.
Paragraph Paragraphs::Item(int index) const {
  if (index < 1 || index > Count()) Fail("Paragraphs: index " + std::to_string(index) + " out of range");
  return Paragraph(story_, spans_[index - 1].first, spans_[index - 1].second);
}

// Reads the alignment of the paragraph holding the range's start, even when the range covers
// several paragraphs.
int ParagraphFormat::Alignment() const { return range_.story_->AlignmentAt(range_.start_); }

void ParagraphFormat::SetAlignment(int alignment) {
  range_.story_->SetAlignmentOfParagraphs(range_.start_, range_.end_, alignment);
}

// Collects controls only on first use, from each section's body in section order. Header and
// footer controls are not included, and later edits do not refresh the list.
void ContentControls::Gather() const {
  if (gathered_) return;
  gathered_ = true;
  for (auto& s : doc_->AllSections())
    for (ContentControl* c : s->Body().Controls()) items_.push_back(c);
}

ContentControl& ContentControls::Item(int index) const {
  if (index < 1 || index > Count()) Fail("ContentControls: index " + std::to_string(index) + " out of range");
  return *items_[index - 1];
}

// The range must come from this collection's document, and the new control is anchored in the
// range's own story.
ContentControl& ContentControls::Add(int type, const Range& range) const {
  if (&range.DocumentOf() != doc_) Fail("ContentControls.Add: the range belongs to another document");
  return range.StoryOf().AddControl(range.Start(), range.End(), type);
}

// =============================================================================================
// Range

Range::Range(Story* story, int start, int end, ContentControl* owner)
    : story_(story), start_(start), end_(end), owner_(owner) {}

// Unlike the constructor, SetRange checks bounds. It also clears owner_, so edits through this
// range no longer count as edits inside the control it came from.
void Range::SetRange(int start, int end) {
  if (start < 0 || end > story_->Length() || start > end) Fail("Range.SetRange: out of the story");
  start_ = start;
  end_ = end;
  owner_ = nullptr;
}

Document& Range::DocumentOf() const { return story_->DocumentOf(); }

os::Text Range::Text() const { return story_->Text(start_, end_); }

// The new text takes its format and alignment from the old start, and afterwards the range covers
// exactly the inserted text.
void Range::SetText(const os::Text& text) {
  auto span = story_->ReplaceContent(start_, end_, story_->PlainContent(text, start_), owner_);
  start_ = span.first;
  end_ = span.second;
}

// Inserts at the start, clamped so it never goes past the final mark, and widens the range to
// cover both the new text and what it held. Example: inserting "xy" into range 2..4 gives 2..6.
void Range::InsertBefore(const os::Text& text) {
  int s = std::min(start_, story_->Length() - 1);
  const Story::Content content = story_->PlainContent(text, s);
  story_->ReplaceContent(s, s, content, owner_);
  start_ = s;
  end_ = std::max(end_, s) + static_cast<int>(content.size());
}

// Inserts at the end, clamped before the final mark, and extends the range by the inserted length.
// Example: inserting "xy" after range 2..4 gives 2..6.
void Range::InsertAfter(const os::Text& text) {
  int len = story_->Length();
  int at = std::min(end_, len - 1);
  const Story::Content content = story_->PlainContent(text, at);
  story_->ReplaceContent(at, at, content, owner_);
  int n = static_cast<int>(content.size());
  start_ = std::min(start_, at);
  end_ = end_ + n;
}

// Collapsing to the end never leaves the range past the final mark, so a later insertion there
// still lands before it.
void Range::Collapse(int direction) {
  if (direction == kCollapseStart) {
    end_ = start_;
  } else if (direction == kCollapseEnd) {
    if (end_ >= story_->Length()) end_ = story_->Length() - 1;
    start_ = end_;
  } else {
    Fail("Range.Collapse: invalid direction " + std::to_string(direction));
  }
}

void Range::InsertParagraphAfter() { InsertAfter(u"\r"); }


// The collection holds a copy of the paragraph spans taken at this moment.
Paragraphs Range::Paragraphs() const {
  class Paragraphs p;
  p.story_ = story_;
  p.spans_ = story_->ParagraphSpans(start_, end_);
  return p;
}

// Lists the controls inside the range, leaving out the control the range came from, which would
// otherwise list itself.
ContentControls Range::ContentControls() const {
  class ContentControls cc;
  cc.doc_ = &story_->DocumentOf();
  for (ContentControl* c : story_->ControlsWithin(start_, end_))
    if (c != owner_) cc.items_.push_back(c);
  return cc;
}

// A collapsed range deletes the one character after it. A range reaching the final mark stops
// before it. When only the final mark would go, nothing is deleted unless the paragraph before it
// is empty.
void Range::Delete() {
  int len = story_->Length();
  int s = start_, e = end_;
  if (s == e) e = s + 1;
  if (e >= len) {
    if (s >= len - 1) {
      // Only the final paragraph mark: an empty last paragraph goes by removing the mark
      // before it; the surviving final mark takes that paragraph's alignment.
      if (s == len - 1 && s > 0 && story_->Text(s - 1, s) == u"\r") {
        // Example: "ab\r\r" collapsed at 3 removes the mark at 2, leaving "ab\r". The surviving
        // final mark is then given the alignment the "ab" paragraph had, so it is the empty
        // paragraph that disappears.
        int alignment = story_->AlignmentAt(s - 1);
        story_->ReplaceContent(s - 1, s, {}, owner_);
        int last = story_->Length() - 1;
        story_->SetAlignmentOfParagraphs(last, last, alignment);
        start_ = end_ = s - 1;
      } else {
        start_ = end_ = std::min(s, len - 1);
      }
      return;
    }
    e = len - 1;
  }
  story_->ReplaceContent(s, e, {}, owner_);
  start_ = end_ = s;
}

// Each paragraph becomes its runs followed by a mark in the last run's format, or the default
// format when it has no runs. Every character carries its paragraph's alignment, and line breaks
// inside a run become marks too. Afterwards the range covers the inserted content.
void Range::InsertRichText(const std::vector<RichParagraph>& paragraphs) {
  Story::Content content;
  os::Text text;
  for (auto& para : paragraphs) {
    CharFormat last;
    for (auto& run : para.runs) {
      last = run.format;
      text.clear();
      AppendWithParagraphMarks(run.text, text);
      content.Append(text, run.format, para.alignment);
    }
    content.Append(u'\r', last, para.alignment);
  }
  auto span = story_->ReplaceContent(start_, end_, content, owner_);
  start_ = span.first;
  end_ = span.second;
}

// A collapsed range reports the format of the character before it, which is the format new text
// would take, and the position is clamped into the story. Unlike PlainContent, a position just
// after a mark still reads the mark.
CharFormat Range::Font() const {
  int pos = start_;
  if (start_ == end_ && pos > 0) --pos;
  pos = std::clamp(pos, 0, story_->Length() - 1);
  return story_->FormatAt(pos);
}

// =============================================================================================
// ContentControl

ContentControl::ContentControl(Story* story, int start, int end, int type, int id)
    : story_(story), start_(start), end_(end), type_(type), id_(id) {}

// Every control call first checks that the control was not removed and that its document is still
// open.
void ContentControl::CheckAlive() const {
  if (deleted_) Fail("The content control has been deleted");
  story_->DocumentOf().CheckOpen();
}

void ContentControl::SetTag(const os::Text& tag) {
  CheckAlive();
  tag_ = tag;
  story_->DocumentOf().MarkDirty();
}

void ContentControl::SetTitle(const os::Text& title) {
  CheckAlive();
  title_ = title;
  story_->DocumentOf().MarkDirty();
}

void ContentControl::SetLockContentControl(bool on) {
  CheckAlive();
  lockControl_ = on;
  story_->DocumentOf().MarkDirty();
}

void ContentControl::SetLockContents(bool on) {
  CheckAlive();
  lockContents_ = on;
  story_->DocumentOf().MarkDirty();
}

// The range carries this control as its owner, so edits through it follow the rules for editing
// inside the control.
Range ContentControl::Range() {
  CheckAlive();
  return word::Range(story_, start_, end_, this);
}

// Both locks are checked before anything changes. With deleteContents, the text is deleted first
// as the control's own contents, then the control is removed; an empty control skips the text
// step.
void ContentControl::Delete(bool deleteContents) {
  CheckAlive();
  if (lockControl_) Fail("The content control \"" + U8(title_) + "\" is locked: it cannot be deleted");
  if (deleteContents) {
    if (lockContents_) Fail("The content control \"" + U8(title_) + "\" is locked: its contents cannot be edited");
    if (start_ < end_) story_->ReplaceContent(start_, end_, {}, this);
  }
  story_->RemoveControl(this);
}

// =============================================================================================
// Headers, footers, sections

HeaderFooter::HeaderFooter(Document& doc, bool header, int index)
    : story_(std::make_unique<Story>(doc, header ? Story::Kind::Header : Story::Kind::Footer)),
      header_(header),
      index_(index) {}

// Header and footer indexes run from 1 to 3 over the fixed array.
HeaderFooter& HeadersFooters::Item(int index) const {
  if (index < 1 || index > 3) Fail("HeadersFooters: index " + std::to_string(index) + " out of range");
  return *items_[index - 1];
}

// A new section gets an empty body plus three headers and three footers, indexed 1 to 3, each with
// its own story.
Section::Section(Document& doc) : doc_(doc), body_(std::make_unique<Story>(doc, Story::Kind::Main)) {
  for (int i = 0; i < 3; ++i) {
    headers_[i] = std::make_unique<HeaderFooter>(doc, true, i + 1);
    footers_[i] = std::make_unique<HeaderFooter>(doc, false, i + 1);
  }
}

// Returns the 1-based position among the document's sections, or 0 when the section is no longer
// listed.
int Section::Index() const {
  auto& all = doc_.AllSections();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].get() == this) return static_cast<int>(i) + 1;
  return 0;
}

int Sections::Count() const { return static_cast<int>(doc_.AllSections().size()); }

Section& Sections::Item(int index) const {
  doc_.CheckOpen();
  if (index < 1 || index > Count()) Fail("Sections: index " + std::to_string(index) + " out of range");
  return *doc_.AllSections()[index - 1];
}

// New sections go at the end, with empty stories.
Section& Sections::Add() const {
  doc_.CheckOpen();
  doc_.AllSections().push_back(std::make_unique<Section>(doc_));
  doc_.MarkDirty();
  return *doc_.AllSections().back();
}

// =============================================================================================
// Variables

namespace {
// Names match without regard to case, and the first match in list order wins.
std::pair<os::Text, os::Text>* FindVariable(Document& doc, const os::Text& name) {
  for (auto& v : doc.AllVariables())
    if (os::SameTextIgnoreCase(v.first, name)) return &v;
  return nullptr;
}
}  // namespace

// Reading a variable that does not exist fails.
os::Text Variable::Value() const {
  doc_.CheckOpen();
  auto* v = FindVariable(doc_, name_);
  if (!v) Fail("Variables: no variable named \"" + U8(name_) + "\"");
  return v->second;
}

// Setting a value creates the variable when it is missing, using this handle's spelling of the
// name. An existing variable keeps its stored spelling.
void Variable::SetValue(const os::Text& value) {
  doc_.CheckOpen();
  if (name_.empty()) Fail("Variables: a variable needs a name");
  if (auto* v = FindVariable(doc_, name_))
    v->second = value;
  else
    doc_.AllVariables().emplace_back(name_, value);
  doc_.MarkDirty();
}

// Removes the first case-insensitive match and fails when there is none.
void Variable::Delete() {
  doc_.CheckOpen();
  auto& all = doc_.AllVariables();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (os::SameTextIgnoreCase(it->first, name_)) {
      all.erase(it);
      doc_.MarkDirty();
      return;
    }
  }
  Fail("Variables: no variable named \"" + U8(name_) + "\"");
}

int Variables::Count() const { return static_cast<int>(doc_.AllVariables().size()); }

// Looking up by name never fails. A missing variable yields a handle that SetValue can create
// later, and a found one uses the stored spelling.
Variable Variables::Item(const os::Text& name) const {
  doc_.CheckOpen();
  if (auto* v = FindVariable(doc_, name)) return Variable(doc_, v->first);
  return Variable(doc_, name);
}

Variable Variables::Item(int index) const {
  doc_.CheckOpen();
  if (index < 1 || index > Count()) Fail("Variables: index " + std::to_string(index) + " out of range");
  return Variable(doc_, doc_.AllVariables()[index - 1].first);
}

// Add rejects an empty or existing name, whereas SetValue overwrites an existing one.
Variable Variables::Add(const os::Text& name, const os::Text& value) const {
  doc_.CheckOpen();
  if (name.empty()) Fail("Variables.Add: a variable needs a name");
  if (FindVariable(doc_, name)) Fail("Variables.Add: a variable named \"" + U8(name) + "\" exists already");
  doc_.AllVariables().emplace_back(name, value);
  doc_.MarkDirty();
  return Variable(doc_, name);
}

// =============================================================================================
// Selection and window

Selection::Selection(Document& doc) : doc_(doc) {}

// Until a story is chosen, the selection sits in the first section's body.
Story* Selection::StoryNow() const {
  if (!story_) story_ = &doc_.AllSections().front()->Body();
  return story_;
}

// Changing story puts the selection back at the start of the new story.
void Selection::SetStory(Story* story) {
  story_ = story;
  start_ = end_ = 0;
}

// Only the story unit is handled. A negative count goes to the start, a positive one to just
// before the final mark, and zero collapses the selection to its start.
void Selection::Move(int unit, int count) {
  doc_.CheckOpen();
  if (unit != kUnitStory) Fail("Selection.Move: only the story unit is offered");
  if (count < 0)
    start_ = end_ = 0;
  else if (count > 0)
    start_ = end_ = StoryNow()->Length() - 1;
  else
    end_ = start_;
}

// Collapsing reuses Range::Collapse, so collapsing to the end also stops before the final mark.
void Selection::Collapse(int direction) {
  class Range r(StoryNow(), start_, end_);
  r.Collapse(direction);
  start_ = r.Start();
  end_ = r.End();
}

// Both ends are clamped before the final mark, the range's insertion rules then apply, and the
// range's new bounds become the selection.
void Selection::InsertBefore(const os::Text& text) {
  class Range r(StoryNow(), std::min(start_, StoryNow()->Length() - 1), std::min(end_, StoryNow()->Length() - 1));
  r.InsertBefore(text);
  start_ = r.Start();
  end_ = r.End();
}

void Selection::InsertAfter(const os::Text& text) {
  class Range r(StoryNow(), std::min(start_, StoryNow()->Length() - 1), std::min(end_, StoryNow()->Length() - 1));
  r.InsertAfter(text);
  start_ = r.Start();
  end_ = r.End();
}

Range Selection::Range() const { return word::Range(StoryNow(), start_, end_); }

// Only the main body and the first section's header and footer at index 1 can be chosen. Any other
// value fails before seekView_ changes.
void Window::SetSeekView(int view) {
  doc_.CheckOpen();
  Section& first = *doc_.AllSections().front();
  switch (view) {
    case kSeekMainDocument: selection_.SetStory(&first.Body()); break;
    case kSeekCurrentPageHeader: selection_.SetStory(&first.Headers().Item(1).StoryOf()); break;
    case kSeekCurrentPageFooter: selection_.SetStory(&first.Footers().Item(1).StoryOf()); break;
    default: Fail("View.SeekView: value " + std::to_string(view) + " is not offered");
  }
  seekView_ = view;
}

// =============================================================================================
// Document

Document::Document(Application& app, os::Text name)
    : app_(app), name_(std::move(name)), builtIn_([this] { MarkDirty(); }), custom_([this] { MarkDirty(); }) {
  // Changes in either document-property collection mark the document dirty through these
  // callbacks, and a new document starts with one empty section.
  sections_.push_back(std::make_unique<Section>(*this));
}

Document::~Document() = default;

// Builds the sections lazily with the stored fill and keeps the saved flag. If the fill throws,
// the document is reset to one empty section and the fill is put back so a later access tries
// again, then the exception goes on to the caller.
void Document::RunPendingSections() const {
  auto fill = std::move(pendingSections_);
  pendingSections_ = nullptr;
  Document& self = const_cast<Document&>(*this);
  const bool saved = saved_;
  try {
    fill(self);
  } catch (...) {
    self.sections_.clear();
    self.sections_.push_back(std::make_unique<Section>(self));
    pendingSections_ = std::move(fill);
    self.saved_ = saved;
    throw;
  }
  self.saved_ = saved;
}

// A closed document fails first, and an open one still fails once the application has quit.
void Document::CheckOpen() const {
  if (closed_) Fail("The document \"" + U8(name_) + "\" has been closed");
  app_.CheckRunning();
}

// A document that was never saved has no path, so its full name is just its name.
os::Text Document::FullName() const { return path_.empty() ? name_ : JoinPath(path_, name_); }

// The returned collection gathers its controls on first use, not here.
ContentControls Document::ContentControls() {
  CheckOpen();
  class ContentControls cc;
  cc.doc_ = this;
  cc.gathered_ = false;
  return cc;
}

Range Document::Content() {
  CheckOpen();
  return AllSections().front()->Range();
}

Window& Document::ActiveWindow() {
  CheckOpen();
  if (!window_) Fail("The document has no window");
  return *window_;
}

void Document::Activate() {
  CheckOpen();
  app_.active_ = this;
}

// Writes through the format when one exists, then takes the new folder and name and marks the
// document saved. Without a format, only the name and the saved flag change.
void Document::WriteTo(const os::Text& fullName) {
  if (app_.format_) app_.format_->Save(*this, fullName);
  path_ = FolderOfPath(fullName);
  name_ = LeafOfPath(fullName);
  saved_ = true;
}

// DocumentBeforeSave handlers can cancel the save or close the document, and either ends the save
// quietly. A document with no path asks for one through the UI and ends quietly if none is chosen;
// a read-only document with a path fails.
void Document::Save() {
  CheckOpen();
  bool saveAsUI = path_.empty();
  bool cancel = false;
  app_.DocumentBeforeSave.Raise(*this, saveAsUI, cancel);
  if (cancel || closed_) return;
  os::Text target = FullName();
  if (saveAsUI) {
    auto chosen = AskSaveAsPath(app_.ui_, name_, u".docx", "Document.Save: the document has no file name and nobody to ask");
    if (!chosen) return;
    target = *chosen;
  } else if (readOnly_) {
    Fail("The document \"" + U8(name_) + "\" is read-only");
  }
  WriteTo(target);
}

// SaveAs2 never asks for a path: the name is made absolute and written to, and a read-only
// document becomes writable.
void Document::SaveAs2(const os::Text& fileName) {
  CheckOpen();
  if (fileName.empty()) Fail("Document.SaveAs2: empty file name");
  bool saveAsUI = false, cancel = false;
  app_.DocumentBeforeSave.Raise(*this, saveAsUI, cancel);
  if (cancel || closed_) return;
  WriteTo(AbsolutePath(fileName));
  readOnly_ = false;
}

// saveChanges -1 saves an unsaved document first. -2 asks the user when a UI exists: Cancel keeps
// the document open and Yes saves. Any other value, or -2 without a UI, closes without saving.
void Document::Close(int saveChanges) {
  CheckOpen();
  if (saveChanges == -1 && !saved_) {
    Save();
  } else if (saveChanges == -2 && !saved_ && app_.ui_) {
    ui::MsgButton b = app_.ui_->MessageDlg(u"Do you want to save the changes to " + name_ + u"?", ui::MsgKind::Confirmation,
                                       ui::MsgButtons::YesNoCancel);
    if (b == ui::MsgButton::Cancel) return;
    if (b == ui::MsgButton::Yes) Save();
  }
  app_.Remove(this);
}

// Printing only counts. A handler may cancel, in which case false is returned and the count stays.
bool Document::PrintOut() {
  CheckOpen();
  bool cancel = false;
  app_.DocumentBeforePrint.Raise(*this, cancel);
  if (cancel) return false;
  ++printCount_;
  return true;
}

namespace {

// Centre and right map across, and every other alignment value lays out as left.
pdf::BlockAlignment ToBlockAlignment(int a) {
  return a == kAlignCenter ? pdf::BlockAlignment::Centre
                           : a == kAlignRight ? pdf::BlockAlignment::Right : pdf::BlockAlignment::Left;
}

// Lines of a paragraph wrapped at blanks to about width points of 11-point Helvetica.
std::vector<os::Text> Wrap(const os::Text& text, double width) {
  // Characters per line are width divided by 5.5, with a minimum of 10. Example: width 440 allows
  // 80 characters.
  size_t perLine = static_cast<size_t>(std::max(10.0, width / 5.5));
  std::vector<os::Text> out;
  os::Text rest = text;
  while (rest.size() > perLine) {
    // A line breaks at the last blank within the limit, and that blank is dropped. With no blank,
    // or only one at the start, the line is cut hard at the limit. Empty text gives one empty
    // line.
    size_t cut = rest.rfind(u' ', perLine);
    if (cut == os::Text::npos || cut == 0) cut = perLine;
    out.push_back(rest.substr(0, cut));
    rest = rest.substr(cut < rest.size() && rest[cut] == u' ' ? cut + 1 : cut);
  }
  out.push_back(rest);
  return out;
}

// Each paragraph's text without its mark is wrapped, and every line gets the paragraph's
// alignment. With dropTrailingEmpty, empty lines are trimmed from both ends, not only from the
// end.
std::vector<LaidLine> StoryLines(const Story& story, bool dropTrailingEmpty) {
  std::vector<LaidLine> lines;
  for (auto& [s, e] : story.AllParagraphs()) {
    for (auto& l : Wrap(story.Text(s, e - 1), kWordTextWidth))
      lines.push_back({l, ToBlockAlignment(story.AlignmentAt(s))});
  }
  if (dropTrailingEmpty)
    while (!lines.empty() && lines.back().text.empty()) lines.pop_back();
  while (dropTrailingEmpty && !lines.empty() && lines.front().text.empty()) lines.erase(lines.begin());
  return lines;
}

}  // namespace

// Pages are laid out section by section. The body has trailing empty lines removed but keeps
// leading ones, while the header and footer at index 1 are trimmed at both ends.
pdf::FixedDocument Document::Layout(bool includeDocProps) const {
  pdf::FixedDocument doc;
  doc.includeDocProperties = includeDocProps;
  doc.info = DocumentInfoOf(builtIn_, u"Word");
  for (auto& section : AllSections()) {
    auto body = StoryLines(section->Body(), false);
    while (!body.empty() && body.back().text.empty()) body.pop_back();
    AddWordSectionPages(doc, StoryLines(section->Header(1).StoryOf(), true), body,
                        StoryLines(section->Footer(1).StoryOf(), true));
  }
  return doc;
}

// The checks run in order: format, whole-document scope, file name, exporter. Only after all of
// them pass is the layout built and handed to the exporter.
void Document::ExportAsFixedFormat(const os::Text& outputFileName, const ExportOptions& options) {
  CheckOpen();
  if (options.exportFormat != kExportFormatPDF) Fail("ExportAsFixedFormat: only PDF (17) is supported");
  // The layout is always the whole document's content: a part of it cannot be asked for.
  if (options.range != 0 || options.item != 0)
    Fail("ExportAsFixedFormat: only the whole document's content (Range 0, Item 0) is offered");
  if (outputFileName.empty()) Fail("ExportAsFixedFormat: empty file name");
  if (!app_.exporter_) Fail("ExportAsFixedFormat: no PDF exporter is available");
  app_.exporter_->Export(Layout(options.includeDocProps), outputFileName);
}

// =============================================================================================
// Documents and application

int Documents::Count() const { return static_cast<int>(app_.documents_.size()); }

Document& Documents::Item(int index) const {
  app_.CheckRunning();
  return ItemAt(app_.documents_, index, "Documents");
}

Document& Documents::Item(const os::Text& name) const {
  app_.CheckRunning();
  return ItemNamed(app_.documents_, name, "Documents", "document");
}

// New documents are named Document followed by an incremented counter. Each gets a window and
// becomes active before NewDocument is raised.
Document& Documents::Add() const {
  app_.CheckRunning();
  os::Text name = u"Document" + os::Utf8ToText(std::to_string(++app_.untitledCounter_));
  app_.documents_.push_back(std::make_unique<Document>(app_, name));
  Document& doc = *app_.documents_.back();
  doc.window_ = std::make_unique<Window>(doc);
  app_.active_ = &doc;
  app_.NewDocument.Raise(doc);
  return doc;
}

// A file that is already open is returned as it is and made active only if it has a window. The
// readOnly and visible arguments do not apply to it.
Document& Documents::Open(const os::Text& fileName, bool readOnly, bool visible) const {
  app_.CheckRunning();
  os::Text full = AbsolutePath(fileName);
  for (auto& d : app_.documents_)
    if (d->FullName() == full) {
      if (d->window_) app_.active_ = d.get();
      return *d;
    }
  if (!FileExistsAt(full)) Fail("Documents.Open: this file could not be found: \"" + U8(fileName) + "\"");
  if (!app_.format_) Fail("Documents.Open: no file format is available");
  RemoveStaleWorkFilesOfDocument(full);
  auto doc = std::make_unique<Document>(app_, LeafOfPath(full));
  doc->path_ = FolderOfPath(full);
  app_.format_->Load(full, *doc);
  // Flags are set after Load, so the document opens saved whatever the load marked as changed.
  doc->readOnly_ = readOnly;
  doc->saved_ = true;
  // An invisible document gets no window and is not made active.
  if (visible) doc->window_ = std::make_unique<Window>(*doc);
  app_.documents_.push_back(std::move(doc));
  Document& d = *app_.documents_.back();
  if (visible) app_.active_ = &d;
  return d;
}

Application::Application(ui::UserInterface* ui, pdf::IFixedFormatExporter* exporter, IDocumentFormat* format)
    : ui_(ui), exporter_(exporter), format_(format) {}

Application::~Application() = default;

void Application::CheckRunning() const {
  if (quit_) Fail("Word has been closed (Quit)");
}

Document& Application::ActiveDocument() {
  CheckRunning();
  if (!active_) Fail("This command is not available because no document is open.");
  return *active_;
}

// The document is flagged closed only when MoveToClosed reports that it moved. When the active
// document goes, the most recently listed document that has a window takes over, or none does.
void Application::Remove(Document* doc) {
  if (MoveToClosed(documents_, closed_, doc)) doc->closed_ = true;
  if (active_ == doc) {
    active_ = nullptr;
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it)
      if ((*it)->window_) {
        active_ = it->get();
        break;
      }
  }
}

// Quitting happens once. Documents are removed from the last one listed backwards, without saving,
// and from then on every CheckRunning call fails.
void Application::Quit() {
  if (quit_) return;
  while (!documents_.empty()) Remove(documents_.back().get());
  quit_ = true;
}

// InsertFile lives with the rich-text reader (word_insert_file.cpp).

}  // namespace office::word
