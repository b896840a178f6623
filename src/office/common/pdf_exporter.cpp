/*
 * Turns a FixedDocument of pages and text blocks into PDF bytes with qpdf and writes them over a
 * target file. Render builds one page object per FixedPage, and PageContent produces that page's
 * content stream. Each block's lines are converted to WinAnsi bytes, wrapped by measured Helvetica
 * width and placed by the block's alignment. Every page draws with one shared indirect Type1 font
 * object, named /F1 in its resources. Render then adds an /Info dictionary and an unfiltered XMP
 * /Metadata stream and writes to memory; Export checks for pages, renders, and only then hands the
 * bytes to base::ReplaceDocument.
 */
#include "office/common/pdf_exporter.h"

// qpdf without its legacy PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>
#include <unistd.h>

#include "base/file_replace.h"
#include "base/work_files.h"
#include "os/platform_error.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::pdf {
namespace {

// Helvetica glyph widths (1/1000 em) of the printable ASCII characters 32..126.
const short kAsciiWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space .. /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0 .. ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ .. O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P .. _
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // ` .. o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};        // p .. ~

// One entry of kWinAnsiSpecials: a UTF-16 code unit u and the single WinAnsi byte b that ToWinAnsi
// writes for it.
struct Special {
  char16_t u;
  unsigned char b;
};
// Scanned by ToWinAnsi for code units outside the ranges it copies directly; a code unit not
// listed here becomes '?'.
const Special kWinAnsiSpecials[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};

// Formats coordinates and sizes with two decimals for content streams and the MediaBox, e.g.
// 595.276 becomes "595.28".
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Writes bytes as a PDF literal string: parentheses and backslash get a backslash, and bytes
// outside 32..126 become three-digit octal escapes (byte 0x80 becomes \200), so the content stream
// stays printable ASCII.
std::string PdfString(const std::string& winAnsi) {
  std::string out = "(";
  for (unsigned char c : winAnsi) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

// Splits a WinAnsi line into pieces no wider than width where it can. Each round finds the longest
// prefix that fits, at least one byte, and cuts at the last space at or before its end. For "hello
// world" where only "hello wo" fits, fit is 8, the space at 5 is found, "hello" is emitted and
// "world" remains. A line that already fits comes back as one piece, and an empty line as one
// empty piece.
std::vector<std::string> WrapLine(const std::string& line, double width, double fontSize) {
  std::vector<std::string> out;
  std::string rest = line;
  // The size test stops at a single byte even when it is too wide, so the loop always ends.
  while (HelveticaWidth(rest, fontSize) > width && rest.size() > 1) {
    size_t fit = 1;
    while (fit < rest.size() && HelveticaWidth(rest.substr(0, fit + 1), fontSize) <= width) ++fit;
    size_t cut = rest.rfind(' ', fit);
    // With no space, or only a leading one, the line is broken mid-word after fit bytes.
    if (cut == std::string::npos || cut == 0) cut = fit;
    out.push_back(rest.substr(0, cut));
    // The space at the cut is dropped so the next piece does not begin with a blank.
    rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
  }
  out.push_back(rest);
  return out;
}

std::string PageContent(const FixedPage& page) {
  std::string c;
  for (const FixedBlock& b : page.blocks) {
    if (b.framed) {
      // Frame: save the graphics state, set a 0.5 pt line width, stroke the block's rectangle
      // whose lower-left y is page.height - top - height, and restore the state.
      c += "q 0.5 w " + Num(b.left) + " " + Num(page.height - b.top - b.height) + " " + Num(b.width) + " " +
           Num(b.height) + " re S Q\n";
    }
    // A non-positive font size falls back to 11 pt; rows are spaced 1.2 times the size.
    double size = b.fontSize > 0 ? b.fontSize : 11;
    double leading = size * 1.2;
    int row = 0;
    for (const Text& line : b.lines) {
      // A block without a positive width gets a practically unlimited width, so its lines are
      // never wrapped.
      for (const std::string& piece : WrapLine(ToWinAnsi(line), b.width > 0 ? b.width : 1e9, size)) {
        double w = HelveticaWidth(piece, size);
        double x = b.left;
        // Centre and Right use the measured width of the piece; any other alignment starts at the
        // block's left edge.
        if (b.alignment == BlockAlignment::Centre) x = b.left + (b.width - w) / 2;
        if (b.alignment == BlockAlignment::Right) x = b.left + b.width - w;
        // Baseline of a row: its bottom, leading*(row+1) below the block top, raised by a quarter
        // of the size. With page height 842, top 72 and size 10, row 0 sits at 842 - 72 - 12 + 2.5
        // = 760.50.
        double y = page.height - b.top - leading * (row + 1) + size * 0.25;
        c += "BT /F1 " + Num(size) + " Tf " + Num(x) + " " + Num(y) + " Td " + PdfString(piece) + " Tj ET\n";
        ++row;
      }
    }
  }
  return c;
}

// Escapes UTF-8 text for XMP element content: &, <, > and " become entities. Control bytes other
// than tab, line feed and carriage return become blanks, since XML 1.0 cannot hold them, and bytes
// of multi-byte characters pass through.
std::string XmlEscape(const Text& t) {
  std::string s = os::TextToUtf8(t), out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r')
          out += ' ';
        else
          out += c;
    }
  }
  return out;
}

// Current UTC time in the PDF date form D:YYYYMMDDHHMMSSZ, used for /CreationDate.
std::string PdfDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
  return buf;
}

}  // namespace

// Maps each UTF-16 code unit to exactly one byte, so the output has as many bytes as the input has
// code units. Printable ASCII and 0xA0..0xFF are copied, because WinAnsi matches Latin-1 there.
// Listed code units take their table byte, and anything else, each half of a surrogate pair
// included, becomes '?'.
std::string ToWinAnsi(const Text& text) {
  std::string out;
  for (char16_t c : text) {
    if (c == u'\t' || c == u'\r' || c == u'\n') {
      out += ' ';
    } else if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
    } else {
      char b = '?';
      for (auto& s : kWinAnsiSpecials)
        if (s.u == c) b = static_cast<char>(s.b);
      out += b;
    }
  }
  return out;
}

// Sums per-byte advances in thousandths of an em and scales them by the size; bytes outside
// printable ASCII count 556. "Hi" at 10 pt gives (722 + 222) * 10 / 1000 = 9.44 points.
double HelveticaWidth(const std::string& winAnsi, double fontSize) {
  double units = 0;
  for (unsigned char c : winAnsi) units += (c >= 32 && c <= 126) ? kAsciiWidths[c - 32] : 556;
  return units * fontSize / 1000.0;
}

// Mirrors Render's /Info: title, author, subject and keywords appear only with
// includeDocProperties, the creator tool whenever it is not empty, and the producer always. Empty
// fields are left out rather than written empty, and values go through XmlEscape.
std::string XmpPacket(const FixedDocumentInfo& info, bool includeDocProperties) {
  std::string x =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "<dc:format>application/pdf</dc:format>\n";
  if (includeDocProperties) {
    if (!info.title.empty())
      x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscape(info.title) + "</rdf:li></rdf:Alt></dc:title>\n";
    if (!info.author.empty())
      x += "<dc:creator><rdf:Seq><rdf:li>" + XmlEscape(info.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!info.subject.empty())
      x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscape(info.subject) +
           "</rdf:li></rdf:Alt></dc:description>\n";
    if (!info.keywords.empty()) x += "<pdf:Keywords>" + XmlEscape(info.keywords) + "</pdf:Keywords>\n";
  }
  if (!info.creator.empty()) x += "<xmp:CreatorTool>" + XmlEscape(info.creator) + "</xmp:CreatorTool>\n";
  x += "<pdf:Producer>Sentravale</pdf:Producer>\n"
       "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
       "<?xpacket end=\"w\"?>";
  return x;
}

// Builds the whole PDF in memory and returns its bytes. A PlatformError passes through unchanged;
// any other std::exception, such as one from qpdf, is rethrown as a PlatformError prefixed "Cannot
// write the PDF: ".
std::string PdfExporter::Render(const FixedDocument& doc) {
  try {
    QPDF pdf;
    pdf.emptyPDF();
    // A single indirect font object, referenced as /F1 from every page, so the font dictionary is
    // written once.
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper pages(pdf);
    for (const FixedPage& page : doc.pages) {
      QPDFObjectHandle p = QPDFObjectHandle::parse("<< /Type /Page >>");
      p.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + Num(page.width) + " " + Num(page.height) + "]"));
      QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
      fonts.replaceKey("/F1", font);
      QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/Font", fonts);
      p.replaceKey("/Resources", resources);
      p.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, PageContent(page)));
      // Passing false appends each page at the end, so pages keep the order of doc.pages.
      pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(p)), false);
    }
    QPDFObjectHandle infoDict = QPDFObjectHandle::newDictionary();
    // Stores a key as a Unicode text string only when the value is not empty, so absent fields are
    // omitted from /Info.
    auto put = [&](const char* key, const Text& value) {
      if (!value.empty()) infoDict.replaceKey(key, QPDFObjectHandle::newUnicodeString(os::TextToUtf8(value)));
    };
    if (doc.includeDocProperties) {
      put("/Title", doc.info.title);
      put("/Subject", doc.info.subject);
      put("/Author", doc.info.author);
      put("/Keywords", doc.info.keywords);
    }
    put("/Creator", doc.info.creator);
    infoDict.replaceKey("/Producer", QPDFObjectHandle::newString("Sentravale"));
    infoDict.replaceKey("/CreationDate", QPDFObjectHandle::newString(PdfDate()));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(infoDict));
    // The XMP stream gets /Type /Metadata and /Subtype /XML and is linked from the catalog.
    QPDFObjectHandle meta = QPDFObjectHandle::newStream(&pdf, XmpPacket(doc.info, doc.includeDocProperties));
    meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", pdf.makeIndirectObject(meta));

    QPDFWriter w(pdf);
    w.setOutputMemory();
    // No stream filters, so the content streams and the XMP packet stay readable text inside the
    // file.
    w.setCompressStreams(false);
    w.write();
    // With output to memory, the written bytes are taken from qpdf's buffer and copied into the
    // returned string.
    std::shared_ptr<Buffer> buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  } catch (const os::PlatformError&) {
    throw;
  } catch (const std::exception& e) {
    throw os::PlatformError(std::string("Cannot write the PDF: ") + e.what());
  }
}

void PdfExporter::Export(const FixedDocument& doc, const Text& path) {
  // Both the page check and Render run before the target is touched, so their failures leave the
  // file as it was; AsPlatformError prefixes any replacement failure with the quoted target path.
  if (doc.pages.empty()) throw os::PlatformError("Cannot write the PDF: the document has no page");
  std::string bytes = Render(doc);
  const std::filesystem::path target(os::TextToUtf8(path));
  os::AsPlatformError("Cannot write the PDF \"" + target.string() + "\": ", [&] { base::ReplaceDocument(target, bytes); });
}

}  // namespace office::pdf
