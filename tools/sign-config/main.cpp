// sign-config: writes the signature into a configuration file, or checks it.
//
//   sign-config [secrets] FILE            sign FILE in place
//   sign-config --verify [secrets] FILE   print "signature valid" (exit 0) or
//                                         "signature INVALID" (exit 1)
//   secrets: --prefix P --suffix S, or --secrets-file F (first line the prefix, second the
//            suffix); without them the built-in values are used.
//
// Signing keeps the file's own text: only the text of the existing "signature" value is
// replaced (or the member is added at the start of "version_control"). When that cannot be
// done safely (e.g. the member sits behind a comment) the file is rewritten in an indented,
// pure-ASCII form. The result is read back and verified before it replaces the file.
// The secrets are never printed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_reader.h"
#include "base/file_replace.h"
#include "marking/config_signature.h"
#include "marking/json.h"
#include "os/text.h"

namespace {

using marking::JsonNode;
using os::Text;

constexpr int kExitValid = 0;
constexpr int kExitInvalid = 1;
constexpr int kExitError = 2;

void Usage() {
  std::fprintf(stderr,
               "usage: sign-config [--prefix P --suffix S | --secrets-file F] FILE\n"
               "       sign-config --verify [--prefix P --suffix S | --secrets-file F] FILE\n");
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x0C || c == 0x08; }

size_t SkipBlanks(const Text& t, size_t i) {
  while (i < t.size() && IsBlank(t[i])) ++i;
  return i;
}

// End (one past the closing quote) of the string literal starting at i, or npos.
size_t StringEnd(const Text& t, size_t i) {
  if (i >= t.size() || (t[i] != u'"' && t[i] != u'\'')) return Text::npos;
  const char16_t q = t[i++];
  while (i < t.size()) {
    if (t[i] == u'\\') {
      i += 2;
      continue;
    }
    if (t[i] == q) return i + 1;
    ++i;
  }
  return Text::npos;
}

// Positions just after `"name" :` (either quote) in the text.
std::vector<size_t> AfterMemberName(const Text& t, std::u16string_view name) {
  std::vector<size_t> out;
  for (char16_t q : {u'"', u'\''}) {
    Text needle;
    needle.push_back(q);
    needle += name;
    needle.push_back(q);
    for (size_t p = t.find(needle); p != Text::npos; p = t.find(needle, p + 1)) {
      size_t i = SkipBlanks(t, p + needle.size());
      if (i < t.size() && t[i] == u':') out.push_back(SkipBlanks(t, i + 1));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool Verifies(const Text& text, const marking::SignatureSecrets& secrets) {
  auto doc = marking::ParseString(text);
  return doc && marking::VerifyConfigSignature(*doc, secrets);
}

void Indented(const JsonNode& n, Text& out, int level) {
  auto newline = [&](int l) {
    out += u"\r\n";
    out.append(static_cast<size_t>(l) * 2, u' ');
  };
  if (n.IsObject() && n.Count() > 0) {
    out += u"{";
    bool first = true;
    for (const auto& [key, value] : n.Members()) {
      if (!first) out += u",";
      first = false;
      newline(level + 1);
      // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
      // literal + string here.
      out += u'"';
      out += marking::JsonFileEscape(key.name);
      out += u"\": ";
      Indented(value, out, level + 1);
    }
    newline(level);
    out += u"}";
  } else if (n.IsArray() && n.Count() > 0) {
    out += u"[";
    bool first = true;
    for (const JsonNode& e : n.Elements()) {
      if (!first) out += u",";
      first = false;
      newline(level + 1);
      Indented(e, out, level + 1);
    }
    newline(level);
    out += u"]";
  } else {
    out += n.AsEscapedJSon();
  }
}

// The signed text of the file, keeping as much of the original as possible.
std::optional<Text> SignedText(const Text& original, const JsonNode& doc, const marking::SignatureSecrets& secrets) {
  auto signature = marking::ComputeConfigSignature(doc, secrets);
  if (!signature) return std::nullopt;
  const Text literal = u"\"" + *signature + u"\"";
  // 1. Replace the value of an existing "signature" member.
  for (size_t at : AfterMemberName(original, u"signature")) {
    size_t end = StringEnd(original, at);
    if (end == Text::npos) continue;
    Text candidate = original.substr(0, at) + literal + original.substr(end);
    if (Verifies(candidate, secrets)) return candidate;
  }
  // 2. Add the member at the start of "version_control".
  for (size_t at : AfterMemberName(original, u"version_control")) {
    if (at >= original.size() || original[at] != u'{') continue;
    size_t next = SkipBlanks(original, at + 1);
    const bool empty = next < original.size() && original[next] == u'}';
    Text candidate = original.substr(0, at + 1) + u"\"signature\":" + literal + (empty ? u"" : u",") +
                     original.substr(at + 1);
    if (Verifies(candidate, secrets)) return candidate;
  }
  // 3. Rewrite the whole document.
  JsonNode copy = doc;
  copy.Get(u"version_control")->Put(u"signature", JsonNode::String(*signature));
  Text rewritten;
  Indented(copy, rewritten, 0);
  rewritten += u"\r\n";
  if (Verifies(rewritten, secrets)) return rewritten;
  return std::nullopt;
}

bool ReadSecretsFile(const std::string& path, marking::SignatureSecrets& secrets) {
  const auto bytes = base::TryReadWholeFile(path, 1 << 20);
  if (!bytes) return false;
  std::istringstream f(*bytes);
  std::string prefix, suffix;
  std::getline(f, prefix);
  std::getline(f, suffix);
  auto chomp = [](std::string& s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  };
  chomp(prefix);
  chomp(suffix);
  secrets.prefix = os::Utf8ToText(prefix);
  secrets.suffix = os::Utf8ToText(suffix);
  return true;
}

// Replaces the file atomically (flushed, its mode kept, a link followed).
bool WriteFileReplacing(const std::filesystem::path& file, const std::string& bytes) {
  base::ReplaceOptions options;
  options.newFileMode = 0644;
  return base::TryFileCall([&] { base::ReplaceFile(file, bytes, options); });
}

int Run(int argc, char** argv) {
  bool verify = false;
  std::optional<std::string> prefix, suffix, secretsFile;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--verify") {
      verify = true;
    } else if (a == "--prefix") {
      if (!value(prefix)) return Usage(), kExitError;
    } else if (a == "--suffix") {
      if (!value(suffix)) return Usage(), kExitError;
    } else if (a == "--secrets-file") {
      if (!value(secretsFile)) return Usage(), kExitError;
    } else if (a == "-h" || a == "--help") {
      Usage();
      return kExitValid;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "sign-config: unknown option %s\n", a.c_str());
      return Usage(), kExitError;
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage(), kExitError;
    }
  }
  if (file.empty()) return Usage(), kExitError;

  marking::SignatureSecrets secrets = marking::DefaultSignatureSecrets();
  if (secretsFile) {
    if (prefix || suffix) return Usage(), kExitError;
    if (!ReadSecretsFile(*secretsFile, secrets)) {
      std::fprintf(stderr, "sign-config: cannot read the secrets file %s\n", secretsFile->c_str());
      return kExitError;
    }
  }
  if (prefix) secrets.prefix = os::Utf8ToText(*prefix);
  if (suffix) secrets.suffix = os::Utf8ToText(*suffix);
  if (!marking::ValidSignatureSecrets(secrets)) {
    std::fprintf(stderr, "sign-config: the prefix must be 26 ASCII letters and the suffix 19 ASCII characters\n");
    return kExitError;
  }

  std::string bytes;
  try {
    bytes = marking::ReadJsonFileBytes(file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sign-config: %s\n", e.what());
    if (verify) std::printf("signature INVALID\n");
    return verify ? kExitInvalid : kExitError;
  }
  const Text text = marking::DecodeJsonFileBytes(bytes);
  marking::JsonParseError error;
  auto doc = marking::ParseString(text, marking::JsonParseMode::Strict, &error);
  if (!doc) {
    std::fprintf(stderr, "sign-config: %s does not parse (character %zu: %s)\n", file.c_str(), error.position,
                 error.message.c_str());
  } else if (!doc->IsObject() || doc->Get(u"version_control") == nullptr || !doc->Get(u"version_control")->IsObject()) {
    std::fprintf(stderr, "sign-config: %s has no \"version_control\" object\n", file.c_str());
    doc.reset();
  }

  if (verify) {
    const bool ok = doc && marking::VerifyConfigSignature(*doc, secrets);
    std::printf(ok ? "signature valid\n" : "signature INVALID\n");
    return ok ? kExitValid : kExitInvalid;
  }

  if (!doc) return kExitError;
  auto signedText = SignedText(text, *doc, secrets);
  if (!signedText) {
    std::fprintf(stderr, "sign-config: could not sign %s\n", file.c_str());
    return kExitError;
  }
  std::string out;
  const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
  if (utf16) {
    out = "\xFF\xFE";
    for (char16_t c : *signedText) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
  } else {
    // The text came one byte per character (or was written as ASCII), so every
    // character fits one byte.
    out = os::TextToBytes(*signedText);
  }
  if (!WriteFileReplacing(file, out)) {
    std::fprintf(stderr, "sign-config: cannot write %s\n", file.c_str());
    return kExitError;
  }
  std::printf("signed %s\n", file.c_str());
  return kExitValid;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sign-config: %s\n", e.what());
    return kExitError;
  }
}
