/*
 * Loads a PDF's XMP metadata text through the PDF toolkit, treats it as plain lines to find,
 * replace, add or remove the one "name=value" marking line, and saves the changed text back into
 * the same file.
 */
#include "addin/pdf_marking_metadata.h"

#include "office/common/document_files.h"
#include "office/common/pdf_document.h"
#include "os/platform_error.h"

namespace addin {

using os::PlatformError;
using office::pdf::TgtPDFDocument;

std::vector<Text> SplitMetadataLines(const Text& text) {
  std::vector<Text> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.emplace_back(text, start, i - start);
      // A CR directly followed by LF is one break, so "a\r\nb" gives "a" and "b" with no empty
      // line between them.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Text not ending in a break keeps its last part; "a\n" gives only "a", while "\n\n" gives two
  // empty lines.
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
}

Text JoinMetadataLines(const std::vector<Text>& lines) {
  Text out;
  for (const Text& line : lines) {
    out += line;
    out += u"\r\n";
  }
  return out;
}

std::optional<size_t> FindMetadataLine(const std::vector<Text>& lines, const Text& name) {
  if (name.empty()) return std::nullopt;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t eq = lines[i].find(u'=');
    if (eq == Text::npos) continue;
    // The match uses the part before the first "=" and the first matching line wins, so a later
    // duplicate line stays unread and unchanged.
    if (os::SameTextIgnoreCase(std::u16string_view(lines[i]).substr(0, eq), name)) return i;
  }
  return std::nullopt;
}

Text GetMetadataLineValue(const std::vector<Text>& lines, const Text& name) {
  std::optional<size_t> at = FindMetadataLine(lines, name);
  if (!at) return {};
  const Text& line = lines[*at];
  // FindMetadataLine only answers lines holding "=", so the find here succeeds; "k=a=b" gives
  // "a=b".
  return line.substr(line.find(u'=') + 1);
}

void SetMetadataLineValue(std::vector<Text>& lines, const Text& name, const Text& value) {
  if (name.empty() || name.find_first_of(u"=\r\n") != Text::npos)
    throw PlatformError("The marking name cannot name a metadata line: " + os::TextToUtf8(name));
  Text oneLine = value;
  for (char16_t& c : oneLine)
    if (c == u'\r' || c == u'\n') c = u' ';
  std::optional<size_t> at = FindMetadataLine(lines, name);
  // The blanks written over CR and LF are not removed, so a value of only line breaks still writes
  // a line.
  if (oneLine.empty()) {
    if (at) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
    return;
  }
  Text line = name + u"=" + oneLine;
  if (at)
    lines[*at] = std::move(line);
  else
    lines.push_back(std::move(line));
}

Text GetPDFMetadataValue(const Text& Name, const Text& FileName) {
  if (!office::FileExistsAt(FileName)) return {};
  TgtPDFDocument doc;
  Text xml;
  try {
    doc.LoadFromFile(FileName, u"");
    xml = doc.GetXMLMetaData();
  } catch (const PlatformError&) {
    // Not a PDF we can read: it carries no marking.
    return {};
  }
  return GetMetadataLineValue(SplitMetadataLines(xml), Name);
}

void SetPDFMetadataValue(const Text& fileName, const Text& name, const Text& value) {
  TgtPDFDocument doc;
  doc.LoadFromFile(fileName, u"");
  std::vector<Text> lines = SplitMetadataLines(doc.GetXMLMetaData());
  SetMetadataLineValue(lines, name, value);
  doc.SetXMLMetadata(JoinMetadataLines(lines));
  doc.SaveChanges(false);
}

}  // namespace addin
