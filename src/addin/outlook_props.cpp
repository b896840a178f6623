/*
 * Reads and writes Outlook item properties: internet headers through the property accessor, and
 * text user properties with their print flag cleared. Items are accepted only when their object
 * class maps to mail, appointment or a meeting kind; others are refused with a message or an
 * exception depending on the call. Most helpers catch object-model exceptions and answer empty,
 * false or null instead. The last helpers find the mail-like or mail item of the active inspector.
 */
#include "addin/outlook_props.h"

#include <exception>
#include <string>

#include "ui/user_interface.h"
#include "os/platform_error.h"

namespace addin {

namespace ol = office::outlook;

// Maps an object class to the kind the helpers accept; the six meeting request, cancellation,
// response and forward classes all give Meeting, and any other class, including an unknown number,
// gives None.
TItemKind ItemKindOfClass(int objectClass) {
  switch (objectClass) {
    case ol::olMail:
      return TItemKind::Mail;
    case ol::olAppointment:
      return TItemKind::Appointment;
    case ol::olMeetingRequest:
    case ol::olMeetingCancellation:
    case ol::olMeetingResponseNegative:
    case ol::olMeetingResponsePositive:
    case ol::olMeetingResponseTentative:
    case ol::olMeetingForwardNotification:
      return TItemKind::Meeting;
    default:
      return TItemKind::None;
  }
}

// The property name is the internet-headers prefix followed by the header name as given.
Text InternetHeaderDaslName(const Text& name) { return ol::kDaslInternetHeaders + name; }

// The object class is written as a decimal number, and the message's line breaks are carriage
// returns only.
Text ItemProblemMessage(const Text& routine, int objectClass) {
  return u"Sentravale encountered a problem in " + routine + u". ItemID = " +
         os::Utf8ToText(std::to_string(objectClass)) +
         u"\r  1. this error message\r  2. a description of what you did when this message was generated.";
}

namespace {

void ShowPlain(const Text& text) { ui::Ui().ShowMessage(text); }

bool HoldsLineBreakOrNul(const Text& value) {
  // The explicit length of 3 keeps the NUL in the set; a view built from the literal alone would
  // end before it.
  return value.find_first_of(std::u16string_view(u"\r\n\0", 3)) != Text::npos;
}

// The user properties of an item of an accepted class; nullptr for a refused class.
ol::UserProperties* UserPropertiesOf(const TOutlookItem& item) {
  if (ItemKindOfClass(item->Class()) == TItemKind::None) return nullptr;
  return &item->UserProperties();
}

}  // namespace

Text GetEmailProp(const TOutlookItem& item, const Text& name) {
  if (!item) return Text();
  const int cls = item->Class();
  // A refused class shows the problem message and answers empty; a missing header or any accessor
  // error answers empty without a message.
  if (ItemKindOfClass(cls) == TItemKind::None) {
    ShowPlain(ItemProblemMessage(u"GetEmailProp", cls));
    return Text();
  }
  try {
    return item->PropertyAccessor().GetProperty(InternetHeaderDaslName(name)).ToText();
  } catch (const std::exception&) {
    return Text();
  }
}

bool SetEmailProp(const TOutlookItem& item, const Text& name, const Text& value) {
  if (!item) return false;
  const int cls = item->Class();
  bool written = false;
  // A refused class or a value holding CR, LF or NUL is never written and reaches the same message
  // as a write that threw.
  if (ItemKindOfClass(cls) != TItemKind::None && !HoldsLineBreakOrNul(value)) {
    try {
      item->PropertyAccessor().SetProperty(InternetHeaderDaslName(name), ol::Variant::FromText(value));
      written = true;
    } catch (const std::exception&) {
      written = false;
    }
  }
  if (!written) ShowPlain(ItemProblemMessage(u"SetEmailProp", cls));
  return written;
}

bool SuppressUserPropPrintFlag(ol::UserProperty& property) {
  try {
    const ol::Variant flags = property.InvokeGet(ol::kUserPropertyFlagsDispId);
    // Only an integer-kinded flags value is changed; any other kind leaves the property as it was
    // and answers false.
    if (flags.kind != ol::Variant::Kind::I4 && flags.kind != ol::Variant::Kind::Int) return false;
    // Clears only the print bit and keeps the others; if that bit were 4, flags of 6 would become
    // 2.
    property.InvokePut(ol::kUserPropertyFlagsDispId, ol::Variant::FromInt(flags.i & ~ol::kUserPropertyPrintFlag));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void SetEmailUserProp(const TOutlookItem& item, const Text& name, const Text& value) {
  // Unlike the getters, a missing item or a refused class throws here instead of answering empty.
  if (!item) throw os::PlatformError("SetEmailUserProp: there is no item");
  ol::UserProperties* props = UserPropertiesOf(item);
  if (!props)
    throw os::PlatformError("SetEmailUserProp: an item of class " + std::to_string(item->Class()) +
                                  " has no user properties");
  // A null answer from Add returns silently, with no value set and no message.
  std::shared_ptr<ol::UserProperty> prop = props->Add(name, ol::olText, false, 0);
  if (!prop) return;
  prop->SetValue(value);
  // A print flag that could not be cleared is only reported; the value has already been set.
  if (!SuppressUserPropPrintFlag(*prop)) ShowPlain(u"SetEmailProp: Property Print Flag not changed for: " + prop->Name());
}

Text GetEmailUserProp(const TOutlookItem& item, const Text& name) {
  if (!item) return Text();
  ol::UserProperties* props = UserPropertiesOf(item);
  if (!props) return Text();
  // A property that is not found answers empty.
  std::shared_ptr<ol::UserProperty> prop = props->Find(name, true);
  return prop ? prop->Value() : Text();
}

TOutlookItem GetMailLikeItem(const TOutlookItem& item, ol::ItemInterface* answered) {
  if (!item) return nullptr;
  try {
    // The interfaces are tried in the order mail, appointment, meeting; the first one supported is
    // reported through answered when it is non-null.
    for (ol::ItemInterface which :
         {ol::ItemInterface::MailItem, ol::ItemInterface::AppointmentItem, ol::ItemInterface::MeetingItem}) {
      if (item->QueryInterface(which)) {
        if (answered) *answered = which;
        return item;
      }
    }
  } catch (const std::exception&) {
  }
  // An item supporting none of the three, or a query that throws, answers null.
  return nullptr;
}

TOutlookItem GetActiveInspectorItem(ol::Application* outlook) {
  if (!outlook) return nullptr;
  try {
    std::shared_ptr<ol::Inspector> insp = outlook->ActiveInspector();
    if (!insp) return nullptr;
    // An active item that is not mail-like answers null.
    return GetMailLikeItem(insp->CurrentItem());
  } catch (const std::exception&) {
    return nullptr;
  }
}

TOutlookItem GetActiveMailItem(ol::Application* outlook, std::shared_ptr<ol::Inspector>* inspector) {
  if (!outlook) return nullptr;
  try {
    std::shared_ptr<ol::Inspector> insp = outlook->ActiveInspector();
    if (!insp) return nullptr;
    TOutlookItem item = insp->CurrentItem();
    // Unlike GetActiveInspectorItem, only a mail item is accepted here.
    if (!item || !item->QueryInterface(ol::ItemInterface::MailItem)) return nullptr;
    // The inspector is handed out only on success, so on any null answer the caller's pointer is
    // left as it was.
    if (inspector) *inspector = std::move(insp);
    return item;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace addin
