/*
 * Turns marking records into class levels and classification indexes. RecordClassCode reads the
 * x-class code from a non-strict JSON parse, ClassIndexOfCode finds that code among the dialog's
 * header codes, ignoring case, and the level lookups read the classLevel text at the same index
 * through ParseClassLevel. IsUnconfiguredMarking uses the code lookup alone, without levels.
 */
#include "addin/current_marking.h"

#include <climits>
#include <optional>

#include "marking/json.h"

namespace addin {

// Accepts only leading blanks, one optional sign and digits, so " -12" gives -12, while "12 " or
// "+" give false. The sign is read before the empty check, so a text that is only a sign fails
// like an empty one.
bool ParseClassLevel(const Text& text, int& level) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
    // The bound is INT_MAX + 1, so "-2147483648" still parses, and "2147483648" without a sign is
    // rejected later, at the range check. Stopping here also keeps v * 10 inside long long for any
    // number of digits.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  level = static_cast<int>(v);
  return true;
}

std::optional<Text> RecordClassCode(const Text& record) {
  std::optional<marking::JsonNode> root = marking::ParseString(record, marking::JsonParseMode::NonStrict);
  if (!root || !root->IsObject()) return std::nullopt;
  const marking::JsonNode* c = root->Get(u"x-class");
  // A record without an x-class member gives an empty code rather than nothing, so it is looked up
  // like any other code.
  return c ? c->AsString() : Text();
}

int ClassIndexOfCode(const marking::TRelForm& form, const Text& code) {
  for (size_t i = 0; i < form.xHeaderClassStr.size(); ++i)
    if (os::SameTextIgnoreCase(form.xHeaderClassStr[i], code)) return static_cast<int>(i);
  return -1;
}

int ClassLevelOfRecord(const marking::TRelForm& form, const Text& record) {
  std::optional<Text> code = RecordClassCode(record);
  // An empty or missing x-class finds a classification whose header code is empty, when
  // one is configured.
  if (!code) return -1;
  const int i = ClassIndexOfCode(form, *code);
  // The index from the header codes is used in classLevel, so a header code without a level text
  // at that index counts as no level.
  if (i < 0 || static_cast<size_t>(i) >= form.classLevel.size()) return -1;
  int level = -1;
  return ParseClassLevel(form.classLevel[static_cast<size_t>(i)], level) ? level : -1;
}

int ClassIndexOfLevel(const marking::TRelForm& form, int level) {
  for (size_t i = 0; i < form.classLevel.size(); ++i) {
    int l = 0;
    if (ParseClassLevel(form.classLevel[i], l) && l == level) return static_cast<int>(i);
  }
  return -1;
}

bool IsUnconfiguredMarking(const marking::TRelForm& form, const Text& record) {
  std::optional<Text> code = RecordClassCode(record);
  // An empty code is never unconfigured, even when no header code is empty.
  return code && !code->empty() && ClassIndexOfCode(form, *code) < 0;
}

}  // namespace addin
