/*
 * Tests the marking-metadata helpers in two layers. The first is the line rules on plain text:
 * split, join, find, get and set. The second reads and writes a named line inside a PDF's metadata
 * stream, using files made by the exporter, by qpdf or by hand. qpdf both builds fixtures
 * (compressed, encrypted or missing metadata) and acts as an independent reader and checker
 * through `qpdf --check`. Each file test writes a fixture into the fixture's directory, calls
 * SetPDFMetadataValue, then reads back with GetPDFMetadataValue and qpdf. Failures must surface as
 * PlatformError on writing, or as empty text on reading, with refused files left byte-identical.
 */
#include "addin/pdf_marking_metadata.h"

#include <gtest/gtest.h>

// qpdf without its legacy PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "office/common/pdf_document.h"
#include "office/common/pdf_exporter.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace addin;
using os::T;
using os::Text;
namespace fs = std::filesystem;

namespace {

// Name lookups ignore case, so tests also pass "xmarking" and "XMARKING" and expect the same line.
const Text kName = u"xMarking";
// The value holds '=' inside it, so reading back whole shows the line is split only at its first
// '='.
const Text kRecord = T(R"({"C":"SECRET","R":["a=b","c"],"V":"1=2"})");

Text PathText(const fs::path& p) { return T(p.string()); }

// qpdf's own check of a file: exit status 0 and no warnings.
bool QpdfCheckPasses(const fs::path& file) {
  // Output is discarded; std::system returns nonzero when qpdf reports errors or warnings, or when
  // the command cannot run.
  std::string cmd = "qpdf --check '" + file.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Deflate(const std::string& data) {
  Pl_Buffer buf("buf");
  // The deflate stage passes its output to buf, so the zlib stream ends up in buf's memory.
  Pl_Flate flate("flate", &buf, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // finish flushes the compressor into buf; the buffer is complete only after it.
  flate.finish();
  auto b = buf.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// A one-page PDF as the exporter writes it (with its XMP packet).
std::string ExportedPdf() {
  office::pdf::FixedDocument doc;
  office::pdf::FixedPage page;
  office::pdf::FixedBlock block;
  block.left = 36;
  block.top = 36;
  block.width = 500;
  block.height = 14;
  block.lines = {u"SECRET"};
  page.blocks.push_back(block);
  doc.pages = {page};
  doc.info.title = u"Plan";
  return office::pdf::PdfExporter::Render(doc);
}

// A PDF written by qpdf directly. metadataStreamData is stored as given under filter (none
// when filter is empty); no /Metadata at all when metadataStreamData is null. A user
// password encrypts the file.
std::string QpdfPdf(const std::string* metadataStreamData, const std::string& filter = {},
                    const char* userPassword = nullptr) {
  // emptyPDF gives a catalog with an empty page tree, so the only extra object is the metadata
  // stream.
  QPDF pdf;
  pdf.emptyPDF();
  if (metadataStreamData) {
    QPDFObjectHandle meta = QPDFObjectHandle::newStream(&pdf);
    // The data is stored as given with a null decode-parms entry, so callers pass bytes that are
    // already deflated when filter is "/FlateDecode".
    meta.replaceStreamData(*metadataStreamData,
                           filter.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::newName(filter),
                           QPDFObjectHandle::newNull());
    // (qpdf's writer would decode a stream typed as metadata; leave the type out for filtered ones.)
    if (filter.empty()) {
      meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
      meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    }
    // The stream is made an indirect object because a stream can only be referenced, not embedded
    // in the catalog dictionary.
    pdf.getRoot().replaceKey("/Metadata", pdf.makeIndirectObject(meta));
  }
  QPDFWriter w(pdf);
  w.setOutputMemory();
  // With no decoding, qpdf writes filtered data untouched, so undecodable flate bytes reach the
  // file as they are.
  w.setDecodeLevel(qpdf_dl_none);
  // Keeps unfiltered metadata as plain text in the output.
  if (filter.empty()) w.setCompressStreams(false);
  if (userPassword)
    w.setR6EncryptionParameters(userPassword, "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
  w.write();
  auto b = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// The PDF re-written by qpdf, encrypted with the given user and owner passwords.
enum class Cipher { Rc4R3, AesR4, AesR4PlainMetadata, AesR6 };
// Loads the bytes and writes them back out with the chosen encryption, granting every permission.
std::string Encrypted(const std::string& bytes, const char* user, const char* owner, Cipher cipher) {
  QPDF pdf;
  pdf.processMemoryFile("in", bytes.data(), bytes.size());
  QPDFWriter w(pdf);
  w.setOutputMemory();
  switch (cipher) {
    case Cipher::Rc4R3:
      // RC4 revision 3.
      w.setR3EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, qpdf_r3p_full);
      break;
    case Cipher::AesR4:
    case Cipher::AesR4PlainMetadata:
      // Both R4 cases use AES (last argument). The one before it encrypts the metadata only for
      // AesR4, so AesR4PlainMetadata leaves the stream in clear.
      w.setR4EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, qpdf_r3p_full,
                                          cipher == Cipher::AesR4, true);
      break;
    case Cipher::AesR6:
      w.setR6EncryptionParameters(user, owner, true, true, true, true, true, true, qpdf_r3p_full, true);
      break;
  }
  w.write();
  auto b = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// The metadata stream's text as a different reader (qpdf itself) decodes it.
std::string MetadataOf(const fs::path& file) {
  QPDF pdf;
  pdf.processFile(file.string().c_str());
  // qpdf_dl_all removes every filter, so flate-compressed metadata comes back as plain text.
  // Callers use this only on files that have a /Metadata stream.
  auto data = pdf.getRoot().getKey("/Metadata").getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

size_t CountOccurrences(const std::string& s, const std::string& what) {
  size_t n = 0;
  // The search resumes one byte past each hit, so overlapping matches count: "aaa" holds "aa"
  // twice.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The line rules on the metadata text alone.
TEST(MetadataLines, SplitAtEveryBreakKindAndJoinWithCrLf) {
  // A trailing break ends the last line without adding an empty one: "a\r\n" gives one line, "\n"
  // gives one empty line. "a\n\rb" has LF and then CR, which are two breaks around an empty line.
  struct Case {
    Text text;
    std::vector<Text> lines;
  } cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\n\rb", {u"a", u"", u"b"}},  // LF then CR: two breaks
      {u"a\r\n\r\n", {u"a", u""}},
      {u"\n", {u""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitMetadataLines(c.text), c.lines) << os::TextToUtf8(c.text);
  }
  // A CRLF follows every line, the last one included. {"a","","b"} gives "a\r\n\r\nb\r\n".
  EXPECT_EQ(JoinMetadataLines({u"a", u"", u"b"}), u"a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinMetadataLines({}), u"");
}

TEST(MetadataLines, FirstLineWithTheNameIgnoringCaseHoldsTheValue) {
  // "xMarkingName=no" fails because the whole text before '=' must equal the name, and "xmarking"
  // lacks '='. So index 3 is the first match, and the later "xMarking=second" is ignored.
  std::vector<Text> lines = {u"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">", u"xMarkingName=no", u"xmarking",
                             u"XMARKING={\"a\":\"b=c\"}", u"xMarking=second", u"<?xpacket end=\"w\"?>"};
  EXPECT_EQ(GetMetadataLineValue(lines, u"xmarking"), u"{\"a\":\"b=c\"}");
  EXPECT_EQ(FindMetadataLine(lines, u"xMarking"), 3u);
  EXPECT_EQ(GetMetadataLineValue(lines, u"other"), u"");
  // An empty name never matches a line.
  EXPECT_FALSE(FindMetadataLine(lines, u"").has_value());
  // "n=" matches, ignoring case, but its value is empty, the same answer as for an absent name.
  EXPECT_EQ(GetMetadataLineValue({u"n="}, u"N"), u"");
}

TEST(MetadataLines, WriteReplacesAppendsAndRemoves) {
  std::vector<Text> lines = {u"<?xpacket begin=\"\"?>", u"<x/>", u"<?xpacket end=\"w\"?>"};
  // A name not present is appended as the very last line, even after the packet's end instruction.
  SetMetadataLineValue(lines, u"xMarking", u"v1");
  EXPECT_EQ(lines.back(), u"xMarking=v1");  // after the closing instruction
  // The existing line is replaced in place, and it takes the caller's spelling of the name
  // ("XMARKING").
  SetMetadataLineValue(lines, u"XMARKING", u"v2=x");
  EXPECT_EQ(lines, (std::vector<Text>{u"<?xpacket begin=\"\"?>", u"<x/>", u"<?xpacket end=\"w\"?>", u"XMARKING=v2=x"}));
  // An empty value deletes the line; a second delete finds nothing and changes nothing.
  SetMetadataLineValue(lines, u"xmarking", u"");
  EXPECT_EQ(lines.size(), 3u);
  SetMetadataLineValue(lines, u"xmarking", u"");  // nothing to remove
  EXPECT_EQ(lines.size(), 3u);

  std::vector<Text> empty;
  // An empty list gains the single line.
  SetMetadataLineValue(empty, u"n", u"v");
  EXPECT_EQ(JoinMetadataLines(empty), u"n=v\r\n");
}

TEST(MetadataLines, ValueWithLineBreaksStaysOneLineAndBadNamesAreRefused) {
  std::vector<Text> lines = {u"a"};
  // CR and LF in a value each become a space: "x\r\nother=1\ry\nz" reads back as "x  other=1 y z".
  // No "other=1" line appears.
  SetMetadataLineValue(lines, u"n", u"x\r\nother=1\ry\nz");
  EXPECT_EQ(SplitMetadataLines(JoinMetadataLines(lines)).size(), 2u);
  EXPECT_EQ(GetMetadataLineValue(lines, u"other"), u"");
  EXPECT_EQ(GetMetadataLineValue(lines, u"n"), u"x  other=1 y z");
  // Refused names are the empty one, one with '=', and one with a line break.
  for (const Text& bad : {Text(), Text(u"a=b"), Text(u"a\nb")})
    EXPECT_THROW(SetMetadataLineValue(lines, bad, u"v"), os::PlatformError);
}

// gtest builds the fixture anew for each test, and dir holds that test's files.
class PdfMarkingMetadata : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

TEST_F(PdfMarkingMetadata, WrittenLineReadsBackWholeAfterThePacketAndQpdfAcceptsTheFile) {
  fs::path pdf = dir / "plan.pdf";
  testsupport::WriteFileBytes(pdf, ExportedPdf());
  // The argument order differs: Set takes the path first, while Get takes the name first.
  SetPDFMetadataValue(PathText(pdf), kName, kRecord);

  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(pdf)), kRecord);
  EXPECT_EQ(GetPDFMetadataValue(u"XMARKING", PathText(pdf)), kRecord);
  EXPECT_EQ(GetPDFMetadataValue(u"other", PathText(pdf)), u"");
  EXPECT_TRUE(QpdfCheckPasses(pdf));

  std::string meta = MetadataOf(pdf);
  std::string line = "xMarking=" + os::TextToUtf8(kRecord) + "\r\n";
  // The decoded stream must end with the marking line, which comes after "<?xpacket end" and keeps
  // the XMP packet before it.
  ASSERT_GE(meta.size(), line.size());
  EXPECT_EQ(meta.substr(meta.size() - line.size()), line);
  EXPECT_NE(meta.find("<?xpacket end=\"w\"?>\r\nxMarking="), std::string::npos);
  EXPECT_NE(meta.find("<x:xmpmeta"), std::string::npos);  // the packet itself is kept
}

TEST_F(PdfMarkingMetadata, WritingTwiceInAnotherCaseLeavesOneLineAndEmptyValueRemovesIt) {
  fs::path pdf = dir / "plan.pdf";
  testsupport::WriteFileBytes(pdf, ExportedPdf());
  SetPDFMetadataValue(PathText(pdf), u"xmarking", u"{\"C\":\"OLD\"}");
  SetPDFMetadataValue(PathText(pdf), u"XMarking", kRecord);
  std::string meta = MetadataOf(pdf);
  // The decoded metadata is lowercased before counting, so a line in any casing counts; both
  // writes must leave exactly one.
  EXPECT_EQ(CountOccurrences(os::TextToUtf8(os::LowerCase(T(meta))), "xmarking="), 1u);
  EXPECT_EQ(meta.find("OLD"), std::string::npos);
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(pdf)), kRecord);
  EXPECT_TRUE(QpdfCheckPasses(pdf));

  // An empty value removes the line from the file, and the file still passes qpdf's check.
  SetPDFMetadataValue(PathText(pdf), kName, u"");
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(pdf)), u"");
  EXPECT_EQ(MetadataOf(pdf).find("xMarking"), std::string::npos);
  EXPECT_TRUE(QpdfCheckPasses(pdf));
}

TEST_F(PdfMarkingMetadata, ValueWithLineBreaksAddsNoLineToThePdf) {
  fs::path pdf = dir / "plan.pdf";
  testsupport::WriteFileBytes(pdf, ExportedPdf());
  // The CRLF in the value becomes two spaces, so "xOther" cannot be read as a line of its own.
  SetPDFMetadataValue(PathText(pdf), kName, u"{}\r\nxOther=injected");
  EXPECT_EQ(GetPDFMetadataValue(u"xOther", PathText(pdf)), u"");
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(pdf)), u"{}  xOther=injected");
}

TEST_F(PdfMarkingMetadata, CompressedAndMissingMetadata) {
  // Metadata kept flate-compressed by another writer, with LF and CR breaks.
  std::string xml = "<?xpacket begin=\"\"?>\nother=1\rXMARKING=" + os::TextToUtf8(kRecord) +
                    "\n<?xpacket end=\"w\"?>";
  std::string deflated = Deflate(xml);
  fs::path compressed = dir / "compressed.pdf";
  testsupport::WriteFileBytes(compressed, QpdfPdf(&deflated, "/FlateDecode"));
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(compressed)), kRecord);

  // Rewriting it keeps the other lines and stores one marking line.
  SetPDFMetadataValue(PathText(compressed), kName, u"{\"C\":\"NEW\"}");
  // After the rewrite every break is CRLF, the old XMARKING line is replaced where it stood under
  // the writer's spelling, and a final CRLF is added.
  EXPECT_EQ(MetadataOf(compressed), "<?xpacket begin=\"\"?>\r\nother=1\r\nxMarking={\"C\":\"NEW\"}\r\n<?xpacket end=\"w\"?>\r\n");
  EXPECT_TRUE(QpdfCheckPasses(compressed));

  // A PDF without any metadata stream gets one holding just the line.
  fs::path bare = dir / "bare.pdf";
  // With no /Metadata key, Get answers empty and Set creates a stream that holds only the line.
  testsupport::WriteFileBytes(bare, QpdfPdf(nullptr));
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(bare)), u"");
  SetPDFMetadataValue(PathText(bare), kName, kRecord);
  EXPECT_EQ(MetadataOf(bare), "xMarking=" + os::TextToUtf8(kRecord) + "\r\n");
  EXPECT_TRUE(QpdfCheckPasses(bare));
}

TEST_F(PdfMarkingMetadata, UnreadableFilesAnswerTheEmptyText) {
  // good is an unencrypted PDF whose uncompressed metadata is exactly the marking line.
  std::string marked = "xMarking=" + os::TextToUtf8(kRecord) + "\r\n";
  std::string good = QpdfPdf(&marked);
  std::string badFlate = "not deflate data at all";
  // The data compresses small but decodes to more than kMaxMetadataBytes, so the reader must stop
  // at the cap instead of answering.
  std::string bomb = Deflate(std::string(office::pdf::PdfDocument::kMaxMetadataBytes + 1024, 'x'));
  struct Case {
    const char* what;
    std::string bytes;
    // When opens is false, PdfDocument::LoadFromFile must throw PlatformError.
    bool opens;  // the toolkit loads it; only its metadata cannot be read
  } cases[] = {
      {"not a PDF", "xMarking=" + os::TextToUtf8(kRecord) + "\r\n", false},
      {"empty file", "", false},
      {"encrypted", QpdfPdf(&marked, {}, "user"), false},
      {"truncated", good.substr(0, good.size() / 2), false},
      {"metadata that cannot be decoded", QpdfPdf(&badFlate, "/FlateDecode"), true},
      {"metadata above the cap", QpdfPdf(&bomb, "/FlateDecode"), true},
  };
  // A path to nothing answers empty before any case runs.
  ASSERT_EQ(GetPDFMetadataValue(kName, PathText(dir / "x")), u"");
  testsupport::WriteFileBytes(dir / "good.pdf", good);
  // Confirms the undamaged bytes read back, so each empty answer below comes from the damage in
  // that case.
  ASSERT_EQ(GetPDFMetadataValue(kName, PathText(dir / "good.pdf")), kRecord);
  for (const Case& c : cases) {
    fs::path file = dir / "case.pdf";
    testsupport::WriteFileBytes(file, c.bytes);
    // Every case answers empty text; none throws.
    EXPECT_EQ(GetPDFMetadataValue(kName, PathText(file)), u"") << c.what;
    office::pdf::PdfDocument doc;
    if (c.opens) {
      EXPECT_NO_THROW(doc.LoadFromFile(PathText(file), u"")) << c.what;
    } else {
      EXPECT_THROW(doc.LoadFromFile(PathText(file), u""), os::PlatformError) << c.what;
    }
  }
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(dir / "missing.pdf")), u"");
  // A directory path also answers empty.
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(dir.path())), u"");  // a folder
}

// A PDF with only an owner password (restricting printing or editing) opens for anyone with
// the empty user password: its marking is read. One that needs a user password stays closed.
TEST_F(PdfMarkingMetadata, OwnerPasswordOnlyPdfsAreReadAndUserPasswordOnesAreNot) {
  fs::path marked = dir / "marked.pdf";
  // One plain marked PDF is built once, and each case encrypts a copy of it.
  testsupport::WriteFileBytes(marked, ExportedPdf());
  SetPDFMetadataValue(PathText(marked), kName, kRecord);
  const std::string plain = testsupport::ReadFileBytes(marked);
  struct Case {
    const char* what;
    Cipher cipher;
    const char* user;
    Text expected;
  } cases[] = {
      {"RC4, owner only", Cipher::Rc4R3, "", kRecord},
      {"AES-128, owner only", Cipher::AesR4, "", kRecord},
      {"AES-128, metadata left in clear", Cipher::AesR4PlainMetadata, "", kRecord},
      {"AES-256, owner only", Cipher::AesR6, "", kRecord},
      {"RC4, user password", Cipher::Rc4R3, "user", u""},
      {"AES-256, user password", Cipher::AesR6, "user", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / "locked.pdf";
    // An empty user password means the file opens without one; the owner password is the same in
    // every case.
    testsupport::WriteFileBytes(file, Encrypted(plain, c.user, "owner-secret", c.cipher));
    EXPECT_EQ(GetPDFMetadataValue(kName, PathText(file)), c.expected);
    // Writing into an encrypted PDF is refused and leaves it as it was.
    const std::string before = testsupport::ReadFileBytes(file);
    // Set refuses any encrypted file, even owner-only ones whose marking it reads.
    EXPECT_THROW(SetPDFMetadataValue(PathText(file), kName, u"{}"), os::PlatformError);
    EXPECT_EQ(testsupport::ReadFileBytes(file), before);
  }
}

namespace {

// A stream object's text with a /Length that matches its data.
std::string StreamObject(const std::string& dictEntries, const std::string& data) {
  // /Length counts only data; the EOL after "stream" and the one before "endstream" are outside
  // it.
  return "<< /Length " + std::to_string(data.size()) + " " + dictEntries + " >>\nstream\n" + data + "\nendstream";
}

// A PDF assembled by hand from the bodies of objects 1, 2, 3, ... (object 1 is the catalog),
// with a correct cross-reference table, or a cross-reference stream when xrefStream is set.
std::string HandWrittenPdf(const std::vector<std::string>& bodies, bool xrefStream = false) {
  // Cross-reference streams need a 1.5 header.
  std::string out = xrefStream ? "%PDF-1.5\n" : "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    // Each offset is taken before the "N 0 obj" header, which is where an xref entry must point.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  if (xrefStream) {
    // Rows of type, 4-byte offset and 2-byte generation; the stream is the last object.
    offsets.push_back(xref);
    // Object 0's row is type 0 (free) with generation 0xFFFF, following /W [1 4 2]: one type byte,
    // four offset bytes and two generation bytes.
    std::string rows(1, '\0');
    rows += std::string("\0\0\0\0\xFF\xFF", 6);
    for (size_t at : offsets) {
      rows += '\x01';
      // The offset is written big-endian: 9 becomes 00 00 00 09.
      for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((at >> shift) & 0xFF);
      rows += std::string(2, '\0');
    }
    // After the push, offsets.size() is the stream's own number. With 5 bodies it is object 6, and
    // /Size 7 counts objects 0 to 6.
    out += std::to_string(offsets.size()) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(offsets.size() + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }
  // One subsection starting at 0, with the free entry for object 0 first.
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    char line[21];
    // Each entry is exactly 20 bytes; the buffer's 21st byte holds snprintf's terminator.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// One page whose content stream is contentObject (object 4), with an image XObject (object 5).
std::string OnePagePdf(const std::string& contentObject, const std::string& imageObject, const char* kids = "[3 0 R]") {
  // Objects 1 to 3 are the catalog, the page tree and the page. kids "[2 0 R]" makes the page tree
  // list itself.
  return HandWrittenPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      std::string("<< /Type /Pages /Kids ") + kids + " /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
      " /Resources << /XObject << /Im1 5 0 R >> >> >>",
      contentObject,
      imageObject,
  });
}

// qpdf exits nonzero on errors or warnings, and this asserts that a fixture really is damaged.
bool QpdfCheckFails(const fs::path& file) {
  std::string cmd = "qpdf --check '" + file.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) != 0;
}

}  // namespace

TEST_F(PdfMarkingMetadata, NamesWithAnEscapedHashStayTheNamesTheyWere) {
  // "#23" is an escaped "#": the catalog's key is the name A#B, the page's font F#1.
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /A#23B /C#23D#20E >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
      " /Resources << /Font << /F#231 5 0 R >> >> >>",
      StreamObject("", "BT /F#231 12 Tf 10 10 Td (Hi) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helv#23etica >>",
  };
  // The same bodies are checked under a cross-reference table and under a cross-reference stream.
  for (bool xrefStream : {false, true}) {
    SCOPED_TRACE(xrefStream ? "cross-reference stream" : "cross-reference table");
    fs::path pdf = dir / (xrefStream ? "stream.pdf" : "table.pdf");
    testsupport::WriteFileBytes(pdf, HandWrittenPdf(bodies, xrefStream));
    ASSERT_TRUE(QpdfCheckPasses(pdf)) << "the fixture is not sound";
    // Two writes per file, so the second replaces the first in an already marked file.
    for (const Text& record : {kRecord, Text(u"{}")}) {
      SetPDFMetadataValue(PathText(pdf), kName, record);
      EXPECT_TRUE(QpdfCheckPasses(pdf));
      EXPECT_EQ(GetPDFMetadataValue(kName, PathText(pdf)), record);
      QPDF read;
      read.processFile(pdf.string().c_str());
      // qpdf returns names decoded: /A#23B is "/A#B" and /C#23D#20E is "/C#D E", so the writer
      // must keep each escape.
      EXPECT_EQ(read.getRoot().getKey("/A#B").getName(), "/C#D E");
      QPDFObjectHandle page = read.getAllPages().at(0);
      // The font must still be found under the decoded key F#1.
      QPDFObjectHandle font = page.getKey("/Resources").getKey("/Font").getKey("/F#1");
      ASSERT_TRUE(font.isDictionary());
      EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Helv#etica");
    }
  }
}

TEST_F(PdfMarkingMetadata, DamagedPdfsAreRefusedAndLeftAsTheyWere) {
  // Paints image Im1 scaled to 10 by 10 units.
  const std::string content = "q 10 0 0 10 0 0 cm /Im1 Do Q";
  const std::string goodContent = StreamObject("", content);
  // A 1×1 8-bit grey image needs exactly one data byte.
  const std::string goodImage =
      StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                   std::string(1, '\x80'));
  const std::string notDeflate = "this is not deflate data";
  // Damage cases: flate data that fails to decode, a /Length past the data, and a page tree
  // containing itself.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"content stream that cannot be decoded", OnePagePdf(StreamObject("/Filter /FlateDecode", notDeflate), goodImage)},
      {"stream whose /Length is wrong",
       OnePagePdf("<< /Length 999 >>\nstream\n" + content + "\nendstream", goodImage)},
      {"page tree that holds itself", OnePagePdf(goodContent, goodImage, "[2 0 R]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path sub = dir / "case";
    fs::remove_all(sub);
    // A fresh, empty folder for each case, so counting its entries shows whether a work file was
    // left.
    fs::create_directories(sub);
    fs::path pdf = sub / "doc.pdf";
    testsupport::WriteFileBytes(pdf, c.bytes);
    ASSERT_TRUE(QpdfCheckFails(pdf)) << "the fixture is not damaged";
    try {
      SetPDFMetadataValue(PathText(pdf), kName, kRecord);
      ADD_FAILURE() << "a damaged PDF was written";
    } catch (const os::PlatformError& e) {
      // rfind at position 0 tests only the prefix of the message.
      EXPECT_EQ(std::string(e.what()).rfind("The PDF is damaged: ", 0), 0u) << e.what();
    }
    // A refused write must leave the bytes untouched.
    EXPECT_EQ(testsupport::ReadFileBytes(pdf), c.bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1) << "a work file was left";
    // The attachment check still answers: such a file carries no marking.
    EXPECT_EQ(GetPDFMetadataValue(kName, PathText(pdf)), u"");
  }

  // The same document, sound, is marked and stays sound.
  fs::path sound = dir / "sound.pdf";
  // The same objects undamaged pass qpdf's check both before and after marking.
  testsupport::WriteFileBytes(sound, OnePagePdf(goodContent, goodImage));
  ASSERT_TRUE(QpdfCheckPasses(sound));
  SetPDFMetadataValue(PathText(sound), kName, kRecord);
  EXPECT_EQ(GetPDFMetadataValue(kName, PathText(sound)), kRecord);
  EXPECT_TRUE(QpdfCheckPasses(sound));
}
