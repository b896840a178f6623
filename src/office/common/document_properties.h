#pragma once
// Document properties shared by the in-memory Word, Excel and PowerPoint hosts:
// the custom document properties (name, kind, value, link) and the built-in ones addressed
// by Office's property index (1 Title, 2 Subject, 3 Author, 4 Keywords, 5 Comments,
// 7 Last author, 18 Category, 19 Format, 20 Manager, 21 Company, ...).
//
// Values are kept with their kind and read back as text: a number as its decimal form,
// a Boolean as "True" or "False", a date as "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss".
// Every failure (unknown name or index, a value the kind cannot hold, a duplicate name)
// throws PlatformError, as a failing Office call would.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/text.h"

namespace office {

using os::Text;

// Office's property kinds (msoPropertyType*), passed as plain numbers.
enum class PropertyType { Number = 1, Boolean = 2, Date = 3, String = 4, Float = 5 };

// Checks and normalises a value given as text for a kind: "42" for a number, "True"/"False"
// (also "-1", "1", "0", any case) for a Boolean, an ISO date or date-time for a date.
// Throws PlatformError when the text does not fit the kind.
Text NormalisePropertyValue(PropertyType type, const Text& value);

class DocumentProperty {
 public:
  DocumentProperty(Text name, PropertyType type, Text value, bool linkToContent, Text linkSource,
                   std::function<void()> changed);
  const Text& Name() const { return name_; }
  PropertyType Type() const { return type_; }
  // The value as text.
  const Text& Value() const { return value_; }
  // Sets the value; a text that the property's kind cannot hold fails.
  void SetValue(const Text& value);
  bool LinkToContent() const { return linkToContent_; }
  const Text& LinkSource() const { return linkSource_; }

 private:
  Text name_;
  PropertyType type_;
  Text value_;
  bool linkToContent_;
  Text linkSource_;
  std::function<void()> changed_;
};

// CustomDocumentProperties of a document, workbook or presentation. Names are matched
// ignoring case and keep the case they were added with; the order is the order of adding.
class CustomDocumentProperties {
 public:
  explicit CustomDocumentProperties(std::function<void()> changed = {});
  CustomDocumentProperties(const CustomDocumentProperties&) = delete;
  CustomDocumentProperties& operator=(const CustomDocumentProperties&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // By position from 1; out of range fails.
  DocumentProperty& Item(int index);
  // By name; a missing property fails.
  DocumentProperty& Item(const Text& name);
  DocumentProperty* Find(const Text& name);
  const DocumentProperty* Find(const Text& name) const;
  // Add(Name, LinkToContent, Type, Value, LinkSource): a name already present fails, as does
  // a kind outside 1..5, a value the kind cannot hold, or a link without a source.
  DocumentProperty& Add(const Text& name, bool linkToContent, int type, const Text& value,
                        const Text& linkSource = {});
  // Removes the property; a missing one fails.
  void Delete(const Text& name);
  void Clear();

 private:
  void Changed() const {
    if (changed_) changed_();
  }
  std::vector<std::unique_ptr<DocumentProperty>> items_;
  std::function<void()> changed_;
};

// Office's built-in property indexes used by the system.
enum BuiltInPropertyIndex {
  kPropertyTitle = 1,
  kPropertySubject = 2,
  kPropertyAuthor = 3,
  kPropertyKeywords = 4,
  kPropertyComments = 5,
  kPropertyTemplate = 6,
  kPropertyLastAuthor = 7,
  kPropertyRevision = 8,
  kPropertyAppName = 9,
  kPropertyCategory = 18,
  kPropertyFormat = 19,
  kPropertyManager = 20,
  kPropertyCompany = 21,
};

// BuiltInDocumentProperties: the 30 built-in properties by index 1..30 (or by their Office
// name, ignoring case). All are kept as text; an unset one reads as the empty text.
class BuiltInDocumentProperties {
 public:
  static constexpr int kCount = 30;
  explicit BuiltInDocumentProperties(std::function<void()> changed = {});
  BuiltInDocumentProperties(const BuiltInDocumentProperties&) = delete;
  BuiltInDocumentProperties& operator=(const BuiltInDocumentProperties&) = delete;

  int Count() const { return kCount; }
  // Value of the property at index (1..30); another index fails.
  Text Value(int index) const;
  void SetValue(int index, const Text& value);
  // Index of an Office property name ("Title", "Last Author", ...), 0 when unknown.
  static int IndexOf(const Text& name);
  static Text NameOf(int index);  // the empty text outside 1..30

 private:
  static void Check(int index);
  Text values_[kCount];
  std::function<void()> changed_;
};

}  // namespace office
