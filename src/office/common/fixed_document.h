#pragma once
// The laid-out form of a document that ExportAsFixedFormat hands to an exporter: pages of
// positioned text blocks plus the document information. The hosts do the layout (which text
// goes on which page and where); an exporter only draws it. Units are points (1/72 inch),
// measured from the page's top-left corner.
#include <vector>

#include "os/text.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::pdf {

enum class BlockAlignment { Left = 0, Centre = 1, Right = 2 };

struct FixedBlock {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  std::vector<Text> lines;  // drawn from the block's top, one line each
  double fontSize = 11;
  BlockAlignment alignment = BlockAlignment::Left;
  bool framed = false;  // a thin rectangle around the block (slide frames, handouts)
};

struct FixedPage {
  double width = 595;  // A4 portrait unless the host says otherwise
  double height = 842;
  std::vector<FixedBlock> blocks;
};

// Document information written to the PDF when the export includes document properties.
struct FixedDocumentInfo {
  Text title;
  Text subject;
  Text author;
  Text keywords;
  Text creator;  // the application that made the document ("Word", "Excel", "PowerPoint")
};

struct FixedDocument {
  std::vector<FixedPage> pages;
  bool includeDocProperties = true;
  FixedDocumentInfo info;
};

// What ExportAsFixedFormat calls. A failure throws PlatformError.
class IFixedFormatExporter {
 public:
  virtual ~IFixedFormatExporter() = default;
  // Writes doc to the file at path (UTF-8 on the machine).
  virtual void Export(const FixedDocument& doc, const Text& path) = 0;
};

// Keeps every export in memory instead of writing a file (tests, and hosts without a writer).
class RecordingExporter : public IFixedFormatExporter {
 public:
  struct Recorded {
    Text path;
    FixedDocument doc;
  };
  void Export(const FixedDocument& doc, const Text& path) override { exports.push_back({path, doc}); }
  std::vector<Recorded> exports;
};

}  // namespace office::pdf
