/*
 * Renders an Outlook item as an RFC 5322 message. RenderRfc5322 writes the address, subject, date,
 * identity and sensitivity headers, then the item's own Internet headers, then the body as
 * quoted-printable UTF-8. Attachments, or user properties travelling as TNEF, turn the message
 * into multipart/mixed with base64 parts. Names, addresses and header values pass through
 * DisplayName, AddrSpec and EncodeHeaderValue, which fall back to UTF-8 encoded words folded with
 * CR LF and a blank.
 */
#include "office/outlook/rfc5322.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace office {
using os::Text;
using os::TextToUtf8;
}  // namespace office

namespace office::outlook {
namespace {

using os::PlatformError;
using os::Text;

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes `in` into `out` from position `at` (which must have room for 4 characters per
// started group of 3 bytes); answers the position after the last character written.
size_t Base64Into(std::string_view in, std::string& out, size_t at) {
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(in[i]) << 16) | (static_cast<uint8_t>(in[i + 1]) << 8) |
                 static_cast<uint8_t>(in[i + 2]);
    out[at++] = kB64[v >> 18];
    out[at++] = kB64[(v >> 12) & 63];
    out[at++] = kB64[(v >> 6) & 63];
    out[at++] = kB64[v & 63];
  }
  // The tail group: one byte left gives two characters and "==", two bytes give three characters
  // and "=". For example "ab" becomes "YWI=".
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out[at++] = kB64[v >> 18];
    out[at++] = kB64[(v >> 12) & 63];
    out[at++] = i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
    out[at++] = '=';
  }
  return at;
}

// Rounds up to whole groups of 3 bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
size_t Base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

std::string Base64(const std::string& in) {
  std::string out(Base64Length(in.size()), '\0');
  Base64Into(in, out, 0);
  return out;
}

// Only printable ASCII passes, so CR, LF, TAB and anything beyond 0x7E fail; an empty text passes.
bool PlainAscii(const Text& v) {
  for (char16_t c : v) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Text a reader could take for an encoded word ("=?charset?B?...?="): written as is, it would
// read back as something else, so it is encoded itself.
bool LooksEncoded(const Text& v) { return v.find(u"=?") != Text::npos; }

bool AText(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         Text(u"!#$%&'*+-/=?^_`{|}~").find(c) != Text::npos;
}

// Atoms joined by single blanks: a phrase that reads back exactly as written.
bool AtomPhrase(const Text& v) {
  // With no blank at either end, the v[i + 1] read below always stays inside the text.
  if (v.empty() || v.front() == u' ' || v.back() == u' ') return false;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == u' ') {
      if (v[i + 1] == u' ') return false;
    } else if (!AText(v[i])) {
      return false;
    }
  }
  return true;
}

bool DotAtom(std::string_view v) {
  // The same end check keeps the v[i + 1] read inside the text; bytes of 0x80 and above are
  // refused before AText sees them.
  if (v.empty() || v.front() == '.' || v.back() == '.') return false;
  for (size_t i = 0; i < v.size(); ++i) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (c == '.') {
      if (v[i + 1] == '.') return false;
    } else if (c >= 0x80 || !AText(c)) {
      return false;
    }
  }
  return true;
}

// Splits UTF-8 into pieces of at most n bytes without cutting a character.
std::vector<std::string> Utf8Chunks(const std::string& s, size_t n) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = std::min(s.size(), i + n);
    while (end < s.size() && end > i + 1 && (static_cast<uint8_t>(s[end]) & 0xC0) == 0x80) --end;
    out.push_back(s.substr(i, end - i));
    i = end;
  }
  return out;
}

// Headers this renderer writes itself or that shape the MIME structure; an item header of such a
// name, in any case, is skipped so it cannot appear twice.
bool StandardHeader(const Text& name) {
  static const char16_t* const kNames[] = {u"From", u"To", u"Cc", u"Bcc", u"Subject", u"Date", u"Message-ID",
                                           u"MIME-Version", u"Content-Type", u"Content-Transfer-Encoding",
                                           u"Sender", u"Reply-To"};
  for (const char16_t* n : kNames) {
    if (os::SameTextIgnoreCase(name, n)) return true;
  }
  return false;
}

std::string HeaderLine(const std::string& name, const Text& value) {
  std::string v = EncodeHeaderValue(value);
  // 998 is the line limit. A value that is already encoded words folds on its own and is left as
  // is. A plain Subject of 1000 characters gives 7 + 2 + 1000 > 998, so it is re-sent as encoded
  // words.
  if (name.size() + 2 + v.size() > 998 && v.rfind("=?", 0) != 0) {
    // An over-long plain line: carry it in encoded words, which fold.
    std::string words;
    for (const std::string& c : Utf8Chunks(TextToUtf8(value), 45)) {
      if (!words.empty()) words += "\r\n ";
      words += "=?UTF-8?B?" + Base64(c) + "?=";
    }
    v = words;
  }
  return name + ": " + v + "\r\n";
}

}  // namespace

std::string DisplayName(const Text& given) {
  // Readers refuse a name holding a line break even inside an encoded word: it becomes a blank.
  Text name = given;
  for (char16_t& c : name)
    if (c == u'\r' || c == u'\n') c = u' ';
  // Atoms go out bare, other printable ASCII is quoted with a backslash before each quote and
  // backslash, and anything else becomes encoded words. For example "Doe, Jane" holds a comma and
  // is quoted.
  if (AtomPhrase(name) && !LooksEncoded(name)) return TextToUtf8(name);
  if (PlainAscii(name) && !LooksEncoded(name)) {
    std::string quoted = "\"";
    for (char16_t c : name) {
      if (c == u'"' || c == u'\\') quoted += '\\';
      quoted += static_cast<char>(c);
    }
    return quoted + "\"";
  }
  std::string words;
  for (const std::string& c : Utf8Chunks(TextToUtf8(name), 45)) {
    if (!words.empty()) words += "\r\n ";
    words += "=?UTF-8?B?" + Base64(c) + "?=";
  }
  return words;
}

std::optional<std::string> AddrSpec(const Text& address) {
  if (!PlainAscii(address)) return std::nullopt;
  const std::string a = TextToUtf8(address);
  const size_t at = a.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == a.size()) return std::nullopt;
  const std::string local = a.substr(0, at), domain = a.substr(at + 1);
  if (!DotAtom(domain)) return std::nullopt;
  if (DotAtom(local)) return a;
  std::string quoted = "\"";
  for (char c : local) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"@" + domain;
}

std::string Mailbox(const Text& name, const std::string& addrSpec) {
  if (name.empty()) return addrSpec;
  return DisplayName(name) + " <" + addrSpec + ">";
}

namespace {

std::string AddressOf(const Recipient& r) {
  // An unresolved recipient has no address and throws here. When the name is the address itself,
  // the bare addr-spec is written without a display name.
  const Text addr = r.Resolved() ? r.Address() : Text();
  const std::optional<std::string> spec = AddrSpec(addr);
  if (!spec) throw os::PlatformError("The recipient \"" + TextToUtf8(r.Name()) + "\" has no e-mail address.");
  return Mailbox(r.Name() == addr ? Text() : r.Name(), *spec);
}

std::string FileParam(const std::string& param, const Text& fileName) {
  // A plain name without quote or backslash goes into a quoted parameter. Otherwise the extended
  // form is used, percent-encoding every UTF-8 byte except letters, digits, '.', '-' and '_', so
  // "ü.txt" becomes name*=UTF-8''%C3%BC.txt.
  if (PlainAscii(fileName) && fileName.find_first_of(u"\"\\") == Text::npos) {
    return param + "=\"" + TextToUtf8(fileName) + "\"";
  }
  std::string out = param + "*=UTF-8''";
  for (unsigned char c : TextToUtf8(fileName)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::string EncodeHeaderValue(const Text& value) {
  // Printable ASCII that holds no "=?" is written as is; anything else becomes encoded words of at
  // most 45 UTF-8 bytes each.
  if (PlainAscii(value) && !LooksEncoded(value)) return TextToUtf8(value);
  std::string words;
  for (const std::string& c : Utf8Chunks(TextToUtf8(value), 45)) {
    if (!words.empty()) words += "\r\n ";
    words += "=?UTF-8?B?" + Base64(c) + "?=";
  }
  return words;
}

std::string QuotedPrintable(const std::string& utf8) {
  std::string out;
  size_t lineLen = 0;
  auto emit = [&](const std::string& piece) {
    // A soft break "=\r\n" comes before any piece that would pass 75 characters. Pieces are whole
    // "=XX" escapes, so an escape is never split.
    if (lineLen + piece.size() > 75) {
      out += "=\r\n";
      lineLen = 0;
    }
    out += piece;
    lineLen += piece.size();
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // Only CR LF pairs pass through as hard line breaks; a lone CR or LF is escaped as =0D or =0A
    // below.
    if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
      // A blank before a line end must be encoded.
      if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
        char last = out.back();
        out.pop_back();
        --lineLen;
        char buf[4];
        std::snprintf(buf, sizeof buf, "=%02X", static_cast<unsigned char>(last));
        emit(buf);
      }
      out += "\r\n";
      lineLen = 0;
      ++i;
      continue;
    }
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
      emit(std::string(1, static_cast<char>(c)));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "=%02X", c);
      emit(buf);
    }
  }
  // The same rule for a blank at the very end of the text.
  if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
    char last = out.back();
    out.pop_back();
    char buf[4];
    std::snprintf(buf, sizeof buf, "=%02X", static_cast<unsigned char>(last));
    out += buf;
  }
  return out;
}

// Base64 in lines of 76 characters, each ended by CR LF (57 bytes make one line).
std::string Base64Lines(const std::string& bytes) {
  constexpr size_t kLineBytes = 57;
  // 57 bytes make 76 characters. The buffer is exact because only the last chunk can be partial.
  // For example, 58 bytes make 2 lines: 80 characters plus 4 for the line ends. Empty content
  // gives an empty string.
  const size_t lines = (bytes.size() + kLineBytes - 1) / kLineBytes;
  std::string out(Base64Length(bytes.size()) + 2 * lines, '\0');
  size_t at = 0;
  for (size_t i = 0; i < bytes.size(); i += kLineBytes) {
    at = Base64Into(std::string_view(bytes).substr(i, kLineBytes), out, at);
    out[at++] = '\r';
    out[at++] = '\n';
  }
  return out;
}

std::string RenderRfc5322(OutlookItem& item, const MessageEnvelope& env) {
  std::string h;
  const std::optional<std::string> from = AddrSpec(env.fromAddress);
  // The sender must be a usable addr-spec, or rendering throws before any output.
  if (!from) throw os::PlatformError("The sender's address \"" + TextToUtf8(env.fromAddress) + "\" is no e-mail address.");
  h += "From: " + Mailbox(env.fromName, *from) + "\r\n";
  std::string to, cc;
  Recipients& rs = item.Recipients();
  for (int i = 1; i <= rs.Count(); ++i) {
    auto r = rs.Item(i);
    // Bcc recipients are left out of the headers; every other type goes to To.
    std::string* list = r->Type() == olCC ? &cc : r->Type() == olBCC ? nullptr : &to;
    if (!list) continue;
    if (!list->empty()) *list += ",\r\n ";
    *list += AddressOf(*r);
  }
  if (!to.empty()) h += "To: " + to + "\r\n";
  if (!cc.empty()) h += "Cc: " + cc + "\r\n";
  h += HeaderLine("Subject", item.Subject());
  h += "Date: " + env.date + "\r\n";
  h += "Message-ID: <" + env.messageId + ">\r\n";
  h += "MIME-Version: 1.0\r\n";
  const int sens = item.Sensitivity();
  if (sens != olNormal) {
    static const char* const kSens[] = {"", "Personal", "Private", "Company-Confidential"};
    // olPersonal, olPrivate and olConfidential index this table by their values 1 to 3.
    h += std::string("Sensitivity: ") + kSens[sens] + "\r\n";
  }
  for (auto& [name, value] : item.Headers().list) {
    if (StandardHeader(name)) continue;
    h += HeaderLine(TextToUtf8(name), value);
  }

  std::string body = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                     QuotedPrintable(TextToUtf8(item.Body())) + "\r\n";
  // User properties travel as TNEF unless UseTnef was set to false explicitly; when there are
  // none, no TNEF part is added.
  bool tnef = !(item.UseTnef().has_value() && !*item.UseTnef()) && item.UserProperties().Count() > 0;
  auto& atts = item.Attachments().All();
  if (atts.empty() && !tnef) return h + body;

  // Quoted-printable writes '=' only before hex digits or a line end, and base64 has no '_', so
  // "=_" cannot occur inside any part.
  std::string boundary = "=_sentravale_" + env.messageId;
  for (char& c : boundary) {
    if (c == '@') c = '_';
  }
  std::string out = h + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n" + body;
  for (auto& a : atts) {
    out += "--" + boundary + "\r\n";
    out += "Content-Type: application/octet-stream; " + FileParam("name", a->FileName()) + "\r\n";
    out += "Content-Disposition: attachment; " + FileParam("filename", a->FileName()) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += Base64Lines(a->Content());
  }
  if (tnef) {
    std::string props;
    // Each property goes into the TNEF part as one "Name=Value" line.
    for (auto& p : item.UserProperties().All()) props += TextToUtf8(p->Name() + u"=" + p->Value()) + "\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n";
    out += "Content-Disposition: attachment; filename=\"winmail.dat\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += Base64Lines(props);
  }
  // The closing delimiter ends with "--".
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace office::outlook
