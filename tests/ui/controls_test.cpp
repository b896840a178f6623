/*
 * Tests which control changes raise events and which only a person's action does, and how
 * disabled, hidden or out-of-range items are handled. Set... calls stand for code and User...
 * calls for a person, and each test records handler calls in a log or counter. Further tests cover
 * a button whose modal result waits for its click handler to finish, with errors routed to a
 * scoped handler, hint visibility, and the caret and paragraph rules of the rich-edit preview,
 * including an RTF round trip.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/hint.h"
#include "ui/controls/menu_item.h"
#include "ui/controls/radio_group.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/user_action.h"
#include "ui/rtf.h"

using namespace os;
using namespace ui;

TEST(RadioGroup, ItemIndexFromCodeRaisesClickOnlyOnARealChange) {
  TRadioGroup g;
  std::vector<int> clicks;
  g.OnClick = [&] { clicks.push_back(g.ItemIndex()); };
  g.SetItemIndex(0);  // no items: clamps to -1, nothing
  for (const char* c : {"A", "B", "C"}) g.AddItem(T(c));
  // Each step sets an index and expects the clamped result and whether OnClick fired. 7 clamps to
  // the last item, 2, and clicks because the index was 0. Moving to -1 never clicks, whether from
  // -1 or from 2, and setting the current index again never clicks.
  struct Step {
    int set;
    int expectIndex;
    bool click;
  } steps[] = {
      {2, 2, true},  {2, 2, false}, {-1, -1, false}, {-1, -1, false}, {0, 0, true},
      {7, 2, true},  {-5, -1, false}, {1, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    size_t before = clicks.size();
    g.SetItemIndex(s.set);
    EXPECT_EQ(g.ItemIndex(), s.expectIndex);
    EXPECT_EQ(clicks.size() - before, s.click ? 1u : 0u);
  }
  g.ClearItems();
  EXPECT_EQ(g.ItemIndex(), -1);
  // The four clicks come from the steps that set 2, 0, 7 and 1; ClearItems resets to -1 without a
  // click.
  EXPECT_EQ(clicks.size(), 4u);
  // After ClearItems there are no buttons, so index 0 is out of range.
  EXPECT_THROW(g.Button(0), PlatformError);
}

TEST(RadioGroup, PersonCannotPickADisabledButton) {
  TRadioGroup g;
  int clicks = 0;
  g.OnClick = [&] { ++clicks; };
  g.AddItem(u"A");
  g.AddItem(u"B");
  g.Button(1).Enabled = false;
  // A click on the disabled button selects nothing. Clicking the already selected button again
  // raises no second click, so the count stays 1.
  g.UserClick(1);
  EXPECT_EQ(g.ItemIndex(), -1);
  g.UserClick(0);
  g.UserClick(0);
  EXPECT_EQ(g.ItemIndex(), 0);
  EXPECT_EQ(clicks, 1);
}

TEST(CheckListBox, TicksFromCodeAreSilentAPersonsTickRaisesCheckThenClick) {
  TCheckListBox l;
  std::string log;
  l.OnClickCheck = [&] { log += "check" + std::to_string(l.ItemIndex()) + " "; };
  l.OnClick = [&] { log += "click" + std::to_string(l.ItemIndex()) + " "; };
  l.OnMouseDown = [&](int i) { log += "down" + std::to_string(i) + " "; };
  for (const char* c : {"USA", "GBR", "us-east"}) l.AddItem(T(c));
  l.SetChecked(0, true);
  l.SetItemEnabled(1, false);
  l.SetItemIndex(2);
  EXPECT_EQ(log, "");
  l.UserToggle(1);  // disabled: nothing
  EXPECT_FALSE(l.Checked(1));
  l.SetChecked(1, true);  // code may tick a disabled item
  EXPECT_TRUE(l.Checked(1));
  l.UserToggle(0);
  EXPECT_FALSE(l.Checked(0));
  // OnClickCheck runs while ItemIndex is still 2; the toggle then moves the index to 0 before
  // OnClick.
  EXPECT_EQ(log, "check2 click0 ");
  log.clear();
  l.UserMouseDown(7);
  l.UserMouseDown(1);
  // A mouse-down beyond the three items reports -1, not the raw index.
  EXPECT_EQ(log, "down-1 down1 ");
  EXPECT_THROW(l.Checked(3), PlatformError);
}

TEST(CheckListBox, PrefixSearchWrapsAndIgnoresCase) {
  TCheckListBox l;
  for (const char* c : {"USA", "GBR", "us-east", "Canada", "Usbek"}) l.AddItem(T(c));
  // FindPrefix searches from the item after "after", wraps to the start and ignores case. "us"
  // after 0 finds "us-east" at 2, and after 4 wraps to "USA" at 0. "can" after 3 wraps back to 3
  // itself. An empty prefix, or one longer than every item, finds nothing, and 99 beyond the end
  // still wraps to "GBR".
  struct Case {
    const char* prefix;
    int after;
    int found;
  } cases[] = {{"us", -1, 0}, {"us", 0, 2}, {"us", 2, 4}, {"US", 4, 0}, {"can", 3, 3},
               {"x", -1, -1}, {"", -1, -1}, {"usbekistan", -1, -1}, {"g", 99, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " after " + std::to_string(c.after));
    EXPECT_EQ(l.FindPrefix(T(c.prefix), c.after), c.found);
  }
}

TEST(CheckBox, StateChangesRaiseClickGrayedOnlyWhenAllowed) {
  TCheckBox b;
  std::vector<TCheckBoxState> seen;
  b.OnClick = [&] { seen.push_back(b.State()); };
  // SetChecked(false) on an unchecked box raises nothing. Once AllowGrayed is set, clicks cycle
  // checked, grayed, unchecked, and SetState from code also raises OnClick. Checked() is false
  // while grayed.
  b.SetChecked(false);  // already unchecked
  b.SetChecked(true);
  b.UserClick();
  b.AllowGrayed = true;
  b.UserClick();
  b.UserClick();
  b.UserClick();
  b.SetState(TCheckBoxState::cbGrayed);
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{TCheckBoxState::cbChecked, TCheckBoxState::cbUnchecked,
                                                TCheckBoxState::cbChecked, TCheckBoxState::cbGrayed,
                                                TCheckBoxState::cbUnchecked, TCheckBoxState::cbGrayed}));
  EXPECT_FALSE(b.Checked());
}

TEST(Edit, MaxLengthKeysAndChanges) {
  TEdit e;
  e.MaxLength = 3;
  std::string log;
  e.OnChange = [&] { log += "[" + TextToUtf8(e.GetText()) + "]"; };
  e.OnKeyPress = [&](char16_t& k) {
    if (k == u'!') k = 0;      // swallowed
    if (k == u'a') k = u'A';   // replaced
  };
  // The key handler turns "a" into "A" and swallows "!". "b" and "c" fill MaxLength 3 and "d" is
  // dropped, logging [A][Ab][Abc]. Enter (13) changes nothing, while backspace (8) removes "c".
  e.UserType(u"a!bcd");
  EXPECT_EQ(e.GetText(), u"Abc");
  e.UserKeyPress(13);
  e.UserKeyPress(8);
  e.SetText(u"Ab");  // the same text: no change
  e.SetText(u"longer than three");  // code is not limited
  e.Clear();
  EXPECT_EQ(log, "[A][Ab][Abc][Ab][longer than three][]");
}

namespace {
struct Form : IModalForm {
  Text FormName() const override { return u"Form"; }
};
}  // namespace

TEST(Button, ModalResultOnlyAfterTheHandlerSucceeds) {
  Form form;
  TButton ok;
  ok.Owner = &form;
  ok.modalResult = ModalResult::OK;
  bool fail = true;
  ok.OnClick = [&] {
    if (fail) throw std::runtime_error("cannot write");
  };
  std::vector<std::string> errors;
  {
    ScopedUserErrorHandler h([&](const std::exception& e) { errors.push_back(e.what()); });
    // The handler throws, so the installed error handler gets the exception and the form keeps
    // ModalResult::None. Only the second, successful click sets OK.
    ok.UserClick();
    EXPECT_EQ(form.modalResult, ModalResult::None);
    fail = false;
    ok.UserClick();
    EXPECT_EQ(form.modalResult, ModalResult::OK);
  }
  EXPECT_EQ(errors, std::vector<std::string>{"cannot write"});
  // Without an installed handler the error reaches the caller.
  fail = true;
  form.modalResult = ModalResult::None;
  EXPECT_THROW(ok.UserClick(), std::runtime_error);
  EXPECT_EQ(form.modalResult, ModalResult::None);
  ok.Enabled = false;
  ok.UserClick();  // disabled: nothing
}

TEST(MenuItemAndHints, HiddenEntriesDoNothingHintsRefresh) {
  TMenuItem m;
  int clicks = 0;
  m.OnClick = [&] { ++clicks; };
  m.UserClick();
  m.Visible = false;
  m.UserClick();
  EXPECT_EQ(clicks, 1);

  THints hints;
  TCheckListBox l;
  l.Hint = u"entry hint";
  // A control's hint shows only when its own ShowHint and the global switch are both on. Turning
  // the global switch back on counts one ShownAgain.
  EXPECT_EQ(hints.HintOf(l), u"");
  l.ShowHint = true;
  EXPECT_EQ(hints.HintOf(l), u"entry hint");
  hints.SetShowHint(false);
  EXPECT_EQ(hints.HintOf(l), u"");
  hints.SetShowHint(true);
  EXPECT_EQ(hints.ShownAgain(), 1);
}

TEST(RichEdit, CaretRulesOfThePreview) {
  TRichEdit r;
  std::vector<int> heights;
  r.OnResizeRequest = [&](int h) { heights.push_back(h); };
  // Clear after SetBaseFont puts the base font into the selection attributes, which the final
  // check after the second Clear relies on.
  r.SetBaseFont(u"Tahoma", 8);
  r.Clear();
  // Opening piece, centred, red.
  r.SelAttributes = TCharFormat{u"Arial", 12, clRed, {TFontStyle::fsBold}};
  r.SetParagraphAlignment(TAlignment::taCenter);
  r.InsertText(u"SECRET<\r");
  // The break made a new paragraph with the alignment it was split from.
  EXPECT_EQ(r.ParagraphAlignment(), TAlignment::taCenter);
  r.SelAttributes = TCharFormat{u"Arial", 9, clBlue, {}};
  r.InsertText(u"REL TO A");
  r.SetParagraphAlignment(TAlignment::taRightJustify);  // the caret's paragraph only
  r.InsertText(u"");  // nothing
  const auto& ps = r.Document().Paragraphs();
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0].alignment, TAlignment::taCenter);
  EXPECT_EQ(ps[1].alignment, TAlignment::taRightJustify);
  EXPECT_EQ(ps[0].runs[0].format.color, clRed);
  EXPECT_EQ(ps[1].runs[0].format.fontName, u"Arial");
  EXPECT_EQ(r.GetText(), u"SECRET<\r\nREL TO A");
  ASSERT_GE(heights.size(), 2u);
  // The second paragraph makes the preview taller, so the last requested height exceeds the first.
  EXPECT_GT(heights.back(), heights.front());
  // Saved and loaded back, the preview is the same.
  TRichEdit copy;
  copy.LoadFromRtf(r.SaveToRtf());
  EXPECT_EQ(copy.Document().Paragraphs(), ResolvedDocument(r.Document()).Paragraphs());
  r.Clear();
  EXPECT_EQ(r.GetText(), u"");
  EXPECT_EQ(r.ParagraphAlignment(), TAlignment::taLeftJustify);
  EXPECT_EQ(r.SelAttributes.fontName, u"Tahoma");
}
