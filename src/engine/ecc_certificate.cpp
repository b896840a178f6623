/*
 * Reads and writes the engine's certificate record and the forms built on it. Fixed-size fields go
 * through little-endian helpers and Put/Get, which copy one array and return the advanced pointer,
 * so WriteTo and ReadFrom must walk the fields in the same order. TECCCertificate holds one
 * TECCCertificateContent. LoadFromStream fills it from a byte stream; FromBase64 and FromFile do
 * the same from Base64 text or from the "Base64" member of a .public JSON file found by
 * JsonScanner, and both end in the content check. SaveToStreamImpl refuses a record that fails
 * that check.
 */
#include "engine/ecc_certificate.h"

#include <algorithm>
#include <cstring>

#include "base/file_reader.h"
#include "engine/aes.h"
#include "engine/base64.h"
#include "engine/ecc_certificate_files.h"
#include "engine/engine_exception.h"
#include "engine/secure_wipe.h"
#include "engine/sha256.h"

namespace engine {

namespace {

// A .public file of ours is well under a kilobyte; anything far larger is not one.
constexpr uint64_t kMaxPublicFileBytes = 1u << 20;

// Least significant byte first: PutU16(p, 0x1234) stores 0x34 then 0x12, and GetU16 reads it back
// as 0x1234.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// True for an all-zero array; the content check uses it to reject unset serials, issuers, keys and
// signatures.
template <size_t N>
bool IsZero(const std::array<uint8_t, N>& a) {
  return std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0; });
}

template <size_t N>
uint8_t* Put(uint8_t* p, const std::array<uint8_t, N>& a) {
  std::memcpy(p, a.data(), N);
  return p + N;
}
template <size_t N>
const uint8_t* Get(const uint8_t* p, std::array<uint8_t, N>& a) {
  std::memcpy(a.data(), p, N);
  return p + N;
}

// ---- a small JSON reader: enough to find one string member of the top-level object

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view t) : t_(t) {}

  // Scans the whole text, not just up to the wanted member, so any syntax error or trailing text
  // after the closing brace gives nullopt even when the member was already found. An empty object
  // {} gives nullopt.
  std::optional<std::string> TopLevelString(std::string_view name) {
    SkipWs();
    if (!Eat('{')) return std::nullopt;
    std::optional<std::string> found;
    SkipWs();
    if (Eat('}')) return AtEnd() ? found : std::nullopt;
    for (;;) {
      SkipWs();
      std::string key;
      if (!String(&key)) return std::nullopt;
      SkipWs();
      if (!Eat(':')) return std::nullopt;
      SkipWs();
      // Only the first member with this name and a string value is taken. A later duplicate goes
      // through Value and is ignored, but if the first one held a non-string, a later string
      // member of that name is taken.
      if (!found && key == name && Peek() == '"') {
        std::string v;
        if (!String(&v)) return std::nullopt;
        found = std::move(v);
      } else if (!Value(1)) {
        return std::nullopt;
      }
      SkipWs();
      if (Eat(',')) continue;
      if (Eat('}')) break;
      return std::nullopt;
    }
    return AtEnd() ? found : std::nullopt;
  }

 private:
  static constexpr int kMaxDepth = 64;

  // At the end of text this yields '\0', which Value treats as a number start, so Number fails
  // with no digits.
  char Peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }
  bool Eat(char c) {
    if (pos_ < t_.size() && t_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void SkipWs() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\r' || t_[pos_] == '\n')) ++pos_;
  }
  bool AtEnd() {
    SkipWs();
    return pos_ == t_.size();
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Needs four hex digits left; "00e9" gives 0xE9, and "00g9" fails on the third character.
  bool Hex4(uint32_t& v) {
    if (t_.size() - pos_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = HexDigit(t_[pos_++]);
      if (d < 0) return false;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    return true;
  }
  // Encodes one code point as UTF-8: 0xE9 becomes 0xC3 0xA9, and 0x1F600 takes the four-byte
  // branch.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 63)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    }
  }

  // A string literal; its decoded value goes to out when given.
  bool String(std::string* out) {
    if (!Eat('"')) return false;
    while (pos_ < t_.size()) {
      const char c = t_[pos_++];
      if (c == '"') return true;
      // Raw control bytes below 0x20 are rejected inside a string; other bytes, including ones at
      // or above 0x80, are copied unchanged.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (out) out->push_back(c);
        continue;
      }
      if (pos_ >= t_.size()) return false;
      const char e = t_[pos_++];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            uint32_t lo;
            if (!Eat('\\') || !Eat('u') || !Hex4(lo) || lo < 0xDC00 || lo >= 0xE000) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return false;
          }
          if (out) AppendUtf8(*out, cp);
          continue;
        }
        default: return false;
      }
      if (out) out->push_back(plain);
    }
    return false;
  }

  bool Literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Accepts any run of digits, '.', 'e', 'E', '+' and '-' that holds at least one digit, after an
  // optional leading '-'.
  bool Number() {
    const size_t start = pos_;
    Eat('-');
    size_t digits = 0;
    while (pos_ < t_.size() && ((t_[pos_] >= '0' && t_[pos_] <= '9') || t_[pos_] == '.' || t_[pos_] == 'e' ||
                                t_[pos_] == 'E' || t_[pos_] == '+' || t_[pos_] == '-')) {
      if (t_[pos_] >= '0' && t_[pos_] <= '9') ++digits;
      ++pos_;
    }
    return pos_ > start && digits > 0;
  }

  // Skips one value of any kind without decoding it; depth starts at 1 for members of the
  // top-level object, and each nested object or array adds one, so more than kMaxDepth levels
  // fail.
  bool Value(int depth) {
    if (depth > kMaxDepth) return false;
    SkipWs();
    const char c = Peek();
    if (c == '"') return String(nullptr);
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      SkipWs();
      if (Eat(close)) return true;
      for (;;) {
        SkipWs();
        if (c == '{') {
          if (!String(nullptr)) return false;
          SkipWs();
          if (!Eat(':')) return false;
        }
        if (!Value(depth + 1)) return false;
        SkipWs();
        if (Eat(',')) continue;
        return Eat(close);
      }
    }
    if (c == 't') return Literal("true");
    if (c == 'f') return Literal("false");
    if (c == 'n') return Literal("null");
    return Number();
  }

  std::string_view t_;
  size_t pos_ = 0;
};

}  // namespace

// ---- record

void TECCCertificateSigned::WriteTo(uint8_t* out) const {
  // Three 16-bit dates take bytes 0..5, then the five arrays follow back to back, filling kSize
  // bytes in all.
  PutU16(out + 0, IssueDate);
  PutU16(out + 2, ValidityStart);
  PutU16(out + 4, ValidityEnd);
  uint8_t* p = out + 6;
  p = Put(p, Serial);
  p = Put(p, Issuer);
  p = Put(p, AuthoritySerial);
  p = Put(p, AuthorityIssuer);
  Put(p, PublicKey);
}

void TECCCertificateSigned::ReadFrom(const uint8_t* in) {
  IssueDate = GetU16(in + 0);
  ValidityStart = GetU16(in + 2);
  ValidityEnd = GetU16(in + 4);
  const uint8_t* p = in + 6;
  p = Get(p, Serial);
  p = Get(p, Issuer);
  p = Get(p, AuthoritySerial);
  p = Get(p, AuthorityIssuer);
  Get(p, PublicKey);
}

std::array<uint8_t, TECCCertificateSigned::kSize> TECCCertificateSigned::Bytes() const {
  std::array<uint8_t, kSize> b{};
  WriteTo(b.data());
  return b;
}

THash256 TECCCertificateSigned::Digest() const {
  const auto b = Bytes();
  THash256 d;
  TSHA256Context::Full(b.data(), b.size(), d);
  return d;
}

// Version takes bytes 0..1, Signed bytes 2..104, and Signature starts at 105; CRC is written last
// at kCRCOffset.
void TECCCertificateContent::WriteTo(uint8_t* out) const {
  PutU16(out, Version);
  Signed.WriteTo(out + 2);
  Put(out + 2 + TECCCertificateSigned::kSize, Signature);
  PutU32(out + kCRCOffset, CRC);
}

void TECCCertificateContent::ReadFrom(const uint8_t* in) {
  Version = GetU16(in);
  Signed.ReadFrom(in + 2);
  Get(in + 2 + TECCCertificateSigned::kSize, Signature);
  CRC = GetU32(in + kCRCOffset);
}

std::string TECCCertificateContent::ToBytes() const {
  std::string s(kSize, '\0');
  WriteTo(reinterpret_cast<uint8_t*>(s.data()));
  return s;
}

// Serialises the record and hashes only the bytes before kCRCOffset, so the stored CRC field never
// feeds its own value.
uint32_t TECCCertificateContent::ComputeCRC() const {
  uint8_t b[kSize];
  WriteTo(b);
  return ECCCertificateCRC(b, kCRCOffset);
}

bool TECCCertificateContent::Check() const {
  // Cheap field tests run first; the CRC is computed only when they all pass.
  if (Signed.IssueDate == 0 || Signed.IssueDate == 65535) return false;
  if (IsZero(Signed.Serial) || IsZero(Signed.Issuer) || IsZero(Signed.AuthoritySerial) ||
      IsZero(Signed.AuthorityIssuer))
    return false;
  if (IsZero(Signed.PublicKey) || IsZero(Signature)) return false;
  if (Version != 1) return false;
  return CRC == ComputeCRC();
}

// A zero Serial is never self-signed, even when AuthoritySerial is zero too.
bool TECCCertificateContent::IsSelfSigned() const {
  return Signed.AuthoritySerial == Signed.Serial && !IsZero(Signed.Serial) &&
         Signed.AuthorityIssuer == Signed.Issuer;
}

// With h starting at 0, a single byte 0x01 gives 16777619, and an all-zero input gives 0.
uint32_t ECCCertificateCRC(const uint8_t* data, size_t len) {
  uint32_t h = 0;
  for (size_t i = 0; i < len; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

std::string ECCSerialToText(const TECCCertificateID& id) {
  if (IsZero(id)) return std::string();
  return Hash128ToHex(id);
}

// ---- certificate

TECCCertificate::TECCCertificate() { fContent.Version = 1; }

TECCCertificate::~TECCCertificate() = default;

bool TECCCertificate::LoadPrivatePart(const RawByteString& /*Block*/) { return true; }

RawByteString TECCCertificate::SavePrivatePart() const { return RawByteString(); }

// The content is copied first and then checked; ClassName here is always "TECCCertificate", since
// the object is made as that class.
std::unique_ptr<TECCCertificate> TECCCertificate::CreateFrom(const TECCCertificateContent& binary) {
  auto c = std::make_unique<TECCCertificate>();
  c->fContent = binary;
  if (!c->CheckCRC()) throw EECCException("Invalid %.CreateFrom", {c->ClassName()});
  return c;
}

std::unique_ptr<TECCCertificate> TECCCertificate::CreateFromBase64(std::string_view base64) {
  auto c = std::make_unique<TECCCertificate>();
  if (!c->FromBase64(base64)) throw EECCException("Invalid %.CreateFromBase64", {c->ClassName()});
  return c;
}

std::unique_ptr<TECCCertificate> TECCCertificate::CreateFromAuth(const std::filesystem::path& AuthPubKey,
                                                                 std::string_view AuthBase64,
                                                                 std::string_view AuthSerial) {
  auto c = std::make_unique<TECCCertificate>();
  if (!c->FromAuth(AuthPubKey, AuthBase64, AuthSerial))
    throw EECCException("Invalid %.CreateFromAuth", {c->ClassName()});
  return c;
}

bool TECCCertificate::VerifySelfSignature() const {
  if (!CheckCRC() || !IsSelfSigned()) return false;
  return ecdsa_verify(fContent.Signed.PublicKey, fContent.Signed.Digest(), fContent.Signature);
}

bool TECCCertificate::SaveToStreamImpl(RawByteString& Stream, bool PublicOnly) const {
  if (!CheckCRC()) return false;
  RawByteString part;
  ScopedWipe wipePart(part);
  if (!PublicOnly) part = SavePrivatePart();
  // Keeps the length below 2^31, so LoadFromStream, which reads it as int32_t, sees it as
  // positive.
  if (part.size() > 0x7FFFFFFFu) return false;
  const size_t at = Stream.size();
  // Appends after any bytes already in Stream: content, 4-byte length, then the part, so an empty
  // part still adds a zero length field.
  Stream.resize(at + TECCCertificateContent::kSize + 4 + part.size());
  auto* p = reinterpret_cast<uint8_t*>(Stream.data() + at);
  fContent.WriteTo(p);
  PutU32(p + TECCCertificateContent::kSize, static_cast<uint32_t>(part.size()));
  if (!part.empty()) std::memcpy(p + TECCCertificateContent::kSize + 4, part.data(), part.size());
  return true;
}

// Whether the private part is written depends on fStoreOnlyPublicKey.
bool TECCCertificate::SaveToStream(RawByteString& Stream) const { return SaveToStreamImpl(Stream, fStoreOnlyPublicKey); }

bool TECCCertificate::LoadFromStream(std::string_view Stream) {
  if (Stream.size() < TECCCertificateContent::kSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(Stream.data());
  fContent.ReadFrom(p);
  RawByteString block;
  const size_t rest = Stream.size() - TECCCertificateContent::kSize;
  // A length field that is missing, zero, negative as int32_t, above kECCMaxPrivatePart or longer
  // than the bytes present leaves block empty instead of failing; LoadPrivatePart alone decides
  // the result.
  if (rest >= 4) {
    const auto len = static_cast<int32_t>(GetU32(p + TECCCertificateContent::kSize));
    if (len >= 1 && len <= kECCMaxPrivatePart && static_cast<size_t>(len) <= rest - 4)
      block.assign(Stream.data() + TECCCertificateContent::kSize + 4, static_cast<size_t>(len));
  }
  const bool ok = LoadPrivatePart(block);
  WipeAndClear(block);
  return ok;
}

std::string TECCCertificate::ToBase64() const {
  RawByteString bin;
  if (!SaveToStream(bin)) return std::string();
  std::string b64 = BinToBase64(bin);
  WipeAndClear(bin);
  return b64;
}

std::string TECCCertificate::PublicToBase64() const {
  RawByteString bin;
  if (!SaveToStreamImpl(bin, true)) return std::string();
  return BinToBase64(bin);
}

bool TECCCertificate::FromBase64(std::string_view base64) {
  if (base64.empty()) return false;
  std::optional<std::string> bin = Base64ToBin(base64);
  if (!bin) return false;
  // On failure fContent still holds whatever LoadFromStream read.
  const bool ok = LoadFromStream(*bin) && CheckCRC();
  WipeAndClear(*bin);
  return ok;
}

bool TECCCertificate::FromFile(const std::filesystem::path& FileName) {
  std::filesystem::path name = FileName;
  if (name.empty()) return false;
  // "key" becomes "key.public"; "key.txt" is read as given.
  if (name.extension().empty()) name += ".public";
  const std::optional<std::string> text = base::TryReadWholeFile(name, kMaxPublicFileBytes);
  if (!text || text->empty()) return false;
  const std::optional<std::string> b64 = ECCJsonTopLevelString(*text, "Base64");
  if (!b64) return false;
  return FromBase64(*b64);
}

bool TECCCertificate::FromAuth(const std::filesystem::path& AuthPubKey, std::string_view AuthBase64,
                               std::string_view /*AuthSerial*/) {
  if (FromFile(AuthPubKey)) return true;
  return FromBase64(AuthBase64);
}

std::string TECCCertificate::ToPublicFileText() const {
  // Version and IsSelfSigned are bare JSON values; every other member is a quoted string. Base64
  // comes from PublicToBase64, so the private part never reaches this file, and a record failing
  // the content check writes an empty "Base64".
  const std::string members[][2] = {
      {"Version", std::to_string(Version())},
      {"Serial", ECCJsonQuote(Serial())},
      {"Issuer", ECCJsonQuote(Issuer())},
      {"IssueDate", ECCJsonQuote(IssueDate())},
      {"ValidityStart", ECCJsonQuote(ValidityStart())},
      {"ValidityEnd", ECCJsonQuote(ValidityEnd())},
      {"AuthoritySerial", ECCJsonQuote(AuthoritySerial())},
      {"AuthorityIssuer", ECCJsonQuote(AuthorityIssuer())},
      {"IsSelfSigned", IsSelfSigned() ? "true" : "false"},
      {"Base64", ECCJsonQuote(Base64())},
  };
  std::string out = "{";
  const size_t n = std::size(members);
  for (size_t i = 0; i < n; ++i) {
    out += "\r\n\t\"";
    out += members[i][0];
    out += "\": ";
    out += members[i][1];
    if (i + 1 < n) out += ',';
  }
  out += "\r\n}";
  return out;
}

bool TECCCertificate::SaveToPublicFile(const std::filesystem::path& FileName) const {
  return ECCWriteFileAtomic(FileName, ToPublicFileText());
}

// ---- JSON helpers

std::optional<std::string> ECCJsonTopLevelString(std::string_view text, std::string_view name) {
  return JsonScanner(text).TopLevelString(name);
}

std::string ECCJsonQuote(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace engine
