/*
 * Implements the JSON node the configuration code is built on, with its writers and a hand-written
 * reader. A node is a tagged value; object members sit in a table keyed by name and JsonNameHash.
 * Integers and numbers with at most four decimals are kept exactly as 64-bit counts, other numbers
 * as doubles. Two writers share one tree walk: the compact form, which the configuration signature
 * is computed over, and the escaped all-ASCII form that SaveTo writes. Files are read as bytes,
 * decoded to UTF-16 and parsed by a Reader, strictly or leniently, reporting the first error with
 * its position.
 */
#include "marking/json.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "os/files.h"
#include "os/platform_error.h"

namespace marking {

// ---------------------------------------------------------------------------------------
// Hash and node basics

uint32_t JsonNameHash(std::u16string_view name) {
  // Starts at 0, so the empty name hashes to 0. Each UTF-16 unit multiplies by 129 and adds the
  // unit and a constant, wrapping modulo 2^32. The value is stored in every member key, so Get,
  // Put and Delete must all hash with this function.
  uint32_t h = 0;
  for (char16_t u : name) h = h * 129u + static_cast<uint32_t>(u) + 0x9E370001u;
  return h;
}

namespace {
// Shared empty values let the typed accessors return a reference when the node has another type,
// without allocating.
const JsonMemberTable& EmptyTable() {
  static const JsonMemberTable empty;
  return empty;
}
const std::vector<JsonNode>& EmptyElements() {
  static const std::vector<JsonNode> empty;
  return empty;
}
const Text& EmptyText() {
  static const Text empty;
  return empty;
}
}  // namespace

JsonNode::JsonNode() noexcept = default;
JsonNode::~JsonNode() = default;
// A node moved from is left null (never an object without its table).
JsonNode::JsonNode(JsonNode&& other) noexcept
    : type_(other.type_),
      bool_(other.bool_),
      int_(other.int_),
      real_(other.real_),
      string_(std::move(other.string_)),
      elements_(std::move(other.elements_)),
      members_(std::move(other.members_)) {
  // Setting the source to Null keeps the rule that an Object always has a table. Its members_ was
  // just moved out, and Count or Members would otherwise dereference a null pointer.
  other.type_ = JsonType::Null;
}

JsonNode& JsonNode::operator=(JsonNode&& other) noexcept {
  if (this != &other) {
    type_ = other.type_;
    bool_ = other.bool_;
    int_ = other.int_;
    real_ = other.real_;
    string_ = std::move(other.string_);
    elements_ = std::move(other.elements_);
    members_ = std::move(other.members_);
    other.type_ = JsonType::Null;
    // Clearing the string and elements leaves the source holding nothing besides its Null type.
    other.string_.clear();
    other.elements_.clear();
  }
  return *this;
}

// An object's table is copied deeply, so the copy and the source never share members.
JsonNode::JsonNode(const JsonNode& other)
    : type_(other.type_),
      bool_(other.bool_),
      int_(other.int_),
      real_(other.real_),
      string_(other.string_),
      elements_(other.elements_),
      members_(other.members_ ? std::make_unique<JsonMemberTable>(*other.members_) : nullptr) {}

JsonNode& JsonNode::operator=(const JsonNode& other) {
  if (this != &other) {
    // Copying first and then moving in means that if the copy throws, *this is left as it was.
    JsonNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

JsonNode JsonNode::Boolean(bool value) {
  JsonNode n;
  n.type_ = JsonType::Boolean;
  n.bool_ = value;
  return n;
}

JsonNode JsonNode::Integer(int64_t value) {
  JsonNode n;
  n.type_ = JsonType::Integer;
  n.int_ = value;
  return n;
}

// The argument counts ten-thousandths: 15000 stands for 1.5.
JsonNode JsonNode::FixedPoint(int64_t tenThousandths) {
  JsonNode n;
  n.type_ = JsonType::FixedPoint;
  n.int_ = tenThousandths;
  return n;
}

JsonNode JsonNode::Real(double value) {
  JsonNode n;
  n.type_ = JsonType::Real;
  n.real_ = value;
  return n;
}

JsonNode JsonNode::String(Text value) {
  JsonNode n;
  n.type_ = JsonType::String;
  n.string_ = std::move(value);
  return n;
}

JsonNode JsonNode::Array() {
  JsonNode n;
  n.type_ = JsonType::Array;
  return n;
}

JsonNode JsonNode::Object() {
  JsonNode n;
  n.type_ = JsonType::Object;
  n.members_ = std::make_unique<JsonMemberTable>();
  return n;
}

// These getters never convert between types: an Integer node's RealValue is 0.0 and a string's
// BoolValue is false. NumberAsDouble is the one that accepts every numeric type.
bool JsonNode::BoolValue() const noexcept { return type_ == JsonType::Boolean && bool_; }
int64_t JsonNode::IntegerValue() const noexcept { return type_ == JsonType::Integer ? int_ : 0; }
int64_t JsonNode::FixedPointValue() const noexcept { return type_ == JsonType::FixedPoint ? int_ : 0; }
double JsonNode::RealValue() const noexcept { return type_ == JsonType::Real ? real_ : 0.0; }

double JsonNode::NumberAsDouble() const noexcept {
  switch (type_) {
    case JsonType::Integer: return static_cast<double>(int_);
    // Example: FixedPoint 15000 gives 1.5.
    case JsonType::FixedPoint: return static_cast<double>(int_) / 10000.0;
    case JsonType::Real: return real_;
    default: return 0.0;
  }
}

// The returned reference lives only as long as the node and its string.
const Text& JsonNode::StringValue() const noexcept { return type_ == JsonType::String ? string_ : EmptyText(); }

size_t JsonNode::Count() const noexcept {
  if (type_ == JsonType::Array) return elements_.size();
  // Every Object node is built with a table (by Object(), by copying, and by moves that reset the
  // source to Null), so members_ is not null here.
  if (type_ == JsonType::Object) return members_->size();
  return 0;
}

const JsonNode& JsonNode::Element(size_t index) const {
  // A non-array node throws just as a bad index does, so callers must check the type or use
  // Elements.
  if (type_ != JsonType::Array || index >= elements_.size()) throw std::out_of_range("JSON element index out of range");
  return elements_[index];
}

JsonNode& JsonNode::Element(size_t index) {
  if (type_ != JsonType::Array || index >= elements_.size()) throw std::out_of_range("JSON element index out of range");
  return elements_[index];
}

const std::vector<JsonNode>& JsonNode::Elements() const noexcept {
  return type_ == JsonType::Array ? elements_ : EmptyElements();
}

JsonNode& JsonNode::Append(JsonNode value) {
  // A Null node turns into an empty array on its first Append; any other non-array type throws.
  // The returned reference points into the vector, and a later Append may relocate it.
  if (type_ == JsonType::Null) *this = Array();
  if (type_ != JsonType::Array) throw std::logic_error("JSON append on a node that is no array");
  elements_.push_back(std::move(value));
  return elements_.back();
}

const JsonNode* JsonNode::Get(std::u16string_view name) const {
  if (type_ != JsonType::Object) return nullptr;
  auto it = members_->find(JsonMemberLookup{JsonNameHash(name), name});
  return it == members_->end() ? nullptr : &it->second;
}

JsonNode* JsonNode::Get(std::u16string_view name) {
  if (type_ != JsonType::Object) return nullptr;
  auto it = members_->find(JsonMemberLookup{JsonNameHash(name), name});
  return it == members_->end() ? nullptr : &it->second;
}

JsonNode& JsonNode::Put(std::u16string_view name, JsonNode value) {
  // As with Append, a Null node becomes an empty object first.
  if (type_ == JsonType::Null) *this = Object();
  if (type_ != JsonType::Object) throw std::logic_error("JSON put on a node that is no object");
  const uint32_t h = JsonNameHash(name);
  auto it = members_->find(JsonMemberLookup{h, name});
  // An existing name keeps its table entry and only its value is replaced. Names therefore never
  // repeat, and the last value put wins.
  if (it != members_->end()) {
    it->second = std::move(value);
    return it->second;
  }
  auto res = members_->emplace(JsonMemberKey{h, Text(name)}, std::move(value));
  return res.first->second;
}

bool JsonNode::Delete(std::u16string_view name) {
  // Answers false both for a non-object and for an absent name. The signature code ignores the
  // result.
  if (type_ != JsonType::Object) return false;
  auto it = members_->find(JsonMemberLookup{JsonNameHash(name), name});
  if (it == members_->end()) return false;
  members_->erase(it);
  return true;
}

const JsonMemberTable& JsonNode::Members() const noexcept {
  return type_ == JsonType::Object ? *members_ : EmptyTable();
}

bool operator==(const JsonNode& a, const JsonNode& b) {
  // Types must match exactly, so the integer 1 and the fixed-point 1.0 (stored as 10000) are
  // unequal.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case JsonType::Null: return true;
    case JsonType::Boolean: return a.bool_ == b.bool_;
    case JsonType::Integer:
    case JsonType::FixedPoint: return a.int_ == b.int_;
    case JsonType::Real: return a.real_ == b.real_;
    case JsonType::String: return a.string_ == b.string_;
    case JsonType::Array: return a.elements_ == b.elements_;
    case JsonType::Object: {
      // Members are compared pairwise in table iteration order, by name and by value.
      if (a.members_->size() != b.members_->size()) return false;
      auto ia = a.members_->begin();
      auto ib = b.members_->begin();
      for (; ia != a.members_->end(); ++ia, ++ib) {
        if (ia->first.name != ib->first.name || !(ia->second == ib->second)) return false;
      }
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Number texts

std::string JsonFixedPointText(int64_t v) {
  // Zero is the only value written without a point; every other value carries one.
  if (v == 0) return "0";
  const bool negative = v < 0;
  // Negates in unsigned arithmetic, so the most negative int64_t gets its magnitude without signed
  // overflow.
  const uint64_t magnitude = negative ? (~static_cast<uint64_t>(v) + 1u) : static_cast<uint64_t>(v);
  std::string digits = std::to_string(magnitude);
  // Padding to five digits guarantees at least one whole digit. For example, 12345 splits into 1
  // and 2345, giving 1.2345. And 50 becomes 00050, splits into 0 and 0050, and is trimmed to
  // 0.005. Finally, 10000 trims to 1. with nothing after the point.
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - 4);
  std::string fraction = digits.substr(digits.size() - 4);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return (negative ? "-" : "") + whole + "." + fraction;
}

// Reals are written with 15 significant digits.
std::string JsonRealText(double value) { return JsonGcvtText(value, 15); }

std::string JsonGcvtText(double value, int digits) {
  // Digits are clamped to 1..17. Infinities and NaN are written as null, and zero as 0. with a
  // point.
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  if (!std::isfinite(value)) return "null";
  if (value == 0.0) return "0.";
  // digits significant digits: d.ddd...e[+-]x
  char buf[64];
  // to_chars in scientific form with digits-1 decimals gives d.ddd…e±x, and the mantissa collects
  // its digits without the point. Example: 1234.5 at 15 digits gives 1.23450000000000e+03, so
  // mantissa 123450000000000 and exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, digits - 1);
  std::string sci(buf, res.ptr);
  const size_t ePos = sci.find('e');
  std::string mantissa;
  mantissa.push_back(sci[0]);
  // With one digit, to_chars writes no point (5e+00), so ePos is 1 and there is no fraction to
  // take.
  if (ePos > 2) mantissa += sci.substr(2, ePos - 2);
  const int exponent = std::stoi(sci.substr(ePos + 1));
  std::string out = value < 0 ? "-" : "";
  auto stripZeros = [](std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  };
  // Exponents below -1, or too large for the digits, go exponential with a three-digit exponent.
  // Example: 0.05 gives 5.e-002, keeping the point even without a fraction.
  if (exponent < -1 || exponent > digits - 1) {
    out += mantissa[0];
    out += '.';
    out += stripZeros(mantissa.substr(1));
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    std::string e = std::to_string(std::abs(exponent));
    if (e.size() < 3) e.insert(0, 3 - e.size(), '0');
    out += e;
  } else if (exponent == -1) {
    // An exponent of -1 gives 0. followed by the digits, so 0.5 gives 0.5.
    out += "0.";
    out += stripZeros(mantissa);
  } else {
    // Otherwise the point goes after exponent+1 digits. So 1234.5 gives 1234 and then .5, and 100
    // gives 100. with an empty fraction.
    out += mantissa.substr(0, static_cast<size_t>(exponent) + 1);
    out += '.';
    out += stripZeros(mantissa.substr(static_cast<size_t>(exponent) + 1));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Writers

namespace {

const char kHexLower[] = "0123456789abcdef";

// Widens each byte to one UTF-16 unit. It is used only for number texts, which are ASCII.
void AppendAscii(Text& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
}

void AppendUnicodeEscape(Text& out, char16_t c) {
  out += u"\\u";
  out.push_back(static_cast<char16_t>(kHexLower[(c >> 12) & 0xF]));
  out.push_back(static_cast<char16_t>(kHexLower[(c >> 8) & 0xF]));
  out.push_back(static_cast<char16_t>(kHexLower[(c >> 4) & 0xF]));
  out.push_back(static_cast<char16_t>(kHexLower[c & 0xF]));
}

// The compact form escapes only NUL, the double quote, the solidus and the backslash. Control
// characters and non-ASCII units go out unchanged. The configuration signature is computed over
// this text, so any change here changes every signature.
void AppendCompactEscaped(Text& out, std::u16string_view s) {
  for (char16_t c : s) {
    if (c == 0) {
      out += u"\\u0000";
    } else if (c == u'"' || c == u'/' || c == u'\\') {
      out.push_back(u'\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
}

void AppendFileEscaped(Text& out, std::u16string_view s) {
  for (char16_t c : s) {
    switch (c) {
      case 0x08: out += u"\\b"; break;
      case 0x09: out += u"\\t"; break;
      case 0x0A: out += u"\\n"; break;
      case 0x0C: out += u"\\f"; break;
      case 0x0D: out += u"\\r"; break;
      case u'"':
      case u'\\':
      case u'/':
        out.push_back(u'\\');
        out.push_back(c);
        break;
      default:
        if (c < 0x20 || c >= 0x80) AppendUnicodeEscape(out, c);
        else out.push_back(c);
    }
  }
}

enum class Escaping { Minimal, File };

void Write(const JsonNode& n, Text& out, Escaping esc, int depth);

void WriteString(std::u16string_view s, Text& out, Escaping esc) {
  out.push_back(u'"');
  if (esc == Escaping::Minimal) AppendCompactEscaped(out, s);
  else AppendFileEscaped(out, s);
  out.push_back(u'"');
}

void Write(const JsonNode& n, Text& out, Escaping esc, int depth) {
  switch (n.type()) {
    case JsonType::Null: out += u"null"; return;
    case JsonType::Boolean: out += n.BoolValue() ? u"true" : u"false"; return;
    case JsonType::Integer: AppendAscii(out, std::to_string(n.IntegerValue())); return;
    case JsonType::FixedPoint: AppendAscii(out, JsonFixedPointText(n.FixedPointValue())); return;
    case JsonType::Real: AppendAscii(out, JsonRealText(n.RealValue())); return;
    case JsonType::String: WriteString(n.StringValue(), out, esc); return;
    case JsonType::Array: {
      out.push_back(u'[');
      bool first = true;
      for (const JsonNode& e : n.Elements()) {
        if (!first) out.push_back(u',');
        first = false;
        Write(e, out, esc, depth + 1);
      }
      out.push_back(u']');
      return;
    }
    case JsonType::Object: {
      out.push_back(u'{');
      bool first = true;
      // Members are written in table iteration order and elements in array order, with no white
      // space anywhere.
      for (const auto& [key, value] : n.Members()) {
        if (!first) out.push_back(u',');
        first = false;
        // Member names go through the same escaping as string values.
        WriteString(key.name, out, esc);
        out.push_back(u':');
        Write(value, out, esc, depth + 1);
      }
      out.push_back(u'}');
      return;
    }
  }
}

}  // namespace

Text JsonFileEscape(std::u16string_view s) {
  Text out;
  AppendFileEscaped(out, s);
  return out;
}

// A string node gives its raw text without quotes or escapes; every other node gives its compact
// JSON.
Text JsonNode::AsString() const {
  if (type_ == JsonType::String) return string_;
  return AsJSon();
}

Text JsonNode::AsJSon() const {
  Text out;
  Write(*this, out, Escaping::Minimal, 0);
  return out;
}

Text JsonNode::AsEscapedJSon() const {
  Text out;
  Write(*this, out, Escaping::File, 0);
  return out;
}

void JsonNode::SaveTo(const std::filesystem::path& fileName) const {
  const Text text = AsEscapedJSon();
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) bytes.push_back(static_cast<char>(c));  // all ASCII

  // A new file as a stream would make it under the usual umask; an existing one keeps its mode.
  os::WriteFileAtomic(fileName, bytes, 0644);
}

// ---------------------------------------------------------------------------------------
// Reader

namespace {

// Besides the usual JSON white space, form feed and backspace are skipped too.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x0C || c == 0x08; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Word characters make up the bare literals, and in non-strict mode also unquoted member names and
// unquoted string values.
bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'_' || c == u'$';
}
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class Reader {
 public:
  Reader(std::u16string_view text, JsonParseMode mode) : s_(text), mode_(mode) {}

  // Only the first value is read; whatever follows it is not looked at. Empty or blank text gives
  // a Null node in non-strict mode and fails in strict mode.
  std::optional<JsonNode> Run(JsonParseError* error) {
    std::optional<JsonNode> result;
    if (!SkipBlanks()) {
      // Error already set.
    } else if (pos_ >= s_.size()) {
      if (mode_ == JsonParseMode::NonStrict) result = JsonNode::Null();
      else Fail("empty text");
    } else {
      JsonNode root;
      if (ReadValue(root, 0)) result = std::move(root);
    }
    // On failure, error receives the first recorded message and its position. On success, error is
    // left untouched.
    if (!result && error) {
      error->position = errorPos_;
      error->message = errorMessage_;
    }
    return result;
  }

 private:
  bool Fail(const char* message) {
    // Only the first failure is kept, so an inner message and position survive the outer calls
    // that also return false.
    if (errorMessage_.empty()) {
      errorMessage_ = message;
      errorPos_ = pos_;
    }
    return false;
  }

  // Skips white space and comments; false on an unterminated block comment.
  bool SkipBlanks() {
    while (pos_ < s_.size()) {
      char16_t c = s_[pos_];
      if (IsBlank(c)) {
        ++pos_;
      } else if (c == u'/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == u'*') {
        size_t end = s_.find(u"*/", pos_ + 2);
        if (end == std::u16string_view::npos) return Fail("unterminated comment");
        pos_ = end + 2;
      } else if (c == u'/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == u'/') {
        // A line comment runs up to CR or LF; the line break itself is then skipped as blank.
        pos_ += 2;
        while (pos_ < s_.size() && s_[pos_] != u'\n' && s_[pos_] != u'\r') ++pos_;
      } else {
        break;
      }
    }
    return true;
  }

  bool ReadValue(JsonNode& out, int depth) {
    if (pos_ >= s_.size()) return Fail("value expected");
    char16_t c = s_[pos_];
    // Depth counts containers: a root object is read at depth 1, an array inside it at 2. Past
    // kMaxJsonDepth the read fails.
    if (c == u'{') return ReadObject(out, depth + 1);
    if (c == u'[') return ReadArray(out, depth + 1);
    if (c == u'"' || c == u'\'') {
      Text t;
      if (!ReadString(t)) return false;
      out = JsonNode::String(std::move(t));
      return true;
    }
    if (c == u'-' || IsDigit(c)) return ReadNumber(out);
    // A word other than true, false or null becomes a string in non-strict mode, so a bare abc
    // reads as the string abc. Strict mode reports the error at the word's start.
    if (IsWordChar(c)) {
      size_t start = pos_;
      while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
      std::u16string_view word = s_.substr(start, pos_ - start);
      if (word == u"true") out = JsonNode::Boolean(true);
      else if (word == u"false") out = JsonNode::Boolean(false);
      else if (word == u"null") out = JsonNode::Null();
      else if (mode_ == JsonParseMode::NonStrict) out = JsonNode::String(Text(word));
      else {
        pos_ = start;
        return Fail("unknown literal");
      }
      return true;
    }
    return Fail("value expected");
  }

  bool ReadObject(JsonNode& out, int depth) {
    if (depth > kMaxJsonDepth) return Fail("nesting too deep");
    ++pos_;  // '{'
    JsonNode obj = JsonNode::Object();
    if (!SkipBlanks()) return false;
    // An empty object is handled before the loop. A comma followed by } therefore fails, because
    // the loop then expects a member name.
    if (pos_ < s_.size() && s_[pos_] == u'}') {
      ++pos_;
      out = std::move(obj);
      return true;
    }
    for (;;) {
      if (!SkipBlanks()) return false;
      if (pos_ >= s_.size()) return Fail("unterminated object");
      Text name;
      char16_t c = s_[pos_];
      if (c == u'"' || c == u'\'') {
        if (!ReadString(name)) return false;
      } else if (mode_ == JsonParseMode::NonStrict && IsWordChar(c)) {
        size_t start = pos_;
        while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
        name = Text(s_.substr(start, pos_ - start));
      } else {
        return Fail("member name expected");
      }
      if (!SkipBlanks()) return false;
      if (pos_ >= s_.size() || s_[pos_] != u':') return Fail("':' expected");
      ++pos_;
      if (!SkipBlanks()) return false;
      JsonNode value;
      if (!ReadValue(value, depth)) return false;
      // Put replaces an earlier member of the same name, so with duplicate names the last one
      // wins.
      obj.Put(name, std::move(value));
      if (!SkipBlanks()) return false;
      if (pos_ >= s_.size()) return Fail("unterminated object");
      if (s_[pos_] == u',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == u'}') {
        ++pos_;
        out = std::move(obj);
        return true;
      }
      return Fail("',' or '}' expected");
    }
  }

  bool ReadArray(JsonNode& out, int depth) {
    if (depth > kMaxJsonDepth) return Fail("nesting too deep");
    ++pos_;  // '['
    JsonNode arr = JsonNode::Array();
    if (!SkipBlanks()) return false;
    // Likewise, a trailing comma before ] fails with "value expected".
    if (pos_ < s_.size() && s_[pos_] == u']') {
      ++pos_;
      out = std::move(arr);
      return true;
    }
    for (;;) {
      if (!SkipBlanks()) return false;
      JsonNode value;
      if (!ReadValue(value, depth)) return false;
      arr.Append(std::move(value));
      if (!SkipBlanks()) return false;
      if (pos_ >= s_.size()) return Fail("unterminated array");
      if (s_[pos_] == u',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == u']') {
        ++pos_;
        out = std::move(arr);
        return true;
      }
      return Fail("',' or ']' expected");
    }
  }

  // Reads exactly count hex digits in either case, building the value most significant digit
  // first.
  bool ReadHex(size_t count, char16_t& value) {
    if (pos_ + count > s_.size()) return Fail("truncated escape");
    uint32_t v = 0;
    for (size_t k = 0; k < count; ++k) {
      int h = HexValue(s_[pos_ + k]);
      if (h < 0) return Fail("bad hexadecimal digit in escape");
      v = v * 16 + static_cast<uint32_t>(h);
    }
    pos_ += count;
    value = static_cast<char16_t>(v);
    return true;
  }

  bool ReadString(Text& out) {
    // Either quote may open a string, and only the same quote closes it; a double quote inside a
    // single-quoted string needs no escape.
    const char16_t quote = s_[pos_];
    const size_t start = pos_;
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size()) {
        // An unterminated string is reported at its opening quote, not at the end of the text.
        pos_ = start;
        return Fail("unterminated string");
      }
      char16_t c = s_[pos_++];
      if (c == quote) return true;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return Fail("truncated escape");
      char16_t e = s_[pos_++];
      switch (e) {
        case u'b': out.push_back(0x08); break;
        case u'f': out.push_back(0x0C); break;
        case u'n': out.push_back(0x0A); break;
        case u'r': out.push_back(0x0D); break;
        case u't': out.push_back(0x09); break;
        case u'u': {
          char16_t v;
          if (!ReadHex(4, v)) return false;
          out.push_back(v);
          break;
        }
        case u'x': {
          char16_t v;
          if (!ReadHex(2, v)) return false;
          out.push_back(v);
          break;
        }
        default: out.push_back(e);
      }
    }
  }

  bool ReadNumber(JsonNode& out) {
    const size_t start = pos_;
    auto isNumChar = [](char16_t c) { return IsDigit(c) || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E'; };
    while (pos_ < s_.size() && isNumChar(s_[pos_])) ++pos_;
    const size_t end = pos_;
    // A run directly followed by a word character, as in 12abc, is rejected at the number's start.
    if (pos_ < s_.size() && IsWordChar(s_[pos_])) {
      pos_ = start;
      return Fail("malformed number");
    }
    // Validate -?D+(.D*)?([eE][+-]?D+)?
    std::string tok;
    // Narrowing is lossless because the run holds only ASCII characters.
    for (size_t k = start; k < end; ++k) tok.push_back(static_cast<char>(s_[k]));
    size_t i = 0;
    const bool negative = i < tok.size() && tok[i] == '-';
    if (negative) ++i;
    const size_t intStart = i;
    while (i < tok.size() && IsDigit(static_cast<char16_t>(tok[i]))) ++i;
    const size_t intDigits = i - intStart;
    bool hasPoint = false, hasExp = false;
    size_t fracStart = i, fracDigits = 0;
    if (i < tok.size() && tok[i] == '.') {
      hasPoint = true;
      ++i;
      fracStart = i;
      while (i < tok.size() && IsDigit(static_cast<char16_t>(tok[i]))) ++i;
      fracDigits = i - fracStart;
    }
    if (i < tok.size() && (tok[i] == 'e' || tok[i] == 'E')) {
      hasExp = true;
      ++i;
      if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) ++i;
      const size_t expStart = i;
      while (i < tok.size() && IsDigit(static_cast<char16_t>(tok[i]))) ++i;
      // An exponent without digits pushes i past the end, so the check below fails.
      if (i == expStart) i = tok.size() + 1;  // no exponent digits
    }
    // Leading zeros and a bare trailing point pass (007, 1.), while -.5 and a lone - fail for lack
    // of an integer digit.
    if (intDigits == 0 || i != tok.size()) {
      pos_ = start;
      return Fail("malformed number");
    }

    // No exponent and at most four fraction digits give an exact count. For example, 12 gives
    // Integer 12, 1.5 gives FixedPoint 15000 and 1. gives FixedPoint 10000. Five or more fraction
    // digits, or any exponent, give a Real.
    if (!hasExp && (!hasPoint || fracDigits <= 4)) {
      // Integer or fixed-point: accumulate the digits (point removed) with overflow checks.
      const uint64_t limit = negative ? (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1u)
                                      : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
      uint64_t v = 0;
      bool overflow = false;
      auto addDigit = [&](int d) {
        // Tests before multiplying that v*10+d stays within the limit, so v itself never wraps.
        if (v > (limit - static_cast<uint64_t>(d)) / 10u) overflow = true;
        else v = v * 10u + static_cast<uint64_t>(d);
      };
      for (size_t k = intStart; k < intStart + intDigits; ++k) addDigit(tok[k] - '0');
      if (hasPoint) {
        for (size_t k = 0; k < fracDigits; ++k) addDigit(tok[fracStart + k] - '0');
        for (size_t k = fracDigits; k < 4; ++k) addDigit(0);
      }
      if (!overflow) {
        // Two's-complement negation in unsigned arithmetic, matching the magnitude computed above.
        int64_t value = negative ? static_cast<int64_t>(~v + 1u) : static_cast<int64_t>(v);
        out = hasPoint ? JsonNode::FixedPoint(value) : JsonNode::Integer(value);
        return true;
      }
      // Beyond 64 bits: read as a real.
    }
    // errno is cleared first because strtod sets it only on a range error.
    errno = 0;
    char* endp = nullptr;
    const double d = std::strtod(tok.c_str(), &endp);
    if (endp != tok.c_str() + tok.size()) {
      pos_ = start;
      return Fail("malformed number");
    }
    // Overflow to infinity fails. Underflow (ERANGE with a tiny result) is accepted and keeps
    // strtod's small or zero value.
    if (!std::isfinite(d) || (errno == ERANGE && std::fabs(d) > 1.0)) {
      pos_ = start;
      return Fail("number out of range");
    }
    out = JsonNode::Real(d);
    return true;
  }

  std::u16string_view s_;
  JsonParseMode mode_;
  size_t pos_ = 0;
  size_t errorPos_ = 0;
  std::string errorMessage_;
};

}  // namespace

// Each call uses a fresh Reader, so no position or error carries over between parses.
std::optional<JsonNode> ParseString(std::u16string_view text, JsonParseMode mode, JsonParseError* error) {
  Reader r(text, mode);
  return r.Run(error);
}

Text DecodeJsonFileBytes(std::string_view bytes) {
  Text out;
  // A leading FF FE marks UTF-16 little-endian: each following byte pair becomes one unit, and an
  // odd last byte is dropped. Any other bytes are decoded by os::BytesToText.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    out.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
  }
  return os::BytesToText(bytes);
}

std::optional<JsonNode> ParseBytes(std::string_view bytes, JsonParseMode mode, JsonParseError* error) {
  return ParseString(DecodeJsonFileBytes(bytes), mode, error);
}

std::string ReadJsonFileBytes(const std::filesystem::path& fileName) {
  // kMaxJsonFileBytes is passed to os::ReadWholeFile as its size limit.
  return os::ReadWholeFile(fileName, kMaxJsonFileBytes);
}

std::optional<JsonNode> ParseFile(const std::filesystem::path& fileName, JsonParseMode mode, JsonParseError* error) {
  return ParseBytes(ReadJsonFileBytes(fileName), mode, error);
}

}  // namespace marking
