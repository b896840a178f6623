// The Internet message of a sent mail, from values a person or a sender controls: the input
// is split at NUL bytes into the subject, the sender's name, then pairs of a recipient's name
// and address, an attachment's file name and an Internet header's name and value (UTF-8).
// A send either is refused with PlatformError or gives a message whose header section is
// ASCII lines ended by CR LF, each a header the mail has or a folded continuation (no value
// adds a line of its own), and whose subject, display names (a line break in a name becomes
// a blank), header values and file names decode back to the values given.
//
// Dictionary: fuzz/dict/rfc5322.dict
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_target.h"
#include "office/outlook/outlook_host.h"
#include "office/outlook/rfc5322.h"
#include "os/platform_error.h"
#include "os/text.h"

namespace {

using fuzzsupport::Check;
using os::Text;
namespace ol = office::outlook;

std::vector<std::string> Fields(std::string_view in) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = in.find('\0', start);
    out.emplace_back(in.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string Unbase64(std::string_view s) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    if (c == '=') break;
    const int v = B64Value(c);
    Check(v >= 0);
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// A run of encoded words separated by folding white space, decoded; nothing else may be in it.
std::string DecodeWords(std::string_view v) {
  std::string out;
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    if (i == v.size()) break;
    Check(v.substr(i, 10) == "=?UTF-8?B?");
    const size_t end = v.find("?=", i + 10);
    Check(end != std::string_view::npos);
    Check(end + 2 - i <= 75);  // an encoded word's longest form
    out += Unbase64(v.substr(i + 10, end - i - 10));
    i = end + 2;
  }
  return out;
}

// An unstructured value: plain printable text, or encoded words only.
std::string DecodeUnstructured(std::string_view v) {
  if (v.substr(0, 2) == "=?") return DecodeWords(v);
  return std::string(v);
}

// A display name as the renderer writes it: one quoted string, encoded words, or atoms.
std::string DecodePhrase(std::string_view v) {
  if (!v.empty() && v.front() == '"') {
    std::string out;
    size_t i = 1;
    for (; i < v.size() && v[i] != '"'; ++i) {
      if (v[i] == '\\') ++i;
      Check(i < v.size());
      out += v[i];
    }
    Check(i + 1 == v.size());
    return out;
  }
  return DecodeUnstructured(v);
}

std::string PercentDecode(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '%') {
      out += v[i];
      continue;
    }
    Check(i + 2 < v.size());
    out += static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// What a text reads back as after UTF-8 (a lone surrogate has no UTF-8 form).
std::string Utf8(const Text& t) { return os::TextToUtf8(t); }

struct Header {
  std::string name, value;  // the value unfolded (CR LF removed)
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<std::string> f = Fields(std::string_view(reinterpret_cast<const char*>(data), size));
  auto field = [&](size_t i) { return i < f.size() ? os::Utf8ToText(f[i]) : Text(); };

  ol::Application app;
  app.dateProvider = [] { return std::string("Sun, 13 Dec 2026 14:00:00 +0000"); };
  app.userName = field(1);
  auto insp = app.NewMail();
  auto item = insp->CurrentItem();
  app.SetSubject(*insp, field(0));
  struct To {
    Text name, address;
  };
  std::vector<To> recipients;
  for (size_t i = 2; i + 1 < f.size() && i < 8; i += 2) {
    const Text name = field(i), address = field(i + 1);
    if (name.empty()) continue;
    if (!address.empty()) app.addressBook->entries[name] = address;
    auto r = app.AddRecipient(*insp, name);
    recipients.push_back({r->Name(), r->Resolved() ? r->Address() : Text()});
  }
  const Text fileName = field(8);
  bool attached = false;
  try {
    item->Attachments().AddContent(fileName, "x");
    attached = true;
  } catch (const os::PlatformError&) {
    Check(!ol::IsAttachmentFileName(fileName));
  }
  const Text headerName = field(9), headerValue = field(10);
  bool headerSet = false;
  try {
    item->PropertyAccessor().SetProperty(ol::kDaslInternetHeaders + headerName, ol::Variant::FromText(headerValue));
    headerSet = true;
  } catch (const os::PlatformError&) {
  }

  try {
    if (!app.Send(*insp)) return 0;
  } catch (const os::PlatformError&) {
    return 0;  // a recipient without an address, or a sender's address that is none
  }
  const std::string& m = item->RenderedMessage();
  const size_t bodyAt = m.find("\r\n\r\n");
  Check(bodyAt != std::string::npos);
  const std::string_view head(m.data(), bodyAt + 2);

  std::vector<Header> headers;
  size_t at = 0;
  while (at < head.size()) {
    const size_t end = head.find("\r\n", at);
    Check(end != std::string_view::npos);
    const std::string_view line = head.substr(at, end - at);
    Check(line.size() <= 998);
    for (char c : line) Check(c >= 0x20 && c <= 0x7E);
    if (line.front() == ' ' || line.front() == '\t') {
      Check(!headers.empty());
      headers.back().value += line;
    } else {
      const size_t colon = line.find(": ");
      Check(colon != std::string_view::npos && colon > 0);
      headers.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 2))});
    }
    at = end + 2;
  }
  std::set<std::string> allowed = {"From", "To", "Cc", "Subject", "Date", "Message-ID", "MIME-Version", "Sensitivity",
                                   "Content-Type", "Content-Transfer-Encoding"};
  if (headerSet) allowed.insert(Utf8(headerName));
  for (const Header& h : headers) {
    Check(allowed.count(h.name) == 1);
    if (h.name == "Subject") Check(DecodeUnstructured(h.value) == Utf8(item->Subject()));
    if (headerSet && h.name == Utf8(headerName) && h.name != "Subject")
      Check(DecodeUnstructured(h.value) == Utf8(headerValue));
    if (h.name == "To") {
      // Mailboxes are separated by "," and folding; each "<address>" closes one.
      std::string_view v = h.value;
      for (const To& r : recipients) {
        while (!v.empty() && (v.front() == ' ' || v.front() == ',')) v.remove_prefix(1);
        const std::optional<std::string> spec = ol::AddrSpec(r.address);
        Check(spec.has_value());
        if (r.name == r.address) {
          Check(v.substr(0, spec->size()) == *spec);
          v.remove_prefix(spec->size());
          continue;
        }
        const std::string tail = " <" + *spec + ">";
        size_t close = 0;
        if (!v.empty() && v.front() == '"') {  // a quoted string ends at its closing quote
          close = 1;
          while (close < v.size() && v[close] != '"') close += v[close] == '\\' ? 2 : 1;
          Check(close < v.size());
          ++close;
          Check(v.substr(close, tail.size()) == tail);
        } else {
          close = v.find(tail);
          Check(close != std::string_view::npos);
        }
        Text shown = r.name;  // a line break in a name is written as a blank
        for (char16_t& c : shown)
          if (c == u'\r' || c == u'\n') c = u' ';
        Check(DecodePhrase(v.substr(0, close)) == Utf8(shown));
        v.remove_prefix(close + tail.size());
      }
      Check(v.empty());
    }
  }
  if (attached) {
    const std::string plain = "filename=\"", encoded = "filename*=UTF-8''";
    size_t p = m.find(plain, bodyAt);
    std::string read;
    if (p != std::string::npos) {
      p += plain.size();
      read = m.substr(p, m.find('"', p) - p);
    } else {
      p = m.find(encoded, bodyAt);
      Check(p != std::string::npos);
      p += encoded.size();
      read = PercentDecode(std::string_view(m).substr(p, m.find("\r\n", p) - p));
    }
    Check(read == Utf8(fileName));
  }
  return 0;
}
