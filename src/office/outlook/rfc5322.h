#pragma once
// The Internet message of a sent Outlook item (RFC 5322 with MIME, CR LF line ends): From,
// To, Cc, Subject, Date, Message-ID, the item's Internet headers in the order they were set,
// the body as UTF-8 text and every attachment in base64. Header values holding anything but
// printable ASCII are written as RFC 2047 encoded words, so no value can start a line of
// its own. When TNEF was not switched off and the item has user properties, they travel in
// a "winmail.dat" part (application/ms-tnef) as "Name=Value" lines, as a TNEF-encoded
// message would carry them.
#include <string>

#include "office/outlook/outlook_host.h"

namespace platform::outlook {

struct MessageEnvelope {
  platform::Text fromName;
  platform::Text fromAddress;
  std::string date;       // e.g. "Sun, 13 Dec 2026 14:00:00 +0000"
  std::string messageId;  // without the angle brackets
};

std::string RenderRfc5322(OutlookItem& item, const MessageEnvelope& envelope);

// Pieces, exposed for tests.
std::string EncodeHeaderValue(const platform::Text& value);
std::string QuotedPrintable(const std::string& utf8);
std::string Base64Lines(const std::string& bytes);

}  // namespace platform::outlook
