/*
 * Tests the signature that guards a marking configuration. The signed body is the compact text of
 * the document with version_control.signature left out, and it becomes a 40-digit upper-case hex
 * value that depends on both the prefix and suffix secrets. Most cases are built as raw file bytes
 * and go through ParseBytes before VerifyConfigSignature, so they also cover how the reader treats
 * encodings, escapes and formatting. Known answers fix the exact output, the reformatting cases
 * show which edits keep a signature valid, and the failure table shows which edits break it.
 */
#include "marking/config_signature.h"

#include <gtest/gtest.h>

#include <string>

#include "os/sha1.h"
#include "support/test_support.h"

using marking::JsonNode;
using marking::SignatureSecrets;
using os::T;
using os::Text;

namespace {

// Test secrets: a 26-unit prefix and a 19-unit suffix, shapes that ValidSignatureSecrets accepts
// in the Secrets test.
const SignatureSecrets kTestSecrets{u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"0123456789abcdefghi"};
// Known answer for Document(kGoodSignature) under kTestSecrets; it is compared exactly, so upper
// case matters.
constexpr const char* kGoodSignature = "50CF3EBBB78743807AC6AB26E87E2EC4FA0B25E7";

// The known-answer document with a given signature and version number (bytes of the file).
std::string Document(std::string_view signature, std::string_view version = "1") {
  // Members are written in reading order here, not in hash order, so the body check below also
  // shows that the signer reorders them. The version argument is spliced in raw, so callers can
  // pass escapes or non-ASCII bytes.
  return std::string(R"({"version_control":{"date":"2024-01-01","time":"12:00","versionNumber":")") +
         std::string(version) + R"(","signature":")" + std::string(signature) +
         R"("},"x_header_config":{"xMarkingName":"X-Mark","xReleaseCodeDelimiter":";"}})";
}

// Runs the full path from file bytes, and a parse failure counts as a failed verification, so the
// failure table can mix unparsable input with wrong signatures.
bool Verifies(std::string_view fileBytes) {
  auto doc = marking::ParseBytes(fileBytes);
  return doc.has_value() && marking::VerifyConfigSignature(*doc, kTestSecrets);
}

}  // namespace

TEST(ConfigSignature, Sha1Hex) {
  // SHA1Hex writes upper-case hex; these are the standard SHA-1 digests of "abc" and of empty
  // input.
  EXPECT_EQ(marking::SHA1Hex(u"abc"), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(marking::SHA1Hex(u""), u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  // Every unit from 128 up counts as a question mark.
  EXPECT_EQ(marking::SHA1Hex(u"a\u00e9\u20ac\U0001F600"), marking::SHA1Hex(u"a????"));
  // U+007F is still below 128, so it is hashed as the single byte 0x7F, the same as hashing that
  // raw byte directly.
  EXPECT_EQ(marking::SHA1Hex(u"\u007f"), os::BytesToText(os::Sha1HexUpper("\x7f")));
}

TEST(ConfigSignature, KnownAnswers) {
  // A placeholder signature is enough, because the body leaves the signature out and its value
  // cannot change the result.
  auto doc = marking::ParseBytes(Document("..."));
  ASSERT_TRUE(doc);
  auto body = marking::ConfigSignatureBody(*doc);
  ASSERT_TRUE(body);
  // The expected body shows the rules: the signature is gone, there is no white space, and members
  // follow hash order (x_header_config before version_control; time, date, versionNumber inside).
  EXPECT_EQ(os::TextToUtf8(*body),
            R"({"x_header_config":{"xMarkingName":"X-Mark","xReleaseCodeDelimiter":";"},)"
            R"("version_control":{"time":"12:00","date":"2024-01-01","versionNumber":"1"}})");
  EXPECT_EQ(marking::ComputeConfigSignature(*doc, kTestSecrets), T(kGoodSignature));
  // Verifying leaves the document as it was.
  EXPECT_EQ(doc->Get(u"version_control")->Get(u"signature")->StringValue(), u"...");

  // Round trip: the signature computed from the placeholder document verifies once it is stored,
  // since the body never includes it.
  EXPECT_TRUE(Verifies(Document(kGoodSignature)));
  // Non-ASCII text: one byte per character, each counted as '?'.
  EXPECT_TRUE(Verifies(Document("ADEB3D71E0602905240EC19911E4DCFE1EB0A9AD", "1\xE9")));
  EXPECT_TRUE(Verifies(Document("76780CC9BFB4C7EBC57ACF2023A44026ACA48431", "1\xC3\xA9")));
  EXPECT_TRUE(Verifies(Document("76780CC9BFB4C7EBC57ACF2023A44026ACA48431", "1??")));
}

TEST(ConfigSignature, ReformattingThatKeepsTheCompactTextStaysValid) {
  const std::string sig = kGoodSignature;
  std::string variants[] = {
      // White space, comments, member order and quotes.
      "{\r\n  // signed configuration\r\n  \"x_header_config\" : { \"xReleaseCodeDelimiter\" : ';', \"xMarkingName\" : "
      "\"X-Mark\" },\r\n  /* version */ \"version_control\" : {\r\n    \"signature\" : \"" + sig +
          "\",\r\n    \"versionNumber\" : \"1\", \"time\" : \"12:00\", \"date\" : \"2024-01-01\"\r\n  }\r\n}\r\n",
      // Escapes that read as the same characters.
      R"({"version_control":{"date":"2024\u002d01\x2d01","time":"12:00","versionNumber":"\1","signature":")" + sig +
          R"("},"x_header_config":{"xMarkingName":"X\/Mark","xReleaseCodeDelimiter":";"}})",
      // A repeated member: the last value counts.
      R"({"x_header_config":{"xMarkingName":"old"},)" + Document(sig).substr(1),
  };
  // The \/ variant changes the text "X-Mark" into "X/Mark": only the first two keep the text.
  EXPECT_TRUE(Verifies(variants[0]));
  EXPECT_TRUE(Verifies(variants[1].replace(variants[1].find("X\\/Mark"), 7, "X-Mark")));
  // substr(1) drops the leading brace, so the old x_header_config comes first and the later one
  // replaces it.
  EXPECT_TRUE(Verifies(variants[2]));
  // Number forms with the same compact text.
  const SignatureSecrets& s = kTestSecrets;
  // Document a has a version_control with no signature, and ComputeConfigSignature still produces
  // one for it.
  auto a = marking::ParseString(uR"({"version_control":{},"n":[1.5,2.0,7]})");
  auto sigA = marking::ComputeConfigSignature(*a, s);
  ASSERT_TRUE(sigA);
  // b stores a's signature. Once that is left out, version_control is {} in both, and 1.50 and
  // 2.0000 write as 1.5 and 2. just like 1.5 and 2.0, so the bodies match.
  auto b = marking::ParseString(u"{\"n\":[1.50,2.0000,7],\"version_control\":{\"signature\":\"" + *sigA + u"\"}}");
  EXPECT_TRUE(marking::VerifyConfigSignature(*b, s));
  // The same document saved as UTF-16 with FF FE.
  const std::string one = Document(kGoodSignature);
  // Each byte followed by a NUL is the UTF-16LE form of the ASCII document, placed after the FF FE
  // mark the reader checks for.
  std::string utf16 = "\xFF\xFE";
  for (char c : one) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  EXPECT_TRUE(Verifies(utf16));
}

TEST(ConfigSignature, AnyChangeBreaksIt) {
  const std::string good = Document(kGoodSignature);
  ASSERT_TRUE(Verifies(good));
  // The comparison is exact: upper case only, no trimming of blanks, and any added member or
  // changed value alters the body. Verification also fails when the root or version_control is not
  // an object, or when the bytes do not parse.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"changed value", Document(kGoodSignature, "2")},
      {"lower-case signature", Document("50cf3ebbb78743807ac6ab26e87e2ec4fa0b25e7")},
      {"empty signature", Document("")},
      {"no signature", R"({"version_control":{"date":"2024-01-01","time":"12:00","versionNumber":"1"},)"
                       R"("x_header_config":{"xMarkingName":"X-Mark","xReleaseCodeDelimiter":";"}})"},
      {"extra member", good.substr(0, good.size() - 1) + R"(,"extra":null})"},
      {"number form that changes the text", R"({"n":1.0,)" + good.substr(1)},
      {"missing version_control", R"({"x_header_config":{"xMarkingName":"X-Mark","xReleaseCodeDelimiter":";"}})"},
      {"version_control no object", R"({"version_control":")" + std::string(kGoodSignature) + R"("})"},
      {"version_control an array", R"({"version_control":[")" + std::string(kGoodSignature) + R"("]})"},
      {"root no object", "\"" + std::string(kGoodSignature) + "\""},
      {"does not parse", good.substr(0, good.size() - 1)},
      {"signature with a blank", Document(std::string(kGoodSignature) + " ")},
  };
  for (const auto& c : cases) EXPECT_FALSE(Verifies(c.bytes)) << c.what;
  // A signature that is no string reads as its text and never matches.
  auto numeric = marking::ParseString(uR"({"version_control":{"signature":12}})");
  EXPECT_FALSE(marking::VerifyConfigSignature(*numeric, kTestSecrets));
  // Other secrets, other signature.
  auto doc = marking::ParseBytes(good);
  // The built-in secrets differ from the test ones (checked in Secrets), so the same bytes no
  // longer verify.
  EXPECT_FALSE(marking::VerifyConfigSignature(*doc, marking::DefaultSignatureSecrets()));
  SignatureSecrets otherSuffix = kTestSecrets;
  // Changing only the last suffix unit makes verification fail, so every part of the suffix takes
  // part.
  otherSuffix.suffix.back() = u'j';
  EXPECT_FALSE(marking::VerifyConfigSignature(*doc, otherSuffix));
}

TEST(ConfigSignature, Secrets) {
  // Accepted: the built-in secrets, and a 26-unit prefix with a 19-unit suffix. Refused: a 25-unit
  // prefix, a 26-unit prefix ending in a digit, an 18-unit suffix, and a 19-unit suffix whose last
  // unit is non-ASCII.
  EXPECT_TRUE(marking::ValidSignatureSecrets(marking::DefaultSignatureSecrets()));
  EXPECT_TRUE(marking::ValidSignatureSecrets(kTestSecrets));
  EXPECT_FALSE(marking::ValidSignatureSecrets({u"ABCDEFGHIJKLMNOPQRSTUVWXY", kTestSecrets.suffix}));
  EXPECT_FALSE(marking::ValidSignatureSecrets({u"ABCDEFGHIJKLMNOPQRSTUVWXY1", kTestSecrets.suffix}));
  EXPECT_FALSE(marking::ValidSignatureSecrets({kTestSecrets.prefix, u"0123456789abcdefgh"}));
  EXPECT_FALSE(marking::ValidSignatureSecrets({kTestSecrets.prefix, u"0123456789abcdefgh\u00e9"}));
  // The built-in values are not the test values.
  EXPECT_NE(marking::DefaultSignatureSecrets().prefix, kTestSecrets.prefix);
}

TEST(ConfigSignature, ShippedSampleVerifiesWithTheBuiltInSecrets) {
  // Reads the sample from the source tree, so this checks that the shipped file matches the
  // built-in secrets and holds all thirteen top-level sections.
  auto doc = marking::ParseFile(testsupport::SourcePath("examples/sample-config.json"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(marking::VerifyConfigSignature(*doc, marking::DefaultSignatureSecrets()));
  EXPECT_FALSE(marking::VerifyConfigSignature(*doc, kTestSecrets));
  for (const char* section : {"sentravale_control", "classifications", "classification_formatting", "quickSelect",
                              "x_header_config", "release_markings", "release_groups", "outlook_control",
                              "word_document_control", "excel_control", "powerPoint_control", "version_control",
                              "crypto_control"}) {
    EXPECT_NE(doc->Get(T(section)), nullptr) << section;
  }
  // Get returns nullptr for a missing section; the sample holds three classifications.
  EXPECT_EQ(doc->Get(u"classifications")->Count(), 3u);
}
