/*
 * Runs the marking dialog. The constructor configures the controls and routes their events to
 * handlers, most of which end in buildMarking. buildMarking composes pieces from the selected
 * classification and the ticked entries, renders the preview, saves it as RTF through writeFile,
 * and stores the plain text and the record. Per-item data sits in vectors parallel to the
 * controls' items and is read through Line. The console methods drive the same controls through
 * simulated user actions.
 */
#include "marking/rel_form.h"

#include <optional>

#include "marking/json.h"
#include "marking/marking_record.h"
#include "ui/color.h"
#include "os/files.h"
#include "os/platform_error.h"
#include "ui/rtf_file.h"

namespace marking {

using os::PlatformError;

namespace {

// Non-strict mode, so the empty text reads as a null node and unquoted names and bare words are
// taken. A text that does not parse becomes a PlatformError carrying the parser's message.
JsonNode ParseRecord(const Text& JSONStr) {
  JsonParseError err;
  std::optional<JsonNode> node = ParseString(JSONStr, JsonParseMode::NonStrict, &err);
  if (!node) throw PlatformError("Invalid marking record: " + err.message);
  return std::move(*node);
}

// A member's text: its string value, or the compact JSON of any other value; empty when missing.
Text MemberText(const JsonNode& node, std::u16string_view name) {
  // Get gives nullptr on a non-object, so a null record yields the empty text for every member.
  const JsonNode* m = node.Get(name);
  return m ? m->AsString() : Text();
}

}  // namespace

TRelForm::TRelForm(TConfiguration& config, ui::UserInterface& ui, os::Clock& clock)
    : config_(config), ui_(ui), clock_(clock) {
  // A work file of this process: replaced atomically, not flushed to disk.
  writeFile = [](const Text& path, const std::string& bytes) {
    ui::WriteRtfWorkFile(os::PathFromText(path), bytes);
  };
  // saveRTFFile writes and removes the marking file only through these two members.
  removeFile = [](const Text& path) { os::DeleteFile(os::PathFromText(path)); };

  GroupBox1.Caption = u"CLASSIFICATION";
  GroupBox1.Width = 241;
  GroupBox1.Hint = u"Select Classification of Email";
  GroupBox1.ShowHint = true;
  GroupBox2.Caption = u"RELEASABLE TO";
  GroupBox2.Width = 272;
  GroupBox3.Caption = u"RELEASE GROUP";
  GroupBox3.Width = ClientWidth - 241 - 272;
  gbAction.Caption = u"Action";
  gbFilter.Caption = u"Filter";
  gbFilter.Left = 249;

  rgClassifications.Name = u"rgClassifications";
  rgClassifications.Width = 241;
  rgClassifications.OnClick = [this] { rgClassificationsClick(); };

  clbRelTo.Name = u"clbRelTo";
  clbRelTo.FontSize = 10;
  clbRelTo.ShowHint = true;
  // Clicks in either release list rebuild the marking through the classification handler.
  clbRelTo.OnClick = [this] { rgClassificationsClick(); };
  clbRelTo.OnMouseDown = [this](int item) { clbRelToMouseDown(item); };

  clbRelGroup.Name = u"clbRelGroup";
  clbRelGroup.FontSize = 10;
  clbRelGroup.OnClickCheck = [this] { clbRelGroupClickCheck(); };
  clbRelGroup.OnClick = [this] { rgClassificationsClick(); };
  clbRelGroup.OnMouseDown = [this](int item) { clbRelGroupMouseDown(item); };

  btnInsert.Name = u"btnInsert";
  btnInsert.Caption = u"Insert";
  btnInsert.Hint = u"Inserts Release Marker to Email";
  btnInsert.ShowHint = true;
  // Insert closes the dialog with OK; its click handler rebuilds and saves the marking and throws
  // when the save fails.
  btnInsert.modalResult = ui::ModalResult::OK;
  btnInsert.Owner = this;
  btnInsert.OnClick = [this] { btnInsertClick(); };

  btnCancel.Name = u"btnCancel";
  btnCancel.Caption = u"Cancel";
  btnCancel.modalResult = ui::ModalResult::Cancel;
  btnCancel.Cancel = true;
  btnCancel.Owner = this;

  btnSelectAll.Name = u"btnSelectAll";
  btnSelectAll.Caption = u"Select All";
  btnSelectAll.OnClick = [this] { btnSelectAllClick(); };

  eSelectRelTo.Name = u"eSelectRelTo";
  eSelectRelTo.MaxLength = 10;
  eSelectRelTo.OnChange = [this] { eSelectRelToChange(); };
  eSelectRelTo.OnKeyPress = [this](char16_t& key) { eSelectRelToKeyPress(key); };

  reOutput.Name = u"reOutput";
  reOutput.ReadOnly = true;
  reOutput.SetBaseFont(u"Tahoma", 8);
  reOutput.Height = 15;
  // Double-clicking the preview runs the Insert handler.
  reOutput.OnDblClick = [this] { btnInsertClick(); };
  reOutput.OnResizeRequest = [this](int h) { reOutputResizeRequest(h); };

  Version1.Name = u"Version1";
  Version1.Caption = u"Version";
  Version1.OnClick = [this] { Version1Click(); };

  FormCreate();
}

TRelForm::~TRelForm() = default;

void TRelForm::FormCreate() { Caption = kRelFormCaption; }

ui::ModalResult TRelForm::ShowModal() { return ui_.ShowModal(*this); }

namespace {

// The narrowed list names only the commands ConsoleCommand still carries out once the release
// boxes are hidden.
Text ConsoleCommandList(bool narrowed) {
  return narrowed ? u"Commands: class N, preview, insert, cancel"
                  : u"Commands: class N, rel N, group N, filter TEXT, enter, selectall, preview, insert, cancel";
}

struct TConsoleWords {
  Text verb, arg;
  explicit TConsoleWords(const Text& command) {
    // The verb is the lower-cased text up to the first blank, and the argument is everything after
    // it, blanks included: "Filter A B" gives "filter" and "A B".
    const size_t blank = command.find(u' ');
    verb = os::LowerCase(command.substr(0, blank));
    arg = blank == Text::npos ? Text() : command.substr(blank + 1);
  }
  // The argument as a 0-based index; -1 when it is no number from 1.
  int Index() const {
    int n = 0;
    // At most six digits keeps n below one million, within int. "0" gives -1 like a non-number,
    // and "12" gives 11.
    if (arg.empty() || arg.size() > 6) return -1;
    for (char16_t c : arg) {
      if (c < u'0' || c > u'9') return -1;
      n = n * 10 + (c - u'0');
    }
    return n - 1;
  }
};

}  // namespace

// (*) marks the selected classification, [x] a tick and "<" the current release item. The release
// sections appear only when not narrowed, and the preview's lines are joined with "\n".
Text TRelForm::ConsoleView() const {
  auto number = [](int i) { return os::Utf8ToText(std::to_string(i + 1)); };
  Text v = Caption + u"\nCLASSIFICATION\n";
  for (int i = 0; i < rgClassifications.Count(); ++i) {
    const ui::TRadioButtonState& b = rgClassifications.Button(i);
    v += (i == rgClassifications.ItemIndex() ? u" (*) " : u" ( ) ") + number(i) + u" " + b.Caption +
         (b.Enabled ? u"" : u"  [disabled]") + u"\n";
  }
  if (!Narrowed()) {
    v += u"RELEASABLE TO\n";
    for (int j = 0; j < clbRelTo.Count(); ++j)
      v += (clbRelTo.Checked(j) ? u" [x] " : u" [ ] ") + number(j) + u" " + clbRelTo.Item(j) +
           (clbRelTo.ItemEnabled(j) ? u"" : u"  [grey]") + (j == clbRelTo.ItemIndex() ? u"  <" : u"") + u"\n";
    v += u"RELEASE GROUP\n";
    for (int k = 0; k < clbRelGroup.Count(); ++k)
      v += (clbRelGroup.Checked(k) ? u" [x] " : u" [ ] ") + number(k) + u" " + clbRelGroup.Item(k) + u"\n";
    v += u"Filter: \"" + eSelectRelTo.GetText() + u"\"  Select All: " + (btnSelectAll.Checked() ? u"[x]" : u"[ ]") +
         u"\n";
  }
  v += u"Preview:\n";
  Text preview = reOutput.Document().PlainText(u"\n");
  v += preview.empty() ? Text(u"  (empty)") : u"  " + preview;
  v += u"\n" + ConsoleCommandList(Narrowed());
  return v;
}

// Explains a command that ConsoleCommand refused. For class it checks only the number's range, so
// a number in range is reported as a disabled classification.
Text TRelForm::ConsoleRefusal(const Text& command) const {
  const TConsoleWords words(command);
  const Text number = os::Utf8ToText(std::to_string(rgClassifications.Count()));
  if (words.verb == u"class") {
    const int i = words.Index();
    if (rgClassifications.Count() == 0) return u"There is no classification to choose: no configuration is loaded.";
    if (i < 0 || i >= rgClassifications.Count())
      return u"There is no classification \"" + words.arg + u"\": type class 1 to class " + number + u".";
    return u"Classification " + words.arg + u" (" + rgClassifications.Button(i).Caption + u") is disabled.";
  }
  const bool releaseCommand = words.verb == u"rel" || words.verb == u"group" || words.verb == u"filter" ||
                              words.verb == u"enter" || words.verb == u"selectall";
  if (releaseCommand && Narrowed())
    return u"The release boxes are hidden once a configuration is loaded; release entries come from the "
           u"quick-select buttons and stored markings.\n" +
           ConsoleCommandList(true);
  return u"Unknown command. " + ConsoleCommandList(Narrowed());
}

bool TRelForm::ConsoleCommand(const Text& command) {
  const TConsoleWords words(command);
  const Text& verb = words.verb;
  const Text& arg = words.arg;
  auto index = [&]() { return words.Index(); };
  // class, preview and insert (or ok) work in both layouts; the release commands work only when
  // not narrowed; anything else answers false.
  if (verb == u"class") {
    // A number that is not offered, or a disabled classification, is not taken (the console
    // then says why).
    const int i = index();
    if (i < 0 || i >= rgClassifications.Count() || !rgClassifications.Button(i).Enabled) return false;
    rgClassifications.UserClick(i);
  } else if (verb == u"preview") {
    // The preview's double-click runs the Insert handler, so preview also rebuilds and saves the
    // marking and can throw the same error.
    reOutput.UserDblClick();
  } else if (verb == u"insert" || verb == u"ok") {
    btnInsert.UserClick();
  } else if (Narrowed()) {
    return false;
  } else if (verb == u"rel") {
    clbRelTo.UserToggle(index());
  } else if (verb == u"group") {
    clbRelGroup.UserToggle(index());
  } else if (verb == u"filter") {
    while (!eSelectRelTo.GetText().empty()) eSelectRelTo.UserKeyPress(8);
    eSelectRelTo.UserType(arg);
  } else if (verb == u"enter") {
    // Enter (13) makes the key handler run the search again, starting from the last found item.
    eSelectRelTo.UserKeyPress(13);
  } else if (verb == u"selectall") {
    btnSelectAll.UserClick();
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- handlers

void TRelForm::FormShow() { buildMarking(); }

void TRelForm::rgClassificationsClick() { buildMarking(); }

void TRelForm::btnInsertClick() {
  // An empty markingStrRTFFileName makes saveRTFFile answer false, so Insert then throws.
  buildMarking();
  // The composition stored the text and the record; the file is saved once more.
  if (!saveRTFFile())
    throw PlatformError("The formatted marking could not be saved to \"" + os::TextToUtf8(markingStrRTFFileName) +
                        "\"");
}

void TRelForm::btnSelectAllClick() {
  // A grayed Select All leaves the ticks as they are but still rebuilds the marking.
  if (btnSelectAll.State() != ui::TCheckBoxState::cbGrayed) {
    bool on = btnSelectAll.Checked();
    for (int j = 0; j < clbRelTo.Count(); ++j) clbRelTo.SetChecked(j, on);
  }
  buildMarking();
}

void TRelForm::clbRelGroupClickCheck() {
  Text caption;
  for (int k = 0; k < clbRelGroup.Count(); ++k) {
    if (!clbRelGroup.Checked(k)) continue;
    caption = clbRelGroup.Item(k);
    // Each ticked group's codes are matched case-sensitively against the entries' header codes,
    // and every match is ticked; ticks are only added here, never removed.
    for (const Text& code : SplitCodes(Line(groupSelectXRel, k), xHeaderRelStrDel)) {
      for (int j = 0; j < clbRelTo.Count(); ++j)
        if (Line(xHeaderRelStr, j) == code) clbRelTo.SetChecked(j, true);
    }
  }
  buildMarking();
  // The message names only the last ticked group.
  ui_.MessageDlg(u"Release Group " + caption + u" has been added.", ui::MsgKind::Information,
                 ui::MsgButtons::OK);
  // Group ticks are cleared afterwards, so a group adds its entries once per tick.
  for (int k = 0; k < clbRelGroup.Count(); ++k) clbRelGroup.SetChecked(k, false);
}

void TRelForm::clbRelToMouseDown(int item) {
  if (item < 0) {
    clbRelTo.Hint.clear();
    return;
  }
  hints.SetShowHint(false);
  clbRelTo.Hint = Line(clbRelToHints, item);
  hints.SetShowHint(true);
}

void TRelForm::clbRelGroupMouseDown(int item) {
  if (item < 0) {
    clbRelGroup.Hint.clear();
    return;
  }
  hints.SetShowHint(false);
  clbRelGroup.Hint = Line(clbRelGroupHints, item);
  hints.SetShowHint(true);
}

void TRelForm::eSelectRelToChange() {
  const Text filter = eSelectRelTo.GetText();
  const Text upper = os::UpperCase(filter);
  for (int j = 0; j < clbRelTo.Count(); ++j) {
    // Matching is case-insensitive and may fall anywhere in the caption; unmatched entries are
    // disabled, not removed, and an empty filter enables them all.
    bool show = filter.empty() || os::UpperCase(clbRelTo.Item(j)).find(upper) != Text::npos;
    clbRelTo.SetItemEnabled(j, show);
  }
  // searchIndexRelTo carries the last found index into the next FindPrefix call; any key other
  // than Enter sets it back to -1.
  int found = clbRelTo.FindPrefix(filter, searchIndexRelTo);
  clbRelTo.SetItemIndex(found);
  searchIndexRelTo = found;
}

void TRelForm::eSelectRelToKeyPress(char16_t& key) {
  if (key == 13)
    eSelectRelToChange();
  else
    searchIndexRelTo = -1;
}

void TRelForm::reOutputResizeRequest(int requestedHeight) { reOutput.Height = requestedHeight + 5; }

void TRelForm::Version1Click() {
  const TVersionControl& v = config_.versionControl;
  // The application version in this message is fixed text; only the configuration's version, date
  // and time come from versionControl.
  ui_.MessageDlg(u"Sentravale Version Information:\r   Sentravale v6.3\r   Config File Version: " + v.version +
                     u"\r   Config File Date: " + v.date + u"\r   Config File Time: " + v.time,
                 ui::MsgKind::Information, ui::MsgButtons::OKCancel);
}

// ---------------------------------------------------------------- composition

const Text& TRelForm::Line(const std::vector<Text>& list, int index) {
  // Any index outside the list, including -1 for no selection, is passed to ui::ListIndexError
  // before an element is read.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) ui::ListIndexError(index);
  return list[static_cast<size_t>(index)];
}

void TRelForm::buildMarkingStrings() {
  const TClassificationFormat& f = config_.classificationFormat;
  const int i = rgClassifications.ItemIndex();
  TClassChoice cls;
  cls.caption = rgClassifications.Item(i);  // no selection: an index error
  cls.addClass = Line(addClassStr, i);
  cls.trans = Line(transClasStr, i);
  cls.trans2 = Line(transClasStr2, i);
  cls.color = ui::StringToColor(Line(colorStr, i));

  std::vector<TReleaseChoice> ticked;
  for (int j = 0; j < clbRelTo.Count(); ++j) {
    if (!clbRelTo.Checked(j)) continue;
    TReleaseChoice e;
    e.caption = clbRelTo.Item(j);
    e.trans = Line(transRelStr, j);
    e.trans2 = Line(transRelStr2, j);
    if (f.requRelAs) {
      if (static_cast<size_t>(j) >= relAs.size()) ui::ListIndexError(j);
      // relAs holds one row per release entry and one "as" text per classification: relAs[2].as[0]
      // is entry 2's text under classification 0. The row index is checked here because [] does
      // not check it.
      e.as = Line(relAs[static_cast<size_t>(j)].as, i);
    }
    ticked.push_back(std::move(e));
  }

  TMarkingPieces p = ComposePieces(f, cls, ticked);
  // The pieces are kept in members so the preview and the text range are later built from the same
  // composition.
  bcs = p.bcs;
  cs = p.cs;
  acs = p.acs;
  rs = p.rs;
  ts = p.ts;
  ts2 = p.ts2;
  co = p.co;
  eSelectRelTo.Clear();
}

Text TRelForm::buildMarkingRTF_Str() {
  TMarkingPieces p{bcs, cs, acs, rs, ts, ts2, co};
  TRichEditCanvas canvas(reOutput);
  Text plain = RenderMarking(config_.classificationFormat, config_.requiresTranslatedLabel,
                             config_.requiresTranslatedLabel2, p, canvas);
  // The save result is not checked here; markingFileSaved records it.
  saveRTFFile();
  return plain;
}

Text TRelForm::buildMarking() {
  buildMarkingStrings();
  Text text = buildMarkingRTF_Str();
  std::erase(text, u'\n');
  markingStr = text;
  // The record is built from the same selection and ticks as the preview text.
  xMarkingStr = getXJSONStrFromRelForm();
  return text;
}

bool TRelForm::saveRTFFile() {
  // Cleared first, so a failed save, or an exception from SaveToRtf, leaves it false.
  markingFileSaved = false;
  if (markingStrRTFFileName.empty()) return false;  // no file given yet
  const std::string bytes = reOutput.SaveToRtf();
  bool ok = SaveWithRetry(
      [&] {
        // Any std::exception from writeFile counts as a failed attempt; the waits between attempts
        // go through clock_.
        try {
          writeFile(markingStrRTFFileName, bytes);
          return true;
        } catch (const std::exception&) {
          return false;
        }
      },
      [&](uint32_t ms) { clock_.Pause(ms); });
  if (!ok) {
    // Leave no older marking behind for a caller to insert.
    try {
      // A failure to remove the file is swallowed, and the answer stays false.
      removeFile(markingStrRTFFileName);
    } catch (const std::exception&) {
    }
  }
  markingFileSaved = ok;
  return ok;
}

void TRelForm::formatTextRange(ui::PptTextRange& tr, const Text& textAdd, TColor fontColor,
                               const Text& fontName, int fontSize, TFontStyles fontStyles, TAlignment alignment) {
  const int n = tr.Length();
  tr.InsertAfter(textAdd);
  // Positions are 1-based: in a range of 10 characters, appending "ABC" formats characters 11 to
  // 13.
  std::shared_ptr<ui::PptTextRange> added = tr.Characters(n + 1, static_cast<int>(textAdd.size()));
  // Colour 0 takes the classification colour; an empty font name, or a size of 0 or less, leaves
  // the range's font as it is.
  added->SetFontColorRGB(fontColor == 0 ? co : fontColor);
  if (!fontName.empty()) added->SetFontName(fontName);
  if (fontSize > 0) added->SetFontSize(static_cast<float>(fontSize));
  // Bold, italic and underline are each set to 1 or 0 every time, so no earlier style carries
  // over.
  added->SetFontBold(fontStyles.Has(TFontStyle::fsBold) ? 1 : 0);
  added->SetFontItalic(fontStyles.Has(TFontStyle::fsItalic) ? 1 : 0);
  added->SetFontUnderline(fontStyles.Has(TFontStyle::fsUnderline) ? 1 : 0);
  int align = ui::ppAlignLeft;
  if (alignment == TAlignment::taRightJustify) align = ui::ppAlignRight;
  if (alignment == TAlignment::taCenter) align = ui::ppAlignCenter;
  added->SetParagraphAlignment(align);
}

void TRelForm::buildMarkingTextRange(ui::PptTextRange& tr) {
  const TClassificationFormat& f = config_.classificationFormat;
  tr.SetText(Text());
  TMarkingPieces p{bcs, cs, acs, rs, ts, ts2, co};
  for (const TFormattedPiece& piece :
       MarkingPieceList(f, config_.requiresTranslatedLabel, config_.requiresTranslatedLabel2, p)) {
    // Empty pieces are skipped, including translated lines that their flags switch off.
    if (piece.text.empty()) continue;
    TFontGroup g = FontGroup(f, piece.group);
    // A group left unset (the second translated line's) is shown in the opening group's font.
    formatTextRange(tr, piece.text, g.color, g.font.empty() ? f.beforeClassFont : g.font,
                    g.size == 0 ? f.beforeClassFontSize : g.size, g.style, g.alignment);
  }
  // Only afterComplClass is appended here, without formatting; afterMarking and the translated
  // lines' closing texts that RenderMarking writes are left out.
  Text closing = NormaliseLineBreaks(ReplaceBR(f.afterComplClass));
  if (!closing.empty()) tr.InsertAfter(closing);
  Text classPiece = NormaliseLineBreaks(ReplaceBR(cs));
  // An empty class piece, or one that is a single CR, empties the range, just as RenderMarking
  // clears its canvas.
  if (classPiece.empty() || classPiece == u"\r") tr.SetText(Text());
}

// ---------------------------------------------------------------- records

Text TRelForm::relMarkingsToXJSONStr() const {
  std::vector<Text> codes;
  for (int j = 0; j < clbRelTo.Count(); ++j)
    if (clbRelTo.Checked(j)) codes.push_back(Line(xHeaderRelStr, j));
  return RelCodesToXJSON(codes);
}

Text TRelForm::getXJSONStrFromRelForm() const {
  const int i = rgClassifications.ItemIndex();
  // With no selection, the PlatformError names the missing class code before Line is reached.
  if (i < 0) throw PlatformError("No classification is selected: the marking record has no class code");
  std::vector<Text> codes;
  for (int j = 0; j < clbRelTo.Count(); ++j)
    if (clbRelTo.Checked(j)) codes.push_back(Line(xHeaderRelStr, j));
  // A configured app other than the four known hosts gives an empty app member.
  return BuildXJSONRecord(Line(xHeaderClassStr, i), codes, AppWordOfHost(config_.classificationFormat.app));
}

Text TRelForm::setAppInXJSONStr(const Text& JSONStr, TApp app) const {
  // An empty record parses to null, which Put turns into an object holding only app.
  JsonNode root = ParseRecord(JSONStr);
  if (!root.IsObject() && !root.IsNull()) throw PlatformError("Invalid marking record: not an object");
  root.Put(u"app", JsonNode::String(AppWordOf(app)));
  // The result is compact JSON with its members in the hash order of their names, so its spacing
  // and member order differ from BuildXJSONRecord's output.
  return root.AsString();
}

void TRelForm::setRelFormFromXJSONStr(const Text& JSONStr) {
  const JsonNode root = ParseRecord(JSONStr);
  const Text c = MemberText(root, u"x-class");
  if (c.empty()) {
    // A record whose class code is empty names the classification configured with the empty
    // code, where there is one; no record, or no such classification, is the first one.
    int found = -1;
    if (root.IsObject())
      for (int k = 0; k < rgClassifications.Count() && found < 0; ++k)
        if (Line(xHeaderClassStr, k).empty()) found = k;
    rgClassifications.SetItemIndex(found >= 0 ? found : rgClassifications.Count() > 0 ? 0 : -1);
  } else {
    // A non-empty class code is matched case-insensitively; with no match nothing is selected
    // (-1).
    int found = -1;
    for (int k = 0; k < rgClassifications.Count() && found < 0; ++k)
      if (os::SameTextIgnoreCase(Line(xHeaderClassStr, k), c)) found = k;
    rgClassifications.SetItemIndex(found);
  }
  for (int j = 0; j < clbRelTo.Count(); ++j) clbRelTo.SetChecked(j, false);

  const JsonNode* rel = root.Get(u"x-rel");
  // A record without an x-rel array returns here, so its app member is never applied.
  if (rel == nullptr || !rel->IsArray()) return;
  for (const JsonNode& e : rel->Elements()) {
    // A non-string element is matched by its compact JSON, so 5 matches the code "5"; only the
    // first entry matching case-insensitively is ticked.
    const Text code = e.AsString();
    for (int j = 0; j < clbRelTo.Count(); ++j) {
      if (os::SameTextIgnoreCase(Line(xHeaderRelStr, j), code)) {
        clbRelTo.SetChecked(j, true);
        break;
      }
    }
  }
  // Only the four known application words change the configured app, and email sets Outlook.
  if (std::optional<Text> host = HostOfAppWord(MemberText(root, u"app"))) config_.classificationFormat.app = *host;
}

void TRelForm::setRelForm(const Text& xClass, const Text& xRel) {
  int found = -1;
  for (int k = 0; k < rgClassifications.Count() && found < 0; ++k)
    if (os::SameTextIgnoreCase(Line(xHeaderClassStr, k), xClass)) found = k;
  // An unknown class code selects the last classification, or none when the box is empty.
  rgClassifications.SetItemIndex(found >= 0 ? found : rgClassifications.Count() - 1);
  for (int j = 0; j < clbRelTo.Count(); ++j) clbRelTo.SetChecked(j, false);
  // Unlike the record reader, codes here match case-sensitively and every matching entry is
  // ticked.
  for (const Text& code : SplitCodes(xRel, xHeaderRelStrDel)) {
    for (int j = 0; j < clbRelTo.Count(); ++j)
      if (Line(xHeaderRelStr, j) == code) clbRelTo.SetChecked(j, true);
  }
}

Text TRelForm::xClassFromXJSONStr(const Text& JSONStr) const { return MemberText(ParseRecord(JSONStr), u"x-class"); }

// ---------------------------------------------------------------- lists

void TRelForm::ClearClassifications() {
  // Each clear empties a control together with its parallel lists, so positions stay aligned for
  // Line.
  rgClassifications.ClearItems();
  for (auto* l : {&addClassStr, &transClasStr, &transClasStr2, &colorStr, &xHeaderClassStr, &classLevel,
                  &sensitivityLevelStr})
    l->clear();
}

void TRelForm::ClearReleaseEntries() {
  clbRelTo.ClearItems();
  for (auto* l : {&clbRelToHints, &transRelStr, &transRelStr2, &xHeaderRelStr}) l->clear();
  relAs.clear();
}

void TRelForm::ClearReleaseGroups() {
  clbRelGroup.ClearItems();
  clbRelGroupHints.clear();
  groupSelectXRel.clear();
}

TRelForm::TCaptionIndex TRelForm::ReleaseCaptionIndex() const {
  TCaptionIndex index;
  // A caption used by several entries maps to all of their positions.
  for (int j = 0; j < clbRelTo.Count(); ++j) index[clbRelTo.Item(j)].push_back(j);
  return index;
}

Text TRelForm::GroupCodeList(const std::vector<Text>& names) const {
  return GroupCodeList(names, ReleaseCaptionIndex());
}

Text TRelForm::GroupCodeList(const std::vector<Text>& names, const TCaptionIndex& index) const {
  Text result;
  for (const Text& name : names) {
    auto it = index.find(name);
    if (it == index.end()) continue;
    // Each found caption adds the codes of all entries bearing it, each behind a delimiter, and
    // unknown names are skipped. With ";", names A, X, B, where A has code a, B has code b and X
    // is absent, this gives ";a;b", trimmed below to "a;b".
    for (int j : it->second) result += xHeaderRelStrDel + Line(xHeaderRelStr, j);
  }
  if (result.empty()) return result;
  return result.substr(xHeaderRelStrDel.size());
}

void TRelForm::NarrowToClassificationBox() {
  // The form shrinks to the classification box's width and hides the Version item.
  BorderStyle = TFormBorderStyle::bsSingle;
  Width = GroupBox1.Width;
  Height = 470;
  Version1.Visible = false;
}

}  // namespace marking
