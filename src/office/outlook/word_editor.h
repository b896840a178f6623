#pragma once
// The Word editor of a mail window (the inspector's WordEditor): one story of formatted text
// in which "\r" ends a paragraph. The story always ends with a final paragraph mark that
// cannot be deleted; every character carries its format and every paragraph mark the
// paragraph's alignment. The document's window has a selection, a span [Start, End) of the
// story, with the Word members the mail marking uses: Move, MoveDown, Collapse, Find and
// InsertFile. Failing calls throw PlatformError, as a failing Word call would.
//
// Find.Execute in wildcard mode knows two operators: "*" (the shortest run of any
// characters, paragraph marks included) and "\x" (the character x itself). Any other
// wildcard operator (? @ < > [ ] { } ( ) !) unescaped makes the pattern invalid, and a
// find text longer than 255 characters is refused, as Word refuses it.
//
// The window, its selection, the selection's Find and a Font it answers keep a reference to
// their document (a Font also to its selection), which must outlive them; a header or
// footer story points back at the body document that owns it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "office/common/fixed_document.h"
#include "ui/rich_text.h"
#include "os/text.h"

namespace office {

using ui::TCharFormat;
using os::Text;

// Word's numbers, passed as plain numbers.
constexpr int wdNoProtection = -1;
constexpr int wdAllowOnlyRevisions = 0;
constexpr int wdAllowOnlyComments = 1;
constexpr int wdAllowOnlyFormFields = 2;
constexpr int wdAllowOnlyReading = 3;
constexpr int wdCharacter = 1;
constexpr int wdParagraph = 4;
constexpr int wdStory = 6;
constexpr int wdMove = 0;
constexpr int wdExtend = 1;
constexpr int wdCollapseEnd = 0;
constexpr int wdCollapseStart = 1;
constexpr int wdFindStop = 0;
constexpr int wdFindContinue = 1;
constexpr int wdFindAsk = 2;
constexpr int wdReplaceNone = 0;
constexpr int wdReplaceOne = 1;
constexpr int wdReplaceAll = 2;
constexpr int wdSeekMainDocument = 0;
constexpr int wdSeekCurrentPageHeader = 9;
constexpr int wdSeekCurrentPageFooter = 10;
constexpr int wdExportFormatPDF = 17;

class WordEditorDocument;
class WordSelection;

// The selection's Font object: only its argument-less Reset is offered.
class WordFont {
 public:
  explicit WordFont(WordSelection& selection) : selection_(selection) {}
  // Removes the manual character formatting of the selected characters: they take the
  // document's default format (defaultFormat).
  void Reset();

 private:
  WordSelection& selection_;
};

class WordFind {
 public:
  explicit WordFind(WordEditorDocument& doc) : doc_(doc) {}
  void ClearFormatting() { ++clearFormattingCalls_; }
  int ClearFormattingCalls() const { return clearFormattingCalls_; }
  // Searches the selection (or, when it is collapsed, from the insertion point on) and, when
  // found, selects the match; with replace other than wdReplaceNone (Boolean true counts as
  // wdReplaceOne) the match is replaced and the selection is the replacement.
  bool Execute(const Text& findText, bool matchCase, bool matchWholeWord, bool matchWildcards,
               bool matchSoundsLike, bool matchAllWordForms, bool forward, int wrap, bool format,
               const Text& replaceWith, int replace, bool matchKashida, bool matchDiacritics,
               bool matchAlefHamza, bool matchControl);

 private:
  WordEditorDocument& doc_;
  int clearFormattingCalls_ = 0;
};

class WordSelection {
 public:
  explicit WordSelection(WordEditorDocument& doc) : doc_(doc), find_(doc) {}
  int Start() const { return start_; }
  int End() const { return end_; }
  Text GetText() const;
  void SetRange(int start, int end);

  // Collapses and moves count units (wdCharacter, wdParagraph, wdStory); answers the units
  // moved. Move(wdStory, -1) goes to the start, Move(wdStory, 1) before the final mark.
  int Move(int unit, int count);
  // Moves down count paragraphs (wdParagraph only); with wdExtend the end moves and the start
  // stays, so that from the start of the story the selection covers count paragraphs.
  int MoveDown(int unit, int count, int extend);
  // wdCollapseStart or wdCollapseEnd; collapsing to the end of a span that holds the final
  // mark leaves the insertion point before that mark.
  void Collapse(int direction);
  WordFind& Find() { return find_; }
  // Inserts an RTF file at the selection (replacing what is selected): every paragraph of the
  // file with its alignment and its runs' formats, each ending with a paragraph mark. The
  // selection then covers the inserted text. Only the file name is used of the arguments.
  void InsertFile(const Text& fileName, const Text& range = Text(), bool confirmConversions = false,
                  bool link = false, bool attachment = false);
  // Types text at the selection (replacing what is selected); the insertion point follows.
  void TypeText(const Text& text);
  // Inserts text before the start or after the end of the selection, which then extends over
  // the new text ("\r", "\n" or CR LF end a paragraph). The new characters take the format of
  // the character before them (or, at the story's start, of the first character).
  void InsertBefore(const Text& text);
  void InsertAfter(const Text& text);
  WordFont Font() { return WordFont(*this); }

 private:
  friend class WordFind;
  friend class WordFont;
  friend class WordEditorDocument;
  WordEditorDocument& doc_;
  WordFind find_;
  int start_ = 0;
  int end_ = 0;
};

class WordEditorWindow {
 public:
  explicit WordEditorWindow(WordEditorDocument& doc) : doc_(doc), selection_(doc) {}
  // The selection in the story the active pane shows (the body, or the primary header or
  // footer after SetSeekView).
  WordSelection& Selection();
  // ActivePane.View.SeekView: wdSeekMainDocument, wdSeekCurrentPageHeader or
  // wdSeekCurrentPageFooter; another value fails.
  int SeekView() const { return seekView_; }
  void SetSeekView(int view);

 private:
  WordEditorDocument& doc_;
  WordSelection selection_;
  int seekView_ = wdSeekMainDocument;
};

class WordEditorDocument {
 public:
  WordEditorDocument();
  WordEditorDocument(const WordEditorDocument&) = delete;
  WordEditorDocument& operator=(const WordEditorDocument&) = delete;

  // -1 (wdNoProtection) for an editable body; any other value makes it read-only.
  int ProtectionType() const { return protectionType_; }
  void SetProtectionType(int t) { protectionType_ = t; }

  int WindowsCount() const { return 1; }
  // Windows.Item(index), from 1.
  WordEditorWindow& Windows(int index);

  // The story's text, final paragraph mark included.
  Text ContentText() const;
  int Length() const { return static_cast<int>(cells_.size()); }
  // The paragraphs with their alignments and runs (the final mark ends the last one).
  ui::TRichDocument Paragraphs() const;
  // The body as Outlook gives it: paragraphs joined by CR LF, without the final mark.
  Text BodyText() const;
  // Replaces the whole content (line breaks CR, LF or CR LF end paragraphs), default format.
  void SetBodyText(const Text& text);
  void SetContent(const ui::TRichDocument& doc);

  // The format of new text where the story has none.
  TCharFormat defaultFormat{u"Calibri", 11, ui::clBlack, {}};

  // Raised after every change of the content.
  std::function<void()> OnChange;

  // The primary header and footer of the document's section (Sections(1).Headers(1) and
  // Footers(1)): stories of their own, created empty on first use. They are editable only
  // while the body is.
  WordEditorDocument& PrimaryHeader();
  WordEditorDocument& PrimaryFooter();
  bool HasPrimaryHeader() const { return header_ != nullptr; }
  bool HasPrimaryFooter() const { return footer_ != nullptr; }

  // ExportAsFixedFormat: lays out the primary header, the body and the primary footer on
  // pages and hands them to the exporter. Only PDF (17) is offered; without an exporter
  // (the mail application gives its own) the export fails.
  void ExportAsFixedFormat(const Text& outputFileName, int exportFormat, bool includeDocProps = true);
  pdf::FixedDocument Layout(bool includeDocProps) const;
  pdf::IFixedFormatExporter* exporter = nullptr;

  // Editing primitives (what the selection and find use); they throw when the document is
  // protected.
  void Replace(int start, int end, const std::vector<std::pair<char16_t, TCharFormat>>& chars,
               const std::vector<ui::TAlignment>* markAlignments = nullptr);
  void CheckEditable() const;
  int ParagraphStart(int pos) const;
  int NextParagraphStart(int pos) const;
  char16_t CharAt(int i) const { return cells_[static_cast<size_t>(i)].ch; }
  const TCharFormat& FormatAt(int i) const { return cells_[static_cast<size_t>(i)].format; }

 private:
  struct Cell {
    char16_t ch;
    TCharFormat format;
    ui::TAlignment align;  // used on paragraph marks
  };
  std::vector<Cell> cells_;
  int protectionType_ = wdNoProtection;
  std::unique_ptr<WordEditorWindow> window_;
  const WordEditorDocument* owner_ = nullptr;  // set on header and footer stories
  std::unique_ptr<WordEditorDocument> header_, footer_;
};

// The wildcard matcher of Find (exposed for tests): the first match in text[from, to) as
// [start, end), leftmost and then shortest; false when none. Throws PlatformError for an
// invalid pattern.
bool WildcardFind(const Text& text, int from, int to, const Text& pattern, bool matchCase, bool forward,
                  int& start, int& end);

}  // namespace office
