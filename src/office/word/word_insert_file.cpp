// Range.InsertFile: the rich-text file the system writes, read with the RTF reader.
#include <iterator>
#include <sstream>

#include "os/files.h"
#include "os/platform_error.h"
#include "ui/rtf.h"
#include "office/word/word_host.h"

namespace office {
using ui::TFontStyle;
}  // namespace office

namespace office::word {
namespace {

// Size limit handed to os::ReadWholeFile for the file's bytes: 16 * 1024 * 1024, that is 16 MiB.
constexpr uint64_t kMaxRtfBytes = 16 * 1024 * 1024;

// Only centred and right-justified paragraphs keep their own Word alignment; every other
// ui::TAlignment value becomes kAlignLeft.
int ToWordAlignment(ui::TAlignment a) {
  switch (a) {
    case ui::TAlignment::taCenter: return kAlignCenter;
    case ui::TAlignment::taRightJustify: return kAlignRight;
    default: return kAlignLeft;
  }
}

}  // namespace

// Builds one RichParagraph per paragraph of doc, in order. Font name, size and colour are copied
// as they are, and the style flag set is split into CharFormat's four booleans.
std::vector<RichParagraph> ToRichParagraphs(const ui::TRichDocument& doc) {
  std::vector<RichParagraph> out;
  for (const ui::TParagraph& p : doc.Paragraphs()) {
    RichParagraph rp;
    rp.alignment = ToWordAlignment(p.alignment);
    for (const ui::TRun& r : p.runs) {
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

void Range::InsertFile(const os::Text& fileName) {
  // The range is only edited by the last step, so any failure while reading or parsing leaves the
  // story unchanged.
  std::string bytes = os::ReadWholeFile(os::PathFromText(fileName), kMaxRtfBytes, "Range.InsertFile: ");
  ui::TRichDocument doc;
  try {
    // A PlatformError from parsing or resolving is thrown again with the file's name in front of
    // the reader's own message.
    doc = ui::ResolvedDocument(ui::ReadRtf(bytes));
  } catch (const os::PlatformError& e) {
    throw os::PlatformError("Range.InsertFile: \"" + os::TextToUtf8(fileName) + "\" cannot be read: " + e.what());
  }
  InsertRichText(ToRichParagraphs(doc));
}

}  // namespace office::word
