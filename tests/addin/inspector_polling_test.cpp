// Inspector polling over the in-memory Outlook host: the default marking of a new mail, reply
// inheritance, selections, and errors reported once.
#include <gtest/gtest.h>

#include <string>

#include "addin/mail_road_fixture.h"

namespace {

using addintest::MailRoad;
using addintest::Record;
using addintest::Replace;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
using os::TextToUtf8;
namespace ol = office::outlook;

// ---------------------------------------------------------------- inspector polling

TEST_F(MailRoad, NewMailGetsTheDefaultMarking) {
  // Start brings the module up with the stock fixture configuration unless a configuration JSON is
  // passed, as the next test does.
  Start();
  auto insp = outlook.NewMail();
  Tick();
  EXPECT_EQ(Prop(insp, addin::kEmailHandled), u"yes");
  EXPECT_EQ(Prop(insp, addin::kXCurrentMark), module.State().mailDefaultXMarking);
  EXPECT_EQ(Prop(insp, addin::kXLastMark), u"");
  // The default marking goes into the body as its text followed by two paragraph marks, where an
  // untouched new body is a single "\r".
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(module.State().mailDefaultXMarking) + u"\r\r"));
  Tick();
  // On the second tick kEmailHandled is already "yes", so the item is skipped and the marker count
  // stays at one.
  EXPECT_EQ(addMarkerCalls, 1) << "a handled item is not marked again";
}

TEST_F(MailRoad, NewMailWithoutDefaultMarkingOnlyHandled) {
  // Only the use_default_marking switch is flipped, so the mail is still flagged handled but gets
  // no next mark and no body text.
  Start(Replace(marking::testing::FixtureConfigJson(), "\"use_default_marking\": true", "\"use_default_marking\": false"));
  auto insp = outlook.NewMail();
  Tick();
  EXPECT_EQ(Prop(insp, addin::kEmailHandled), u"yes");
  EXPECT_EQ(Prop(insp, addin::kXNextMark), u"");
  EXPECT_EQ(Story(insp), u"\r");
  EXPECT_EQ(addMarkerCalls, 0);
}

TEST_F(MailRoad, ReplyInheritsTheCachedHeader) {
  Start();
  auto received = outlook.Receive(u"a@example.org", u"Plan", u"old text", {{u"xTestMarking", Record("S", "\"b1\"")}});
  outlook.Open(received);
  Tick();
  // Opening the received mail and ticking caches its xTestMarking header as the last item header.
  EXPECT_EQ(module.State().lastItemXHeader, Record("S", "\"b1\""));
  auto reply = outlook.Reply(received);
  // The reply's own window, activated, empties the cache (a new reply has no header); the
  // original selected in the explorer before the first tick fills it again.
  clock.Advance(addin::kTimerInspectorActivateMs);
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  outlook.Select({received});
  Tick();
  EXPECT_EQ(Prop(reply, addin::kXLastMark), Record("S", "\"b1\""));
  EXPECT_EQ(Prop(reply, addin::kXCurrentMark), Record("S", "\"b1\""));
  // The inherited S marking also puts a bracketed prefix on the reply subject.
  EXPECT_EQ(reply->CurrentItem()->Subject(), u"[S] RE: Plan");
}

TEST_F(MailRoad, ReplyInheritsTheTextMarkingOfTheQuotedBody) {
  Start();
  auto received = outlook.Receive(u"a@example.org", u"Plan", u"ZENTH: //ORG SD//REL TO al, us\r\nold text");
  outlook.Select({received});
  // The selected mail has no header, so the cache stays empty and the reply's marking must come
  // from the marking line of the quoted body.
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  auto reply = outlook.Reply(received);
  Tick();
  const Text expected = Record("S", "\"a1\", \"US\", \"US\"");
  EXPECT_EQ(Prop(reply, addin::kXLastMark), expected);
  EXPECT_EQ(Prop(reply, addin::kXCurrentMark), expected);
}

TEST_F(MailRoad, UnconfiguredHeaderFallsBackToTheBodyThenTheDefault) {
  Start();
  // ZZ is cached but not configured, so the body's marking line decides the reply's mark instead.
  auto withText = outlook.Receive(u"a@example.org", u"One", u"ZENTH: //ORG NC//\r\nx", {{u"xTestMarking", Record("ZZ")}});
  outlook.Select({withText});
  EXPECT_EQ(module.State().lastItemXHeader, Record("ZZ"));
  auto reply = outlook.Reply(withText);
  Tick();
  EXPECT_EQ(Prop(reply, addin::kXCurrentMark), Record("U"));

  auto plain = outlook.Receive(u"a@example.org", u"Two", u"no marking", {{u"xTestMarking", Record("ZZ")}});
  outlook.Select({plain});
  auto reply2 = outlook.Reply(plain);
  Tick();
  // With neither a configured header nor a marking line in the body, no last mark is set and the
  // mail default applies.
  EXPECT_EQ(Prop(reply2, addin::kXLastMark), u"");
  EXPECT_EQ(Prop(reply2, addin::kXCurrentMark), module.State().mailDefaultXMarking);
}

TEST_F(MailRoad, HandledAndReadItemsUntouched) {
  Start();
  auto insp = outlook.NewMail();
  // An item flagged handled before its first tick gets no body text and no next mark.
  SetProp(insp, addin::kEmailHandled, u"yes");
  Tick();
  EXPECT_EQ(Story(insp), u"\r");
  EXPECT_EQ(Prop(insp, addin::kXNextMark), u"");

  auto received = outlook.Receive(u"a@example.org", u"Hi", u"text", {{u"xTestMarking", Record("R")}});
  auto read = outlook.Open(received);
  Tick();
  // Reading a received mail only fills the header cache and adds no user property to it.
  EXPECT_EQ(received->UserProperties().Count(), 0);
  EXPECT_EQ(module.State().lastItemXHeader, Record("R"));
  EXPECT_EQ(addMarkerCalls, 0);
}

TEST_F(MailRoad, ExplorerSelectionsOfZeroOneTwoItems) {
  Start();
  auto a = outlook.Receive(u"a@example.org", u"A", u"a", {{u"xTestMarking", Record("R")}});
  auto b = outlook.Receive(u"a@example.org", u"B", u"b", {{u"xTestMarking", Record("S")}});
  outlook.ShowExplorer();
  outlook.Select({a});
  EXPECT_EQ(module.State().lastItemXHeader, Record("R"));
  // Two selected items empty the cache, and a single selection fills it again.
  outlook.Select({a, b});
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  outlook.Select({b});
  Tick();
  EXPECT_EQ(module.State().lastItemXHeader, Record("S"));
  outlook.Select({});
  EXPECT_EQ(module.State().lastItemXHeader, u"");

  // A task: the selection event empties the cache, the ticks leave it empty.
  auto task = ol::OutlookItem::Create(ol::olTask);
  outlook.Select({b});
  outlook.Select({task});
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  Tick();
  EXPECT_EQ(module.State().lastItemXHeader, u"");
}

TEST_F(MailRoad, AnErrorIsReportedOnce) {
  Start();
  auto insp = outlook.NewMail();
  clock.Advance(addin::kTimerInspectorActivateMs);  // the activation step has read the new mail
  // Every user-property access now fails, so each of the three ticks meets the same error, yet
  // exactly one error box is expected and none may remain pending.
  insp->CurrentItem()->UserProperties().failAll = true;
  ui::Expectation anyErrorBox;
  anyErrorBox.kind = ui::PromptKind::ErrorBox;
  ui.Expect(anyErrorBox);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(ui.Pending(), 0u);
}

TEST_F(MailRoad, ATickInsideABoxDoesNotMarkTwice) {
  Start();
  auto insp = outlook.NewMail();
  int ticksWhileOpen = 0;
  // The marker hook opens a box whose open state runs two more ticks, and those nested ticks must
  // not mark the item a second time.
  onAddMarker = [&] {
    ui.ExpectMessage(u"box", MsgKind::Information, MsgButtons::OK, MsgButton::OK).WhileOpen([&](const ui::Prompt&) {
      Tick();
      Tick();
      ++ticksWhileOpen;
    });
    module.State().Ui().MessageDlg(u"box", MsgKind::Information, MsgButtons::OK);
  };
  Tick();
  EXPECT_EQ(ticksWhileOpen, 1);
  EXPECT_EQ(addMarkerCalls, 1);
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(module.State().mailDefaultXMarking) + u"\r\r"));
}

TEST_F(MailRoad, NothingOutsideOutlook) {
  // Built without Start, the polling object has no Outlook connection, so neither the timer nor
  // the selection event may change the cache.
  addin::TInspectorPolling polling(module.State(), module);
  polling.TimerCheckInspectorsTimer();  // not connected: no Outlook
  polling.adxOutlookAppEvents1ExplorerSelectionChange();
  EXPECT_EQ(module.State().lastItemXHeader, u"");
}

}  // namespace
