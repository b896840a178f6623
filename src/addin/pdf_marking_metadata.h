#pragma once
// The marking metadata line of a PDF: the marking record is kept as one "name=value" line in
// the text of the PDF's XMP metadata stream. The text is handled as plain lines, never parsed
// as XML:
//   - it is split at every CR LF, CR or LF (a break at the very end starts no further line);
//   - the line for a name is the first one whose part before its first "=" equals the name,
//     ignoring case (lines without "=" have no name; the value may itself hold "=");
//   - writing replaces that line, or appends name=value as the new last line (after the
//     packet's closing processing instruction when the text ends with it); writing the empty
//     value removes the line;
//   - the text is rebuilt with CR LF after every line, the last one included.
#include <cstddef>
#include <optional>
#include <vector>

#include "os/text.h"

namespace addin {

using os::Text;

// The metadata text as lines, and back.
std::vector<Text> SplitMetadataLines(const Text& text);
Text JoinMetadataLines(const std::vector<Text>& lines);

// Index of the line for name; none when there is no such line (or the name is empty).
std::optional<size_t> FindMetadataLine(const std::vector<Text>& lines, const Text& name);
// The value of the line for name; the empty text when there is none.
Text GetMetadataLineValue(const std::vector<Text>& lines, const Text& name);
// Writes value under name (see above). CR and LF in the value become blanks, so a value never
// adds lines. An empty name, or one holding "=", CR or LF, is refused (PlatformError): no
// line could be found under it again.
void SetMetadataLineValue(std::vector<Text>& lines, const Text& name, const Text& value);

// The value of the line for Name in the metadata of the PDF FileName (also of an encrypted PDF
// that opens with the empty user password). The empty text when the file does not exist,
// cannot be opened as a PDF (not a PDF, needing a user password, damaged), its metadata
// cannot be read (undecodable or larger than the toolkit's cap), or there is no such line.
Text GetPDFMetadataValue(const Text& Name, const Text& FileName);

// Writes value under name into the metadata of the PDF fileName and saves it in place (the
// marking metadata step of every PDF export runs it: ExportPdfWithMarking, addin/pdf_export.h).
// Errors of the PDF toolkit (a missing file fails with "File Not Found", a locked,
// unreadable or encrypted PDF) are not caught.
void SetPDFMetadataValue(const Text& fileName, const Text& name, const Text& value);

}  // namespace addin
