#pragma once
// The in-memory PowerPoint host: the parts of PowerPoint's object model that the add-in, its
// tests and the host program use. Objects are owned by their parent (application ->
// presentations -> slides -> shapes); references stay valid until the parent removes them
// (a closed presentation's objects fail cleanly when used). Every failing call throws
// PlatformError. Shape text is a ui::MemoryTextStory reached through PptTextRange.
//
// Each object keeps a reference to the one that owns it; the application keeps pointers to
// the user interface, PDF exporter and presentation format it is given, which must outlive
// it.
//
//   powerpoint::Application app(&ui, &exporter);
//   auto& pres = app.Presentations().Add();                  // with a window
//   auto& slide = pres.Slides().Add(1, powerpoint::kLayoutBlank);   // raises PresentationNewSlide
//   slide.Tags().Add(u"xMarkingName", u"{...}");
//   auto& box = slide.Shapes().AddTextbox(1, 0, 500, 960, 40);
//   box.TextFrame().TextRange()->SetText(u"SECRET");
#include <functional>
#include <memory>
#include <vector>

#include "office/common/document_properties.h"
#include "office/common/host_event.h"
#include "office/common/fixed_document.h"
#include "ui/ppt_text_range.h"
#include "os/text.h"
#include "ui/user_interface.h"

namespace office {
using os::Text;
using ui::UserInterface;
}  // namespace office

namespace office::powerpoint {

class Application;
class Presentation;
class Slide;
class DocumentWindow;

constexpr int kLayoutBlank = 12;            // ppLayoutBlank
constexpr int kShapeTextBox = 17;           // msoTextBox
constexpr int kFileDialogSaveAs = 2;        // msoFileDialogSaveAs
constexpr int kFixedFormatTypePDF = 2;      // ppFixedFormatTypePDF
// Print output types (PpPrintOutputType).
constexpr int kOutputSlides = 1, kOutputTwoSlideHandouts = 2, kOutputThreeSlideHandouts = 3,
              kOutputSixSlideHandouts = 4, kOutputNotesPages = 5, kOutputOutline = 6,
              kOutputFourSlideHandouts = 8, kOutputNineSlideHandouts = 9, kOutputOneSlideHandouts = 10;

class TextFrame {
 public:
  TextFrame();
  // Empties the text.
  void DeleteText();
  // The range over the whole text.
  std::shared_ptr<ui::PptTextRange> TextRange();
  bool HasText() const { return story_->Length() > 0; }
  int Orientation() const { return orientation_; }
  void SetOrientation(int o) { orientation_ = o; }
  ui::MemoryTextStory& Story() { return *story_; }
  const ui::MemoryTextStory& Story() const { return *story_; }

 private:
  std::shared_ptr<ui::MemoryTextStory> story_;
  int orientation_ = 1;
};

class Shape {
 public:
  Shape(Slide& slide, int id, int type, Text name, float left, float top, float width, float height);
  Slide& Parent() { return slide_; }
  int Id() const { return id_; }
  int Type() const { return type_; }
  const Text& Name() const { return name_; }
  void SetName(const Text& name);
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  bool HasTextFrame() const { return true; }
  class TextFrame& TextFrame();
  const class TextFrame& TextFrame() const { return frame_; }
  // Removes the shape from its slide; it must not be used afterwards.
  void Delete();
  bool Deleted() const { return deleted_; }

 private:
  friend class Shapes;
  void CheckAlive() const;
  Slide& slide_;
  int id_, type_;
  Text name_;
  float left_, top_, width_, height_;
  class TextFrame frame_;
  bool deleted_ = false;
};

class Shapes {
 public:
  int Count() const;
  // From 1, in z-order (the last added is last); out of range fails.
  Shape& Item(int index) const;
  // By name (exact); a missing name fails.
  Shape& Item(const Text& name) const;
  // A text box appended last, named "TextBox <id>". Orientation 1..6 (1 horizontal).
  Shape& AddTextbox(int orientation, float left, float top, float width, float height) const;

 private:
  friend class Slide;
  explicit Shapes(Slide& slide) : slide_(slide) {}
  Slide& slide_;
};

// Slide tags: names are kept upper-cased (as PowerPoint does) and matched ignoring case.
class Tags {
 public:
  int Count() const;
  // Adds the tag, or replaces the value of a tag of that name.
  void Add(const Text& name, const Text& value) const;
  // The value; a missing tag reads as the empty text.
  Text Item(const Text& name) const;
  Text Name(int index) const;   // from 1
  Text Value(int index) const;  // from 1
  void Delete(const Text& name) const;

 private:
  friend class Slide;
  explicit Tags(Slide& slide) : slide_(slide) {}
  Slide& slide_;
};

class Slide {
 public:
  Slide(Presentation& pres, int slideId, int layout);
  Presentation& Parent() { return pres_; }
  const Presentation& Parent() const { return pres_; }
  // Position in the presentation, from 1.
  int SlideIndex() const;
  int SlideID() const { return slideId_; }
  int Layout() const { return layout_; }
  class Tags Tags() {
    Fill();
    return powerpoint::Tags(*this);
  }
  class Shapes Shapes() {
    Fill();
    return powerpoint::Shapes(*this);
  }
  // The notes page text (shown on notes pages).
  const Text& NotesText() const { return notes_; }
  void SetNotesText(const Text& t);
  // Removes the slide; it must not be used afterwards.
  void Delete();
  bool Deleted() const { return deleted_; }

  // For formats and the object model.
  std::vector<std::unique_ptr<Shape>>& AllShapes() {
    Fill();
    return shapes_;
  }
  const std::vector<std::unique_ptr<Shape>>& AllShapes() const {
    Fill();
    return shapes_;
  }
  std::vector<std::pair<Text, Text>>& AllTags() {
    Fill();
    return tags_;
  }
  const std::vector<std::pair<Text, Text>>& AllTags() const {
    Fill();
    return tags_;
  }
  void CheckAlive() const;
  int NextShapeId() {
    Fill();
    return ++shapeIds_;
  }
  // A format may leave a slide's shapes and tags to be read on first use: the fill runs once,
  // before anything reads or adds shapes or tags, and leaves the presentation's Saved state
  // as it was. A fill that fails leaves the slide without shapes and tags and fails again on
  // the next use.
  void SetPendingFill(std::function<void(Slide&)> fill) { pending_ = std::move(fill); }

 private:
  friend class Shape;
  friend class Shapes;
  friend class Tags;
  Presentation& pres_;
  int slideId_;
  int layout_;
  Text notes_;
  std::vector<std::unique_ptr<Shape>> shapes_;
  std::vector<std::unique_ptr<Shape>> removedShapes_;
  std::vector<std::pair<Text, Text>> tags_;
  int shapeIds_ = 1;
  bool deleted_ = false;
  mutable std::function<void(Slide&)> pending_;
  void Fill() const {
    if (pending_) RunPendingFill();
  }
  void RunPendingFill() const;
};

class Slides {
 public:
  int Count() const;
  Slide& Item(int index) const;  // from 1
  Slide& FindBySlideID(int id) const;
  // Inserts a slide at index (1..Count+1), shows and selects it in the presentation's
  // window, then raises PresentationNewSlide.
  Slide& Add(int index, int layout = kLayoutBlank) const;

 private:
  friend class Presentation;
  explicit Slides(Presentation& pres) : pres_(pres) {}
  Presentation& pres_;
};

// One header or footer of a master (HeadersFooters.Header / .Footer).
class HeaderFooter {
 public:
  explicit HeaderFooter(Presentation& pres, bool visible) : pres_(pres), visible_(visible) {}
  // msoTrue (-1) or msoFalse (0); setting any non-zero value shows it.
  int Visible() const { return visible_ ? -1 : 0; }
  void SetVisible(int v);
  const os::Text& Text() const { return text_; }
  void SetText(const os::Text& t);

 private:
  Presentation& pres_;
  bool visible_;
  os::Text text_;
};

class HeadersFooters {
 public:
  HeadersFooters(Presentation& pres, bool visible) : header_(pres, visible), footer_(pres, visible) {}
  HeaderFooter& Header() { return header_; }
  HeaderFooter& Footer() { return footer_; }
  const HeaderFooter& Header() const { return header_; }
  const HeaderFooter& Footer() const { return footer_; }

 private:
  HeaderFooter header_, footer_;
};

class Master {
 public:
  Master(Presentation& pres, float width, float height, bool hfVisible)
      : pres_(pres), width_(width), height_(height), hf_(pres, hfVisible) {}
  float Width() const { return width_; }
  float Height() const { return height_; }
  void SetWidth(float w);
  void SetHeight(float h);
  class HeadersFooters& HeadersFooters() { return hf_; }
  const class HeadersFooters& HeadersFooters() const { return hf_; }

 private:
  Presentation& pres_;
  float width_, height_;
  class HeadersFooters hf_;
};

// The slides selected in a window (Selection.SlideRange).
class SlideRange {
 public:
  int Count() const { return slides_ ? static_cast<int>(slides_->size()) : 0; }
  Slide& Item(int index) const;  // from 1

 private:
  friend class Selection;
  std::shared_ptr<const std::vector<Slide*>> slides_;
};

class Selection {
 public:
  explicit Selection(DocumentWindow& w) : window_(w) {}
  // The selected slides in presentation order; none selected fails ("nothing selected").
  // The order is worked out once per change of the selection or of the slide order, so a
  // walk that takes the range afresh for every slide stays linear.
  class SlideRange SlideRange() const;
  // Selects the given slides (by index from 1).
  void SelectSlides(const std::vector<int>& indexes);
  // The selection, to change it (every call counts as a change) or to read it.
  std::vector<Slide*>& Selected() {
    ++version_;
    return selected_;
  }
  const std::vector<Slide*>& Selected() const { return selected_; }

 private:
  DocumentWindow& window_;
  std::vector<Slide*> selected_;
  unsigned long long version_ = 0;
  // The last range handed out, with the selection and slide-order versions it was made from.
  mutable std::shared_ptr<const std::vector<Slide*>> ordered_;
  mutable unsigned long long orderedVersion_ = 0, orderedSlideOrder_ = 0;
};

class View {
 public:
  explicit View(DocumentWindow& w) : window_(w) {}
  // The slide shown; an empty presentation fails.
  class Slide& Slide() const;
  void GotoSlide(int index);
  void SetShown(class Slide* s) { shown_ = s; }
  class Slide* Shown() const { return shown_; }

 private:
  DocumentWindow& window_;
  class Slide* shown_ = nullptr;
};

class DocumentWindow {
 public:
  explicit DocumentWindow(class Presentation& pres);
  class Presentation& Presentation() { return pres_; }
  class Selection& Selection() { return selection_; }
  class View& View() { return view_; }
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  void SetPosition(float left, float top, float width, float height);
  void Activate();
  // Drops a slide that is being deleted from the view and the selection.
  void Forget(class Slide* s);

 private:
  class Presentation& pres_;
  class Selection selection_;
  class View view_;
  float left_ = 0, top_ = 0, width_ = 1280, height_ = 720;
};

// Options of Presentation.ExportAsFixedFormat (defaults as the PDF export passes them).
struct ExportOptions {
  int fixedFormatType = kFixedFormatTypePDF;
  int intent = 2;           // print
  int frameSlides = -1;     // msoTrue
  int handoutOrder = 2;     // horizontal first
  int outputType = kOutputSlides;
  int printHiddenSlides = 0;
  int rangeType = 1;        // all slides
  Text slideShowName = u"SlideShowName";
  bool includeDocProperties = true;
  bool keepIRMSettings = false;
  bool docStructureTags = true;
  bool bitmapMissingFonts = true;
  bool useISO19005_1 = false;
};

class FormatState {
 public:
  virtual ~FormatState() = default;
};

class Presentation {
 public:
  Presentation(Application& app, Text name);
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  Application& Parent() { return app_; }
  const Text& Name() const { return name_; }
  const Text& Path() const { return path_; }
  Text FullName() const;
  // msoTrue when nothing changed since the last save.
  bool Saved() const { return saved_; }
  void SetSaved(bool v) { saved_ = v; }
  bool ReadOnly() const { return readOnly_; }
  bool Closed() const { return closed_; }

  class Slides Slides() { return powerpoint::Slides(*this); }
  Master& SlideMaster() { return slideMaster_; }
  Master& NotesMaster() { return notesMaster_; }
  Master& HandoutMaster() { return handoutMaster_; }
  const Master& SlideMaster() const { return slideMaster_; }
  const Master& NotesMaster() const { return notesMaster_; }
  const Master& HandoutMaster() const { return handoutMaster_; }
  office::CustomDocumentProperties& CustomDocumentProperties() { return custom_; }
  const office::CustomDocumentProperties& CustomDocumentProperties() const { return custom_; }
  office::BuiltInDocumentProperties& BuiltInDocumentProperties() { return builtIn_; }
  const office::BuiltInDocumentProperties& BuiltInDocumentProperties() const { return builtIn_; }
  // The presentation's window; one opened without a window has none (fails).
  bool HasWindow() const { return window_ != nullptr; }
  DocumentWindow& Window();

  // Raises PresentationBeforeSave; unless cancelled, a presentation without a file asks the
  // user interface for a name (cancelled: nothing saved, no error); a read-only one fails.
  void Save();
  void SaveAs(const Text& fileName);
  // Closes without saving; its objects must not be used afterwards.
  void Close();
  // Raises PresentationPrint, then prints.
  void PrintOut();
  int PrintCount() const { return printCount_; }
  // Lays the presentation out for the output type and hands it to the exporter. Only PDF
  // (2) and the output types 1-6 and 8-10 are offered.
  void ExportAsFixedFormat(const Text& path, const ExportOptions& options = {});
  pdf::FixedDocument Layout(int outputType, bool frameSlides, int handoutOrder, bool includeDocProps) const;

  // For formats and the object model.
  // (Every call of the changing form counts as a change of the slide order.)
  std::vector<std::unique_ptr<Slide>>& AllSlides() {
    ++slideOrder_;
    return slides_;
  }
  const std::vector<std::unique_ptr<Slide>>& AllSlides() const { return slides_; }
  // Changes whenever slides are added, removed or moved.
  unsigned long long SlideOrder() const { return slideOrder_; }
  // Appends a slide without raising an event (formats loading a file).
  Slide& AppendSlide(int slideId, int layout = kLayoutBlank);
  std::shared_ptr<FormatState> formatState;
  void CheckOpen() const;
  void MarkDirty() { saved_ = false; }

 private:
  friend class Application;
  friend class Presentations;
  friend class Slides;
  friend class Slide;
  friend class DocumentWindow;
  void WriteTo(const Text& fullName);

  Application& app_;
  Text name_, path_;
  bool saved_ = true, readOnly_ = false, closed_ = false;
  std::vector<std::unique_ptr<Slide>> slides_;
  std::vector<std::unique_ptr<Slide>> removedSlides_;
  Master slideMaster_, notesMaster_, handoutMaster_;
  office::CustomDocumentProperties custom_;
  office::BuiltInDocumentProperties builtIn_;
  std::unique_ptr<DocumentWindow> window_;
  int slideIds_ = 255;
  int printCount_ = 0;
  unsigned long long slideOrder_ = 1;
};

// A format that reads and writes presentation files (the OOXML codec of the host program).
class IPresentationFormat {
 public:
  virtual ~IPresentationFormat() = default;
  // Fills pres (no slides) from the file; a file it cannot read fails.
  virtual void Load(const Text& path, Presentation& pres) = 0;
  virtual void Save(const Presentation& pres, const Text& path) = 0;
};

class Presentations {
 public:
  int Count() const;
  Presentation& Item(int index) const;          // from 1
  Presentation& Item(const Text& name) const;   // by Name, ignoring case
  // A new, empty presentation ("Presentation1", ...); with a window it becomes active.
  Presentation& Add(int withWindow = -1) const;
  // Open(FileName, ReadOnly, Untitled, WithWindow) with Office tri-states (-1 true, 0 false).
  // Untitled opens a copy without a file name. A missing file or one the format cannot read
  // fails.
  Presentation& Open(const Text& fileName, int readOnly = 0, int untitled = 0, int withWindow = -1) const;

 private:
  friend class Application;
  explicit Presentations(Application& app) : app_(app) {}
  Application& app_;
};

// The application's file dialog (only Save As is offered).
class FileDialog {
 public:
  FileDialog(Application& app, int type) : app_(app), type_(type) {}
  int Type() const { return type_; }
  const Text& InitialFileName() const { return initial_; }
  void SetInitialFileName(const Text& n) { initial_ = n; }
  // Asks the user interface; -1 when the user pressed the action button, 0 when cancelled
  // (or when the answer names a folder). A bare name is taken in the initial name's folder.
  int Show();
  // Performs the action for the chosen file: saves the active presentation under it.
  // Does nothing when nothing was chosen.
  void Execute();
  const Text& SelectedItem() const { return chosen_; }

 private:
  Application& app_;
  int type_;
  Text initial_, chosen_;
};

class Application {
 public:
  // ui answers the Save As prompts and the file dialog; exporter writes ExportAsFixedFormat;
  // format reads and writes files. Each may be null: saving then keeps the presentation in
  // memory only (Path and Name are set, nothing is written), opening and exporting fail.
  explicit Application(UserInterface* ui = nullptr, pdf::IFixedFormatExporter* exporter = nullptr,
                       IPresentationFormat* format = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  class Presentations Presentations() { return powerpoint::Presentations(*this); }
  // The presentation of the active window; none fails.
  Presentation& ActivePresentation();
  DocumentWindow& ActiveWindow();
  bool HasActiveWindow() const { return activeWindow_ != nullptr; }
  // The application window's place and size.
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  void SetPosition(float left, float top, float width, float height);
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  // FileDialog(type): only msoFileDialogSaveAs (2) is offered.
  std::unique_ptr<class FileDialog> FileDialog(int type);
  // Closes every presentation; the application cannot be used afterwards.
  void Quit();
  bool HasQuit() const { return quit_; }

  void SetUserInterface(UserInterface* ui) { ui_ = ui; }
  UserInterface* GetUserInterface() const { return ui_; }
  void SetExporter(pdf::IFixedFormatExporter* e) { exporter_ = e; }
  void SetFormat(IPresentationFormat* f) { format_ = f; }
  IPresentationFormat* Format() const { return format_; }

  HostEvent<Slide&> PresentationNewSlide;
  HostEvent<Presentation&, bool&> PresentationBeforeSave;  // Cancel
  HostEvent<Presentation&> PresentationPrint;

 private:
  friend class Presentation;
  friend class Presentations;
  friend class DocumentWindow;
  friend class FileDialog;
  void CheckRunning() const;
  void Remove(Presentation* p);

  UserInterface* ui_;
  pdf::IFixedFormatExporter* exporter_;
  IPresentationFormat* format_;
  std::vector<std::unique_ptr<Presentation>> presentations_;
  std::vector<std::unique_ptr<Presentation>> closed_;
  DocumentWindow* activeWindow_ = nullptr;
  int untitledCounter_ = 0;
  float left_ = 0, top_ = 0, width_ = 1280, height_ = 800;
  bool visible_ = true;
  bool quit_ = false;
};

}  // namespace office::powerpoint
