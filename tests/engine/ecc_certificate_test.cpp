// The ECC date, the issuer code, Base64, the certificate record and the public file.
#include <openssl/evp.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "engine/base64.h"
#include "engine/ecc_certificate.h"
#include "engine/ecc_date.h"
#include "engine/engine_exception.h"
#include "engine/issuer_code.h"
#include "support/test_support.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Returns N consecutive bytes from start, wrapping through uint8_t. For example, Pattern<16>(0x10)
// is 10..1F, the Serial shown in the public file test.
template <size_t N>
std::array<uint8_t, N> Pattern(uint8_t start) {
  std::array<uint8_t, N> a{};
  for (size_t i = 0; i < N; ++i) a[i] = static_cast<uint8_t>(start + i);
  return a;
}

// A record that passes the content check (the signature is not a real one).
TECCCertificateContent ValidContent() {
  // Sets a nonzero value in every field that ContentCheckRefusals zeroes. The authority fields
  // copy the subject's serial and issuer, so the record counts as self-signed.
  TECCCertificateContent c;
  c.Version = 1;
  c.Signed.IssueDate = 0x0C1D;
  c.Signed.Serial = Pattern<16>(0x10);
  IssuerFromText("A.B", c.Signed.Issuer);
  c.Signed.AuthoritySerial = c.Signed.Serial;
  c.Signed.AuthorityIssuer = c.Signed.Issuer;
  c.Signed.PublicKey = Pattern<33>(0x40);
  c.Signed.PublicKey[0] = 0x02;
  c.Signature = Pattern<64>(0x80);
  // The CRC is computed last because it covers all the fields set before it.
  c.CRC = c.ComputeCRC();
  return c;
}

std::string Bytes(const TECCCertificateIssuer& i) { return std::string(i.begin(), i.end()); }

}  // namespace

// ---------------------------------------------------------------- ECC date

TEST(ECCDate, TextMatchesTheCLibraryCalendar) {
  // Date 0 shows as empty text, and day 1 is 2016-08-02, so day 0 is 2016-08-01.
  EXPECT_EQ(ECCDateToText(0), "");
  EXPECT_EQ(ECCDateToText(1), "2016-08-02");
  // Steps of 97 sample the whole 16-bit range. Each day becomes Unix seconds as (kECCDateUnixDays
  // + d) * 86400 and must match gmtime_r and strftime.
  for (uint32_t d = 1; d <= 65535; d += 97) {
    const time_t t = static_cast<time_t>((kECCDateUnixDays + d) * 86400);
    tm g{};
    gmtime_r(&t, &g);
    char want[16];
    strftime(want, sizeof want, "%Y-%m-%d", &g);
    ASSERT_EQ(ECCDateToText(static_cast<TECCDate>(d)), want) << d;
  }
}

TEST(ECCDate, FromUnixTimeAndDateTime) {
  // Day 17014 after the Unix epoch is date 0, and the last second of day 17015 is still date 1.
  // One second before date 0 wraps to 65535.
  EXPECT_EQ(ECCDateFromUnixTime(17014LL * 86400), 0);
  EXPECT_EQ(ECCDateFromUnixTime(17015LL * 86400 + 86399), 1);
  EXPECT_EQ(ECCDateFromUnixTime(17014LL * 86400 - 1), 65535);  // kept to 16 bits
  // The double counts days, and 42583.0 is date 0. Fractions within a day are dropped, so 42584.75
  // gives 1. Values before the start or 65536 days or more after it give 0.
  EXPECT_EQ(ECCDateFromDateTime(42583.0), 0);
  EXPECT_EQ(ECCDateFromDateTime(42584.75), 1);
  EXPECT_EQ(ECCDateFromDateTime(42582.9), 0);              // before 2016-08-01
  EXPECT_EQ(ECCDateFromDateTime(42583.0 + 65535), 65535);
  EXPECT_EQ(ECCDateFromDateTime(42583.0 + 65536), 0);      // too far after it
  {
    // While the scope lives, NowECCDate returns the fixed value. After it ends, NowECCDate follows
    // the clock again.
    TECCDateFixedScope fixed(1234);
    EXPECT_EQ(NowECCDate(), 1234);
  }
  EXPECT_EQ(NowECCDate(), ECCDateFromUnixTime(time(nullptr)));
}

// ---------------------------------------------------------------- issuer code

TEST(IssuerCode, KnownAnswers) {
  // Each text must encode to the listed leading bytes, with the rest of the 16 zero. Decoding
  // gives lowercase and loses any character that has no code.
  struct Case {
    const char* text;
    const char* hex;  // first bytes; the rest zero
    const char* decoded;
  } cases[] = {
      {"A.B", "1ef9fc80", "a.b"},           // a, figures, '.', letters, b
      {"1", "ddc0", "1"},                   // a leading figure costs a shift first
      {"\n1\n", "16ee20", "\n1\n"},         // LF and CR do not shift back to letters
      {"a_b", "1e40", "ab"},                // no code for '_': dropped
      {"a\x80\x01" "b", "1e40", "ab"},      // nor for bytes from 128 and controls
  };
  for (const auto& c : cases) {
    TECCCertificateIssuer issuer;
    // Every text here fits in 16 bytes, so IssuerFromText reports true.
    EXPECT_TRUE(IssuerFromText(c.text, issuer)) << c.text;
    std::string want = FromHex(c.hex);
    want.resize(16, '\0');
    EXPECT_EQ(ToHex(Bytes(issuer)), ToHex(want)) << c.text;
    EXPECT_EQ(IssuerDecode(issuer), c.decoded) << c.text;
  }
}

TEST(IssuerCode, RoundTripOfTextsThatFit) {
  // The alphabet holds only characters that have a code. Uppercase decodes as lowercase, so the
  // expected text is the lowered input.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-'!:()+$?@/;\n\r";
  std::mt19937 rng(7);
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    const int len = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < len; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    TECCCertificateIssuer issuer;
    // A false return means the text was cut, and only its start would decode, so such cases are
    // skipped.
    if (!IssuerFromText(text, issuer)) continue;  // cut: only the beginning is kept
    std::string lower = text;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    ASSERT_EQ(IssuerDecode(issuer), lower) << ToHex(text);
  }
}

TEST(IssuerCode, LongTextKeepsItsBeginning) {
  TECCCertificateIssuer issuer;
  const std::string text = "first.last@example-company.com";
  // The text does not fit, so false is returned. The issuer still holds a decodable start of the
  // text, which must be non-empty.
  EXPECT_FALSE(IssuerFromText(text, issuer));
  const std::string decoded = IssuerDecode(issuer);
  EXPECT_FALSE(decoded.empty());
  EXPECT_EQ(text.substr(0, decoded.size()), decoded);
}

TEST(IssuerCode, ShownAsTextHexOrNothing) {
  // An all-zero issuer shows as empty text, not as hex.
  TECCCertificateIssuer zero{};
  EXPECT_EQ(IssuerToText(zero), "");
  TECCCertificateIssuer issuer;
  // Underscore has no code, so nothing is written and the issuer stays all zero.
  IssuerFromText("___", issuer);  // nothing encodes: all zero
  EXPECT_EQ(IssuerToText(issuer), "");
  // 0x4D = 01001 101..: code 9 (d), then ...; 0x00 first: code 0 with a non-zero next byte
  // ends decoding at once, so the issuer shows as hexadecimal.
  TECCCertificateIssuer undecodable{};
  undecodable[1] = 0xFF;
  EXPECT_EQ(IssuerDecode(undecodable), "");
  // An issuer that is not all zero but decodes to nothing is shown as 32 uppercase hex digits.
  EXPECT_EQ(IssuerToText(undecodable), "00FF0000000000000000000000000000");
  // Two shifts to the mode already in force end decoding.
  TECCCertificateIssuer twoShifts{};
  twoShifts[0] = 0x1F;  // 00011 111.. : a, then code 31 (letters while in letters)
  twoShifts[1] = 0xC0;
  EXPECT_EQ(IssuerDecode(twoShifts), "a");
}

// ---------------------------------------------------------------- Base64

TEST(Base64, Rfc4648Vectors) {
  // Each vector is encoded and then decoded back to the original.
  const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},       {"fo", "Zm8="},       {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(BinToBase64(v[0]), v[1]);
    auto back = Base64ToBin(v[1]);
    ASSERT_TRUE(back.has_value()) << v[1];
    EXPECT_EQ(*back, v[0]);
  }
}

TEST(Base64, InvalidTextsDecodeToNothing) {
  // Refused: missing padding, too much padding, padding in the middle or first, spaces, a trailing
  // newline, and characters outside the standard alphabet such as '-'.
  for (const char* bad : {"Zg=", "Zg", "Z===", "====", "Zm9v=Zg=", "Zm 9v", "Zm9v\n", "Zm-v", "Zg=a", "=Zg="}) {
    EXPECT_FALSE(Base64ToBin(bad).has_value()) << bad;
  }
}

TEST(Base64, AgreesWithOpenSSL) {
  std::mt19937 rng(3);
  for (int len = 0; len < 200; ++len) {
    std::string bin(len, '\0');
    for (char& c : bin) c = static_cast<char>(rng());
    // EVP_EncodeBlock writes 4 characters per started 3-byte group plus a NUL, so 4 * ((len + 2) /
    // 3) + 1 is enough. For example, len 4 gives 9. Resizing to its return value drops the NUL.
    std::string want(4 * ((len + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(want.data()),
                                  reinterpret_cast<const unsigned char*>(bin.data()), len);
    want.resize(static_cast<size_t>(n));
    ASSERT_EQ(BinToBase64(bin), want);
    ASSERT_EQ(Base64ToBin(want).value(), bin);
  }
}

// ---------------------------------------------------------------- record

TEST(ECCCertificateContent, FieldsAtTheirOffsets) {
  TECCCertificateContent c = ValidContent();
  c.Signed.ValidityStart = 0x2233;
  c.Signed.ValidityEnd = 0x4455;
  c.Signed.AuthoritySerial = Pattern<16>(0xA0);
  c.Signed.AuthorityIssuer = Pattern<16>(0xC0);
  c.CRC = 0xDEADBEEF;
  const std::string b = c.ToBytes();
  // A record is 173 bytes: 105 signed-with-header bytes, 64 of signature and 4 of CRC.
  ASSERT_EQ(b.size(), 173u);
  // The 2-byte version comes first, then the issue date, validity start and validity end, each
  // 16-bit little-endian. So 0x0C1D appears as 1d0c and 0x2233 as 3322.
  EXPECT_EQ(ToHex(b.substr(0, 8)), "01001d0c33225544");
  EXPECT_EQ(b.substr(8, 16), std::string(c.Signed.Serial.begin(), c.Signed.Serial.end()));
  // The issuer sits at bytes 24..39. Its first bytes are the "A.B" encoding from
  // IssuerCode.KnownAnswers.
  EXPECT_EQ(ToHex(b.substr(24, 4)), "1ef9fc80");
  EXPECT_EQ(b.substr(40, 16), std::string(c.Signed.AuthoritySerial.begin(), c.Signed.AuthoritySerial.end()));
  EXPECT_EQ(b.substr(56, 16), std::string(c.Signed.AuthorityIssuer.begin(), c.Signed.AuthorityIssuer.end()));
  EXPECT_EQ(b.substr(72, 33), std::string(c.Signed.PublicKey.begin(), c.Signed.PublicKey.end()));
  EXPECT_EQ(b.substr(105, 64), std::string(c.Signature.begin(), c.Signature.end()));
  // The CRC is little-endian at bytes 169..172, so 0xDEADBEEF reads ef be ad de.
  EXPECT_EQ(ToHex(b.substr(169, 4)), "efbeadde");
  // The signed part is bytes 2..104.
  const auto s = c.Signed.Bytes();
  // The signed part skips the 2-byte version and runs 103 bytes, to the end of the public key at
  // byte 104.
  EXPECT_EQ(std::string(s.begin(), s.end()), b.substr(2, 103));

  TECCCertificateContent back;
  back.ReadFrom(reinterpret_cast<const uint8_t*>(b.data()));
  EXPECT_EQ(back.ToBytes(), b);
}

TEST(ECCCertificateContent, CrcIsFnv1aStepsFromZero) {
  const uint8_t one = 1;
  // One FNV-1a step from 0 over the byte 1 gives (0 ^ 1) * 16777619 = 16777619. Empty input leaves
  // 0.
  EXPECT_EQ(ECCCertificateCRC(&one, 1), 16777619u);
  EXPECT_EQ(ECCCertificateCRC(nullptr, 0), 0u);
  TECCCertificateContent c = ValidContent();
  EXPECT_TRUE(c.Check());
  // The same steps started from the FNV offset basis give another value: refused.
  const std::string b = c.ToBytes();
  uint32_t h = 2166136261u;
  // The loop covers the 169 bytes before the CRC field. The result, started from 2166136261, is a
  // value Check must refuse.
  for (size_t i = 0; i < 169; ++i) h = (h ^ static_cast<uint8_t>(b[i])) * 16777619u;
  c.CRC = h;
  EXPECT_FALSE(c.Check());
}

TEST(ECCCertificateContent, ContentCheckRefusals) {
  struct Mutation {
    const char* name;
    void (*apply)(TECCCertificateContent&);
  } mutations[] = {
      {"IssueDate 0", [](TECCCertificateContent& c) { c.Signed.IssueDate = 0; }},
      {"IssueDate 65535", [](TECCCertificateContent& c) { c.Signed.IssueDate = 65535; }},
      {"Serial zero", [](TECCCertificateContent& c) { c.Signed.Serial.fill(0); }},
      {"Issuer zero", [](TECCCertificateContent& c) { c.Signed.Issuer.fill(0); }},
      {"AuthoritySerial zero", [](TECCCertificateContent& c) { c.Signed.AuthoritySerial.fill(0); }},
      {"AuthorityIssuer zero", [](TECCCertificateContent& c) { c.Signed.AuthorityIssuer.fill(0); }},
      {"PublicKey zero", [](TECCCertificateContent& c) { c.Signed.PublicKey.fill(0); }},
      {"Signature zero", [](TECCCertificateContent& c) { c.Signature.fill(0); }},
      {"Version 2", [](TECCCertificateContent& c) { c.Version = 2; }},
      {"Version 0", [](TECCCertificateContent& c) { c.Version = 0; }},
  };
  for (const auto& m : mutations) {
    TECCCertificateContent c = ValidContent();
    m.apply(c);
    c.CRC = c.ComputeCRC();  // a right CRC does not save a bad field
    EXPECT_FALSE(c.Check()) << m.name;
  }
  // Any single changed byte under the CRC is caught.
  const std::string good = ValidContent().ToBytes();
  // Flipping the low bit of any of the 173 bytes, the CRC bytes included, must make Check fail.
  for (size_t i = 0; i < 173; ++i) {
    std::string b = good;
    b[i] = static_cast<char>(b[i] ^ 0x01);
    TECCCertificateContent c;
    c.ReadFrom(reinterpret_cast<const uint8_t*>(b.data()));
    EXPECT_FALSE(c.Check()) << "byte " << i;
  }
}

TEST(ECCCertificateContent, SelfSigned) {
  TECCCertificateContent c = ValidContent();
  // The record is self-signed while the authority serial and issuer equal the subject's. One
  // changed bit ends that.
  EXPECT_TRUE(c.IsSelfSigned());
  c.Signed.AuthorityIssuer[0] ^= 1;
  EXPECT_FALSE(c.IsSelfSigned());
  c = ValidContent();
  // Serials that match but are all zero do not count as self-signed.
  c.Signed.Serial.fill(0);
  c.Signed.AuthoritySerial.fill(0);
  EXPECT_FALSE(c.IsSelfSigned());
}

// ---------------------------------------------------------------- binary and Base64 forms

TEST(ECCCertificate, BinaryAndBase64Sizes) {
  // A default certificate has version 1 and fails its CRC. It saves nothing and gives empty
  // Base64.
  TECCCertificate cert;
  EXPECT_EQ(cert.Version(), 1);
  EXPECT_FALSE(cert.CheckCRC());
  RawByteString bin;
  EXPECT_FALSE(cert.SaveToStream(bin));
  EXPECT_TRUE(bin.empty());
  EXPECT_EQ(cert.ToBase64(), "");

  cert.Content() = ValidContent();
  ASSERT_TRUE(cert.SaveToStream(bin));
  // 177 bytes = 173 of content plus a 4-byte trailing length, which is zero here.
  EXPECT_EQ(bin.size(), 177u);
  EXPECT_EQ(ToHex(bin.substr(173)), "00000000");
  const std::string b64 = cert.PublicToBase64();
  // 177 bytes are 59 groups of 3, so Base64 takes 59 * 4 = 236 characters with no padding. The
  // leading version byte 1 encodes as "AQ".
  EXPECT_EQ(b64.size(), 236u);
  EXPECT_EQ(b64.substr(0, 2), "AQ");
  EXPECT_EQ(cert.ToBase64(), b64);
  EXPECT_EQ(cert.Base64(), b64);

  TECCCertificate back;
  EXPECT_TRUE(back.FromBase64(b64));
  EXPECT_EQ(back.Content().ToBytes(), cert.Content().ToBytes());
  auto made = TECCCertificate::CreateFromBase64(b64);
  EXPECT_EQ(made->Serial(), cert.Serial());
  // "AQ==" decodes to a single byte, far short of a record, so CreateFromBase64 throws.
  EXPECT_THROW(TECCCertificate::CreateFromBase64("AQ=="), EECCException);
  try {
    TECCCertificateContent bad = ValidContent();
    bad.Version = 2;
    // CreateFrom refuses content that fails Check and throws with this exact message.
    TECCCertificate::CreateFrom(bad);
    FAIL();
  } catch (const EECCException& e) {
    EXPECT_STREQ(e.what(), "Invalid TECCCertificate.CreateFrom");
  }
}

TEST(ECCCertificate, LoadFromStreamEdges) {
  const std::string content = ValidContent().ToBytes();
  // Whatever follows the 173 content bytes does not stop loading: a zero length, a short or
  // oversized declared part, or a negative length. Fewer than 173 bytes fail. Each case must also
  // load the same way through its Base64 form.
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"content only", content, true},
      {"length 0", content + std::string(4, '\0'), true},
      {"part of 2", content + FromHex("02000000 abcd"), true},
      {"short part", content + FromHex("05000000 abcd"), true},
      {"length above 512 KiB", content + FromHex("01000800") + std::string(524289, 'x'), true},
      {"negative length", content + FromHex("ffffffff"), true},
      {"172 bytes", content.substr(0, 172), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    TECCCertificate cert;
    EXPECT_EQ(cert.LoadFromStream(c.bytes), c.loads) << c.name;
    if (c.loads) {
      EXPECT_TRUE(cert.CheckCRC()) << c.name;
    }
    EXPECT_EQ(cert.FromBase64(BinToBase64(c.bytes)), c.loads) << c.name;
  }
  TECCCertificate cert;
  EXPECT_FALSE(cert.FromBase64(""));
  EXPECT_FALSE(cert.FromBase64("not base64!"));
  // Loads but fails the content check.
  TECCCertificateContent bad = ValidContent();
  bad.CRC ^= 1;
  // LoadFromStream accepts bytes whose CRC is wrong, but FromBase64 refuses the same bytes.
  EXPECT_TRUE(cert.LoadFromStream(bad.ToBytes()));
  EXPECT_FALSE(cert.FromBase64(BinToBase64(bad.ToBytes())));
}

// ---------------------------------------------------------------- public file

TEST(ECCCertificate, PublicFileLayout) {
  TECCCertificate cert;
  cert.Content() = ValidContent();
  const std::string b64 = cert.PublicToBase64();
  // The file uses CRLF line ends and tab indents. Issue date 0x0C1D shows as 2025-01-27, and the
  // zero validity dates as empty strings.
  const std::string want =
      "{\r\n"
      "\t\"Version\": 1,\r\n"
      "\t\"Serial\": \"101112131415161718191A1B1C1D1E1F\",\r\n"
      "\t\"Issuer\": \"a.b\",\r\n"
      "\t\"IssueDate\": \"2025-01-27\",\r\n"
      "\t\"ValidityStart\": \"\",\r\n"
      "\t\"ValidityEnd\": \"\",\r\n"
      "\t\"AuthoritySerial\": \"101112131415161718191A1B1C1D1E1F\",\r\n"
      "\t\"AuthorityIssuer\": \"a.b\",\r\n"
      "\t\"IsSelfSigned\": true,\r\n"
      "\t\"Base64\": \"" + b64 + "\"\r\n"
      "}";
  EXPECT_EQ(cert.ToPublicFileText(), want);

  // Issuers that decode to LF/CR are written with JSON escapes.
  IssuerFromText("a\nb\"", cert.Signed().Issuer);
  EXPECT_EQ(cert.Issuer(), "a\nb");
  EXPECT_NE(cert.ToPublicFileText().find("\"Issuer\": \"a\\nb\""), std::string::npos);
}

TEST(ECCCertificate, PublicFileReadBack) {
  testsupport::TempDir dir;
  TECCCertificate cert;
  cert.Content() = ValidContent();
  const auto named = dir / "first.last@example.com.public";
  ASSERT_TRUE(cert.SaveToPublicFile(named));
  TECCCertificate back;
  EXPECT_TRUE(back.FromFile(named));
  EXPECT_EQ(back.Content().ToBytes(), cert.Content().ToBytes());

  // No extension: ".public" is appended; an extension is kept as it is.
  ASSERT_TRUE(cert.SaveToPublicFile(dir / "plain.public"));
  // "plain" has no extension, so plain.public is read. "other" likewise looks for other.public,
  // which does not exist.
  EXPECT_TRUE(TECCCertificate().FromFile(dir / "plain"));
  testsupport::WriteFileBytes(dir / "other.txt", cert.ToPublicFileText());
  EXPECT_TRUE(TECCCertificate().FromFile(dir / "other.txt"));
  EXPECT_FALSE(TECCCertificate().FromFile(dir / "other"));
  EXPECT_FALSE(TECCCertificate().FromFile(dir / "missing.public"));
  EXPECT_FALSE(TECCCertificate().FromFile(dir.path()));  // a folder
  ASSERT_EQ(mkfifo((dir / "fifo.public").c_str(), 0600), 0);
  EXPECT_FALSE(TECCCertificate().FromFile(dir / "fifo.public"));  // not read, and no hang
  // The Base64 argument is enough to load when the file is missing. With it empty, loading fails.
  EXPECT_TRUE(TECCCertificate().FromAuth(dir / "missing.public", cert.PublicToBase64(), ""));
  EXPECT_FALSE(TECCCertificate().FromAuth(dir / "missing.public", "", ""));

  // Written with mode 0600 and no temporary file left behind.
  struct stat st {};
  ASSERT_EQ(stat(named.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  // Three regular files: the named one, plain.public and other.txt. The FIFO is not a regular
  // file.
  EXPECT_EQ(files, 3u);
  // Saving into a folder that does not exist fails.
  EXPECT_FALSE(cert.SaveToPublicFile(dir / "no-such-folder" / "x.public"));
}

TEST(ECCCertificate, PublicFileReaderTakesOnlyTheTopLevelBase64String) {
  TECCCertificate cert;
  cert.Content() = ValidContent();
  const std::string b64 = cert.PublicToBase64();
  std::string escaped = b64;  // "/" may come escaped
  // Each "/" becomes "\/", and i += 2 steps past the inserted pair so the same slash is not found
  // again.
  for (size_t i = 0; (i = escaped.find('/', i)) != std::string::npos; i += 2) escaped.replace(i, 1, "\\/");
  // Only a string under the exact name "Base64", in the top-level object, loads. Members nested in
  // arrays or objects are passed over, and the first top-level match wins. Anything but whitespace
  // after the closing brace fails. Deeply nested arrays are refused, even next to a valid Base64
  // member.
  struct Case {
    std::string text;
    bool loads;
  } cases[] = {
      {"{\"Base64\":\"" + b64 + "\"}", true},
      {" {\"a\":[1,{\"Base64\":\"x\"}],\"Base64\" : \"" + escaped + "\"} ", true},
      {"{\"Base64\":\"" + b64 + "\",\"Base64\":\"x\"}", true},  // the first one counts
      {"{\"base64\":\"" + b64 + "\"}", false},                       // names match exactly
      {"{\"x\":{\"Base64\":\"" + b64 + "\"}}", false},             // not top level
      {"{\"Base64\":123}", false},
      {"{\"Base64\":\"" + b64 + "\"", false},                        // unterminated
      {"{\"Base64\":\"" + b64 + "\"} x", false},                     // trailing text
      {"[\"" + b64 + "\"]", false},
      {std::string(100, '[') + std::string(100, ']'), false},
      {"{\"a\":" + std::string(100, '[') + std::string(100, ']') + ",\"Base64\":\"" + b64 + "\"}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "c.public", c.text);
    EXPECT_EQ(TECCCertificate().FromFile(dir / "c.public"), c.loads) << c.text.substr(0, 80);
  }
  EXPECT_EQ(ECCJsonTopLevelString("{\"k\":\"\\u00e9\\ud83d\\ude00\\n\"}", "k").value(), "\xc3\xa9\xf0\x9f\x98\x80\n");
  EXPECT_FALSE(ECCJsonTopLevelString("{\"k\":\"\\ud83d\"}", "k").has_value());  // lone surrogate
}
