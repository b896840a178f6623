#pragma once
// Outlook item properties: the routines through which the add-in reads and writes what it
// keeps on an Outlook item, and the names of that state.
//
// Two kinds of property are kept:
//  - text user properties (working state while a mail is composed; every one of them is
//    removed by the send step before the mail leaves), each written with its print flag
//    cleared so that printing the item never shows them;
//  - Internet-header properties, addressed by their DASL name in the PS_INTERNET_HEADERS
//    property set; Outlook sends them as header lines and shows a received message's headers
//    under the same names.
//
// Items are accepted by their object class: mail (43), appointment (26) and the meeting
// classes (53-57, 181). Messages go to the installed user interface (os::Machine()).
#include <memory>

#include "office/outlook/outlook_host.h"
#include "os/text.h"

namespace addin {

using os::Text;
using TOutlookItem = std::shared_ptr<office::outlook::OutlookItem>;

// ---- The Outlook item state: user properties.
// The record whose marking text is at the top of the body now.
inline constexpr char16_t kXCurrentMark[] = u"X-SentravaleCurrentMark";
// The record to apply at the next marking step (emptied once applied).
inline constexpr char16_t kXNextMark[] = u"X-SentravaleNextMark";
// The record inherited from the mail replied to or forwarded.
inline constexpr char16_t kXLastMark[] = u"X-SentravaleLastMark";
// "yes" once the inspector polling has dealt with the compose item.
inline constexpr char16_t kEmailHandled[] = u"sentravaleEmailHandled";
inline constexpr char16_t kEmailHandledYes[] = u"yes";
// Attachment protection: mode ("Generic", "Pin", "Certificate" or empty), session PIN, switch
// ("enabled" or empty).
inline constexpr char16_t kSealoraMode[] = u"SealoraMode";
inline constexpr char16_t kSealoraPin[] = u"SealoraPin";
inline constexpr char16_t kSealora[] = u"Sealora";

// ---- The Outlook item state: Internet headers.
// The marking header is named by the configured marking name; this is its name when the
// configuration leaves it empty.
inline constexpr char16_t kDefaultXMarkingName[] = u"xMarkingName";
// The version header written on send, and its value (with the leading blank).
inline constexpr char16_t kVersionHeader[] = u"xSentravaleVersion";
inline constexpr char16_t kVersionHeaderValue[] = u" Sentravale v6.3";

// The kind of item an object class belongs to.
enum class TItemKind { None, Mail, Appointment, Meeting };
TItemKind ItemKindOfClass(int objectClass);

// The DASL name of the Internet header `name`.
Text InternetHeaderDaslName(const Text& name);

// The message shown when an item of a refused class reaches GetEmailProp or SetEmailProp, or
// SetEmailProp could not write ("Sentravale encountered a problem in <routine>. ItemID = <class>"
// and the two numbered lines, joined by CR).
Text ItemProblemMessage(const Text& routine, int objectClass);

// The header's value as text; empty when the item lacks the header or it cannot be read
// (silently). An item of a refused class shows ItemProblemMessage("GetEmailProp", class) and
// gives the empty text.
Text GetEmailProp(const TOutlookItem& item, const Text& name);

// Sets or replaces the header. A value holding CR, LF or NUL is refused (it would break the
// header line it becomes). When nothing was written (refused value, refused class, or the
// write failed) ItemProblemMessage("SetEmailProp", class) is shown and false answered.
bool SetEmailProp(const TOutlookItem& item, const Text& name, const Text& value);

// Adds the text user property when missing, sets its value and clears its print flag. When
// the flag cannot be cleared the message "SetEmailProp: Property Print Flag not changed for: "
// + name is shown; the value stays written. Errors of the user-property calls reach the
// caller, as does an item of a refused class (nothing can be written there).
void SetEmailUserProp(const TOutlookItem& item, const Text& name, const Text& value);

// Clears the print bit of the property's flags (late-bound, dispatch identifier 107). True
// when the cleared flags were written back; false when the flags could not be read as a
// 32-bit integer or not written.
bool SuppressUserPropPrintFlag(office::outlook::UserProperty& property);

// The user property's value; empty when the item has no such property (or its class is
// refused). Errors of the user-property calls reach the caller.
Text GetEmailUserProp(const TOutlookItem& item, const Text& name);

// The same item when it answers as a mail, an appointment or a meeting item (asked in that
// order); nothing otherwise or on any error. `answered` receives the interface it answered.
TOutlookItem GetMailLikeItem(const TOutlookItem& item, office::outlook::ItemInterface* answered = nullptr);

// GetMailLikeItem of the current item of Outlook's active inspector; nothing when there is no
// Outlook application, no inspector or no item, and on any error.
TOutlookItem GetActiveInspectorItem(office::outlook::Application* outlook);

// The current item of Outlook's active inspector when it answers as a mail; nothing otherwise
// and on any error. `inspector`, when given, receives the inspector of the answered mail.
TOutlookItem GetActiveMailItem(office::outlook::Application* outlook,
                               std::shared_ptr<office::outlook::Inspector>* inspector = nullptr);

}  // namespace addin
