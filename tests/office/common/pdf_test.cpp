/*
 * Tests the PDF exporter and PdfDocument's metadata handling. SampleDocument builds a two-page
 * fixed document whose header mixes characters that PDF strings must escape with characters inside
 * and outside WinAnsi. The exporter writes it to disk, and the result is checked three ways: by
 * searching the raw bytes, by reopening it with qpdf, and by running the external `qpdf --check`.
 * The local helpers build PDFs directly with qpdf, such as ones with compressed or absent
 * metadata, to cover inputs the exporter never produces. Failures are expected as PlatformError,
 * and the tests check that no work file stays beside the target.
 */
#include <gtest/gtest.h>

// qpdf without its legacy PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "office/common/pdf_document.h"
#include "office/common/pdf_exporter.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace os;
using namespace office;
using namespace office::pdf;
namespace fs = std::filesystem;

namespace {

// The header holds parentheses and a backslash, which need escaping, plus é and €, which WinAnsi
// has, and a snowman, which it lacks. The body copies the header's geometry and then changes only
// its position, alignment and frame. The empty second page makes the page count 2 with no text on
// it.
FixedDocument SampleDocument() {
  FixedDocument doc;
  FixedPage page;
  FixedBlock header;
  header.left = 36;
  header.top = 20;
  header.width = 523;
  header.height = 14;
  header.alignment = BlockAlignment::Centre;
  header.lines = {u"SECRET (R&D) \\ caf\u00e9 \u20ac \u2603"};
  page.blocks.push_back(header);
  FixedBlock body = header;
  body.top = 80;
  body.alignment = BlockAlignment::Left;
  // The first test expects a framed block to appear as a stroked rectangle (" re S") in the page
  // content.
  body.framed = true;
  body.lines = {u"Body text"};
  page.blocks.push_back(body);
  doc.pages = {page, FixedPage{}};
  doc.info.title = u"Plan \u00e9";
  doc.info.author = u"Ann <a&b>";
  doc.info.creator = u"Word";
  return doc;
}

// qpdf's own check of a file: exit status 0 and no warnings.
bool QpdfCheckPasses(const fs::path& file) {
  // All output is discarded, so only the status from std::system counts, and it is 0 only when
  // qpdf exits 0.
  std::string cmd = "qpdf --check '" + file.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Pushes data through a zlib deflate pipeline into a memory buffer. finish() flushes the
// compressor, and only after that does the buffer hold the complete stream.
std::string Deflate(const std::string& data) {
  Pl_Buffer buf("buf");
  Pl_Flate flate("flate", &buf, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  flate.finish();
  auto b = buf.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// A one-page PDF whose metadata is a flate-compressed stream holding xml.
void WritePdfWithCompressedMetadata(const fs::path& file, const std::string& xml) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle meta = QPDFObjectHandle::newStream(&pdf);
  // The bytes are stored already compressed and marked /FlateDecode with no decode parameters, so
  // a reader must inflate them.
  meta.replaceStreamData(Deflate(xml), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  pdf.getRoot().replaceKey("/Metadata", pdf.makeIndirectObject(meta));
  const std::string name = file.string();
  QPDFWriter w(pdf, name.c_str());
  // Without qpdf_dl_none the writer could decode the stream, and the metadata would no longer be
  // compressed on disk as the decoding test needs.
  w.setDecodeLevel(qpdf_dl_none);
  w.write();
}

// Any entry whose path contains ".tmp" anywhere counts as a leftover work file.
bool NoTemporaryFilesIn(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().string().find(".tmp") != std::string::npos) return false;
  return true;
}

}  // namespace

TEST(PdfExporter, WritesPagesTextInfoAndXmpThatQpdfAccepts) {
  testsupport::TempDir dir;
  auto file = dir / "out.pdf";
  PdfExporter exporter;
  exporter.Export(SampleDocument(), Utf8ToText(file.string()));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(QpdfCheckPasses(file));
  EXPECT_TRUE(NoTemporaryFilesIn(dir.path()));
  // Following the expected bytes below, é becomes octal \351 (0xE9), € becomes \200 (0x80), and
  // the snowman becomes "?".
  std::string bytes = testsupport::ReadFileBytes(file);
  // The text in WinAnsi, escaped; characters outside it become "?".
  EXPECT_NE(bytes.find("(SECRET \\(R&D\\) \\\\ caf\\351 \\200 ?) Tj"), std::string::npos);
  EXPECT_NE(bytes.find("(Body text) Tj"), std::string::npos);
  EXPECT_NE(bytes.find(" re S"), std::string::npos);
  // The text is set in a base font referenced by name.
  EXPECT_NE(bytes.find("/BaseFont /Helvetica"), std::string::npos);

  QPDF check;
  check.processFile(file.string().c_str());
  EXPECT_EQ(check.getAllPages().size(), 2u);
  QPDFObjectHandle info = check.getTrailer().getKey("/Info");
  // The title comes back as UTF-8, so é reads as the two bytes C3 A9.
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Plan \xC3\xA9");
  // The producer is set by the exporter itself and is not taken from the document info, whose
  // creator is "Word".
  EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Sentravale");

  PdfDocument doc;
  doc.LoadFromFile(Utf8ToText(file.string()));
  Text xmp = doc.GetXMLMetaData();
  // rfind with position 0 returns 0 only when the XMP starts with the packet header.
  EXPECT_EQ(xmp.rfind(u"<?xpacket begin=", 0), 0u);
  // The author's <, & and > must appear XML-escaped inside the XMP.
  EXPECT_NE(xmp.find(u"Ann &lt;a&amp;b&gt;"), Text::npos);
  // 19 is the length of the packet trailer, so the XMP must end exactly with it and have no
  // trailing whitespace.
  EXPECT_EQ(xmp.substr(xmp.size() - 19), u"<?xpacket end=\"w\"?>");
  // A document with no pages is refused, and so is a path whose directory does not exist.
  EXPECT_THROW(exporter.Export(FixedDocument{}, Utf8ToText((dir / "empty.pdf").string())), PlatformError);
  EXPECT_THROW(exporter.Export(SampleDocument(), Utf8ToText((dir / "no/such/dir/x.pdf").string())), PlatformError);
}

// A failed export leaves the file it was to replace as it was, and no work file beside it.
TEST(PdfExporter, FailedExportKeepsTheOldFile) {
  testsupport::TempDir dir;
  const fs::path file = dir / "out.pdf";
  const Text path = Utf8ToText(file.string());
  PdfExporter().Export(SampleDocument(), path);
  const std::string before = testsupport::ReadFileBytes(file);

  // The empty document fails before the existing file is touched.
  EXPECT_THROW(PdfExporter().Export(FixedDocument{}, path), PlatformError);  // no page
  // The target becomes read-only while its directory stays writable, so the exporter must refuse
  // the target even though a rename would succeed.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    PdfExporter().Export(SampleDocument(), path);  // a read-only file
    ADD_FAILURE() << "a read-only PDF was replaced";
  } catch (const PlatformError& e) {
    // The error message must name the file.
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(testsupport::ReadFileBytes(file), before);
  // Only out.pdf remains, so neither failure left a work file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PdfExporter, WinAnsiAndWidths) {
  // A stays A, é maps to E9, € to 80, the em dash to 97, the snowman to "?", and the tab to a
  // space.
  EXPECT_EQ(ToWinAnsi(u"A\u00e9\u20ac\u2014\u2603\t"), std::string("A\xE9\x80\x97? "));
  // Widths are in thousandths of the font size: A and V are 667 units each, so "AV" at size 10 is
  // 1334/100 = 13.34.
  EXPECT_DOUBLE_EQ(HelveticaWidth("AV", 10), (667 + 667) / 100.0);
  // At size 1000 a width equals its unit value, so a space is 278 units.
  EXPECT_DOUBLE_EQ(HelveticaWidth(" ", 1000), 278);
}

TEST(PdfDocument, MetadataIsReplacedUnfilteredAndSavedInPlace) {
  testsupport::TempDir dir;
  auto file = dir / "in.pdf";
  PdfExporter().Export(SampleDocument(), Utf8ToText(file.string()));

  PdfDocument doc;
  // The file is opened with an empty password argument.
  doc.LoadFromFile(Utf8ToText(file.string()), u"");
  Text xmp = doc.GetXMLMetaData();
  // Appends a CRLF-delimited line so that the round trip must keep CR, LF and the quotes exactly.
  Text changed = xmp + u"\r\nxMarkingName={\"x-class\":\"S\"}\r\n";
  doc.SetXMLMetadata(changed);
  // The getter returns the new text before anything is saved.
  EXPECT_EQ(doc.GetXMLMetaData(), changed);
  doc.SaveChanges(false);
  EXPECT_TRUE(QpdfCheckPasses(file));
  EXPECT_TRUE(NoTemporaryFilesIn(dir.path()));

  PdfDocument again;
  again.LoadFromFile(Utf8ToText(file.string()));
  EXPECT_EQ(again.GetXMLMetaData(), changed);
  QPDF raw;
  raw.processFile(file.string().c_str());
  QPDFObjectHandle meta = raw.getRoot().getKey("/Metadata");
  ASSERT_TRUE(meta.isStream());
  // The saved metadata stream carries no /Filter, so it is stored uncompressed.
  EXPECT_FALSE(meta.getDict().hasKey("/Filter"));
  EXPECT_EQ(meta.getDict().getKey("/Type").getName(), "/Metadata");
  EXPECT_EQ(meta.getDict().getKey("/Subtype").getName(), "/XML");
  EXPECT_EQ(raw.getAllPages().size(), 2u);  // the rest of the document is kept
}

TEST(PdfDocument, CompressedMetadataIsDecodedAndHugeMetadataRefused) {
  testsupport::TempDir dir;
  auto small = dir / "small.pdf";
  WritePdfWithCompressedMetadata(small, "<x>one</x>\nname=a=b\n");
  PdfDocument doc;
  doc.LoadFromFile(Utf8ToText(small.string()));
  EXPECT_EQ(doc.GetXMLMetaData(), u"<x>one</x>\nname=a=b\n");

  auto bomb = dir / "bomb.pdf";
  // One byte over the limit in repeated 'a's compresses to a tiny stream, so the limit must apply
  // to the decoded length. Loading still succeeds, and only reading the metadata throws.
  WritePdfWithCompressedMetadata(bomb, std::string(PdfDocument::kMaxMetadataBytes + 1, 'a'));
  PdfDocument big;
  big.LoadFromFile(Utf8ToText(bomb.string()));
  EXPECT_THROW(big.GetXMLMetaData(), PlatformError);
}

TEST(PdfDocument, FilesThatCannotBeLoaded) {
  testsupport::TempDir dir;
  auto good = dir / "good.pdf";
  PdfExporter().Export(SampleDocument(), Utf8ToText(good.string()));
  std::string bytes = testsupport::ReadFileBytes(good);
  testsupport::WriteFileBytes(dir / "text.pdf", "this is not a PDF");
  testsupport::WriteFileBytes(dir / "truncated.pdf", bytes.substr(0, bytes.size() / 2));
  // Produces a copy protected with 256-bit encryption and a user password, which the loader must
  // refuse.
  std::string cmd = "qpdf --encrypt user owner 256 -- '" + good.string() + "' '" + (dir / "enc.pdf").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  PdfDocument doc;
  try {
    doc.LoadFromFile(Utf8ToText((dir / "missing.pdf").string()));
    ADD_FAILURE() << "a missing file loaded";
  } catch (const PlatformError& e) {
    // A missing file gives exactly this message.
    EXPECT_STREQ(e.what(), "File Not Found");
  }
  for (const char* name : {"text.pdf", "truncated.pdf", "enc.pdf"}) {
    EXPECT_THROW(doc.LoadFromFile(Utf8ToText((dir / name).string())), PlatformError) << name;
    // The same object is reused, and each failed load must leave it unloaded.
    EXPECT_FALSE(doc.Loaded()) << name;
  }
  // With nothing loaded, both reading and saving throw.
  EXPECT_THROW(doc.GetXMLMetaData(), PlatformError);
  EXPECT_THROW(doc.SaveChanges(), PlatformError);
}

// A PDF built in memory with no /Metadata entry reads as empty text and does not throw.
TEST(PdfDocument, NoMetadataReadsEmpty) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.write();
  auto buf = w.getBufferSharedPointer();
  PdfDocument doc;
  doc.LoadFromMemory(std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize()));
  EXPECT_EQ(doc.GetXMLMetaData(), u"");
}
