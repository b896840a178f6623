/*
 * Exercises the in-process mail host: item classes and the interfaces they answer, user properties
 * and their print flag, property-accessor names, window z-order, attachments, sending through the
 * ItemSend event, replies and forwards, and the message rendering helpers. Application owns the
 * windows and folders; inspectors wrap one item, and sending renders the item into a message text
 * checked here directly, against OpenSSL's base64 encoder and against Python's email package.
 * Several objects expose test switches such as failAll, failFlagsGet and flagsAsText that make
 * later calls throw or change their result type.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "office/outlook/outlook_host.h"
#include "office/outlook/rfc5322.h"
#include "os/platform_error.h"
#include "office/ooxml_test_support.h"
#include "support/test_support.h"

using namespace os;
using namespace office;
using namespace office::outlook;

namespace {
// Builds the accessor name of an internet header by putting the header namespace prefix before the
// bare header name.
Text Header(const Text& name) { return kDaslInternetHeaders + name; }
Text P(const std::filesystem::path& p) { return Utf8ToText(p.string()); }
}  // namespace

TEST(OutlookItems, ClassAndInterfacesAreKeptApart) {
  // One row per item class: which of the three interfaces a created item of that class must
  // answer.
  struct Case {
    int cls;
    bool mail, appointment, meeting;
  } cases[] = {{olMail, true, false, false},           {olAppointment, false, true, false},
               {olMeetingRequest, false, false, true}, {olMeetingCancellation, false, false, true},
               {olMeetingResponseTentative, false, false, true},
               {olMeetingForwardNotification, false, false, true},
               {olPost, false, false, false},          {olTask, false, false, false},
               {olContact, false, false, false}};
  for (const Case& c : cases) {
    // Each failing expectation then reports the class number it came from.
    SCOPED_TRACE(c.cls);
    auto item = OutlookItem::Create(c.cls);
    EXPECT_EQ(item->Class(), c.cls);
    EXPECT_EQ(item->QueryInterface(ItemInterface::MailItem), c.mail);
    EXPECT_EQ(item->QueryInterface(ItemInterface::AppointmentItem), c.appointment);
    EXPECT_EQ(item->QueryInterface(ItemInterface::MeetingItem), c.meeting);
  }
  // A class-43 item that answers no mail interface (kept apart on purpose).
  auto odd = OutlookItem::Create(olMail, std::vector<ItemInterface>{});
  EXPECT_FALSE(odd->QueryInterface(ItemInterface::MailItem));
  // With failAll set every call on the item throws, even the class query that succeeded before.
  odd->failAll = true;
  EXPECT_THROW(odd->Class(), PlatformError);
}

TEST(OutlookItems, UserPropertiesAndThePrintFlag) {
  Application app;
  auto insp = app.NewMail();
  auto item = insp->CurrentItem();
  UserProperties& ups = item->UserProperties();
  // Names are compared without regard to case, so the second Add with a differently cased name
  // returns this same object.
  auto a = ups.Add(u"X-SentravaleNextMark", olText, false, 0);
  a->SetValue(u"{rec}");
  auto again = ups.Add(u"x-sentravalenextmark", olText, false, 0);  // the existing one
  EXPECT_EQ(again, a);
  EXPECT_EQ(ups.Count(), 1);
  // Add with only name and type uses the defaults for the remaining arguments.
  ups.Add(u"sentravaleEmailHandled", olText)->SetValue(u"yes");
  // Find is case-insensitive as well and returns null for an unknown name, as the next line
  // checks.
  EXPECT_EQ(ups.Find(u"SENTRAVALEEMAILHANDLED")->Value(), u"yes");
  EXPECT_EQ(ups.Find(u"missing"), nullptr);
  // New properties print; clearing bit 4 through the late-bound flags hides them.
  EXPECT_EQ(app.Print(item), (std::vector<Text>{u"X-SentravaleNextMark: {rec}", u"sentravaleEmailHandled: yes"}));
  // The flags are reached by dispatch id and come back as a four-byte integer; clearing the print
  // bit from that value and writing it back drops the property from Print.
  Variant flags = a->InvokeGet(kUserPropertyFlagsDispId);
  ASSERT_EQ(flags.kind, Variant::Kind::I4);
  a->InvokePut(kUserPropertyFlagsDispId, Variant::FromInt(flags.i & ~kUserPropertyPrintFlag));
  EXPECT_EQ(app.Print(item), std::vector<Text>{u"sentravaleEmailHandled: yes"});
  // An id other than the flags id, here 108, is refused, and so is a put whose value is text
  // rather than an integer.
  EXPECT_THROW(a->InvokeGet(108), PlatformError);
  EXPECT_THROW(a->InvokePut(kUserPropertyFlagsDispId, Variant::FromText(u"0")), PlatformError);
  // failFlagsGet makes only the flags read throw; flagsAsText makes it return a text variant, the
  // shape a caller must also cope with.
  a->failFlagsGet = true;
  EXPECT_THROW(a->InvokeGet(kUserPropertyFlagsDispId), PlatformError);
  a->failFlagsGet = false;
  a->flagsAsText = true;
  EXPECT_EQ(a->InvokeGet(kUserPropertyFlagsDispId).kind, Variant::Kind::Text);
  // Remove(1) while Count > 0 empties the list; later ones move up.
  ups.Add(u"Third", olText);
  // The list is now first, second, Third; removing index 1 shifts the second property to index 1.
  ups.Remove(1);
  EXPECT_EQ(ups.Item(1)->Name(), u"sentravaleEmailHandled");
  while (ups.Count() > 0) ups.Remove(1);
  // Remove on an empty list throws rather than doing nothing.
  EXPECT_THROW(ups.Remove(1), PlatformError);
  ups.failAll = true;
  EXPECT_THROW(ups.Find(u"x"), PlatformError);
}

TEST(OutlookItems, PropertyAccessorNames) {
  auto item = OutlookItem::Create(olMail);
  PropertyAccessor& pa = item->PropertyAccessor();
  // Reading a header that was never set throws instead of returning an empty value.
  EXPECT_THROW(pa.GetProperty(Header(u"xMarkingName")), PlatformError);  // not there yet
  pa.SetProperty(Header(u"xMarkingName"), Variant::FromText(u"{\"x-class\": \"S\"}"));
  // Header names match without regard to case in both the name and, on the next lines, the
  // namespace prefix.
  EXPECT_EQ(pa.GetProperty(Header(u"XMARKINGNAME")).ToText(), u"{\"x-class\": \"S\"}");
  Text upperPrefix = UpperCase(kDaslInternetHeaders) + u"xmarkingname";
  EXPECT_EQ(pa.GetProperty(upperPrefix).ToText(), u"{\"x-class\": \"S\"}");
  pa.SetProperty(Header(u"XMarkingName"), Variant::FromText(u"v2"));  // replaces, keeps the first spelling
  ASSERT_EQ(item->Headers().list.size(), 1u);
  EXPECT_EQ(item->Headers().list[0].first, u"xMarkingName");
  EXPECT_EQ(item->Headers().list[0].second, u"v2");
  // Refused names: an empty header name, one with a space or a colon, a name outside the header
  // namespace and an empty name.
  for (const Text& bad : {Header(u""), Header(u"a b"), Header(u"a:b"), Text(u"http://example.org/x"), Text()}) {
    SCOPED_TRACE(TextToUtf8(bad));
    EXPECT_THROW(pa.GetProperty(bad), PlatformError);
    EXPECT_THROW(pa.SetProperty(bad, Variant::FromText(u"v")), PlatformError);
  }
  // The TNEF property throws until set; once set it reads back as a Bool with the stored value.
  EXPECT_THROW(pa.GetProperty(kDaslUseTnef), PlatformError);
  pa.SetProperty(kDaslUseTnef, Variant::FromBool(false));
  EXPECT_EQ(pa.GetProperty(kDaslUseTnef).kind, Variant::Kind::Bool);
  EXPECT_FALSE(pa.GetProperty(kDaslUseTnef).b);
  EXPECT_THROW(pa.GetProperty(kDaslSmtpAddress), PlatformError);  // an item has none

  Recipients& rs = item->Recipients();
  auto plain = rs.Add(u"ann@example.org");
  auto named = rs.Add(u"Bob Builder", olCC);
  item->PropertyAccessor();  // unchanged
  // A recipient added by text starts unresolved, and its accessor has no SMTP address until
  // Resolve succeeds.
  EXPECT_FALSE(plain->Resolved());
  EXPECT_THROW(plain->PropertyAccessor().GetProperty(kDaslSmtpAddress), PlatformError);
  EXPECT_TRUE(plain->Resolve());
  EXPECT_EQ(plain->PropertyAccessor().GetProperty(kDaslSmtpAddress).ToText(), u"ann@example.org");
  // A display name with no address-book entry cannot be resolved, so Resolve returns false.
  EXPECT_FALSE(named->Resolve());
  // A recipient's accessor answers the SMTP address but not item headers.
  EXPECT_THROW(plain->PropertyAccessor().GetProperty(Header(u"x")), PlatformError);
}

TEST(OutlookWindows, ZOrderDecidesActiveWindowInspectorAndExplorer) {
  Application app;
  std::vector<std::string> activations;
  app.InspectorActivate.Connect([&](Inspector& i) { activations.push_back(TextToUtf8(i.CurrentItem()->Subject())); });
  int selectionChanges = 0;
  app.ExplorerSelectionChange.Connect([&] { ++selectionChanges; });
  EXPECT_EQ(app.ActiveWindow(), nullptr);
  EXPECT_EQ(app.ActiveInspector(), nullptr);
  auto received = app.Receive(u"boss@example.org", u"Budget", u"Numbers");
  app.Select({received});  // the explorer appears behind everything; nothing is active yet
  EXPECT_EQ(selectionChanges, 1);
  ASSERT_NE(app.ActiveExplorer(), nullptr);
  // The explorer is the only window, so it is also the active one.
  EXPECT_EQ(app.ActiveWindow(), app.ActiveExplorer());
  auto mail = app.NewMail();
  app.SetSubject(*mail, u"first");
  auto reading = app.Open(received);
  // Two activations so far: the new mail with no subject yet, then the opened received item.
  EXPECT_EQ(activations, (std::vector<std::string>{"", "Budget"}));
  EXPECT_EQ(app.ActiveWindow(), reading);
  // A reading window's editor is read-only, while a compose window's editor is unprotected.
  EXPECT_EQ(reading->WordEditor()->ProtectionType(), wdAllowOnlyReading);
  EXPECT_EQ(mail->WordEditor()->ProtectionType(), wdNoProtection);
  auto explorer = app.ShowExplorer();
  // The explorer now in front becomes the active window, which is no inspector, while
  // ActiveInspector still finds the front-most inspector.
  EXPECT_EQ(app.ActiveWindow(), explorer);
  EXPECT_EQ(app.ActiveWindow()->AsInspector(), nullptr);
  EXPECT_EQ(app.ActiveInspector(), reading);  // the front-most inspector
  app.Activate(mail);
  // Activating the mail fires InspectorActivate again, this time with its subject set.
  EXPECT_EQ(activations.back(), "first");
  EXPECT_EQ(app.ActiveInspector(), mail);
  EXPECT_EQ(app.Open(received), reading);  // an open item's window comes to the front
  app.Close(reading);
  // Front to back the order was reading, mail, explorer; closing the reading window leaves the
  // mail in front.
  EXPECT_EQ(app.ActiveWindow(), mail);
  // A closed inspector throws on use instead of returning its old item.
  EXPECT_THROW(reading->CurrentItem(), PlatformError);
  app.Close(mail);
  app.Close(explorer);
  // Once every window is closed there is neither an active window nor an active explorer.
  EXPECT_EQ(app.ActiveWindow(), nullptr);
  EXPECT_EQ(app.ActiveExplorer(), nullptr);
  // A closed explorer throws on use as well.
  EXPECT_THROW(explorer->Selection(), PlatformError);
}

TEST(OutlookWindows, SendFromABackWindowBringsItFirstRibbonContexts) {
  Application app;
  auto mail = app.NewMail();
  auto other = app.NewItem(olAppointment);
  auto meeting = app.NewItem(olMeetingRequest);
  auto explorer = app.ShowExplorer();
  // The ribbon context is chosen from the window kind and its item's class: compose, appointment,
  // meeting request or explorer.
  EXPECT_EQ(Application::RibbonContextOf(*mail), u"Outlook.MailCompose");
  EXPECT_EQ(Application::RibbonContextOf(*other), u"Outlook.Appointment");
  EXPECT_EQ(Application::RibbonContextOf(*meeting), u"Outlook.MeetingRequestSend");
  EXPECT_EQ(Application::RibbonContextOf(*explorer), u"Outlook.Explorer");
  std::shared_ptr<OutlookWindow> activeDuringSend;
  // Captures which window is active at the moment ItemSend fires.
  app.ItemSend.Connect([&](std::shared_ptr<OutlookItem>, bool&) { activeDuringSend = app.ActiveWindow(); });
  EXPECT_TRUE(app.Send(*mail));
  // Sending through the mail's inspector brings it in front of the explorer before ItemSend runs.
  EXPECT_EQ(activeDuringSend, mail);
  // Sent from code, nothing comes to the front.
  auto draft = app.NewMail();
  app.ShowExplorer();
  EXPECT_TRUE(app.SendItem(draft->CurrentItem()));
  EXPECT_EQ(activeDuringSend, explorer);
  auto received = app.Receive(u"a@example.org", u"s", u"b");
  received->Attachments().AddContent(u"x.docx", "1");
  received->Attachments().AddContent(u"y.pdf", "2");
  auto reading = app.Open(received);
  EXPECT_EQ(Application::RibbonContextOf(*reading), u"Outlook.MailRead");
  // The selection keeps the order given, so its first item is attachment 2, y.pdf.
  app.SelectAttachments(*reading, {2, 1});
  EXPECT_EQ(reading->AttachmentSelection().Count(), 2);
  EXPECT_EQ(reading->AttachmentSelection().Item(1)->FileName(), u"y.pdf");
  // An index past the attachment count throws.
  EXPECT_THROW(app.SelectAttachments(*reading, {3}), PlatformError);
}

TEST(OutlookAttachments, AddCopiesDeleteMovesUpEventRaisedInsideAdd) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "a.txt", "AAA");
  testsupport::WriteFileBytes(dir / "b.qrx", "BBB");
  testsupport::WriteFileBytes(dir / "c.pdf", "CCC");
  Application app;
  auto insp = app.NewMail();
  auto item = insp->CurrentItem();
  std::vector<std::string> seen;
  item->AttachmentAdd.Connect([&](std::shared_ptr<Attachment> a) {
    // Records the name, the attachment's index and the list count when AttachmentAdd fires; the
    // trace below shows each attachment is already in the list.
    seen.push_back(TextToUtf8(a->FileName()) + "@" + std::to_string(a->Index()) + "/" +
                   std::to_string(item->Attachments().Count()));
  });
  for (const char* n : {"a.txt", "b.qrx", "c.pdf"}) app.AttachFile(*insp, P(dir / n));
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt@1/1", "b.qrx@2/2", "c.pdf@3/3"}));
  testsupport::WriteFileBytes(dir / "a.txt", "changed later");
  // Attaching copies the file's bytes at that moment; later changes to the file do not reach the
  // attachment.
  EXPECT_EQ(item->Attachments().Item(1)->Content(), "AAA");

  // The renaming walk: every attachment not ending in .qrx is replaced by a .qrx copy at the
  // end; the walk looks at the same index again after a replacement.
  Attachments& atts = item->Attachments();
  // The bound is fixed first so the copies appended at the end are never visited; n counts visits
  // and i is the index looked at.
  int bound = atts.Count();
  for (int i = 1, n = 1; n <= bound; ++n) {
    auto a = atts.Item(i);
    Text name = a->FileName();
    if (UpperCase(name.substr(name.size() - 4)) == u".QRX") {
      ++i;
      continue;
    }
    auto work = dir / TextToUtf8(name);
    a->SaveAsFile(P(work));
    testsupport::WriteFileBytes(dir / (TextToUtf8(name) + ".qrx"), testsupport::ReadFileBytes(work));
    a->Delete();
    // A deleted attachment throws on any later call.
    EXPECT_THROW(a->FileName(), PlatformError);
    atts.Add(P(dir / (TextToUtf8(name) + ".qrx")), 0, 2147483647, name + u".qrx");
    // The temporary files can go right after Add because the attachment already holds a copy of
    // their bytes.
    std::filesystem::remove(work);
    std::filesystem::remove(dir / (TextToUtf8(name) + ".qrx"));
  }
  ASSERT_EQ(atts.Count(), 3);
  EXPECT_EQ(atts.Item(1)->FileName(), u"b.qrx");
  EXPECT_EQ(atts.Item(2)->FileName(), u"a.txt.qrx");
  EXPECT_EQ(atts.Item(3)->FileName(), u"c.pdf.qrx");
  EXPECT_EQ(atts.Item(2)->Content(), "AAA");
  EXPECT_EQ(atts.Item(3)->Content(), "CCC");
  EXPECT_EQ(atts.Item(3)->Index(), 3);

  // Refused: a missing file, names that are no file names.
  EXPECT_THROW(atts.Add(P(dir / "missing.bin")), PlatformError);
  // A path ending in a parent-directory step names no file and is refused.
  EXPECT_THROW(atts.Add(P(dir.path()) + u"/.."), PlatformError);
  EXPECT_THROW(atts.AddContent(u"../evil", "x"), PlatformError);
    EXPECT_THROW(atts.Item(4), PlatformError);
  EXPECT_THROW(atts.Item(0), PlatformError);
  EXPECT_EQ(atts.Count(), 3);
}

TEST(OutlookSend, ItemSendCancelAndWhatLeaves) {
  Application app;
  app.dateProvider = [] { return std::string("Sun, 13 Dec 2026 14:00:00 +0000"); };
  auto insp = app.NewMail();
  auto item = insp->CurrentItem();
  app.SetSubject(*insp, u"[S] Budget \u00e9");
  app.AddRecipient(*insp, u"ann@example.org");
  app.AddRecipient(*insp, u"cc@example.org", olCC);
  app.AddRecipient(*insp, u"hidden@example.org", olBCC);
  app.TypeIntoBody(*insp, u"SECRET\r\nHello = world ");
  item->Attachments().AddContent(u"r\u00e9sum\u00e9.pdf", std::string("\x00\x01\xff", 3));
  item->UserProperties().Add(u"SealoraPin", olText)->SetValue(u"pin-1234");
  bool cancelNext = true;
  int sends = 0;
  app.ItemSend.Connect([&](std::shared_ptr<OutlookItem> sent, bool& cancel) {
    ++sends;
    EXPECT_EQ(sent, item);
    // The first send is cancelled; the next, after cancelNext is cleared, goes through.
    if (cancelNext) cancel = true;
  });
  // A cancelled send returns false, leaves the item a draft and keeps its inspector open.
  EXPECT_FALSE(app.Send(*insp));
  EXPECT_EQ(item->State(), ItemState::Draft);
  EXPECT_FALSE(insp->Closed());
  // The add-in's work on send, done here by hand: headers written, nothing removed.
  item->PropertyAccessor().SetProperty(Header(u"xMarkingName"), Variant::FromText(u"{\"x-class\": \"S\"}"));
  item->PropertyAccessor().SetProperty(Header(u"xSentravaleVersion"), Variant::FromText(u" Sentravale v6.3"));
  // A value holding CR LF, which the rendered message must keep on one header line.
  item->PropertyAccessor().SetProperty(Header(u"X-Evil"), Variant::FromText(u"a\r\nBcc: victim@example.org"));
  cancelNext = false;
  EXPECT_TRUE(app.Send(*insp));
  // ItemSend ran for both attempts, the cancelled one and the one that went through.
  EXPECT_EQ(sends, 2);
  EXPECT_TRUE(insp->Closed());
  EXPECT_EQ(app.SentItems().size(), 1u);
  EXPECT_EQ(item->UserProperties().Count(), 1);  // the host removes nothing by itself
  const std::string& m = item->RenderedMessage();
  EXPECT_NE(m.find("From: Sentravale User <user@example.org>\r\n"), std::string::npos) << m;
  EXPECT_NE(m.find("To: ann@example.org\r\n"), std::string::npos);
  EXPECT_NE(m.find("Cc: cc@example.org\r\n"), std::string::npos);
  // Bcc recipients appear nowhere in the rendered message.
  EXPECT_EQ(m.find("hidden@example.org"), std::string::npos);
  // A subject with non-ASCII text is written as a base64 encoded word.
  EXPECT_NE(m.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(m.find("Date: Sun, 13 Dec 2026 14:00:00 +0000\r\n"), std::string::npos);
  EXPECT_NE(m.find("\r\nxMarkingName: {\"x-class\": \"S\"}\r\n"), std::string::npos);
  // Only the one separating space is added after the colon; the value's own leading space is kept.
  EXPECT_NE(m.find("\r\nxSentravaleVersion:  Sentravale v6.3\r\n"), std::string::npos);
  EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos);  // the CR LF in a value starts no line
  EXPECT_NE(m.find("X-Evil: =?UTF-8?B?"), std::string::npos);
  // The body is quoted-printable: the equals sign becomes =3D and the trailing space =20.
  EXPECT_NE(m.find("SECRET\r\nHello =3D world=20"), std::string::npos);
  // The non-ASCII file name is written as a percent-encoded UTF-8 parameter.
  EXPECT_NE(m.find("filename*=UTF-8''r%C3%A9sum%C3%A9.pdf"), std::string::npos);
  EXPECT_NE(m.find("AAH/\r\n"), std::string::npos);  // base64 of 00 01 ff
  // TNEF was not switched off: the user properties travel (winmail.dat) and arrive.
  EXPECT_NE(m.find("winmail.dat"), std::string::npos);
  // Deliver gives the received copy of the sent item, with properties, headers, body and
  // attachments carried across.
  auto delivered = app.Deliver(item);
  EXPECT_EQ(delivered->UserProperties().Find(u"SealoraPin")->Value(), u"pin-1234");
  EXPECT_EQ(delivered->PropertyAccessor().GetProperty(Header(u"XMARKINGNAME")).ToText(), u"{\"x-class\": \"S\"}");
  EXPECT_EQ(delivered->Body(), u"SECRET\r\nHello = world ");
  EXPECT_EQ(delivered->Attachments().Count(), 1);
  EXPECT_THROW(app.SendItem(item), PlatformError);  // already sent
}

TEST(OutlookSend, TnefOffAndNoUserPropertiesLeavesNothingBehind) {
  Application app;
  auto insp = app.NewMail();
  auto item = insp->CurrentItem();
  item->UserProperties().Add(u"X-SentravaleCurrentMark", olText)->SetValue(u"{r}");
  // The handler switches TNEF off and removes every user property before the message is rendered.
  app.ItemSend.Connect([](std::shared_ptr<OutlookItem> it, bool&) {
    it->PropertyAccessor().SetProperty(kDaslUseTnef, Variant::FromBool(false));
    while (it->UserProperties().Count() > 0) it->UserProperties().Remove(1);
  });
  EXPECT_TRUE(app.SendItem(item));
  EXPECT_EQ(item->RenderedMessage().find("winmail.dat"), std::string::npos);
  // With no attachment and no TNEF part the message has a single part.
  EXPECT_EQ(item->RenderedMessage().find("multipart"), std::string::npos);
  auto delivered = app.Deliver(item);
  EXPECT_EQ(delivered->UserProperties().Count(), 0);
}

TEST(OutlookActions, ReplyForwardAndBodies) {
  Application app;
  testsupport::TempDir dir;
  // The last argument gives the received item its internet headers.
  auto received = app.Receive(u"boss@example.org", u"Budget", u"ZENTH: //S//\r\nNumbers",
                              {{u"xMarkingName", u"{rec}"}});
  received->Attachments().AddContent(u"plan.docx", "PK");
  auto reply = app.Reply(received);
  auto item = reply->CurrentItem();
  // A reply gets the RE: prefix, one resolved recipient, no attachments and no headers.
  EXPECT_EQ(item->Subject(), u"RE: Budget");
  EXPECT_EQ(item->Recipients().Count(), 1);
  EXPECT_TRUE(item->Recipients().Item(1)->Resolved());
  EXPECT_EQ(item->Attachments().Count(), 0);
  EXPECT_EQ(item->Headers().list.size(), 0u);  // a reply has no header of its own
  Text body = item->Body();
  // The reply body opens with two empty lines before the quoted original.
  EXPECT_EQ(body.substr(0, 4), u"\r\n\r\n");
  EXPECT_NE(body.find(u"ZENTH: //S//\r\nNumbers"), Text::npos);
  // Quoting must not double the carriage returns of the original's CR LF line ends.
  EXPECT_EQ(body.find(u"\r\r"), Text::npos);
  auto fwd = app.Forward(received);
  EXPECT_EQ(fwd->CurrentItem()->Subject(), u"FW: Budget");
  // A forward gets the FW: prefix and keeps the original's attachment.
  EXPECT_EQ(fwd->CurrentItem()->Attachments().Count(), 1);
  // A received item's body cannot be edited through its reading window.
  auto reading = app.Open(received);
  EXPECT_THROW(app.TypeIntoBody(*reading, u"x"), PlatformError);
  // Saving a draft keeps its user properties and puts it in Drafts.
  item->UserProperties().Add(u"sentravaleEmailHandled", olText)->SetValue(u"yes");
  // Closing with save set moves the draft into Drafts with its user properties.
  app.Close(reply, /*save=*/true);
  ASSERT_EQ(app.Drafts().size(), 1u);
  auto reopened = app.Open(app.Drafts()[0]);
  // Reopening a draft gives a compose window, not a reading one.
  EXPECT_TRUE(reopened->Compose());
  EXPECT_EQ(reopened->CurrentItem()->UserProperties().Find(u"sentravaleEmailHandled")->Value(), u"yes");
}

TEST(Rfc5322, EncodingPieces) {
  EXPECT_EQ(EncodeHeaderValue(u"plain ASCII"), "plain ASCII");
  // Non-ASCII header text becomes a UTF-8 base64 encoded word; plain ASCII passes unchanged.
  EXPECT_EQ(EncodeHeaderValue(u"\u00e9"), "=?UTF-8?B?w6k=?=");
  // Equals signs and whitespace before a line end are encoded, while the CR LF itself is kept.
  EXPECT_EQ(QuotedPrintable("a=b \r\nc\t"), "a=3Db=20\r\nc=09");
  std::string longLine(100, 'x');
  std::string qp = QuotedPrintable(longLine);
  EXPECT_NE(qp.find("=\r\n"), std::string::npos);
  // Each step skips the two CR LF bytes; every line, soft-break marker included, must fit in 76
  // characters.
  for (size_t start = 0, end; start < qp.size(); start = end + 2) {
    end = qp.find("\r\n", start);
    if (end == std::string::npos) end = qp.size();
    EXPECT_LE(end - start, 76u);
  }
  // Base64 output ends each line, the last one included, with CR LF.
  EXPECT_EQ(Base64Lines("abc"), "YWJj\r\n");
}

// Attachment lines against OpenSSL's encoder, at every length around the line and group
// boundaries (57 bytes make one 76-character line).
TEST(Rfc5322, Base64LinesMatchOpenSsl) {
  std::string bytes;
  // A deterministic byte pattern covering many byte values, so every length is a prefix of the
  // same data.
  for (int i = 0; i < 400; ++i) bytes += static_cast<char>((i * 151 + 7) & 0xFF);
  // Lengths around one and two full lines of 57 input bytes and around three-byte groups, plus
  // zero, which must give an empty result.
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{56}, size_t{57}, size_t{58}, size_t{113},
                   size_t{114}, size_t{115}, size_t{171}, size_t{400}}) {
    const std::string in = bytes.substr(0, n);
    std::string expected;
    // The expected text encodes 57 bytes at a time with EVP_EncodeBlock, which adds no line break,
    // and appends CR LF after each block.
    for (size_t i = 0; i < n; i += 57) {
      const size_t len = std::min<size_t>(57, n - i);
      // 57 input bytes encode to 76 characters, and EVP_EncodeBlock also writes a terminating
      // zero, so 80 bytes are enough.
      unsigned char line[80];
      const int written = EVP_EncodeBlock(line, reinterpret_cast<const unsigned char*>(in.data() + i), static_cast<int>(len));
      expected.append(reinterpret_cast<const char*>(line), static_cast<size_t>(written));
      expected += "\r\n";
    }
    EXPECT_EQ(Base64Lines(in), expected) << n << " bytes";
  }
}

namespace {

// The rendered message as Python's email package reads it with its strict policy (any defect
// fails): the To, Cc and From mailboxes as "name|address" lines, the subject, the named
// headers and the attachments' file names, one per line, or the error.
std::string ReadWithPython(const std::string& message, const std::vector<std::string>& headers) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "m.eml", message);
  // The script reads the message once with the strict policy and once with the default one,
  // printing the same lines each time; under strict a defect raises, which ends the output early.
  std::string script =
      "import email, email.policy, sys\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "for pol in (email.policy.strict, email.policy.default):\n"
      "  m = email.message_from_bytes(raw, policy=pol)\n"
      "  out = []\n"
      "  for h in ('From', 'To', 'Cc'):\n"
      "    v = m[h]\n"
      "    if v is None: continue\n"
      "    for a in v.addresses: out.append(h + ':' + repr(a.display_name) + '|' + a.addr_spec)\n"
      "  out.append('Subject:' + repr(str(m['Subject'])))\n"
      "  for h in sys.argv[2:]: out.append(h + ':' + repr(str(m[h])))\n"
      "  for part in m.iter_attachments(): out.append('file:' + repr(part.get_filename()))\n"
      "  if m.defects: out.append('defects:' + repr(m.defects))\n"
      "  for h in m.keys():\n"
      "    if getattr(m[h], 'defects', None): out.append('defects of ' + h + ':' + repr(m[h].defects))\n"
      "  print('\\n'.join(out))\n";
  testsupport::WriteFileBytes(dir / "read.py", script);
  // Header names are passed as extra arguments, which the script reads from sys.argv.
  std::string cmd = "python3 '" + (dir / "read.py").string() + "' '" + (dir / "m.eml").string() + "'";
  for (const std::string& h : headers) cmd += " '" + h + "'";
  // Standard error is merged so a Python traceback becomes the result and fails the comparison.
  return dochosts_test::RunCommand(cmd + " 2>&1");
}

}  // namespace

// Names, subjects, header values and file names that are not plain atoms reach a standard
// reader exactly as they were given; no value adds a header line.
TEST(Rfc5322, StrictReaderReadsEveryValueBack) {
  Application app;
  app.dateProvider = [] { return std::string("Sun, 13 Dec 2026 14:00:00 +0000"); };
  // Address-book entries let each of these awkward display names resolve to an address.
  app.addressBook->entries = {{u"J\u00fcrgen M\u00fcller", u"jm@example.org"},
                              {u"Bob \"the builder\"", u"bob@example.org"},
                              {u"Eve\r\nBcc: victim@example.org", u"eve@example.org"},
                              {u"Quoted local", u"odd..local@example.org"},
                              {u"=?UTF-8?B?SGk=?=", u"lit@example.org"}};
  // A comma in the user's name forces the From display name to be quoted.
  app.userName = u"Sentravale, User";
  auto insp = app.NewMail();
  auto item = insp->CurrentItem();
  for (const Text& name : {Text(u"J\u00fcrgen M\u00fcller"), Text(u"Bob \"the builder\""),
                           Text(u"Eve\r\nBcc: victim@example.org"), Text(u"Quoted local"), Text(u"=?UTF-8?B?SGk=?=")})
    ASSERT_TRUE(app.AddRecipient(*insp, name)->Resolved());
  app.AddRecipient(*insp, u"plain@example.org", olCC);
  app.SetSubject(*insp, u"=?UTF-8?B?SGk=?=");
  item->PropertyAccessor().SetProperty(Header(u"X-Lit"), Variant::FromText(u"=?UTF-8?Q?x?= as typed"));
  item->PropertyAccessor().SetProperty(Header(u"X-Evil"), Variant::FromText(u"a\r\nBcc: victim@example.org"));
  item->Attachments().AddContent(u"a\\b.txt", "x");
  ASSERT_TRUE(app.Send(*insp));
  const std::string& m = item->RenderedMessage();
  // The header block ends at the first empty line.
  const std::string headers = m.substr(0, m.find("\r\n\r\n"));
  EXPECT_EQ(headers.find("\r\nBcc"), std::string::npos);
  // Every line end is CR LF followed by a blank (a folded line) or a new header's name.
  for (size_t i = 0; i < headers.size(); ++i) {
    if (headers[i] == '\n') {
      // A bare LF, or a CR not followed by LF, would let a value start a header of its own.
      EXPECT_TRUE(i > 0 && headers[i - 1] == '\r') << i;
    }
    if (headers[i] == '\r') {
      EXPECT_EQ(headers.substr(i, 2), "\r\n") << i;
    }
  }
  // The display name's line break reads back as spaces, while the X-Evil value keeps its CR LF
  // inside one header.
  const std::string once =
      "From:'Sentravale, User'|user@example.org\n"
      "To:'J\u00fcrgen M\u00fcller'|jm@example.org\n"
      "To:'Bob \"the builder\"'|bob@example.org\n"
      "To:'Eve  Bcc: victim@example.org'|eve@example.org\n"
      "To:'Quoted local'|odd..local@example.org\n"
      "To:'=?UTF-8?B?SGk=?='|lit@example.org\n"
      "Cc:''|plain@example.org\n"
      "Subject:'=?UTF-8?B?SGk=?='\n"
      "X-Lit:'=?UTF-8?Q?x?= as typed'\n"
      "X-Evil:'a\\r\\nBcc: victim@example.org'\n"
      "file:'a\\\\b.txt'\n";
  // The same block twice means both policies read the same values and raised nothing.
  EXPECT_EQ(ReadWithPython(m, {"X-Lit", "X-Evil"}), once + once) << m;
}

// A recipient without an e-mail address stops the send before anything else sees it.
TEST(OutlookSend, RecipientWithoutAnAddressIsRefused) {
  // None of these yields an address: a bare name without an address-book entry, two at signs, an
  // empty domain label and a non-ASCII local part.
  for (const Text& name : {Text(u"Bob the builder"), Text(u"x@y@z"), Text(u"a@b..c"), Text(u"J\u00fcrgen@example.org")}) {
    SCOPED_TRACE(TextToUtf8(name));
    Application app;
    int sends = 0;
    app.ItemSend.Connect([&](std::shared_ptr<OutlookItem>, bool&) { ++sends; });
    auto insp = app.NewMail();
    app.AddRecipient(*insp, u"ann@example.org");
    // The bad recipient is Bcc, so even a recipient that never appears in the message stops the
    // send.
    app.AddRecipient(*insp, name, olBCC);
    try {
      app.Send(*insp);
      ADD_FAILURE() << "sent";
    } catch (const PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + TextToUtf8(name) + "\" has no e-mail address"), std::string::npos)
          << e.what();
    }
    // The refusal happens before ItemSend, so no handler ran and the item is still a draft.
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(insp->CurrentItem()->State(), ItemState::Draft);
  }
}
