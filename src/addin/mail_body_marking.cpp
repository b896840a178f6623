#include "addin/mail_body_marking.h"

#include <algorithm>

#include "addin/module_state.h"
#include "addin/current_marking.h"
#include "addin/outlook_props.h"
#include "os/platform_error.h"

namespace addin {
namespace {

constexpr std::u16string_view kWildcardOperators = u"\\*?@<>[]{}()!^";
constexpr size_t kWholeSearchLimit = 250;  // longer marking texts are searched by their ends
constexpr size_t kHeadLength = 125;
constexpr size_t kTailLength = 126;
constexpr size_t kFindTextLimit = 255;  // what the search accepts
constexpr size_t kEndBudget = (kFindTextLimit - 1) / 2;

size_t EscapedLength(char16_t c) { return kWildcardOperators.find(c) == std::u16string_view::npos ? 1 : 2; }

}  // namespace

int CountChar(const Text& text, char16_t c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

Text EscapeWildcardText(const Text& text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (EscapedLength(c) == 2) out += u'\\';
    out += c;
  }
  return out;
}

Text MarkingFindPattern(const Text& text) {
  Text t;
  for (char16_t c : text)
    if (c != u'\n') t += c;
  if (t.empty()) return Text();
  t += u'\r';

  Text whole = EscapeWildcardText(t);
  if (t.size() <= kWholeSearchLimit && whole.size() <= kFindTextLimit) return whole;

  // The two ends, each within its share of the limit once escaped. Without operator
  // characters that is exactly the first 125 and the last 126 characters; the ends never
  // overlap, since together they escape to less than the whole.
  size_t head = 0, headCost = 0;
  while (head < std::min(kHeadLength, t.size()) && headCost + EscapedLength(t[head]) <= kEndBudget)
    headCost += EscapedLength(t[head++]);
  size_t tail = 0, tailCost = 0;
  while (tail < std::min(kTailLength, t.size()) && tailCost + EscapedLength(t[t.size() - 1 - tail]) <= kEndBudget) {
    tailCost += EscapedLength(t[t.size() - 1 - tail]);
    ++tail;
  }
  return EscapeWildcardText(t.substr(0, head)) + u"*" + EscapeWildcardText(t.substr(t.size() - tail));
}

bool FindReplaceInRange(office::WordSelection& selection, const Text& text, const Text& replacement, bool replace) {
  const Text pattern = MarkingFindPattern(text);
  if (pattern.empty()) return false;
  return selection.Find().Execute(pattern, /*matchCase=*/true, /*matchWholeWord=*/true, /*matchWildcards=*/true,
                                  /*matchSoundsLike=*/false, /*matchAllWordForms=*/false, /*forward=*/true,
                                  office::wdFindStop, /*format=*/false, replacement,
                                  replace ? office::wdReplaceOne : office::wdReplaceNone,
                                  /*matchKashida=*/false, /*matchDiacritics=*/false, /*matchAlefHamza=*/false,
                                  /*matchControl=*/false);
}

office::WordSelection& SelectMarkingSearchWindow(office::WordEditorDocument& doc, const Text& markingText) {
  office::WordSelection& sel = doc.Windows(1).Selection();
  sel.Move(office::wdStory, -1);
  sel.MoveDown(office::wdParagraph, CountChar(markingText, u'\r') + 2, office::wdExtend);
  return sel;
}

Text SubjectWithPrefix(const Text& subject, const Text& name) {
  Text s = subject;
  const size_t p = s.find(u'[');
  const size_t q = s.find(u"] ");
  if (p != Text::npos && q != Text::npos && p < q) s.erase(p, q - p + 1);
  if (!s.empty() && s[0] == u' ') s.erase(0, 1);
  return u"[" + name + u"] " + s;
}

Text MarkingHeaderName(const TModuleState& state) {
  return state.config.xMarkingName.empty() ? Text(kDefaultXMarkingName) : state.config.xMarkingName;
}

Text SubjectPrefixName(TModuleState& state, const Text& record) {
  marking::TRelForm& form = state.Form();
  if (state.config.markSubjectWithRealName) {
    // The caption of the record's own classification (the one the send check compares),
    // else the first classification with the record's level.
    int i = -1;
    if (std::optional<Text> code = RecordClassCode(record)) i = ClassIndexOfCode(form, *code);
    if (i < 0) {
      const int level = state.GetClassLevelFromXJSON(record);
      if (level >= 0) i = ClassIndexOfLevel(form, level);
    }
    if (i >= 0 && i < form.rgClassifications.Count()) return form.rgClassifications.Item(i);
  }
  const Text code = form.xClassFromXJSONStr(record);
  // An empty code names nothing in the brackets: the classification configured with it is
  // named by its caption.
  if (code.empty()) {
    const int i = ClassIndexOfCode(form, code);
    if (i >= 0 && i < form.rgClassifications.Count()) return form.rgClassifications.Item(i);
  }
  return code;
}

void AddMarker2Mail_Word(TModuleState& state) {
  office::outlook::Application* outlook = state.host.FOutlook;
  if (outlook == nullptr) return;
  ui::UserInterface& ui = state.Ui();

  std::shared_ptr<office::outlook::Inspector> insp;
  TOutlookItem item;
  try {
    insp = outlook->ActiveInspector();
    if (insp) item = GetMailLikeItem(insp->CurrentItem());
  } catch (const std::exception&) {
    ui.ShowMessage(u"error: AddMarker2Mail: get insp, IDsp, item failed");
    return;
  }
  if (!insp || !item) return;

  office::WordEditorDocument* doc = nullptr;
  try {
    doc = insp->WordEditor();
  } catch (const std::exception&) {
    ui.ShowMessage(u"error: AddMarker2Mail: get objDoc failed");
    return;
  }
  if (doc == nullptr || doc->ProtectionType() != office::wdNoProtection) return;

  const Text current = GetEmailUserProp(item, kXCurrentMark);
  const Text next = GetEmailUserProp(item, kXNextMark);
  marking::TRelForm& form = state.Form();
  // Nothing to apply: the body keeps whatever marking it has.
  if (next.empty() || IsUnconfiguredMarking(form, next)) return;

  office::WordSelection& sel = doc->Windows(1).Selection();
  try {
    sel.Move(office::wdStory, -1);
  } catch (const std::exception&) {
    return;
  }

  // The text of the marking in the body now, then the new marking (whose formatted file is
  // what gets inserted).
  const Text oldText = current.empty() ? Text() : state.BuildMarkingFromXJSON(current);
  state.BuildMarkingFromXJSON(next);
  if (!form.markingFileSaved) {
    throw os::PlatformError("The formatted marking could not be written to " +
                                  os::TextToUtf8(state.tmpRTFFileName));
  }

  if (!current.empty()) {
    sel.Find().ClearFormatting();
    SelectMarkingSearchWindow(*doc, oldText);
    FindReplaceInRange(sel, oldText, Text(), true);
    sel.Collapse(office::wdCollapseStart);
  }
  sel.InsertFile(state.tmpRTFFileName, Text(), false, false, false);
  sel.Collapse(office::wdCollapseEnd);

  SetEmailUserProp(item, kXCurrentMark, next);
  SetEmailUserProp(item, kXNextMark, Text());

  if (state.config.markSubject) item->SetSubject(SubjectWithPrefix(item->Subject(), SubjectPrefixName(state, next)));
}

}  // namespace addin
