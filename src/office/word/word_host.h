#pragma once
// The in-memory Word host: the parts of Word's object model that the add-in, its tests and
// the host program use.
//
// Text lives in stories: each section has a body story and three header and three footer
// stories (index 1 primary, 2 first page, 3 even pages). A story is a run of characters in
// which "\r" ends a paragraph; it always ends with a final paragraph mark that cannot be
// deleted. Every character carries its character format and every paragraph mark the
// paragraph's alignment.
//
// A Range is a value: a story and a span [Start, End). It follows the edits made through it,
// but not those made through other ranges (take it again from its owner, as the add-in does).
// Content controls are anchored in their story and follow every edit. Writing into a control
// whose contents are locked, or deleting one that is locked, fails.
//
// Objects are owned by their parent (application -> documents -> sections -> stories);
// references stay valid until the document is closed, after which using them fails cleanly.
// Every failing call throws PlatformError.
// Each object keeps a reference to the one that owns it; the application keeps pointers to
// the user interface, PDF exporter and document format it is given, which must outlive it.
//
//   word::Application app(&ui, &exporter);
//   auto& doc = app.Documents().Add();                       // raises NewDocument
//   word::Range r = doc.Sections().Item(1).Headers().Item(1).Range();
//   r.Collapse(word::kCollapseStart); r.InsertParagraphAfter();
//   auto& cc = doc.ContentControls().Add(word::kContentControlRichText, r);
//   cc.Range().InsertFile(u"/path/marking.rtf");
//   doc.Variables().Item(u"xMarkingName").SetValue(u"{...}");
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "office/common/document_properties.h"
#include "office/common/host_event.h"
#include "office/common/fixed_document.h"
#include "os/text.h"
#include "ui/format_runs.h"
#include "ui/user_interface.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::word {

class Application;
class Document;
class Story;
class ContentControl;

// Word's numbers, passed as plain numbers by the add-in.
constexpr int kCollapseEnd = 0;    // wdCollapseEnd
constexpr int kCollapseStart = 1;  // wdCollapseStart
constexpr int kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2, kAlignJustify = 3;
constexpr int kContentControlRichText = 0;
constexpr int kContentControlText = 1;
constexpr int kHeaderFooterPrimary = 1, kHeaderFooterFirstPage = 2, kHeaderFooterEvenPages = 3;
constexpr int kExportFormatPDF = 17;  // wdExportFormatPDF
constexpr int kUnitStory = 6;         // wdStory
constexpr int kSeekMainDocument = 0, kSeekCurrentPageHeader = 9, kSeekCurrentPageFooter = 10;

// Character formatting of one character. size 0 and color -1 mean "as the style says".
struct CharFormat {
  Text fontName;
  double size = 0;
  int32_t color = -1;  // 0xBBGGRR as Word's wdColor values
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool operator==(const CharFormat&) const = default;
};

// A run of formatted text and a paragraph made of runs: what rich text is inserted as.
struct RichRun {
  Text text;
  CharFormat format;
};
struct RichParagraph {
  int alignment = kAlignLeft;
  std::vector<RichRun> runs;
};

class Range;

}  // namespace office::word
namespace ui {
class TRichDocument;
}
namespace office::word {

// The paragraphs of a rich-text document as Word inserts them (alignment, fonts, colours,
// styles).
std::vector<RichParagraph> ToRichParagraphs(const ui::TRichDocument& doc);

class Paragraph {
 public:
  Paragraph(Story* story, int start, int end) : story_(story), start_(start), end_(end) {}
  // The paragraph's text with its mark.
  class Range Range() const;
  int Alignment() const;

 private:
  Story* story_;
  int start_, end_;
};

class Paragraphs {
 public:
  int Count() const { return static_cast<int>(spans_.size()); }
  // From 1; out of range fails.
  Paragraph Item(int index) const;
  Paragraph First() const { return Item(1); }
  Paragraph Last() const { return Item(Count()); }

 private:
  friend class Range;
  Story* story_ = nullptr;
  std::vector<std::pair<int, int>> spans_;
};

// The content controls inside a range (or a document's main stories), in document order.
class ContentControls {
 public:
  int Count() const {
    Gather();
    return static_cast<int>(items_.size());
  }
  // From 1; out of range fails.
  ContentControl& Item(int index) const;
  // Adds a control of type over range (any story of the document). A range that cuts
  // through another control, lies in a control whose contents are locked, or belongs to
  // another document fails.
  ContentControl& Add(int type, const Range& range) const;

 private:
  friend class Range;
  friend class Document;
  // The document's collection lists its body controls on first use (Add needs no list).
  void Gather() const;
  Document* doc_ = nullptr;
  mutable bool gathered_ = true;
  mutable std::vector<ContentControl*> items_;
};

// The paragraph format of a range (only the alignment is modelled).
class ParagraphFormat {
 public:
  explicit ParagraphFormat(Range& range) : range_(range) {}
  // The alignment of the range's first paragraph.
  int Alignment() const;
  // Sets the alignment of every paragraph the range touches.
  void SetAlignment(int alignment);

 private:
  Range& range_;
};

class Range {
 public:
  Range(Story* story, int start, int end, ContentControl* owner = nullptr);

  int Start() const { return start_; }
  int End() const { return end_; }
  void SetRange(int start, int end);
  Story& StoryOf() const { return *story_; }
  Document& DocumentOf() const;

  // The characters, paragraph marks as "\r".
  os::Text Text() const;
  // Replaces the range's content with text (new paragraphs inherit the current paragraph's
  // alignment); the range then covers the new text.
  void SetText(const os::Text& text);
  void InsertBefore(const os::Text& text);
  void InsertAfter(const os::Text& text);
  // Collapses to the start (kCollapseStart) or the end (kCollapseEnd). Collapsing to the end
  // of a range that holds the story's final paragraph mark stops before that mark.
  void Collapse(int direction);
  // Inserts a paragraph mark at the end of the range and extends the range over it. At the
  // end of the story the new paragraph goes before the final mark.
  void InsertParagraphAfter();
  class ParagraphFormat ParagraphFormat() { return word::ParagraphFormat(*this); }
  class Paragraphs Paragraphs() const;
  class ContentControls ContentControls() const;
  // Deletes the content (a collapsed range deletes the character after it). The story's
  // final paragraph mark is never deleted: deleting the empty last paragraph removes the
  // paragraph mark before it instead.
  void Delete();
  // Inserts the rich-text file (the RTF dialect the system writes) in place of the range's
  // content; the range then covers the inserted text, which ends with a paragraph mark.
  // A file that cannot be read or is not of that dialect fails and changes nothing.
  void InsertFile(const os::Text& fileName);
  // Inserts paragraphs of runs in place of the range's content (what InsertFile does after
  // reading its file). Each paragraph ends with a paragraph mark.
  void InsertRichText(const std::vector<RichParagraph>& paragraphs);
  // Character format of the range's first character (or the one before a collapsed range).
  CharFormat Font() const;

 private:
  friend class ParagraphFormat;
  Story* story_;
  int start_, end_;
  ContentControl* owner_;  // set for ContentControl.Range: edits go inside the control
};

class ContentControl {
 public:
  ContentControl(Story* story, int start, int end, int type, int id);
  int Type() const { return type_; }
  int ID() const { return id_; }
  const os::Text& Tag() const { return tag_; }
  void SetTag(const os::Text& tag);
  const os::Text& Title() const { return title_; }
  void SetTitle(const os::Text& title);
  bool LockContentControl() const { return lockControl_; }
  void SetLockContentControl(bool on);
  bool LockContents() const { return lockContents_; }
  void SetLockContents(bool on);
  // The control's content; edits through it stay inside the control.
  class Range Range();
  // Removes the control (and its content when deleteContents). A control that is locked
  // fails; so does deleting the content of one whose contents are locked.
  void Delete(bool deleteContents = false);
  bool Deleted() const { return deleted_; }

  // Position in the story (content span).
  int Start() const { return start_; }
  int End() const { return end_; }
  Story& StoryOf() const { return *story_; }

 private:
  friend class Story;
  void CheckAlive() const;
  Story* story_;
  int start_, end_;
  int type_;
  int id_;
  os::Text tag_, title_;
  bool lockControl_ = false, lockContents_ = false;
  bool deleted_ = false;
};

// One story: characters, their formats, paragraph alignments and anchored content controls.
class Story {
 public:
  enum class Kind { Main, Header, Footer };
  Story(Document& doc, Kind kind);
  Story(const Story&) = delete;
  Story& operator=(const Story&) = delete;

  Kind StoryKind() const { return kind_; }
  Document& DocumentOf() const { return doc_; }
  int Length() const {
    Ready();
    return static_cast<int>(chars_.size());
  }
  // The whole story (with its final paragraph mark).
  class Range Range() { return word::Range(this, 0, Length()); }
  os::Text Text(int start, int end) const;
  os::Text Text() const { return Text(0, Length()); }
  const CharFormat& FormatAt(int pos) const;
  // The end of the run of characters from pos on that were given one format together (every
  // character before it has pos's format; the one at it may have it too).
  int FormatRunEnd(int pos) const;
  // Alignment of the paragraph holding pos.
  int AlignmentAt(int pos) const;
  // The same, also giving the position of that paragraph's mark (the last position it holds).
  int AlignmentAt(int pos, int* markPos) const;
  void SetAlignmentOfParagraphs(int start, int end, int alignment);
  // Paragraph spans [start, end) (end after the mark) overlapping [start, end); for an empty
  // span the paragraph holding it.
  std::vector<std::pair<int, int>> ParagraphSpans(int start, int end) const;
  std::vector<std::pair<int, int>> AllParagraphs() const { return ParagraphSpans(0, Length()); }
  // The paragraphs' texts without their marks (what a printed page shows).
  std::vector<os::Text> ParagraphTexts() const;

  // Controls anchored here, in document order.
  std::vector<ContentControl*> Controls() const;
  std::vector<ContentControl*> ControlsWithin(int start, int end) const;

  // Text with its formats by runs (what a file's reader builds): the characters, the
  // alignment of each (what counts is the one at a paragraph mark) and where each format
  // begins.
  struct Content {
    struct Run {
      int start;
      CharFormat format;
    };
    std::vector<char16_t> chars;
    // One per character; empty when every character has `sameAlignment` (plain text, which
    // then costs no more than its characters and one run).
    std::vector<int> alignments;
    int sameAlignment = 0;
    std::vector<Run> runs;  // by start, the first at 0
    size_t size() const { return chars.size(); }
    bool empty() const { return chars.empty(); }
    // Appends text in format f; the last run goes on when it has f.
    void Append(std::u16string_view text, const CharFormat& f, int alignment);
    void Append(char16_t ch, const CharFormat& f, int alignment) { Append(std::u16string_view(&ch, 1), f, alignment); }
    // The format of the last character (the default one when there is none).
    const CharFormat& LastFormat() const;
    void PopBack();
  };
  // The editing primitive: replaces [start, end) by content (text with formats by runs and,
  // for paragraph marks, alignments). via is the control whose Range is written through.
  // Checks every lock first and changes nothing when one refuses. Answers the inserted span.
  std::pair<int, int> ReplaceContent(int start, int end, const Content& content, ContentControl* via);
  // Plain text as content at pos, in one run: the format of the character before pos (or at
  // it) and the alignment of the paragraph at pos; CR LF and LF become paragraph marks.
  Content PlainContent(const os::Text& text, int pos) const;
  ContentControl& AddControl(int start, int end, int type);
  // Controls read from a file, added in the order given to a story that holds none yet (one
  // pass, however many there are). A span out of the story or cutting through one kept
  // before it in document order is left out (null in the answer); no lock is checked.
  struct ControlSpan {
    int start, end, type;
  };
  std::vector<ContentControl*> AddReadControls(const std::vector<ControlSpan>& spans);
  void RemoveControl(ContentControl* c);

  // Content read on first use: fill runs once, on a fresh story, before anything looks at or
  // changes it (a document's body is built from its file only when asked for). Filling does
  // not count as a change of the document.
  void SetPendingFill(std::function<void(Story&)> fill) { pending_ = std::move(fill); }

 private:
  void Ready() const {
    if (pending_) FillNow();
  }
  void FillNow() const;
  mutable std::function<void(Story&)> pending_;
  void CheckEditable() const;
  Document& doc_;
  Kind kind_;
  std::vector<char16_t> chars_;
  std::vector<int> alignments_;  // meaningful at paragraph marks
  // Formats by runs (ui/format_runs.h).
  struct FormatLess {
    bool operator()(const CharFormat& a, const CharFormat& b) const;
  };
  std::vector<ui::FormatRun> runs_;
  ui::FormatSet<CharFormat, FormatLess> formats_;
  std::vector<std::unique_ptr<ContentControl>> controls_;
  std::vector<std::unique_ptr<ContentControl>> removed_;  // kept so stale references fail cleanly
};

class HeaderFooter {
 public:
  HeaderFooter(Document& doc, bool header, int index);
  class Range Range() { return story_->Range(); }
  Story& StoryOf() { return *story_; }
  const Story& StoryOf() const { return *story_; }
  int Index() const { return index_; }
  bool IsHeader() const { return header_; }

 private:
  std::unique_ptr<Story> story_;
  bool header_;
  int index_;
};

// The three headers or the three footers of a section.
class HeadersFooters {
 public:
  int Count() const { return 3; }
  // 1 primary, 2 first page, 3 even pages; another index fails.
  HeaderFooter& Item(int index) const;

 private:
  friend class Section;
  HeadersFooters(std::unique_ptr<HeaderFooter>* items) : items_(items) {}
  std::unique_ptr<HeaderFooter>* items_;
};

class Section {
 public:
  explicit Section(Document& doc);
  HeadersFooters Headers() { return HeadersFooters(headers_); }
  HeadersFooters Footers() { return HeadersFooters(footers_); }
  // The section's body text.
  class Range Range() { return body_->Range(); }
  Story& Body() { return *body_; }
  const Story& Body() const { return *body_; }
  const HeaderFooter& Header(int index) const { return *headers_[index - 1]; }
  const HeaderFooter& Footer(int index) const { return *footers_[index - 1]; }
  int Index() const;

 private:
  Document& doc_;
  std::unique_ptr<Story> body_;
  std::unique_ptr<HeaderFooter> headers_[3];
  std::unique_ptr<HeaderFooter> footers_[3];
};

class Sections {
 public:
  int Count() const;
  Section& Item(int index) const;  // from 1
  Section& First() const { return Item(1); }
  Section& Last() const { return Item(Count()); }
  // Appends a new section with an empty body, headers and footers.
  Section& Add() const;

 private:
  friend class Document;
  explicit Sections(Document& doc) : doc_(doc) {}
  Document& doc_;
};

// Variables.Item(name) gives this: reading the value of a missing variable fails, setting
// it creates the variable.
class Variable {
 public:
  const os::Text& Name() const { return name_; }
  os::Text Value() const;
  void SetValue(const os::Text& value);
  void Delete();

 private:
  friend class Variables;
  Variable(Document& doc, os::Text name) : doc_(doc), name_(std::move(name)) {}
  Document& doc_;
  os::Text name_;
};

// Document variables: names matched ignoring case, kept in the order of creation.
class Variables {
 public:
  int Count() const;
  Variable Item(const os::Text& name) const;
  // From 1; out of range fails.
  Variable Item(int index) const;
  // A name already present fails.
  Variable Add(const os::Text& name, const os::Text& value) const;

 private:
  friend class Document;
  explicit Variables(Document& doc) : doc_(doc) {}
  Document& doc_;
};

// Options of Document.ExportAsFixedFormat (defaults as the PDF export passes them).
struct ExportOptions {
  int exportFormat = kExportFormatPDF;
  bool openAfterExport = false;
  int optimizeFor = 0;
  int range = 0;  // whole document
  int from = 1, to = 1;
  int item = 0;  // document content
  bool includeDocProps = true;
  bool keepIRM = true;
  int createBookmarks = 0;
  bool docStructureTags = true;
  bool bitmapMissingFonts = true;
  bool useISO19005_1 = false;
};

class IDocumentFormat;
class FormatState {
 public:
  virtual ~FormatState() = default;
};

// The selection of a document's window (what the mail's PDF export drives): a span in the
// story being viewed.
class Selection {
 public:
  explicit Selection(Document& doc);
  // Move(kUnitStory, -1) goes to the start of the story, (kUnitStory, 1) to its end.
  void Move(int unit, int count);
  void Collapse(int direction);
  void InsertBefore(const os::Text& text);
  void InsertAfter(const os::Text& text);
  class Range Range() const;
  os::Text Text() const { return Range().Text(); }
  // The story the selection is in (follows the view's SeekView).
  void SetStory(Story* story);

 private:
  // The story, the first section's body until another is set (found on first use, so that
  // opening a document with a window reads no section).
  Story* StoryNow() const;
  Document& doc_;
  mutable Story* story_ = nullptr;
  int start_ = 0, end_ = 0;
};

// A window of a document with its selection and its active pane's view.
class Window {
 public:
  explicit Window(Document& doc) : doc_(doc), selection_(doc) {}
  class Selection& Selection() { return selection_; }
  // SeekView of the active pane: 0 main document, 9 current page header, 10 current page
  // footer (the selection moves into that story).
  int SeekView() const { return seekView_; }
  void SetSeekView(int view);

 private:
  Document& doc_;
  class Selection selection_;
  int seekView_ = kSeekMainDocument;
};

class Document {
 public:
  Document(Application& app, os::Text name);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Application& Parent() { return app_; }
  const os::Text& Name() const { return name_; }
  const os::Text& Path() const { return path_; }
  os::Text FullName() const;
  bool Saved() const { return saved_; }
  void SetSaved(bool v) { saved_ = v; }
  bool ReadOnly() const { return readOnly_; }
  bool Closed() const { return closed_; }

  class Sections Sections() { return word::Sections(*this); }
  // The content controls of the main stories; Add works for any story of the document.
  class ContentControls ContentControls();
  class Variables Variables() { return word::Variables(*this); }
  office::BuiltInDocumentProperties& BuiltInDocumentProperties() { return builtIn_; }
  const office::BuiltInDocumentProperties& BuiltInDocumentProperties() const { return builtIn_; }
  office::CustomDocumentProperties& CustomDocumentProperties() { return custom_; }
  const office::CustomDocumentProperties& CustomDocumentProperties() const { return custom_; }
  // The first section's body.
  class Range Content();
  // The document's window (Windows(1)); a document opened invisibly has none.
  bool HasWindow() const { return window_ != nullptr; }
  Window& ActiveWindow();

  void Activate();
  // Raises DocumentBeforeSave (SaveAsUI true when the document has no file yet; a handler may
  // cancel or ask for the dialog). A document without a file then asks the user interface
  // for a name (cancelled: nothing is saved, no error) and is written through the
  // application's format.
  void Save();
  void SaveAs2(const os::Text& fileName);
  // Closes the document: saveChanges 0 discards, -1 saves first. Its objects must not be
  // used afterwards (they fail).
  void Close(int saveChanges = 0);
  // Raises DocumentBeforePrint; answers true when printed (not cancelled).
  bool PrintOut();
  int PrintCount() const { return printCount_; }
  // Lays the document out (per section: primary header, body, primary footer) and hands it
  // to the application's exporter. Only PDF (17) is offered.
  void ExportAsFixedFormat(const os::Text& outputFileName, const ExportOptions& options = {});
  pdf::FixedDocument Layout(bool includeDocProps) const;

  // For formats and the object model itself.
  std::vector<std::unique_ptr<Section>>& AllSections() {
    FillSections();
    return sections_;
  }
  const std::vector<std::unique_ptr<Section>>& AllSections() const {
    FillSections();
    return sections_;
  }
  // A format may leave the sections (bodies, headers and footers) to be read on first use:
  // the fill runs once, on the document's one empty section, before anything reaches the
  // sections, and leaves the Saved state as it was. A fill that fails leaves one empty
  // section and fails again on the next use.
  void SetPendingSections(std::function<void(Document&)> fill) { pendingSections_ = std::move(fill); }
  std::vector<std::pair<os::Text, os::Text>>& AllVariables() { return variables_; }
  const std::vector<std::pair<os::Text, os::Text>>& AllVariables() const { return variables_; }
  std::shared_ptr<FormatState> formatState;
  void CheckOpen() const;
  void MarkDirty() { saved_ = false; }
  int NextControlId() { return ++controlIds_; }

 private:
  friend class Application;
  friend class Documents;
  void WriteTo(const os::Text& fullName);

  Application& app_;
  os::Text name_, path_;
  bool saved_ = true, readOnly_ = false, closed_ = false;
  std::vector<std::unique_ptr<Section>> sections_;
  mutable std::function<void(Document&)> pendingSections_;
  void FillSections() const {
    if (pendingSections_) RunPendingSections();
  }
  void RunPendingSections() const;
  std::vector<std::pair<os::Text, os::Text>> variables_;
  office::BuiltInDocumentProperties builtIn_;
  office::CustomDocumentProperties custom_;
  std::unique_ptr<Window> window_;
  int printCount_ = 0;
  int controlIds_ = 0;
};

// A format that reads and writes document files (the OOXML codec of the host program).
class IDocumentFormat {
 public:
  virtual ~IDocumentFormat() = default;
  // Fills doc (one empty section) from the file; a file it cannot read fails.
  virtual void Load(const os::Text& path, Document& doc) = 0;
  virtual void Save(const Document& doc, const os::Text& path) = 0;
};

class Documents {
 public:
  int Count() const;
  Document& Item(int index) const;                  // from 1
  Document& Item(const os::Text& name) const;  // by Name, ignoring case
  // A new document ("Document1", ...) with one section; it becomes the active document,
  // then NewDocument is raised.
  Document& Add() const;
  // Opens a file through the application's format; a visible one becomes the active
  // document. A missing file or one the format cannot read fails.
  Document& Open(const os::Text& fileName, bool readOnly = false, bool visible = true) const;

 private:
  friend class Application;
  explicit Documents(Application& app) : app_(app) {}
  Application& app_;
};

class Application {
 public:
  // ui answers the Save As prompt; exporter writes ExportAsFixedFormat; format reads and
  // writes files. Each may be null: saving then keeps the document in memory only (Path and
  // Name are set, nothing is written), opening and exporting fail.
  explicit Application(ui::UserInterface* ui = nullptr, pdf::IFixedFormatExporter* exporter = nullptr,
                       IDocumentFormat* format = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  class Documents Documents() { return word::Documents(*this); }
  // The active document; none open fails ("no document is open").
  Document& ActiveDocument();
  bool HasActiveDocument() const { return active_ != nullptr; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  // Closes every document without saving; the application cannot be used afterwards.
  void Quit();
  bool HasQuit() const { return quit_; }

  void SetUserInterface(ui::UserInterface* ui) { ui_ = ui; }
  void SetExporter(pdf::IFixedFormatExporter* e) { exporter_ = e; }
  void SetFormat(IDocumentFormat* f) { format_ = f; }
  IDocumentFormat* Format() const { return format_; }

  HostEvent<Document&, bool&> DocumentBeforePrint;           // Cancel
  HostEvent<Document&, bool&, bool&> DocumentBeforeSave;     // SaveAsUI, Cancel
  HostEvent<Document&> NewDocument;

 private:
  friend class Document;
  friend class Documents;
  void CheckRunning() const;
  void Remove(Document* doc);

  ui::UserInterface* ui_;
  pdf::IFixedFormatExporter* exporter_;
  IDocumentFormat* format_;
  std::vector<std::unique_ptr<Document>> documents_;
  std::vector<std::unique_ptr<Document>> closed_;
  Document* active_ = nullptr;
  int untitledCounter_ = 0;
  bool visible_ = true;
  bool quit_ = false;
};

}  // namespace office::word
