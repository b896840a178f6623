/*
 * Implements an in-memory PowerPoint-style object model in which an Application holds
 * Presentations, each Presentation holds Slides, and each Slide holds Shapes and Tags, with
 * masters and an optional DocumentWindow that has a View and a Selection. Most mutating calls
 * first check liveness up the chain (shape, slide, presentation, application) and then mark the
 * presentation dirty. Deleted shapes and slides are moved into removal lists rather than
 * destroyed, so references held by callers stay valid and fail with a clear error. Saving goes
 * through the application's format object, and PDF export lays slides out into a fixed document
 * that is handed to the exporter.
 */
#include "office/powerpoint/powerpoint_host.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "office/common/document_files.h"
#include "office/common/host_documents.h"
#include "office/common/document_layout.h"
#include "os/platform_error.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::powerpoint {
namespace {

std::string U8(const Text& t) { return os::TextToUtf8(t); }

// Every failure in this file surfaces as an os::PlatformError exception; [[noreturn]] lets lookups
// such as Shapes::Item(name) end on Fail without a return statement.
[[noreturn]] void Fail(const std::string& what) { throw os::PlatformError(what); }

Text Num(int n) { return os::Utf8ToText(std::to_string(n)); }

// Accepts zero but rejects NaN, infinities, negatives and anything above 1e6, so a width of 0
// passes while -1 or 2e6 throws.
void CheckSize(float v, const char* what) {
  if (!std::isfinite(v) || v < 0 || v > 1e6f) Fail(std::string(what) + ": invalid value");
}

}  // namespace

// =============================================================================================
// Text frames and shapes

TextFrame::TextFrame() : story_(ui::MemoryTextStory::Create()) {}

// Replaces the whole range [0, Length) with empty text, so the frame keeps its story object and
// only loses its content.
void TextFrame::DeleteText() { story_->Replace(0, story_->Length(), Text()); }

std::shared_ptr<ui::PptTextRange> TextFrame::TextRange() { return story_->TextRange(); }

Shape::Shape(Slide& slide, int id, int type, Text name, float left, float top, float width, float height)
    : slide_(slide), id_(id), type_(type), name_(std::move(name)), left_(left), top_(top), width_(width), height_(height) {}

// A shape is usable only while it is not deleted and its slide, presentation and application are
// all still alive, so one call covers the whole chain.
void Shape::CheckAlive() const {
  if (deleted_) Fail("The shape has been deleted");
  slide_.CheckAlive();
}

void Shape::SetName(const Text& name) {
  CheckAlive();
  // Only emptiness is checked; names may repeat, and Shapes::Item(name) then returns the first
  // match in slide order.
  if (name.empty()) Fail("Shape.Name: a shape needs a name");
  name_ = name;
  slide_.pres_.MarkDirty();
}

TextFrame& Shape::TextFrame() {
  CheckAlive();
  return frame_;
}

// The owning pointer moves to removedShapes_ instead of being freed, so a caller's Shape& stays
// valid and later calls fail through deleted_ rather than touching freed memory.
void Shape::Delete() {
  CheckAlive();
  auto& all = slide_.shapes_;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->get() == this) {
      deleted_ = true;
      slide_.removedShapes_.push_back(std::move(*it));
      all.erase(it);
      slide_.pres_.MarkDirty();
      return;
    }
  }
}

int Shapes::Count() const { return static_cast<int>(slide_.shapes_.size()); }

// Indexes are 1-based, so valid values run from 1 to Count().
Shape& Shapes::Item(int index) const {
  slide_.CheckAlive();
  if (index < 1 || index > Count()) Fail("Shapes: index " + std::to_string(index) + " out of range");
  return *slide_.shapes_[index - 1];
}

Shape& Shapes::Item(const Text& name) const {
  slide_.CheckAlive();
  for (auto& s : slide_.shapes_)
    if (s->Name() == name) return *s;
  Fail("Shapes: no shape named \"" + U8(name) + "\"");
}

// Orientation must be 1 to 6 and the size must pass CheckSize. The default name uses the new id,
// so id 3 gives "TextBox 3".
Shape& Shapes::AddTextbox(int orientation, float left, float top, float width, float height) const {
  slide_.CheckAlive();
  if (orientation < 1 || orientation > 6) Fail("Shapes.AddTextbox: invalid orientation " + std::to_string(orientation));
  if (!std::isfinite(left) || !std::isfinite(top)) Fail("Shapes.AddTextbox: invalid position");
  CheckSize(width, "Shapes.AddTextbox width");
  CheckSize(height, "Shapes.AddTextbox height");
  int id = slide_.NextShapeId();
  slide_.shapes_.push_back(
      std::make_unique<Shape>(slide_, id, kShapeTextBox, u"TextBox " + Num(id), left, top, width, height));
  slide_.shapes_.back()->frame_.SetOrientation(orientation);
  slide_.pres_.MarkDirty();
  return *slide_.shapes_.back();
}

// =============================================================================================
// Tags and slides

int Tags::Count() const { return static_cast<int>(slide_.tags_.size()); }

// Names are stored upper-cased, which makes lookups case-insensitive. Adding an existing name
// replaces its value in place, so the tag keeps its position in the index order.
void Tags::Add(const Text& name, const Text& value) const {
  slide_.CheckAlive();
  if (name.empty()) Fail("Tags.Add: a tag needs a name");
  Text upper = os::UpperCase(name);
  for (auto& t : slide_.tags_)
    if (t.first == upper) {
      t.second = value;
      slide_.pres_.MarkDirty();
      return;
    }
  slide_.tags_.emplace_back(upper, value);
  slide_.pres_.MarkDirty();
}

// A missing tag yields empty text rather than an error, so callers cannot tell an absent tag from
// one with an empty value.
Text Tags::Item(const Text& name) const {
  slide_.CheckAlive();
  Text upper = os::UpperCase(name);
  for (auto& t : slide_.tags_)
    if (t.first == upper) return t.second;
  return {};
}

Text Tags::Name(int index) const {
  slide_.CheckAlive();
  if (index < 1 || index > Count()) Fail("Tags: index " + std::to_string(index) + " out of range");
  return slide_.tags_[index - 1].first;
}

Text Tags::Value(int index) const {
  slide_.CheckAlive();
  if (index < 1 || index > Count()) Fail("Tags: index " + std::to_string(index) + " out of range");
  return slide_.tags_[index - 1].second;
}

// Deleting an absent name is a silent no-op and does not mark the presentation dirty.
void Tags::Delete(const Text& name) const {
  slide_.CheckAlive();
  Text upper = os::UpperCase(name);
  for (auto it = slide_.tags_.begin(); it != slide_.tags_.end(); ++it)
    if (it->first == upper) {
      slide_.tags_.erase(it);
      slide_.pres_.MarkDirty();
      return;
    }
}

Slide::Slide(Presentation& pres, int slideId, int layout) : pres_(pres), slideId_(slideId), layout_(layout) {}

// Runs a deferred fill function once. It is moved out of pending_ first so that a re-entrant
// access does not run it again. On a throw, the partial shapes and tags are discarded, the shape
// id counter is reset, and the function is put back so the next access retries. In both outcomes
// the Saved flag is restored, so lazy filling never counts as an edit.
void Slide::RunPendingFill() const {
  auto fill = std::move(pending_);
  pending_ = nullptr;
  // The method is const, yet filling must add shapes and tags, so it writes through a non-const
  // alias.
  Slide& self = const_cast<Slide&>(*this);
  const bool saved = pres_.Saved();
  try {
    fill(self);
  } catch (...) {
    self.shapes_.clear();
    self.tags_.clear();
    self.shapeIds_ = 1;
    pending_ = std::move(fill);
    pres_.SetSaved(saved);
    throw;
  }
  pres_.SetSaved(saved);
}

void Slide::CheckAlive() const {
  if (deleted_) Fail("The slide has been deleted");
  pres_.CheckOpen();
}

// Returns the 1-based position in the presentation, or 0 once the slide is no longer in the list,
// for example after Delete.
int Slide::SlideIndex() const {
  for (size_t i = 0; i < pres_.slides_.size(); ++i)
    if (pres_.slides_[i].get() == this) return static_cast<int>(i) + 1;
  return 0;
}

void Slide::SetNotesText(const Text& t) {
  CheckAlive();
  notes_ = t;
  pres_.MarkDirty();
}

void Slide::Delete() {
  CheckAlive();
  // Forget must run before the slide leaves slides_, because it uses SlideIndex to pick the
  // neighbouring slide to show.
  if (pres_.window_) pres_.window_->Forget(this);
  auto& all = pres_.slides_;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->get() == this) {
      deleted_ = true;
      pres_.removedSlides_.push_back(std::move(*it));
      all.erase(it);
      // Bumping slideOrder_ invalidates any cached selection order in Selection::SlideRange.
      ++pres_.slideOrder_;
      pres_.MarkDirty();
      return;
    }
  }
}

int Slides::Count() const { return static_cast<int>(pres_.slides_.size()); }

Slide& Slides::Item(int index) const {
  pres_.CheckOpen();
  if (index < 1 || index > Count()) Fail("Slides: index " + std::to_string(index) + " out of range");
  return *pres_.slides_[index - 1];
}

Slide& Slides::FindBySlideID(int id) const {
  pres_.CheckOpen();
  for (auto& s : pres_.slides_)
    if (s->SlideID() == id) return *s;
  Fail("Slides: no slide with id " + std::to_string(id));
}

// The index may be Count()+1 to append, and the layout must be 1 to 36. The new id comes from
// pre-incrementing slideIds_, so it is always above every id handed out so far. The window, when
// present, shows and selects the new slide before the NewSlide event fires.
Slide& Slides::Add(int index, int layout) const {
  pres_.CheckOpen();
  if (index < 1 || index > Count() + 1) Fail("Slides.Add: index " + std::to_string(index) + " out of range");
  if (layout < 1 || layout > 36) Fail("Slides.Add: invalid layout " + std::to_string(layout));
  auto slide = std::make_unique<Slide>(pres_, ++pres_.slideIds_, layout);
  Slide& s = *slide;
  pres_.slides_.insert(pres_.slides_.begin() + (index - 1), std::move(slide));
  ++pres_.slideOrder_;
  pres_.MarkDirty();
  if (pres_.window_) {
    pres_.window_->View().SetShown(&s);
    pres_.window_->Selection().Selected() = {&s};
  }
  pres_.app_.PresentationNewSlide.Raise(s);
  return s;
}

// =============================================================================================
// Masters, windows, selection

void HeaderFooter::SetVisible(int v) {
  pres_.CheckOpen();
  // Any nonzero value counts as visible.
  visible_ = v != 0;
  pres_.MarkDirty();
}

void HeaderFooter::SetText(const os::Text& t) {
  pres_.CheckOpen();
  text_ = t;
  pres_.MarkDirty();
}

void Master::SetWidth(float w) {
  pres_.CheckOpen();
  CheckSize(w, "Master.Width");
  // CheckSize already allows values up to 1e6, and this lower bound of 1 narrows the valid range
  // to [1, 1e6].
  if (w < 1) Fail("Master.Width: invalid value");
  width_ = w;
  pres_.MarkDirty();
}

void Master::SetHeight(float h) {
  pres_.CheckOpen();
  CheckSize(h, "Master.Height");
  if (h < 1) Fail("Master.Height: invalid value");
  height_ = h;
  pres_.MarkDirty();
}

Slide& SlideRange::Item(int index) const {
  if (index < 1 || index > Count()) Fail("SlideRange: index " + std::to_string(index) + " out of range");
  return *(*slides_)[static_cast<size_t>(index - 1)];
}

// Rebuilds the cached order only when the selection version or the presentation's slide order has
// changed. A new vector replaces the old one, so earlier SlideRanges keep their snapshot. Example:
// with slides [A, B, C] and selection [C, A], the range is [A, C].
SlideRange Selection::SlideRange() const {
  class Presentation& pres = window_.Presentation();
  pres.CheckOpen();
  if (selected_.empty()) Fail("Selection.SlideRange: nothing is selected");
  if (!ordered_ || orderedVersion_ != version_ || orderedSlideOrder_ != pres.SlideOrder()) {
    // Each slide's place, once; then the selection in that order.
    std::unordered_map<const Slide*, size_t> place;
    const auto& slides = static_cast<const class Presentation&>(pres).AllSlides();
    place.reserve(slides.size());
    for (size_t i = 0; i < slides.size(); ++i) place.emplace(slides[i].get(), i);
    auto ordered = std::make_shared<std::vector<Slide*>>(selected_);
    auto placeOf = [&](const Slide* s) {
      auto it = place.find(s);
      // Slides not found in the presentation sort after all others, and stable_sort keeps their
      // selection order among themselves.
      return it == place.end() ? slides.size() : it->second;
    };
    std::stable_sort(ordered->begin(), ordered->end(), [&](const Slide* a, const Slide* b) { return placeOf(a) < placeOf(b); });
    ordered_ = std::move(ordered);
    orderedVersion_ = version_;
    orderedSlideOrder_ = pres.SlideOrder();
  }
  class SlideRange r;
  r.slides_ = ordered_;
  return r;
}

// Each index goes through Slides().Item, which throws on a bad index before selected_ changes, so
// a failed call leaves the selection untouched. Duplicates keep their first occurrence: {3, 1, 3}
// selects slides 3 and 1. An empty list clears the selection but leaves the view where it was.
void Selection::SelectSlides(const std::vector<int>& indexes) {
  std::vector<Slide*> chosen;
  for (int i : indexes) {
    Slide* s = &window_.Presentation().Slides().Item(i);
    if (std::find(chosen.begin(), chosen.end(), s) == chosen.end()) chosen.push_back(s);
  }
  selected_ = chosen;
  ++version_;
  if (!chosen.empty()) window_.View().SetShown(chosen.front());
}

Slide& View::Slide() const {
  window_.Presentation().CheckOpen();
  if (!shown_) Fail("View.Slide: the presentation has no slide");
  return *shown_;
}

// The selection is replaced by the single shown slide; Item's range check runs before shown_
// changes.
void View::GotoSlide(int index) {
  shown_ = &window_.Presentation().Slides().Item(index);
  window_.Selection().Selected() = {shown_};
}

DocumentWindow::DocumentWindow(class Presentation& pres) : pres_(pres), selection_(*this), view_(*this) {}

// Unlike most setters here, this one does not check that the presentation is open, and it does not
// mark it dirty.
void DocumentWindow::SetPosition(float left, float top, float width, float height) {
  if (!std::isfinite(left) || !std::isfinite(top)) Fail("Window: invalid position");
  CheckSize(width, "Window.Width");
  CheckSize(height, "Window.Height");
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void DocumentWindow::Activate() {
  pres_.CheckOpen();
  pres_.app_.activeWindow_ = this;
}

// Drops the slide from the selection. If it is the shown slide, the view moves to the slide after
// it, else the one before it, else to none. Because SlideIndex is 1-based, slides[index] is the
// following slide. Example: in [A, B, C], forgetting B (index 2) shows C, and forgetting C (index
// 3) shows B.
void DocumentWindow::Forget(class Slide* s) {
  auto& sel = selection_.Selected();
  sel.erase(std::remove(sel.begin(), sel.end(), s), sel.end());
  if (view_.Shown() == s) {
    class Slide* next = nullptr;
    int index = s->SlideIndex();
    auto& slides = pres_.AllSlides();
    if (index < static_cast<int>(slides.size()))
      next = slides[index].get();
    else if (index > 1)
      next = slides[index - 2].get();
    view_.SetShown(next);
    // An empty selection picks up the newly shown slide so the window keeps a current slide
    // selected.
    if (sel.empty() && next) sel.push_back(next);
  }
}

// =============================================================================================
// Presentation

Presentation::Presentation(Application& app, Text name)
    : app_(app),
      name_(std::move(name)),
      slideMaster_(*this, 960, 540, false),
      notesMaster_(*this, 540, 720, false),
      handoutMaster_(*this, 540, 720, true),
      custom_([this] { MarkDirty(); }),
      builtIn_([this] { MarkDirty(); }) {}

Presentation::~Presentation() = default;

void Presentation::CheckOpen() const {
  if (closed_) Fail("The presentation \"" + U8(name_) + "\" has been closed");
  app_.CheckRunning();
}

// After a save, path_ holds the folder, so the full name is folder plus leaf. An unsaved
// presentation reports only its name.
Text Presentation::FullName() const { return path_.empty() ? name_ : JoinPath(path_, name_); }

DocumentWindow& Presentation::Window() {
  CheckOpen();
  if (!window_) Fail("The presentation has no window");
  return *window_;
}

// Used for slides that arrive with an id. A nonpositive id or one already in use becomes slideIds_
// + 1, and slideIds_ is raised to the largest id used, so Slides::Add never repeats it. Example:
// with slideIds_ 5, asking for 9 gives 9; asking for an existing 3 gives 6. The presentation is
// not marked dirty.
Slide& Presentation::AppendSlide(int slideId, int layout) {
  if (slideId <= 0) slideId = slideIds_ + 1;
  for (auto& s : slides_)
    if (s->SlideID() == slideId) slideId = slideIds_ + 1;
  slideIds_ = std::max(slideIds_, slideId);
  slides_.push_back(std::make_unique<Slide>(*this, slideId, layout));
  ++slideOrder_;
  return *slides_.back();
}

// When no format object exists nothing is written, yet the presentation still takes the new name
// and counts as saved.
void Presentation::WriteTo(const Text& fullName) {
  if (app_.format_) app_.format_->Save(*this, fullName);
  path_ = FolderOfPath(fullName);
  name_ = LeafOfPath(fullName);
  saved_ = true;
}

// BeforeSave handlers may cancel or even close the presentation, so both are checked before
// writing. An untitled presentation asks for a path, and a declined prompt saves nothing. The
// read-only check applies only to presentations that already have a path.
void Presentation::Save() {
  CheckOpen();
  bool cancel = false;
  app_.PresentationBeforeSave.Raise(*this, cancel);
  if (cancel || closed_) return;
  if (path_.empty()) {
    auto chosen =
        AskSaveAsPath(app_.ui_, name_, u".pptx", "Presentation.Save: the presentation has no file name and nobody to ask");
    if (!chosen) return;
    WriteTo(*chosen);
    readOnly_ = false;
    return;
  }
  // Saving an untitled presentation under a chosen path clears readOnly_, but saving in place is
  // refused while readOnly_ is set.
  if (readOnly_) Fail("The presentation \"" + U8(name_) + "\" is read-only");
  WriteTo(FullName());
}

void Presentation::SaveAs(const Text& fileName) {
  CheckOpen();
  if (fileName.empty()) Fail("Presentation.SaveAs: empty file name");
  bool cancel = false;
  app_.PresentationBeforeSave.Raise(*this, cancel);
  if (cancel || closed_) return;
  // Relative names are made absolute first, so the stored path and name always describe an
  // absolute location.
  WriteTo(AbsolutePath(fileName));
  readOnly_ = false;
}

void Presentation::Close() {
  CheckOpen();
  // Application::Remove is what sets closed_, so later calls on this presentation fail in
  // CheckOpen.
  app_.Remove(this);
}

void Presentation::PrintOut() {
  CheckOpen();
  // A Print handler may close the presentation, and then the print is not counted.
  app_.PresentationPrint.Raise(*this);
  if (closed_) return;
  ++printCount_;
}

namespace {

// Only centre and right map to their own alignment; every other value, including unknown ones,
// becomes Left.
pdf::BlockAlignment FromPpt(int alignment) {
  return alignment == ui::ppAlignCenter ? pdf::BlockAlignment::Centre
                                    : alignment == ui::ppAlignRight ? pdf::BlockAlignment::Right : pdf::BlockAlignment::Left;
}

// CR, LF and CRLF each end one paragraph. A trailing break adds no empty last line, and empty text
// yields no lines. Example: "a\r\nb\n" gives ["a", "b"], while "a\n\nb" gives ["a", "", "b"].
std::vector<Text> SplitParagraphs(const Text& t) {
  std::vector<Text> out;
  size_t start = 0;
  while (start <= t.size()) {
    size_t p = t.find_first_of(u"\r\n", start);
    if (p == Text::npos) {
      if (start < t.size()) out.push_back(t.substr(start));
      break;
    }
    out.push_back(t.substr(start, p - start));
    start = p + 1;
    if (t[p] == u'\r' && start < t.size() && t[start] == u'\n') ++start;
  }
  return out;
}

// A slide drawn into the rectangle (x, y, w, h) of a page, scaled to fit.
void DrawSlide(const Slide& slide, const Master& master, double x, double y, double w, double h, bool frame,
               pdf::FixedPage& page) {
  // One scale keeps the aspect ratio and the slide is centred in the box. Example: a 960x540
  // master in a 300x300 cell gives s = 0.3125, a 300x168.75 slide and a vertical offset of 65.625.
  double s = std::min(w / master.Width(), h / master.Height());
  double ox = x + (w - master.Width() * s) / 2, oy = y + (h - master.Height() * s) / 2;
  if (frame) {
    pdf::FixedBlock f;
    f.left = ox;
    f.top = oy;
    f.width = master.Width() * s;
    f.height = master.Height() * s;
    f.framed = true;
    page.blocks.push_back(f);
  }
  for (auto& shape : slide.AllShapes()) {
    const ui::MemoryTextStory& story = shape->TextFrame().Story();
    // Shapes with no text produce no block, so empty placeholders leave no trace on the page.
    if (story.Length() == 0) continue;
    pdf::FixedBlock b;
    b.left = ox + shape->Left() * s;
    b.top = oy + shape->Top() * s;
    b.width = shape->Width() * s;
    b.height = shape->Height() * s;
    b.lines = SplitParagraphs(story.GetText());
    // Font size and alignment come only from the first character and first paragraph. Scaling is
    // floored at 1 point so tiny cells still get a usable size.
    b.fontSize = std::max(1.0, static_cast<double>(story.FormatAt(0).size) * s);
    b.alignment = FromPpt(story.AlignmentOfParagraphAt(0));
    page.blocks.push_back(std::move(b));
  }
}

void DrawHeaderFooter(const Master& master, pdf::FixedPage& page) {
  const HeaderFooter& h = master.HeadersFooters().Header();
  const HeaderFooter& f = master.HeadersFooters().Footer();
  // Hidden or empty entries are skipped. Blocks use 36-point side margins, with the header at 20
  // and the footer 34 points above the page bottom.
  auto put = [&](const HeaderFooter& hf, double top) {
    if (!hf.Visible() || hf.Text().empty()) return;
    pdf::FixedBlock b;
    b.left = 36;
    b.top = top;
    b.width = page.width - 72;
    b.height = 14;
    b.fontSize = 10;
    b.lines = SplitParagraphs(hf.Text());
    page.blocks.push_back(std::move(b));
  };
  put(h, 20);
  put(f, page.height - 34);
}

}  // namespace

pdf::FixedDocument Presentation::Layout(int outputType, bool frameSlides, int handoutOrder, bool includeDocProps) const {
  pdf::FixedDocument doc;
  doc.includeDocProperties = includeDocProps;
  // Document information is taken from the built-in properties whether or not includeDocProps asks
  // for them to be embedded.
  doc.info = DocumentInfoOf(builtIn_, u"PowerPoint");
  std::vector<const Slide*> slides;
  for (auto& s : slides_) slides.push_back(s.get());

  switch (outputType) {
    case kOutputSlides:
      for (const Slide* s : slides) {
        pdf::FixedPage page;
        page.width = slideMaster_.Width();
        page.height = slideMaster_.Height();
        DrawSlide(*s, slideMaster_, 0, 0, page.width, page.height, false, page);
        doc.pages.push_back(std::move(page));
      }
      break;
    case kOutputOneSlideHandouts:
    case kOutputTwoSlideHandouts:
    case kOutputThreeSlideHandouts:
    case kOutputFourSlideHandouts:
    case kOutputSixSlideHandouts:
    case kOutputNineSlideHandouts: {
      // The grid defaults to 1x1 for one-slide handouts. Two- and three-slide handouts stack
      // slides in a single column.
      int cols = 1, rows = 1;
      switch (outputType) {
        case kOutputTwoSlideHandouts: rows = 2; break;
        case kOutputThreeSlideHandouts: rows = 3; break;
        case kOutputFourSlideHandouts: cols = 2, rows = 2; break;
        case kOutputSixSlideHandouts: cols = 2, rows = 3; break;
        case kOutputNineSlideHandouts: cols = 3, rows = 3; break;
        default: break;
      }
      size_t per = static_cast<size_t>(cols * rows);
      // At least one page is produced even with no slides, and the break below stops after that
      // single empty page.
      for (size_t first = 0; first < std::max<size_t>(slides.size(), 1); first += per) {
        pdf::FixedPage page;
        DrawHeaderFooter(handoutMaster_, page);
        // Cells share the page inside 36-point side margins, a 54-point top and a total vertical
        // allowance of 108, with 12-point gaps. Example: with two columns, cw = (width - 72 - 12)
        // / 2.
        double top = 54, gap = 12, cw = (page.width - 72 - gap * (cols - 1)) / cols,
               ch = (page.height - 108 - gap * (rows - 1)) / rows;
        for (size_t k = 0; k < per && first + k < slides.size(); ++k) {
          int i = static_cast<int>(k);
          // 2: horizontal first (along a row), 1: vertical first (down a column).
          int col = handoutOrder == 1 ? i / rows : i % cols;
          int row = handoutOrder == 1 ? i % rows : i / cols;
          DrawSlide(*slides[first + k], slideMaster_, 36 + col * (cw + gap), top + row * (ch + gap), cw, ch, frameSlides,
                    page);
        }
        doc.pages.push_back(std::move(page));
        if (slides.empty()) break;
      }
      break;
    }
    case kOutputNotesPages:
      for (const Slide* s : slides) {
        pdf::FixedPage page;
        DrawHeaderFooter(notesMaster_, page);
        // The slide fills the upper half of a notes page and the notes text the lower half; a
        // slide without notes gets no text block.
        DrawSlide(*s, slideMaster_, 54, 54, page.width - 108, page.height / 2 - 72, frameSlides, page);
        if (!s->NotesText().empty()) {
          pdf::FixedBlock b;
          b.left = 54;
          b.top = page.height / 2;
          b.width = page.width - 108;
          b.height = page.height / 2 - 72;
          b.lines = SplitParagraphs(s->NotesText());
          page.blocks.push_back(std::move(b));
        }
        doc.pages.push_back(std::move(page));
      }
      break;
    case kOutputOutline: {
      std::vector<Text> lines;
      for (const Slide* s : slides) {
        bool first = true;
        for (auto& shape : s->AllShapes())
          for (auto& l : SplitParagraphs(shape->TextFrame().Story().GetText())) {
            // The first line of each slide carries its 1-based number and two spaces; later lines
            // are indented six spaces to line up beneath it.
            lines.push_back(first ? Num(s->SlideIndex()) + u"  " + l : u"      " + l);
            first = false;
          }
        // A slide with no text still appears in the outline, as its number alone.
        if (first) lines.push_back(Num(s->SlideIndex()));
      }
      const size_t perPage = 48;
      size_t next = 0;
      // do-while yields one page even when there are no lines, with 48 lines per page.
      do {
        pdf::FixedPage page;
        DrawHeaderFooter(handoutMaster_, page);
        pdf::FixedBlock b;
        b.left = 54;
        b.top = 60;
        b.width = page.width - 108;
        b.height = page.height - 120;
        for (size_t i = 0; i < perPage && next < lines.size(); ++i) b.lines.push_back(lines[next++]);
        if (!b.lines.empty()) page.blocks.push_back(std::move(b));
        doc.pages.push_back(std::move(page));
      } while (next < lines.size());
      break;
    }
    default:
      Fail("ExportAsFixedFormat: output type " + std::to_string(outputType) + " is not offered");
  }
  return doc;
}

void Presentation::ExportAsFixedFormat(const Text& path, const ExportOptions& options) {
  CheckOpen();
  // The checks run in a fixed order: format, range, path, exporter. Layout can still throw for an
  // unknown output type.
  if (options.fixedFormatType != kFixedFormatTypePDF) Fail("ExportAsFixedFormat: only PDF (2) is supported");
  // The layout always takes every slide: a range of them cannot be asked for.
  if (options.rangeType != 1) Fail("ExportAsFixedFormat: only all slides (RangeType 1) are offered");
  if (path.empty()) Fail("ExportAsFixedFormat: empty file name");
  if (!app_.exporter_) Fail("ExportAsFixedFormat: no PDF exporter is available");
  pdf::FixedDocument doc =
      Layout(options.outputType, options.frameSlides != 0, options.handoutOrder, options.includeDocProperties);
  // Slide and notes layouts give no pages when there are no slides, so export stops here; handout
  // and outline layouts always give at least one page.
  if (doc.pages.empty()) Fail("ExportAsFixedFormat: the presentation has no slide");
  app_.exporter_->Export(doc, path);
}

// =============================================================================================
// Presentations, file dialog, application

int Presentations::Count() const { return static_cast<int>(app_.presentations_.size()); }

Presentation& Presentations::Item(int index) const {
  app_.CheckRunning();
  return ItemAt(app_.presentations_, index, "Presentations");
}

Presentation& Presentations::Item(const Text& name) const {
  app_.CheckRunning();
  return ItemNamed(app_.presentations_, name, "Presentations", "presentation");
}

// Untitled names share one application-wide counter, so the third untitled presentation is
// "Presentation3" whether made by Add or by an untitled Open. With a window it becomes the active
// one.
Presentation& Presentations::Add(int withWindow) const {
  app_.CheckRunning();
  app_.presentations_.push_back(std::make_unique<Presentation>(app_, u"Presentation" + Num(++app_.untitledCounter_)));
  Presentation& p = *app_.presentations_.back();
  if (withWindow != 0) {
    p.window_ = std::make_unique<DocumentWindow>(p);
    app_.activeWindow_ = p.window_.get();
  }
  return p;
}

// The presentation joins the application's list only after Load succeeds, so a failing load leaves
// the list unchanged. An untitled open gets a generated name and no path, so a later Save prompts
// for one. Read-only applies only to titled opens.
Presentation& Presentations::Open(const Text& fileName, int readOnly, int untitled, int withWindow) const {
  app_.CheckRunning();
  Text full = AbsolutePath(fileName);
  if (!FileExistsAt(full)) Fail("Presentations.Open: PowerPoint can't open \"" + U8(fileName) + "\": no such file");
  if (!app_.format_) Fail("Presentations.Open: no file format is available");
  if (!untitled) RemoveStaleWorkFilesOfDocument(full);
  auto p = std::make_unique<Presentation>(app_, untitled ? u"Presentation" + Num(++app_.untitledCounter_) : LeafOfPath(full));
  if (!untitled) p->path_ = FolderOfPath(full);
  app_.format_->Load(full, *p);
  p->readOnly_ = readOnly != 0 && !untitled;
  // Set after loading, so the changes Load makes do not count as unsaved edits.
  p->saved_ = true;
  if (withWindow != 0) {
    p->window_ = std::make_unique<DocumentWindow>(*p);
    if (!p->slides_.empty()) {
      p->window_->View().SetShown(p->slides_.front().get());
      p->window_->Selection().Selected() = {p->slides_.front().get()};
    }
  }
  app_.presentations_.push_back(std::move(p));
  Presentation& opened = *app_.presentations_.back();
  if (opened.window_) app_.activeWindow_ = opened.window_.get();
  return opened;
}

// Returns -1 when a file was chosen and 0 on cancel, an empty name or a folder. chosen_ is cleared
// first, so Execute after a cancelled Show does nothing.
int FileDialog::Show() {
  app_.CheckRunning();
  chosen_.clear();
  if (!app_.ui_) Fail("FileDialog.Show: nobody to ask");
  Text name = initial_;
  if (!app_.ui_->PromptForFileName(u"Save As", true, name) || name.empty()) return 0;
  // A bare name is taken in the folder the dialog shows (the initial name's folder), and a
  // name without an extension gets the presentation's.
  const size_t slash = initial_.rfind(u'/');
  // Example: "/docs/deck.pptx" gives "/docs", "/deck" gives "/", and a bare "deck" gives an empty
  // folder.
  const Text folder = slash == Text::npos ? Text() : slash == 0 ? Text(u"/") : initial_.substr(0, slash);
  name = SaveAsTarget(folder, name, u".pptx");
  if (name.empty()) return 0;  // a folder, no file chosen
  chosen_ = name;
  return -1;
}

void FileDialog::Execute() {
  app_.CheckRunning();
  if (chosen_.empty()) return;
  // The chosen name is saved against whichever presentation is active when Execute runs, not the
  // one active at Show.
  app_.ActivePresentation().SaveAs(chosen_);
}

Application::Application(ui::UserInterface* ui, pdf::IFixedFormatExporter* exporter, IPresentationFormat* format)
    : ui_(ui), exporter_(exporter), format_(format) {}

Application::~Application() = default;

void Application::CheckRunning() const {
  if (quit_) Fail("PowerPoint has been closed (Quit)");
}

// The active presentation is always the one behind the active window, so presentations opened
// without a window never become active.
Presentation& Application::ActivePresentation() {
  CheckRunning();
  if (!activeWindow_) Fail("ActivePresentation: no presentation is open in a window");
  return activeWindow_->Presentation();
}

DocumentWindow& Application::ActiveWindow() {
  CheckRunning();
  if (!activeWindow_) Fail("ActiveWindow: no window is open");
  return *activeWindow_;
}

void Application::SetPosition(float left, float top, float width, float height) {
  if (!std::isfinite(left) || !std::isfinite(top)) Fail("Application: invalid position");
  CheckSize(width, "Application.Width");
  CheckSize(height, "Application.Height");
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

std::unique_ptr<FileDialog> Application::FileDialog(int type) {
  CheckRunning();
  if (type != kFileDialogSaveAs) Fail("FileDialog: type " + std::to_string(type) + " is not offered");
  return std::make_unique<class FileDialog>(*this, type);
}

void Application::Remove(Presentation* p) {
  // The presentation is marked closed only when MoveToClosed reports that it moved the
  // presentation.
  if (MoveToClosed(presentations_, closed_, p)) p->closed_ = true;
  if (activeWindow_ && &activeWindow_->Presentation() == p) {
    activeWindow_ = nullptr;
    // Walks the list from the back, so the most recently added presentation that has a window
    // becomes active.
    for (auto it = presentations_.rbegin(); it != presentations_.rend(); ++it)
      if ((*it)->window_) {
        activeWindow_ = (*it)->window_.get();
        break;
      }
  }
}

// Calling Quit again does nothing. Presentations are removed newest first, and quit_ is set only
// afterwards, so CheckRunning then fails on every later call into the application.
void Application::Quit() {
  if (quit_) return;
  while (!presentations_.empty()) Remove(presentations_.back().get());
  quit_ = true;
}

}  // namespace office::powerpoint
