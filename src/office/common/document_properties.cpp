/*
 * Checks and normalises property values by kind, keeps custom properties in a list ordered by
 * adding and matched ignoring case, and keeps built-in ones as plain text in a fixed array of 30.
 * Custom Add, Delete and Clear, a property's SetValue and a built-in SetValue each run the change
 * callback given at construction. Each custom property holds a copy of its collection's callback.
 * Every failure throws PlatformError.
 */
#include "office/common/document_properties.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/platform_error.h"

namespace office {

using os::PlatformError;
using os::SameTextIgnoreCase;
using os::Text;
using os::Utf8ToText;

namespace {

std::string Utf8(const Text& t) { return os::TextToUtf8(t); }

bool IsDigits(const std::string& s, size_t from, size_t n) {
  // The bounds are checked first, so a string that is too short is refused instead of being read
  // past its end.
  if (from + n > s.size()) return false;
  for (size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool ValidDate(const std::string& s) {
  // YYYY-MM-DD, optionally followed by a blank or "T" and hh:mm[:ss], optionally "Z".
  if (s.size() < 10 || !IsDigits(s, 0, 4) || s[4] != '-' || !IsDigits(s, 5, 2) || s[7] != '-' ||
      !IsDigits(s, 8, 2))
    return false;
  // std::stoi cannot throw here, because both fields were checked to be two digits.
  int month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (s.size() == 10) return true;
  if (s[10] != ' ' && s[10] != 'T') return false;
  std::string t = s.substr(11);
  // A trailing "Z" is dropped before the length check. What remains must be exactly hh:mm or
  // hh:mm:ss, so fractions of a second or an offset such as "+01:00" fail.
  if (!t.empty() && t.back() == 'Z') t.pop_back();
  if (t.size() != 5 && t.size() != 8) return false;
  if (!IsDigits(t, 0, 2) || t[2] != ':' || !IsDigits(t, 3, 2)) return false;
  if (t.size() == 8 && (t[5] != ':' || !IsDigits(t, 6, 2))) return false;
  return std::stoi(t.substr(0, 2)) < 24 && std::stoi(t.substr(3, 2)) < 60 &&
         (t.size() == 5 || std::stoi(t.substr(6, 2)) < 60);
}

// The kind appears in the message as its number, for example 3 for Date.
[[noreturn]] void Mismatch(PropertyType type, const Text& value) {
  throw PlatformError("Type mismatch: \"" + Utf8(value) + "\" is not a value of property type " +
                      std::to_string(static_cast<int>(type)));
}

}  // namespace

Text NormalisePropertyValue(PropertyType type, const Text& value) {
  std::string s = Utf8(value);
  switch (type) {
    case PropertyType::String:
      return value;
    case PropertyType::Number: {
      // One leading sign is allowed. A lone "+" leaves i equal to the size and fails.
      size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
      if (i >= s.size() || !IsDigits(s, i, s.size() - i)) Mismatch(type, value);
      errno = 0;
      long long v = std::strtoll(s.c_str(), nullptr, 10);
      // The range is that of a 32-bit signed integer. std::strtoll saturates and sets ERANGE on
      // overflow, and both cases fail. The output drops a plus sign and leading zeros, so "+007"
      // becomes "7".
      if (errno == ERANGE || v < -2147483648LL || v > 2147483647LL) Mismatch(type, value);
      return Utf8ToText(std::to_string(v));
    }
    case PropertyType::Float: {
      if (s.empty()) Mismatch(type, value);
      char* end = nullptr;
      errno = 0;
      double d = std::strtod(s.c_str(), &end);
      // The whole text must be consumed, and d != d catches NaN. The "%.15g" form then gives
      // "1000" for "1e3" and "0.1" for "0.10".
      if (end != s.c_str() + s.size() || errno == ERANGE || d != d) Mismatch(type, value);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return Utf8ToText(buf);
    }
    case PropertyType::Boolean: {
      // The comparison is made on the lower-cased text, so "TRUE" and "False" are both accepted.
      Text l = os::LowerCase(value);
      if (l == u"true" || l == u"-1" || l == u"1") return u"True";
      if (l == u"false" || l == u"0") return u"False";
      // Mismatch never returns, so control does not fall into the Date case.
      Mismatch(type, value);
    }
    case PropertyType::Date: {
      if (!ValidDate(s)) Mismatch(type, value);
      // The output always separates date and time with a blank, drops the "Z" and fills in missing
      // seconds. "YYYY-MM-DDThh:mmZ" becomes "YYYY-MM-DD hh:mm:00".
      std::string out = s.substr(0, 10);
      if (s.size() > 10) {
        std::string t = s.substr(11);
        // t cannot be empty here, because ValidDate accepted only 5 or 8 characters after position
        // 11.
        if (t.back() == 'Z') t.pop_back();
        if (t.size() == 5) t += ":00";
        out += " " + t;
      }
      return Utf8ToText(out);
    }
  }
  // Reached only for a type value outside the enumerators, which then fails as a mismatch.
  Mismatch(type, value);
}

// The value is normalised in the initialiser, so an invalid initial value throws before the
// property exists. The callback is not run on construction.
DocumentProperty::DocumentProperty(Text name, PropertyType type, Text value, bool linkToContent,
                                   Text linkSource, std::function<void()> changed)
    : name_(std::move(name)),
      type_(type),
      value_(NormalisePropertyValue(type, value)),
      linkToContent_(linkToContent),
      linkSource_(std::move(linkSource)),
      changed_(std::move(changed)) {}

// Normalisation runs before the assignment. A value that fails leaves the old value in place and
// runs no callback.
void DocumentProperty::SetValue(const Text& value) {
  value_ = NormalisePropertyValue(type_, value);
  if (changed_) changed_();
}

CustomDocumentProperties::CustomDocumentProperties(std::function<void()> changed)
    : changed_(std::move(changed)) {}

// Positions count from 1, so Item(1) is items_[0].
DocumentProperty& CustomDocumentProperties::Item(int index) {
  if (index < 1 || index > Count())
    throw PlatformError("CustomDocumentProperties: index " + std::to_string(index) + " out of range");
  return *items_[index - 1];
}

// Returns the first match ignoring case. Add refuses a second name that differs only in case, so
// there is at most one match.
DocumentProperty* CustomDocumentProperties::Find(const Text& name) {
  for (auto& p : items_)
    if (SameTextIgnoreCase(p->Name(), name)) return p.get();
  return nullptr;
}

const DocumentProperty* CustomDocumentProperties::Find(const Text& name) const {
  for (auto& p : items_)
    if (SameTextIgnoreCase(p->Name(), name)) return p.get();
  return nullptr;
}

DocumentProperty& CustomDocumentProperties::Item(const Text& name) {
  DocumentProperty* p = Find(name);
  if (!p) throw PlatformError("CustomDocumentProperties: no property named \"" + Utf8(name) + "\"");
  return *p;
}

// The checks run in this order: empty name, duplicate, kind outside 1..5, link without a source.
// The value itself is checked by the DocumentProperty constructor inside make_unique, which throws
// before push_back, so a failing Add leaves the list and the callback untouched.
DocumentProperty& CustomDocumentProperties::Add(const Text& name, bool linkToContent, int type,
                                                const Text& value, const Text& linkSource) {
  if (name.empty()) throw PlatformError("CustomDocumentProperties.Add: empty name");
  if (Find(name))
    throw PlatformError("CustomDocumentProperties.Add: a property named \"" + Utf8(name) +
                        "\" exists already");
  if (type < 1 || type > 5)
    throw PlatformError("CustomDocumentProperties.Add: invalid property type " + std::to_string(type));
  if (linkToContent && linkSource.empty())
    throw PlatformError("CustomDocumentProperties.Add: a linked property needs a link source");
  items_.push_back(std::make_unique<DocumentProperty>(name, static_cast<PropertyType>(type), value,
                                                      linkToContent, linkSource, changed_));
  Changed();
  return *items_.back();
}

void CustomDocumentProperties::Delete(const Text& name) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (SameTextIgnoreCase((*it)->Name(), name)) {
      // Erasing destroys the property, so any reference earlier returned by Item or Find for it no
      // longer refers to a live object.
      items_.erase(it);
      Changed();
      return;
    }
  }
  throw PlatformError("CustomDocumentProperties: no property named \"" + Utf8(name) + "\"");
}

void CustomDocumentProperties::Clear() {
  // The change callback runs even when the list was already empty.
  items_.clear();
  Changed();
}

namespace {
// The position in this list is the Office index minus one: "Title" is index 1 and "Category" is
// index 18. IndexOf and NameOf both depend on this order.
const char* const kBuiltInNames[BuiltInDocumentProperties::kCount] = {
    "Title", "Subject", "Author", "Keywords", "Comments", "Template", "Last Author",
    "Revision Number", "Application Name", "Last Print Date", "Creation Date", "Last Save Time",
    "Total Editing Time", "Number of Pages", "Number of Words", "Number of Characters", "Security",
    "Category", "Format", "Manager", "Company", "Number of Bytes", "Number of Lines",
    "Number of Paragraphs", "Number of Slides", "Number of Notes", "Number of Hidden Slides",
    "Number of Multimedia Clips", "Hyperlink Base", "Number of Characters (with spaces)"};
}

BuiltInDocumentProperties::BuiltInDocumentProperties(std::function<void()> changed)
    : changed_(std::move(changed)) {}

void BuiltInDocumentProperties::Check(int index) {
  if (index < 1 || index > kCount)
    throw PlatformError("BuiltInDocumentProperties: invalid index " + std::to_string(index));
}

Text BuiltInDocumentProperties::Value(int index) const {
  Check(index);
  return values_[index - 1];
}

// Built-in values are stored as given, with no normalisation by kind. The callback runs even when
// the value does not change.
void BuiltInDocumentProperties::SetValue(int index, const Text& value) {
  Check(index);
  values_[index - 1] = value;
  if (changed_) changed_();
}

// A linear scan comparing each name ignoring case. It returns the index counted from 1, so "last
// author" gives 7, and 0 means not found.
int BuiltInDocumentProperties::IndexOf(const Text& name) {
  for (int i = 0; i < kCount; ++i)
    if (SameTextIgnoreCase(Utf8ToText(kBuiltInNames[i]), name)) return i + 1;
  return 0;
}

// Unlike Value and SetValue, an index out of range gives the empty text instead of throwing.
Text BuiltInDocumentProperties::NameOf(int index) {
  if (index < 1 || index > kCount) return {};
  return Utf8ToText(kBuiltInNames[index - 1]);
}

}  // namespace office
