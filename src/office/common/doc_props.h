#pragma once
// Document properties of an Office Open XML package: the built-in ones in docProps/core.xml
// (title, subject, author, keywords, comments, last author, revision, category) and
// docProps/app.xml (template, application, manager, company, format as PresentationFormat), and the custom ones in
// docProps/custom.xml (any "vt:" value is read as text; numbers, Booleans and dates keep
// their kind). Parts are found through the package relationships.
#include "office/common/document_properties.h"
#include "office/common/package.h"

namespace office::ooxml {

namespace reltype {
constexpr const char* kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kCoreProps =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr const char* kAppProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
constexpr const char* kCustomProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
}  // namespace reltype

void LoadDocProps(const Package& pkg, BuiltInDocumentProperties& builtIn, CustomDocumentProperties& custom);
// Writes the properties back: core.xml and app.xml are updated in place (other entries kept);
// custom.xml is written whole (removed when there is no custom property). Missing parts get
// their relationship and content type.
void SaveDocProps(Package& pkg, const BuiltInDocumentProperties& builtIn, const CustomDocumentProperties& custom);

}  // namespace office::ooxml
