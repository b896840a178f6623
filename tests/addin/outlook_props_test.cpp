/*
 * Tests for the add-in's Outlook property helpers, run against the in-memory Outlook host.
 * Internet header properties (SetEmailProp, GetEmailProp) are accepted by item class, reject
 * values that would break the header line, and report write failures. Failed reads stay silent.
 * User properties (SetEmailUserProp, GetEmailUserProp) are kept out of printing and let errors
 * through as exceptions. The lookups of a mail-like item and of the active inspector's item are
 * covered too. A test queues each expected message on the test UI before the call that shows it.
 */
#include "addin/outlook_props.h"

#include <gtest/gtest.h>

#include "addin_fixture.h"

namespace {

using namespace addin;
namespace ol = office::outlook;
using ui::MsgButtons;
using ui::MsgKind;
using ui::PromptKind;
using os::Text;

class OutlookProps : public addintest::MachineOnly {
 protected:
  // Builds the expected problem text. For example, Problem(u"SetEmailProp", ol::olMail) reads
  // "...problem in SetEmailProp. ItemID = " followed by the numeric class value, so the ItemID
  // shown is the item class, not an item identity.
  Text Problem(const char16_t* routine, int cls) {
    return u"Sentravale encountered a problem in " + Text(routine) + u". ItemID = " +
           os::Utf8ToText(std::to_string(cls)) +
           u"\r  1. this error message\r  2. a description of what you did when this message was generated.";
  }
};

TEST_F(OutlookProps, HeadersByItemClass) {
  struct Case {
    int cls;
    bool accepted;
  } cases[] = {{ol::olMail, true},          {ol::olAppointment, true},         {ol::olMeetingRequest, true},
               {ol::olMeetingCancellation, true}, {ol::olMeetingResponseNegative, true},
               {ol::olMeetingResponsePositive, true}, {ol::olMeetingResponseTentative, true},
               {ol::olMeetingForwardNotification, true}, {ol::olPost, false}, {ol::olTask, false},
               {ol::olContact, false}, {ol::olNote, false}};
  for (const Case& c : cases) {
    // Labels each failure with the class number, so one loop reports which class broke.
    SCOPED_TRACE(c.cls);
    // The class decides, not the interfaces the item answers to.
    auto item = ol::OutlookItem::Create(c.cls, {ol::ItemInterface::MailItem});
    if (c.accepted) {
      EXPECT_TRUE(SetEmailProp(item, u"X-Test", u"value"));
      EXPECT_EQ(GetEmailProp(item, u"X-Test"), u"value");
      EXPECT_EQ(GetEmailProp(item, u"x-test"), u"value");  // header names ignore case
      EXPECT_EQ(GetEmailProp(item, u"X-Other"), u"");       // missing: empty, no message
    } else {
      ui.ExpectShowMessage(Problem(u"SetEmailProp", c.cls));
      EXPECT_FALSE(SetEmailProp(item, u"X-Test", u"value"));
      // A refused write leaves the item with no header at all.
      EXPECT_TRUE(item->Headers().list.empty());
      ui.ExpectShowMessage(Problem(u"GetEmailProp", c.cls));
      EXPECT_EQ(GetEmailProp(item, u"X-Test"), u"");
    }
    ui.VerifyAllAnswered();
  }
}

TEST_F(OutlookProps, SetEmailPropReplacesAndRefusesLineBreaks) {
  auto item = ol::OutlookItem::Create(ol::olMail);
  EXPECT_TRUE(SetEmailProp(item, u"xTestMarking", u"first"));
  // The second name differs only in case, so it replaces the first header instead of adding
  // another; the size check below proves there is no duplicate.
  EXPECT_TRUE(SetEmailProp(item, u"XTESTMARKING", u"second"));
  EXPECT_EQ(GetEmailProp(item, u"xTestMarking"), u"second");
  ASSERT_EQ(item->Headers().list.size(), 1u);

  // A value that would end the header line early (and start another) is never written.
  for (Text bad : {Text(u"a\rBcc: x@y"), Text(u"a\nB: c"), Text(u"a\0b", 3)}) {
    // Covers CR, LF and an embedded NUL (the explicit length 3 keeps the NUL, which a plain
    // literal would drop). Each bad value is reported once and leaves "second" in place.
    ui.ExpectShowMessage(Problem(u"SetEmailProp", ol::olMail));
    EXPECT_FALSE(SetEmailProp(item, u"xTestMarking", bad));
    EXPECT_EQ(GetEmailProp(item, u"xTestMarking"), u"second");
  }
  // A value with other characters (blanks, quotes, non-ASCII) is kept as it is.
  const Text record = u"{\"x-class\": \"\u00c4\"}  ";
  EXPECT_TRUE(SetEmailProp(item, u"xTestMarking", record));
  EXPECT_EQ(GetEmailProp(item, u"xTestMarking"), record);
}

TEST_F(OutlookProps, FailingAccessor) {
  auto item = ol::OutlookItem::Create(ol::olMail);
  EXPECT_TRUE(SetEmailProp(item, u"X-A", u"1"));
  // failAll makes every accessor call fail. The read and the write below then behave differently:
  // the read is silent, the write is reported.
  item->PropertyAccessor().failAll = true;
  EXPECT_EQ(GetEmailProp(item, u"X-A"), u"");  // a failed read is silent
  ui.ExpectShowMessage(Problem(u"SetEmailProp", ol::olMail));
  EXPECT_FALSE(SetEmailProp(item, u"X-A", u"2"));  // a failed write is reported
  item->PropertyAccessor().failAll = false;
  // With the accessor working again, "1" shows that the failed write changed nothing.
  EXPECT_EQ(GetEmailProp(item, u"X-A"), u"1");
  // An empty header name cannot be written.
  ui.ExpectShowMessage(Problem(u"SetEmailProp", ol::olMail));
  EXPECT_FALSE(SetEmailProp(item, u"", u"x"));
}

TEST_F(OutlookProps, UserPropertiesAreNotPrinted) {
  ol::Application app;
  auto insp = app.NewMail();
  auto item = insp->CurrentItem();
  SetEmailUserProp(item, kXNextMark, u"rec");
  SetEmailUserProp(item, kEmailHandled, kEmailHandledYes);
  EXPECT_EQ(GetEmailUserProp(item, kXNextMark), u"rec");
  EXPECT_EQ(GetEmailUserProp(item, kEmailHandled), u"yes");
  // The add-in's two properties do not appear in the printout, since their print flag is cleared
  // when they are written.
  EXPECT_TRUE(app.Print(item).empty());

  // A property made elsewhere keeps printing; the add-in's own are cleared.
  item->UserProperties().Add(u"Foreign", ol::olText)->SetValue(u"f");
  EXPECT_EQ(app.Print(item), std::vector<Text>{u"Foreign: f"});
}

TEST_F(OutlookProps, UserPropertyValues) {
  auto item = ol::OutlookItem::Create(ol::olAppointment);
  // Works on an appointment as well. A property never written reads as empty.
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), u"");  // never written
  SetEmailUserProp(item, kXCurrentMark, u"one");
  SetEmailUserProp(item, kXCurrentMark, u"two");  // replaces
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), u"two");
  EXPECT_EQ(item->UserProperties().Count(), 1);
  // Writing an empty value keeps the property, so Count stays 1.
  SetEmailUserProp(item, kXCurrentMark, u"");  // cleared, still there
  EXPECT_EQ(item->UserProperties().Count(), 1);
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), u"");
}

TEST_F(OutlookProps, PrintFlagThatCannotBeCleared) {
  struct Case {
    const char* what;
    void (*spoil)(ol::UserProperty&);
  } cases[] = {{"get fails", [](ol::UserProperty& p) { p.failFlagsGet = true; }},
               {"put fails", [](ol::UserProperty& p) { p.failFlagsPut = true; }},
               {"flags are text", [](ol::UserProperty& p) { p.flagsAsText = true; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Application per case, so a spoiled property from one case cannot reach the next.
    ol::Application app;
    auto item = app.NewMail()->CurrentItem();
    auto prop = item->UserProperties().Add(kXLastMark, ol::olText);
    c.spoil(*prop);
    ui.ExpectShowMessage(u"SetEmailProp: Property Print Flag not changed for: X-SentravaleLastMark");
    SetEmailUserProp(item, kXLastMark, u"kept");
    ui.VerifyAllAnswered();
    EXPECT_EQ(GetEmailUserProp(item, kXLastMark), u"kept");
    // The value is still stored even though the flag could not be cleared. Calling the suppress
    // step directly on the spoiled property reports false.
    EXPECT_FALSE(SuppressUserPropPrintFlag(*prop));
  }
  // Other flag bits stay as they were.
  ol::UserProperty p(u"P", ol::olText);
  p.InvokePut(ol::kUserPropertyFlagsDispId, ol::Variant::FromI4(0x4 | 0x10 | 0x1));
  // 0x4 | 0x10 | 0x1 is 0x15. Afterwards it is 0x11, so only the 0x4 bit is cleared.
  EXPECT_TRUE(SuppressUserPropPrintFlag(p));
  EXPECT_EQ(p.Flags(), 0x11);
}

TEST_F(OutlookProps, UserPropertyErrorsReachTheCaller) {
  auto item = ol::OutlookItem::Create(ol::olMail);
  item->UserProperties().failAll = true;
  // Unlike the header helpers, user property failures throw PlatformError.
  EXPECT_THROW(GetEmailUserProp(item, kXNextMark), os::PlatformError);
  EXPECT_THROW(SetEmailUserProp(item, kXNextMark, u"x"), os::PlatformError);
  // An item with no user properties of its own kind cannot take one: an error, not a
  // silent loss.
  auto post = ol::OutlookItem::Create(ol::olPost, {ol::ItemInterface::MailItem});
  // A post item answering MailItem has no user properties of its own kind, so the write throws.
  // The read at 355 still returns empty without throwing.
  EXPECT_THROW(SetEmailUserProp(post, kXNextMark, u"x"), os::PlatformError);
  EXPECT_EQ(GetEmailUserProp(post, kXNextMark), u"");
}

TEST_F(OutlookProps, MailLikeItems) {
  struct Case {
    int cls;
    std::vector<ol::ItemInterface> answers;
    bool found;
    ol::ItemInterface as;
  } cases[] = {
      {ol::olMail, ol::OutlookItem::InterfacesOfClass(ol::olMail), true, ol::ItemInterface::MailItem},
      {ol::olAppointment, ol::OutlookItem::InterfacesOfClass(ol::olAppointment), true,
       ol::ItemInterface::AppointmentItem},
      {ol::olMeetingRequest, ol::OutlookItem::InterfacesOfClass(ol::olMeetingRequest), true,
       ol::ItemInterface::MeetingItem},
      {ol::olTask, ol::OutlookItem::InterfacesOfClass(ol::olTask), false, {}},
      {ol::olContact, ol::OutlookItem::InterfacesOfClass(ol::olContact), false, {}},
      // Asked in the order mail, appointment, meeting.
      {ol::olMail, {ol::ItemInterface::MeetingItem, ol::ItemInterface::AppointmentItem}, true,
       ol::ItemInterface::AppointmentItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    auto item = ol::OutlookItem::Create(c.cls, c.answers);
    ol::ItemInterface as{};
    TOutlookItem got = GetMailLikeItem(item, &as);
    EXPECT_EQ(got != nullptr, c.found);
    if (c.found) {
      EXPECT_EQ(got, item);
      EXPECT_EQ(as, c.as);
    }
  }
  // A null item gives null, with the out parameter left to its default.
  EXPECT_EQ(GetMailLikeItem(nullptr), nullptr);
}

TEST_F(OutlookProps, ActiveInspectorItem) {
  ol::Application app;
  EXPECT_EQ(GetActiveInspectorItem(nullptr), nullptr);
  EXPECT_EQ(GetActiveInspectorItem(&app), nullptr);  // no window at all
  auto insp = app.NewMail();
  app.ShowExplorer();
  // An explorer is brought to the front, so the inspector is not the foremost window.
  app.Activate(app.ShowExplorer());
  // The explorer is in front; the inspector behind it is still the active inspector.
  EXPECT_EQ(GetActiveInspectorItem(&app), insp->CurrentItem());
  // The new task inspector becomes the active one, and a task is not mail-like.
  auto task = app.NewItem(ol::olTask);
  EXPECT_EQ(GetActiveInspectorItem(&app), nullptr);  // a task is no mail-like item
  // Closing the task makes the mail inspector active again, so only failCurrentItem accounts for
  // the null result at 403.
  app.Close(task);
  insp->failCurrentItem = true;
  EXPECT_EQ(GetActiveInspectorItem(&app), nullptr);
}

}  // namespace
