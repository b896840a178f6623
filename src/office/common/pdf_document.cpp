#include "office/common/pdf_document.h"

// qpdf without its legacy PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

#include "base/file_replace.h"
#include "base/work_files.h"
#include "office/common/document_files.h"
#include "os/files.h"
#include "os/platform_error.h"

namespace office {
using os::PlatformError;
using os::Text;
}  // namespace office

namespace office::pdf {
namespace {

// Collects a stream's decoded bytes and refuses more than a cap.
class CappedCollector : public Pipeline {
 public:
  CappedCollector(std::string& out, size_t cap) : Pipeline("capped collector", nullptr), out_(out), cap_(cap) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > cap_ - out_.size()) throw PlatformError("The PDF's metadata is too large");
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}

 private:
  std::string& out_;
  size_t cap_;
};

// Parses page content and keeps nothing of it.
class IgnoreContent : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle) override {}
  void handleEOF() override {}
};

PlatformError Damaged(const std::string& detail) { return PlatformError("The PDF is damaged: " + detail); }

// qpdf's message without the file name, with the object it is about.
std::string Describe(const QPDFExc& e) {
  return e.getObject().empty() ? e.getMessageDetail() : e.getObject() + ": " + e.getMessageDetail();
}

// Refuses a document that qpdf's own check finds damaged, so that nothing is written into it:
// a page tree that cannot be walked, page content that cannot be decoded or parsed, a stream
// that cannot be read or decoded, or any warning qpdf raised while loading or reading it.
void CheckNotDamaged(QPDF& pdf) {
  try {
    int pageNumber = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      ++pageNumber;
      IgnoreContent ignore;
      try {
        page.parseContents(&ignore);
      } catch (const QPDFExc& e) {
        throw Damaged("page " + std::to_string(pageNumber) + ": " + Describe(e));
      }
    }
    // Every object is read and every stream qpdf can decode is decoded; the output is dropped.
    Pl_Discard discard;
    QPDFWriter w(pdf);
    w.setOutputPipeline(&discard);
    w.setDecodeLevel(qpdf_dl_generalized);
    w.write();
  } catch (const PlatformError&) {
    throw;
  } catch (const QPDFExc& e) {
    throw Damaged(Describe(e));
  } catch (const std::exception& e) {
    throw Damaged(e.what());
  }
  if (pdf.anyWarnings()) throw Damaged(Describe(pdf.getWarnings().front()));
}

// The largest PDF file read.
constexpr uint64_t kMaxPdfFileBytes = uint64_t{512} << 20;

// Whether a name, a dictionary key or anything held directly in h is a name with a "#" in it.
// qpdf's writer puts such a "#" into the file as it is, not as "#23": it would start an escape
// there, and the name would change or the file become unreadable.
bool HoldsNameWithHash(QPDFObjectHandle h) {
  if (h.isName()) return h.getName().find('#') != std::string::npos;
  if (h.isStream()) h = h.getDict();
  if (h.isArray()) {
    for (QPDFObjectHandle item : h.getArrayAsVector())
      if (!item.isIndirect() && HoldsNameWithHash(item)) return true;
  } else if (h.isDictionary()) {
    for (const std::string& key : h.getKeys()) {
      if (key.find('#') != std::string::npos) return true;
      QPDFObjectHandle value = h.getKey(key);
      if (!value.isIndirect() && HoldsNameWithHash(value)) return true;
    }
  }
  return false;
}

bool DocumentHoldsNameWithHash(QPDF& pdf) {
  if (HoldsNameWithHash(pdf.getTrailer())) return true;
  for (QPDFObjectHandle h : pdf.getAllObjects())
    if (HoldsNameWithHash(h)) return true;
  return false;
}

// A name as it is written in a file: "/" then every byte that is not a regular character
// (white space, delimiters, "#", anything outside the printable ASCII range) as "#xx".
std::string WriteName(const std::string& name) {
  if (name.empty() || name[0] != '/') throw PlatformError("Cannot save the PDF: a name is malformed");
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  for (size_t i = 1; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c == 0) throw PlatformError("Cannot save the PDF: a name is malformed");
    if (c < 33 || c > 126 || std::strchr("#/()<>[]{}%", c) != nullptr) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A direct object written as PDF syntax, its names written by WriteName; objects it refers to
// are written as references.
std::string WriteObject(QPDFObjectHandle h, bool top = true) {
  if (!top && h.isIndirect())
    return std::to_string(h.getObjectID()) + " " + std::to_string(h.getGeneration()) + " R";
  if (h.isName()) return WriteName(h.getName());
  if (h.isArray()) {
    std::string out = "[";
    for (QPDFObjectHandle item : h.getArrayAsVector()) out += " " + WriteObject(item, false);
    return out + " ]";
  }
  if (h.isDictionary()) {
    std::string out = "<<";
    for (const std::string& key : h.getKeys()) out += " " + WriteName(key) + " " + WriteObject(h.getKey(key), false);
    return out + " >>";
  }
  if (h.isStream()) throw PlatformError("Cannot save the PDF: a stream is held directly in an object");
  return h.unparse();
}

// The offset of the last cross-reference section, as the file's "startxref" gives it.
size_t LastXrefOffset(const std::string& bytes) {
  size_t at = bytes.rfind("startxref");
  if (at == std::string::npos) throw PlatformError("Cannot save the PDF: it has no startxref");
  at += 9;
  while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
  size_t value = 0;
  size_t digits = 0;
  for (; at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && digits < 12; ++at, ++digits)
    value = value * 10 + static_cast<size_t>(bytes[at] - '0');
  if (digits == 0 || value >= bytes.size()) throw PlatformError("Cannot save the PDF: its startxref is malformed");
  return value;
}

// The original bytes with an update appended: the catalog (as it is now) and the new metadata
// stream as objects of their own, and a cross-reference section for them in the form the file's
// last one has (a table or a stream), chained to it. Everything already in the file stays as
// it was written.
std::string AppendUpdate(QPDF& pdf, const std::string& original, const std::string* metadata) {
  QPDFObjectHandle root = pdf.getRoot();
  if (!root.isIndirect()) throw PlatformError("Cannot save the PDF: its catalog is not an object of its own");
  const size_t prev = LastXrefOffset(original);
  size_t at = prev;
  while (at < original.size() && std::isspace(static_cast<unsigned char>(original[at]))) ++at;
  const bool xrefStream = original.compare(at, 4, "xref") != 0;

  // Object numbers: the highest in use, the trailer's /Size, and the one qpdf gave the new stream.
  int size = 1;
  for (const auto& [og, entry] : pdf.getXRefTable()) size = std::max(size, og.getObj() + 1);
  QPDFObjectHandle trailer = pdf.getTrailer();
  if (trailer.getKey("/Size").isInteger()) {
    // (A /Size past any real object number is not followed: the entries in use count.)
    const long long declared = trailer.getKey("/Size").getIntValue();
    if (declared > size && declared < (1 << 30)) size = static_cast<int>(declared);
  }
  int metadataId = 0;
  if (metadata) {
    QPDFObjectHandle meta = root.getKey("/Metadata");
    metadataId = meta.getObjectID();
    size = std::max(size, metadataId + 1);
  }

  std::string out = original;
  if (out.empty() || (out.back() != '\n' && out.back() != '\r')) out += '\n';
  std::map<int, std::pair<size_t, int>> written;  // object -> offset, generation
  written[root.getObjectID()] = {out.size(), root.getGeneration()};
  out += std::to_string(root.getObjectID()) + " " + std::to_string(root.getGeneration()) + " obj\n" +
         WriteObject(root) + "\nendobj\n";
  if (metadata) {
    written[metadataId] = {out.size(), 0};
    out += std::to_string(metadataId) + " 0 obj\n<< /Type /Metadata /Subtype /XML /Length " +
           std::to_string(metadata->size()) + " >>\nstream\n" + *metadata + "\nendstream\nendobj\n";
  }
  std::string trailerKeys;
  for (const char* key : {"/Root", "/Info", "/ID"})
    if (trailer.hasKey(key)) trailerKeys += std::string(" ") + key + " " + WriteObject(trailer.getKey(key), false);
  trailerKeys += " /Prev " + std::to_string(prev);

  const size_t xrefAt = out.size();
  if (!xrefStream) {
    out += "xref\n";
    for (auto it = written.begin(); it != written.end();) {
      auto end = it;
      int count = 0;
      while (end != written.end() && end->first == it->first + count) ++end, ++count;
      out += std::to_string(it->first) + " " + std::to_string(count) + "\n";
      for (; it != end; ++it) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second.first, it->second.second);
        out += line;
      }
    }
    out += "trailer\n<< /Size " + std::to_string(size) + trailerKeys + " >>\n";
  } else {
    const int xrefId = size++;
    written[xrefId] = {xrefAt, 0};
    std::string index, rows;
    for (const auto& [id, entry] : written) {
      index += " " + std::to_string(id) + " 1";
      const uint64_t offset = entry.first;
      rows += '\x01';
      for (int shift = 32; shift >= 0; shift -= 8) rows += static_cast<char>((offset >> shift) & 0xFF);
      rows += static_cast<char>((entry.second >> 8) & 0xFF);
      rows += static_cast<char>(entry.second & 0xFF);
    }
    out += std::to_string(xrefId) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W [1 5 2] /Index [" +
           index + " ]" + trailerKeys + " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
           "\nendstream\nendobj\n";
  }
  out += "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
  return out;
}

// Reads back what is about to replace the file: it must load without repair and pass the same
// check as the original, with the same number of pages.
void CheckWritten(const std::string& bytes, size_t pages) {
  QPDF written;
  written.setSuppressWarnings(true);
  written.setAttemptRecovery(false);
  try {
    written.processMemoryFile("written", bytes.data(), bytes.size());
    CheckNotDamaged(written);
    if (QPDFPageDocumentHelper(written).getAllPages().size() != pages)
      throw PlatformError("the pages differ from the original's");
  } catch (const std::exception& e) {
    throw PlatformError(std::string("Cannot save the PDF: the written file does not read back: ") + e.what());
  }
}

}  // namespace

struct PdfDocument::Impl {
  std::unique_ptr<QPDF> pdf;
  std::string fileName;  // UTF-8
  std::string memory;    // the bytes the document was loaded from
  std::optional<std::string> metadata;  // the metadata set since loading

  void Prepare() {
    pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(false);
  }
  // An encrypted PDF opens only with the empty user password (one with an owner password
  // alone restricts what a reader may do, not what it may read); one that needs a user
  // password fails in processFile.
  void CheckReadable() {
    QPDFObjectHandle root = pdf->getRoot();
    if (!root.isDictionary()) throw PlatformError("The PDF has no document catalog");
  }
  // Takes in `memory` (`description` names it in qpdf's messages); on failure no document
  // stays loaded.
  void Process(const char* description, const char* password) {
    try {
      Prepare();
      pdf->processMemoryFile(description, memory.data(), memory.size(), password);
      CheckReadable();
    } catch (const PlatformError&) {
      pdf.reset();
      throw;
    } catch (const std::exception& e) {
      pdf.reset();
      throw PlatformError(std::string("Cannot open the PDF: ") + e.what());
    }
  }
  QPDF& Doc() const {
    if (!pdf) throw PlatformError("No PDF document is loaded");
    return *pdf;
  }
};

PdfDocument::PdfDocument() : impl_(std::make_unique<Impl>()) {}
PdfDocument::~PdfDocument() = default;

bool PdfDocument::Loaded() const { return impl_->pdf != nullptr; }

void PdfDocument::LoadFromFile(const Text& fileName, const Text& password) {
  impl_->pdf.reset();
  impl_->metadata.reset();
  if (!FileExistsAt(fileName)) throw PlatformError("File Not Found");
  std::string path = os::TextToUtf8(fileName);
  std::string pw = os::TextToUtf8(password);
  // Read through the bounded reader: a FIFO, a device or a huge file fails at once.
  impl_->memory = os::ReadWholeFile(path, kMaxPdfFileBytes, "Cannot open the PDF: ");
  impl_->Process(path.c_str(), pw.empty() ? nullptr : pw.c_str());
  impl_->fileName = path;
}

void PdfDocument::LoadFromMemory(const std::string& bytes) {
  impl_->pdf.reset();
  impl_->metadata.reset();
  impl_->memory = bytes;
  impl_->Process("memory", nullptr);
  impl_->fileName.clear();
}

std::string PdfDocument::GetXMLMetaDataBytes() const {
  QPDF& pdf = impl_->Doc();
  try {
    QPDFObjectHandle meta = pdf.getRoot().getKey("/Metadata");
    if (!meta.isStream()) return {};
    std::string out;
    CappedCollector sink(out, kMaxMetadataBytes);
    bool filtered = false;
    if (!meta.pipeStreamData(&sink, &filtered, 0, qpdf_dl_all, true, false))
      throw PlatformError("The PDF's metadata cannot be decoded");
    return out;
  } catch (const PlatformError&) {
    throw;
  } catch (const std::exception& e) {
    throw PlatformError(std::string("Cannot read the PDF's metadata: ") + e.what());
  }
}

Text PdfDocument::GetXMLMetaData() const {
  std::string bytes = GetXMLMetaDataBytes();
  // A UTF-8 byte-order mark is not part of the text.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  return os::Utf8ToText(bytes);
}

void PdfDocument::SetXMLMetadata(const Text& xml) {
  QPDF& pdf = impl_->Doc();
  // Written back, an encrypted PDF would lose or change its protection: it is only read.
  if (pdf.isEncrypted()) throw PlatformError("The PDF is encrypted");
  try {
    std::string bytes = os::TextToUtf8(xml);
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, bytes);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", pdf.makeIndirectObject(stream));
    impl_->metadata = std::move(bytes);
  } catch (const std::exception& e) {
    throw PlatformError(std::string("Cannot set the PDF's metadata: ") + e.what());
  }
}

void PdfDocument::SaveChanges(bool /*incremental*/) {
  QPDF& pdf = impl_->Doc();
  if (impl_->fileName.empty()) throw PlatformError("The PDF was not loaded from a file");
  CheckNotDamaged(pdf);
  const std::filesystem::path target(impl_->fileName);
  const size_t pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
  std::string bytes;
  try {
    if (DocumentHoldsNameWithHash(pdf)) {
      // Written whole, such names would come out wrong: the file keeps its bytes and the
      // changed objects are appended to it.
      bytes = AppendUpdate(pdf, impl_->memory, impl_->metadata ? &*impl_->metadata : nullptr);
    } else {
      QPDFWriter w(pdf);
      w.setOutputMemory();
      // Streams keep the form they have: a new metadata stream stays unfiltered.
      w.setDecodeLevel(qpdf_dl_none);
      w.setCompressStreams(false);
      w.write();
      std::unique_ptr<Buffer> buf(w.getBuffer());
      bytes.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
    }
  } catch (const PlatformError&) {
    throw;
  } catch (const std::exception& e) {
    throw PlatformError(std::string("Cannot save the PDF: ") + e.what());
  }
  CheckWritten(bytes, pages);
  os::AsPlatformError("Cannot save the PDF: ", [&] { base::ReplaceDocument(target, bytes); });
}

}  // namespace office::pdf
