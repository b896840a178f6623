#pragma once
// The Internet message of a sent Outlook item (RFC 5322 with MIME, CR LF line ends): From,
// To, Cc, Subject, Date, Message-ID, the item's Internet headers in the order they were set,
// the body as UTF-8 text and every attachment in base64. Header values holding anything but
// printable ASCII, or text that reads as an encoded word, are written as RFC 2047 encoded
// words, so no value can start a line of its own and each reads back as it was set. Every
// recipient needs an e-mail address (RenderRfc5322 throws PlatformError naming one without).
// When TNEF was not switched off and the item has user properties, they travel in a
// "winmail.dat" part (application/ms-tnef) as "Name=Value" lines, as a TNEF-encoded
// message would carry them.
#include <optional>
#include <string>

#include "office/outlook/outlook_host.h"

namespace office::outlook {

struct MessageEnvelope {
  os::Text fromName;
  os::Text fromAddress;
  std::string date;       // e.g. "Sun, 13 Dec 2026 14:00:00 +0000"
  std::string messageId;  // without the angle brackets
};

std::string RenderRfc5322(OutlookItem& item, const MessageEnvelope& envelope);

// Pieces, exposed for tests.
std::string EncodeHeaderValue(const os::Text& value);
std::string QuotedPrintable(const std::string& utf8);
std::string Base64Lines(const std::string& bytes);
// A display name as an RFC 5322 phrase: atoms as they are, other printable ASCII as a quoted
// string, anything else (and text that reads as an encoded word) as RFC 2047 encoded words.
// A CR or LF in the name is written as a blank (no reader takes a line break in a name).
std::string DisplayName(const os::Text& name);
// An address as an addr-spec (a local part that is no dot-atom is quoted); nothing when it is
// none: no "@", an empty part, a domain that is no dot-atom, or other than printable ASCII.
std::optional<std::string> AddrSpec(const os::Text& address);
// "name <addr-spec>", or the addr-spec alone for an empty name.
std::string Mailbox(const os::Text& name, const std::string& addrSpec);

}  // namespace office::outlook
