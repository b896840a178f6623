// Range.InsertFile: the rich-text file the system writes, read with the RTF reader.
#include <iterator>
#include <sstream>

#include "os/files.h"
#include "os/platform_error.h"
#include "ui/rtf.h"
#include "office/word/word_host.h"

namespace platform::word {
namespace {

constexpr uint64_t kMaxRtfBytes = 16 * 1024 * 1024;

int ToWordAlignment(TAlignment a) {
  switch (a) {
    case TAlignment::taCenter: return kAlignCenter;
    case TAlignment::taRightJustify: return kAlignRight;
    default: return kAlignLeft;
  }
}

}  // namespace

std::vector<RichParagraph> ToRichParagraphs(const TRichDocument& doc) {
  std::vector<RichParagraph> out;
  for (const TParagraph& p : doc.Paragraphs()) {
    RichParagraph rp;
    rp.alignment = ToWordAlignment(p.alignment);
    for (const TRun& r : p.runs) {
      RichRun run;
      run.text = r.text;
      run.format.fontName = r.format.fontName;
      run.format.size = r.format.size;
      run.format.color = r.format.color;
      run.format.bold = r.format.style.Has(TFontStyle::fsBold);
      run.format.italic = r.format.style.Has(TFontStyle::fsItalic);
      run.format.underline = r.format.style.Has(TFontStyle::fsUnderline);
      run.format.strike = r.format.style.Has(TFontStyle::fsStrikeOut);
      rp.runs.push_back(std::move(run));
    }
    out.push_back(std::move(rp));
  }
  return out;
}

void Range::InsertFile(const platform::Text& fileName) {
  std::string bytes = platform::ReadWholeFile(PathFromText(fileName), kMaxRtfBytes, "Range.InsertFile: ");
  TRichDocument doc;
  try {
    doc = ResolvedDocument(ReadRtf(bytes));
  } catch (const PlatformError& e) {
    throw PlatformError("Range.InsertFile: \"" + TextToUtf8(fileName) + "\" cannot be read: " + e.what());
  }
  InsertRichText(ToRichParagraphs(doc));
}

}  // namespace platform::word
