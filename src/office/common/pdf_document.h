#pragma once
// The PDF toolkit's document: load a PDF, read its catalog metadata stream as text, replace
// that stream, and save the file in place. Built on qpdf.
//
//   PdfDocument doc;
//   doc.LoadFromFile(u"/path/report.pdf", u"");   // a missing file fails with "File Not Found"
//   Text xmp = doc.GetXMLMetaData();              // decoded; "" when the PDF has none
//   doc.SetXMLMetadata(xmp + u"name=value\r\n");   // stored unfiltered, /Type /Metadata /Subtype /XML
//   doc.SaveChanges(false);                        // temporary file, then rename over the original
//
// Every failure throws PlatformError. A PDF that needs a user password and files that need
// repairing to be read (damaged or truncated) cannot be loaded; an encrypted PDF that opens
// with the empty user password (an owner password only) is read, but its metadata is not
// replaced.
#include <cstddef>
#include <memory>

#include "os/text.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::pdf {

class PdfDocument {
 public:
  // Decoded metadata larger than this is refused (a guard against decompression bombs).
  static constexpr size_t kMaxMetadataBytes = 4 * 1024 * 1024;

  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  void LoadFromFile(const Text& fileName, const Text& password = {});
  bool Loaded() const;
  // The catalog's /Metadata stream, decoded, as UTF-8 text; the empty text when there is none.
  Text GetXMLMetaData() const;
  // Replaces the catalog's /Metadata stream by xml (UTF-8), stored without a filter.
  void SetXMLMetadata(const Text& xml);
  // Writes the document over the file it was loaded from: to a temporary file beside it,
  // then renamed over it. The argument (incremental saving) is accepted and ignored.
  // A document that qpdf's check finds damaged (page tree, page content or a stream that cannot
  // be read or decoded, or qpdf warns while reading it) is refused: "The PDF is damaged: ...".
  // A document holding a name with "#" keeps its bytes, and the catalog and the new metadata
  // are appended to it as an update. What is written is read back and checked the same way
  // (with the same page count) before it replaces the file; otherwise the file stays as it
  // was: "Cannot save the PDF: the written file does not read back: ...".
  void SaveChanges(bool incremental = false);

  // The same from raw bytes (fuzzing, tests).
  void LoadFromMemory(const std::string& bytes);
  std::string GetXMLMetaDataBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The toolkit's name for it.
using TgtPDFDocument = PdfDocument;

}  // namespace office::pdf

// The document's old name, from before the layers had namespaces of their own, for programs
// outside this repository built against it (the real-file checker's PDF harness). Code in
// the repository writes office::pdf::.
namespace platform::pdf {
using office::pdf::PdfDocument;
}  // namespace platform::pdf
