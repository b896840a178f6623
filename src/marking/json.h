#pragma once
// Canonical JSON: the node tree the system keeps its JSON documents in, the reader, and the
// two fixed ways a node becomes text again: compact text (`AsJSon`, and `AsString` which
// gives a string node's characters bare), the text the configuration signature is computed
// over and the form of rewritten marking records; and the escaped file form
// (`AsEscapedJSon`, `SaveTo`), pure ASCII. Every object keeps its members in a member table
// ordered by a hash of the name; the table is a balanced tree, so lookup, insertion and
// deletion are logarithmic, and putting a name that is already there replaces the node in
// place. A number is an integer (signed 64-bit), a fixed-point value (a count of
// ten-thousandths) or a real (double). The member order, both text forms and the number
// forms: doc/formats.md, "Compact JSON".
//
// What the reader accepts (kept stable, tests pin it):
// - A number token starts with '-' or a digit and runs over "+-.0123456789Ee". Without '.'
//   and exponent it is an integer; with '.', at most four fraction digits and no exponent
//   it is fixed-point ("1.5" is 15000, "2." is 20000); anything else is a real.
// - Malformed number tokens are rejected: the token must read -?D+(.D*)?([eE][+-]?D+)? in
//   full ("1-2", "--1", "1.2.3", "1e", "-", "1.e" fail), and a number or literal directly
//   followed by a letter, digit, '_' or '$' fails ("12ab", "truex"). A real whose value is out
//   of the double range fails; an integer or fixed-point value beyond 64 bits is read as a
//   real. Leading zeros are accepted ("007" is 7).
// - Truncated or malformed escapes (\u with fewer than four hex digits, \x with fewer than
//   two), unterminated strings and unterminated block comments are rejected. A "//" comment
//   may end at the end of the text.
// - Nesting deeper than kMaxJsonDepth arrays/objects is rejected (the reader never runs out
//   of stack on hostile input).
// - Non-strict mode accepts, in addition to everything strict mode accepts: the empty text
//   (or only white space and comments), read as a null node; unquoted member names made of
//   letters, digits, '_' and '$'; and bare words of those characters (not starting with a
//   digit, and other than true/false/null) as values, read as strings. A text broken inside
//   an object or an array fails in both modes.
// - Text after the root value is ignored (in both modes).
// - Reading a file: FF FE at the start means UTF-16 little-endian for the rest (an odd final
//   byte is dropped); otherwise every byte is one character of the same value (a UTF-8
//   byte-order mark therefore does not parse).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/text.h"

namespace marking {

using os::Text;

enum class JsonType { Null, Boolean, Integer, FixedPoint, Real, String, Array, Object };

enum class JsonParseMode { Strict, NonStrict };

inline constexpr int kMaxJsonDepth = 512;

// The member-name hash that orders a member table.
uint32_t JsonNameHash(std::u16string_view name);

// Key of a member table: the name with its hash.
struct JsonMemberKey {
  uint32_t hash = 0;
  Text name;
};

struct JsonMemberLookup {
  uint32_t hash = 0;
  std::u16string_view name;
};

struct JsonMemberOrder {
  using is_transparent = void;
  static bool Less(uint32_t ha, std::u16string_view a, uint32_t hb, std::u16string_view b) {
    if (ha != hb) return ha > hb;  // larger hash first
    return a < b;                  // then by name, unit by unit, prefix first
  }
  bool operator()(const JsonMemberKey& a, const JsonMemberKey& b) const { return Less(a.hash, a.name, b.hash, b.name); }
  bool operator()(const JsonMemberKey& a, const JsonMemberLookup& b) const { return Less(a.hash, a.name, b.hash, b.name); }
  bool operator()(const JsonMemberLookup& a, const JsonMemberKey& b) const { return Less(a.hash, a.name, b.hash, b.name); }
};

class JsonNode;
using JsonMemberTable = std::map<JsonMemberKey, JsonNode, JsonMemberOrder>;

class JsonNode {
 public:
  JsonNode() noexcept;  // null
  JsonNode(const JsonNode& other);
  JsonNode(JsonNode&& other) noexcept;
  JsonNode& operator=(const JsonNode& other);
  JsonNode& operator=(JsonNode&& other) noexcept;
  ~JsonNode();

  static JsonNode Null() { return JsonNode(); }
  static JsonNode Boolean(bool value);
  static JsonNode Integer(int64_t value);
  // A fixed-point value given as a count of ten-thousandths (15000 is 1.5).
  static JsonNode FixedPoint(int64_t tenThousandths);
  static JsonNode Real(double value);
  static JsonNode String(Text value);
  static JsonNode Array();
  static JsonNode Object();

  JsonType type() const noexcept { return type_; }
  bool IsNull() const noexcept { return type_ == JsonType::Null; }
  bool IsBoolean() const noexcept { return type_ == JsonType::Boolean; }
  bool IsNumber() const noexcept {
    return type_ == JsonType::Integer || type_ == JsonType::FixedPoint || type_ == JsonType::Real;
  }
  bool IsString() const noexcept { return type_ == JsonType::String; }
  bool IsArray() const noexcept { return type_ == JsonType::Array; }
  bool IsObject() const noexcept { return type_ == JsonType::Object; }

  // Scalar values; each gives false / 0 / the empty text for a node of another type.
  bool BoolValue() const noexcept;
  int64_t IntegerValue() const noexcept;     // an integer node's value
  int64_t FixedPointValue() const noexcept;  // a fixed-point node's ten-thousandths
  double RealValue() const noexcept;         // a real node's value
  // The value of any number node as a double (fixed-point divided by 10000).
  double NumberAsDouble() const noexcept;
  const Text& StringValue() const noexcept;

  // Elements of an array or members of an object; 0 for any other node.
  size_t Count() const noexcept;

  // Arrays. Element throws std::out_of_range past the end or on a non-array.
  const JsonNode& Element(size_t index) const;
  JsonNode& Element(size_t index);
  const std::vector<JsonNode>& Elements() const noexcept;  // empty for a non-array
  // Appends to an array (a null node becomes an empty array first); gives the new element.
  JsonNode& Append(JsonNode value);

  // Objects. Get gives nullptr when the node is no object or has no member of that name.
  const JsonNode* Get(std::u16string_view name) const;
  JsonNode* Get(std::u16string_view name);
  // Puts a member (a null node becomes an empty object first; any other non-object throws
  // std::logic_error); an existing member of that name keeps its place and gets the value.
  JsonNode& Put(std::u16string_view name, JsonNode value);
  // Removes a member; false when there was none.
  bool Delete(std::u16string_view name);
  // The members in table order (empty for a non-object).
  const JsonMemberTable& Members() const noexcept;

  // Compact text: a string node's characters as they are; any other node's compact JSON.
  Text AsString() const;
  // Compact JSON text (a string node quoted and minimally escaped).
  Text AsJSon() const;
  // Escaped file form (pure ASCII).
  Text AsEscapedJSon() const;
  // Writes the escaped file form to the file, one byte per character, no byte-order mark,
  // no final line break. The file is replaced as a whole (written beside it, then renamed).
  // Throws os::PlatformError when the file cannot be written.
  void SaveTo(const std::filesystem::path& fileName) const;

  // Deep equality: same types, values, elements and members.
  friend bool operator==(const JsonNode& a, const JsonNode& b);

 private:
  JsonType type_ = JsonType::Null;
  bool bool_ = false;
  int64_t int_ = 0;  // integer value or fixed-point ten-thousandths
  double real_ = 0;
  Text string_;
  std::vector<JsonNode> elements_;
  std::unique_ptr<JsonMemberTable> members_;
};

// Where and why a text did not parse (position in characters of the decoded text).
struct JsonParseError {
  size_t position = 0;
  std::string message;
};

// Parses a text. Gives nothing when the text does not parse (details in *error if given).
std::optional<JsonNode> ParseString(std::u16string_view text, JsonParseMode mode = JsonParseMode::Strict,
                                    JsonParseError* error = nullptr);

// The characters of a JSON file's bytes: FF FE means UTF-16LE for the rest, otherwise one
// character per byte.
Text DecodeJsonFileBytes(std::string_view bytes);

// Parses a file's bytes (decoded as DecodeJsonFileBytes does).
std::optional<JsonNode> ParseBytes(std::string_view bytes, JsonParseMode mode = JsonParseMode::Strict,
                                   JsonParseError* error = nullptr);

// Parses a file. Gives nothing when the text does not parse; throws os::PlatformError
// when the file cannot be opened or read.
std::optional<JsonNode> ParseFile(const std::filesystem::path& fileName, JsonParseMode mode = JsonParseMode::Strict,
                                  JsonParseError* error = nullptr);

// The most a JSON file of the system (per-user file, configuration) may hold.
inline constexpr uint64_t kMaxJsonFileBytes = uint64_t{64} << 20;

// Reads a whole regular file of at most kMaxJsonFileBytes as bytes; throws
// os::PlatformError, naming the file and the reason, when it cannot (a FIFO or a
// device in its place fails at once).
std::string ReadJsonFileBytes(const std::filesystem::path& fileName);

// The text a real number is written as (see the header comment), with 15 significant digits.
std::string JsonRealText(double value);
// The same rule for another number of significant digits (1 to 17).
std::string JsonGcvtText(double value, int digits);
// The text a fixed-point value (ten-thousandths) is written as.
std::string JsonFixedPointText(int64_t tenThousandths);

// The escaped file form of one string's characters (without the surrounding quotes).
Text JsonFileEscape(std::u16string_view s);

}  // namespace marking
