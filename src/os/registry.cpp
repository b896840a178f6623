/*
 * Implements the registry over a shared hive model. RegistryHiveData files keys under their
 * normalized path and values under their lower-cased name, while keeping the first spelling of
 * each. MemoryRegistry holds two such hives in memory. JsonFileRegistry parses its file on every
 * call with a small JSON reader, and for a DWORD write serializes the whole user hive and replaces
 * the file. The reader refuses duplicate keys or names after case folding, text that is not UTF-8,
 * and integers above 32 bits.
 */
#include "os/registry.h"

#include <cstdlib>
#include <optional>

#include "base/file_lock.h"
#include "base/file_reader.h"
#include "base/work_files.h"
#include "os/files.h"
#include "os/platform_error.h"

namespace os {

// ---- hive data --------------------------------------------------------------------------

Text RegistryHiveData::Normalize(const Text& keyPath) {
  // Example: "\Soft\\Key\" becomes "soft\key". The outer backslashes are dropped, the doubled
  // inner one collapses, and ASCII letters are lowered.
  size_t b = 0, e = keyPath.size();
  while (b < e && keyPath[b] == u'\\') ++b;
  while (e > b && keyPath[e - 1] == u'\\') --e;
  Text out;
  for (size_t i = b; i < e; ++i) {
    if (keyPath[i] == u'\\' && !out.empty() && out.back() == u'\\') continue;  // "a\\b" is "a\b"
    out.push_back(AsciiLower(keyPath[i]));
  }
  return out;
}

const RegistryHiveData::Key* RegistryHiveData::Find(const Text& keyPath) const {
  auto it = keys.find(Normalize(keyPath));
  return it == keys.end() ? nullptr : &it->second;
}

RegistryHiveData::Key& RegistryHiveData::Create(const Text& keyPath) {
  Text n = Normalize(keyPath);
  // try_emplace leaves an existing key untouched, so its path keeps the spelling it was first
  // created with. Only a new key records this spelling, trimmed of outer backslashes but with its
  // case and inner backslashes kept.
  auto [it, inserted] = keys.try_emplace(n);
  if (inserted) {
    size_t b = 0, e = keyPath.size();
    while (b < e && keyPath[b] == u'\\') ++b;
    while (e > b && keyPath[e - 1] == u'\\') --e;
    it->second.path = keyPath.substr(b, e - b);
  }
  return it->second;
}

const RegistryHiveData::Value* RegistryHiveData::FindValue(const Text& keyPath, const Text& name) const {
  const Key* k = Find(keyPath);
  if (!k) return nullptr;
  auto it = k->values.find(LowerCase(name));
  return it == k->values.end() ? nullptr : &it->second.second;
}

// Creates the key if needed, so Set never fails on a missing key; the WriteDword implementations
// check Find first because they must refuse a missing key.
void RegistryHiveData::Set(const Text& keyPath, const Text& name, Value v) {
  Key& k = Create(keyPath);
  auto [it, inserted] = k.values.try_emplace(LowerCase(name), name, v);
  if (!inserted) it->second.second = std::move(v);  // keeps the name as first written
}

// ---- the file form: a small reader for an object of objects of strings and integers ------

namespace {

// Pure ASCII passes at once. Otherwise the text is decoded and re-encoded, and any invalid
// sequence, having become U+FFFD, makes the round trip differ from the input.
bool WellFormedUtf8(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return TextToUtf8(Utf8ToText(s)) == s;
  return true;
}

// A reader over one byte view with a single cursor p_. Each grammar method starts at p_, consumes
// what it reads and leaves p_ just after it. Every error throws PlatformError with the offset
// where it was found.
class HiveReader {
 public:
  explicit HiveReader(std::string_view s) : s_(s) {}

  RegistryHiveData Read() {
    RegistryHiveData data;
    Ws();
    if (AtEnd()) return data;  // an empty file is an empty hive
    Expect('{');
    Ws();
    if (Peek() == '}') {
      ++p_;
    } else {
      for (;;) {
        Ws();
        // The key's start offset is kept so that a duplicate is reported where the key begins, not
        // after its colon.
        const size_t at = p_;
        Text key = String();
        Ws();
        Expect(':');
        Ws();
        // Keys match ignoring case and outer backslashes: two names of one key could not be
        // written back as they were.
        if (data.Find(key)) FailAt(at, "the key \"" + TextToUtf8(key) + "\" given twice");
        // The key is created before its values are read, so a key written as {} still exists after
        // parsing.
        data.Create(key);
        ReadValues(data, key);
        Ws();
        if (Peek() == ',') { ++p_; continue; }
        Expect('}');
        break;
      }
    }
    Ws();
    if (!AtEnd()) Fail("text after the root object");
    return data;
  }

 private:
  void ReadValues(RegistryHiveData& data, const Text& key) {
    Expect('{');
    Ws();
    if (Peek() == '}') { ++p_; return; }
    for (;;) {
      Ws();
      const size_t at = p_;
      Text name = String();
      Ws();
      Expect(':');
      Ws();
      // Names are compared lower-cased through FindValue, so "A" and "a" in one key count as the
      // same value.
      if (data.FindValue(key, name)) FailAt(at, "the value \"" + TextToUtf8(name) + "\" given twice");
      // A quote starts a string value. Anything else must be digits, so negative numbers,
      // fractions, true, false and null all fail in Dword.
      if (Peek() == '"') {
        data.Set(key, name, String());
      } else {
        data.Set(key, name, Dword());
      }
      Ws();
      if (Peek() == ',') { ++p_; continue; }
      Expect('}');
      return;
    }
  }

  uint32_t Dword() {
    size_t start = p_;
    uint64_t v = 0;
    while (!AtEnd() && s_[p_] >= '0' && s_[p_] <= '9') {
      v = v * 10 + static_cast<uint64_t>(s_[p_] - '0');
      // The check runs after each digit, so v never overflows 64 bits. For example, 4294967296
      // fails on its last digit, while leading zeros such as 007 are accepted as 7.
      if (v > 0xFFFFFFFFull) Fail("a DWORD value above 4294967295");
      ++p_;
    }
    if (p_ == start) Fail("a value that is neither a string nor a DWORD");
    return static_cast<uint32_t>(v);
  }

  Text String() {
    Expect('"');
    std::string utf8;
    Text out;
    auto flush = [&] {
      // Bytes that are no UTF-8 would all read as U+FFFD and could not be written back.
      if (!WellFormedUtf8(utf8)) Fail("text that is not UTF-8");
      out += Utf8ToText(utf8);
      utf8.clear();
    };
    for (;;) {
      if (AtEnd()) Fail("an unterminated string");
      char c = s_[p_++];
      if (c == '"') break;
      // Raw bytes below 0x20 must be escaped, as in JSON; bytes 0x80 and above pass on to the
      // UTF-8 check in flush.
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      if (c != '\\') {
        utf8.push_back(c);
        continue;
      }
      if (AtEnd()) Fail("an unterminated string");
      char e = s_[p_++];
      switch (e) {
        case '"': case '\\': case '/': utf8.push_back(e); break;
        case 'b': utf8.push_back('\b'); break;
        case 'f': utf8.push_back('\f'); break;
        case 'n': utf8.push_back('\n'); break;
        case 'r': utf8.push_back('\r'); break;
        case 't': utf8.push_back('\t'); break;
        case 'u': {
          flush();
          if (p_ + 4 > s_.size()) Fail("a short \\u escape");
          char16_t u = 0;
          for (int i = 0; i < 4; ++i) {
            char h = s_[p_++];
            int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                  : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
            if (d < 0) Fail("a bad \\u escape");
            u = static_cast<char16_t>(u * 16 + d);
          }
          out.push_back(u);
          break;
        }
        default: Fail("a bad escape");
      }
    }
    flush();
    return out;
  }

  void Ws() {
    while (!AtEnd() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r' || s_[p_] == '\n')) ++p_;
  }
  bool AtEnd() const { return p_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[p_]; }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++p_;
  }
  [[noreturn]] void Fail(const std::string& what) const { FailAt(p_, what); }
  [[noreturn]] static void FailAt(size_t at, const std::string& what) {
    throw PlatformError("registry file: " + what + " at offset " + std::to_string(at));
  }

  std::string_view s_;
  size_t p_ = 0;
};

// Gathers ordinary units and valid surrogate pairs and emits them as UTF-8, escaping only the
// quote, backslash and control bytes, so the output reads back through HiveReader to the same
// units.
void WriteJsonString(std::string& out, const Text& t) {
  out.push_back('"');
  static const char hex[] = "0123456789abcdef";
  // A surrogate without its partner has no UTF-8 form: it is written as its \u escape, which
  // reads back as the same unit.
  std::u16string units;
  auto flushUnits = [&] {
    for (char c : TextToUtf8(units)) {
      unsigned char u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(c);
      } else if (u < 0x20) {
        out += "\\u00";
        out.push_back(hex[u >> 4]);
        out.push_back(hex[u & 15]);
      } else {
        out.push_back(c);
      }
    }
    units.clear();
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    // A high surrogate followed by a low one is a valid pair and goes through UTF-8 as one
    // four-byte character.
    if (high && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      units.push_back(c);
      units.push_back(t[++i]);
    } else if (high || low) {
      flushUnits();
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 15]);
    } else {
      units.push_back(c);
    }
  }
  flushUnits();
  out.push_back('"');
}

}  // namespace

RegistryHiveData RegistryHiveData::Parse(std::string_view json) { return HiveReader(json).Read(); }

// Keys come out in order of their lower-cased path and values in order of lower-cased name,
// because both are std::map. Each key is written with the spelling kept in path and each value
// with its first-written name. A key without values is written as {} on one line.
std::string RegistryHiveData::Serialize() const {
  std::string out = "{\n";
  bool firstKey = true;
  for (const auto& [lower, key] : keys) {
    if (!firstKey) out += ",\n";
    firstKey = false;
    out += "  ";
    WriteJsonString(out, key.path);
    out += ": {";
    bool first = true;
    for (const auto& [ln, nv] : key.values) {
      out += first ? "\n    " : ",\n    ";
      first = false;
      WriteJsonString(out, nv.first);
      out += ": ";
      if (const Text* s = std::get_if<Text>(&nv.second))
        WriteJsonString(out, *s);
      else
        out += std::to_string(std::get<uint32_t>(nv.second));
    }
    out += first ? "}" : "\n  }";
  }
  out += "\n}\n";
  return out;
}

// ---- in memory ---------------------------------------------------------------------------

bool MemoryRegistry::KeyExists(Hive hive, const Text& key) const { return Data(hive).Find(key) != nullptr; }

std::optional<Text> MemoryRegistry::ReadString(Hive hive, const Text& key, const Text& name) const {
  const auto* v = Data(hive).FindValue(key, name);
  if (const Text* s = v ? std::get_if<Text>(v) : nullptr) return *s;
  return std::nullopt;
}

std::optional<uint32_t> MemoryRegistry::ReadDword(Hive hive, const Text& key, const Text& name) const {
  const auto* v = Data(hive).FindValue(key, name);
  if (const uint32_t* d = v ? std::get_if<uint32_t>(v) : nullptr) return *d;
  return std::nullopt;
}

// Refuses a missing key, as the file registry does, because Set alone would create it.
bool MemoryRegistry::WriteDword(Hive hive, const Text& key, const Text& name, uint32_t value) {
  if (!Data(hive).Find(key)) return false;
  Data(hive).Set(key, name, value);
  return true;
}

void MemoryRegistry::CreateKey(Hive hive, const Text& key) { Data(hive).Create(key); }

void MemoryRegistry::SetString(Hive hive, const Text& key, const Text& name, const Text& value) {
  Data(hive).Set(key, name, value);
}

// ---- JSON files --------------------------------------------------------------------------

namespace {
// The size limit handed to base::ReadWholeFile: 16 << 20 bytes, that is 16 MiB.
constexpr uint64_t kMaxRegistryFileBytes = uint64_t{16} << 20;
}  // namespace

std::filesystem::path JsonFileRegistry::DefaultMachineFile() { return "/etc/sentravale/registry.json"; }

std::filesystem::path JsonFileRegistry::DefaultUserFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts. A relative or empty one falls back to HOME, which
  // must also be absolute.
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "sentravale" / "registry.json";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') throw PlatformError("no home folder for the user registry file");
  return std::filesystem::path(home) / ".config" / "sentravale" / "registry.json";
}

JsonFileRegistry::JsonFileRegistry(std::filesystem::path machineFile, std::filesystem::path userFile)
    : machineFile_(std::move(machineFile)), userFile_(std::move(userFile)) {}

RegistryHiveData JsonFileRegistry::Load(Hive hive) const {
  const auto& file = hive == Hive::LocalMachine ? machineFile_ : userFile_;
  // An empty path means this hive has no file, and it reads as empty.
  if (file.empty()) return {};
  // No file is an empty hive.
  const std::optional<std::string> bytes =
      AsPlatformError("cannot read registry file: ", [&]() -> std::optional<std::string> {
        try {
          return base::ReadWholeFile(file, kMaxRegistryFileBytes);
        } catch (const base::FileError& e) {
          // Only a missing file becomes nullopt. Every other FileError is rethrown, and
          // AsPlatformError turns it into a PlatformError with the read context.
          if (e.GetKind() == base::FileError::Kind::Missing) return std::nullopt;
          throw;
        }
      });
  if (!bytes) return {};
  try {
    return RegistryHiveData::Parse(*bytes);
  } catch (const PlatformError& e) {
    // The parser's message names only the offset, so the file name is appended after " in ".
    throw PlatformError(std::string(e.what()) + " in " + file.string());
  }
}

bool JsonFileRegistry::KeyExists(Hive hive, const Text& key) const { return Load(hive).Find(key) != nullptr; }

std::optional<Text> JsonFileRegistry::ReadString(Hive hive, const Text& key, const Text& name) const {
  RegistryHiveData d = Load(hive);
  const auto* v = d.FindValue(key, name);
  if (const Text* s = v ? std::get_if<Text>(v) : nullptr) return *s;
  return std::nullopt;
}

std::optional<uint32_t> JsonFileRegistry::ReadDword(Hive hive, const Text& key, const Text& name) const {
  RegistryHiveData d = Load(hive);
  const auto* v = d.FindValue(key, name);
  if (const uint32_t* x = v ? std::get_if<uint32_t>(v) : nullptr) return *x;
  return std::nullopt;
}

bool JsonFileRegistry::WriteDword(Hive hive, const Text& key, const Text& name, uint32_t value) {
  if (hive == Hive::LocalMachine) throw PlatformError("the machine registry is read-only");
  if (userFile_.empty()) throw PlatformError("no user registry file");
  // Processes that change the user file take turns: none replaces it with a hive read
  // before another one's change. (Without its folder there is no file, hence no key.)
  std::optional<base::FileLock> lock;
  const std::filesystem::path folder = userFile_.parent_path();
  // When the user file's folder is missing there is nothing to lock. The load below then gives an
  // empty hive, so the call answers false without writing.
  if (folder.empty() || DirectoryExists(folder)) {
    AsPlatformError("cannot lock registry file: ", [&] { lock.emplace(userFile_); });
  }
  // The hive is loaded after the lock is taken, so it includes every change written by a process
  // that held the lock before.
  RegistryHiveData d = Load(hive);
  if (!d.Find(key)) return false;
  d.Set(key, name, value);
  // base::RemoveStaleWorkFilesOf is called on the target before each replacement. WriteFileAtomic
  // then writes the whole serialized hive with mode 0600, readable and writable by the owner only.
  base::RemoveStaleWorkFilesOf(userFile_);
  WriteFileAtomic(userFile_, d.Serialize(), 0600);
  return true;
}

}  // namespace os
