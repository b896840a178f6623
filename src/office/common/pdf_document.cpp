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

#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

#include "base/file_reader.h"
#include "base/file_replace.h"
#include "base/work_files.h"
#include "office/common/document_files.h"
#include "os/platform_error.h"

namespace platform::pdf {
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

}  // namespace

struct PdfDocument::Impl {
  std::unique_ptr<QPDF> pdf;
  std::string fileName;  // UTF-8
  std::string memory;    // the bytes of a document loaded from memory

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
  if (!FileExistsAt(fileName)) throw PlatformError("File Not Found");
  std::string path = TextToUtf8(fileName);
  std::string pw = TextToUtf8(password);
  try {
    // Read through the bounded reader: a FIFO, a device or a huge file fails at once.
    impl_->memory = base::ReadWholeFile(path, kMaxPdfFileBytes);
  } catch (const base::FileError& e) {
    throw PlatformError(std::string("Cannot open the PDF: ") + e.what());
  }
  try {
    impl_->Prepare();
    impl_->pdf->processMemoryFile(path.c_str(), impl_->memory.data(), impl_->memory.size(),
                                  pw.empty() ? nullptr : pw.c_str());
    impl_->CheckReadable();
  } catch (const PlatformError&) {
    impl_->pdf.reset();
    throw;
  } catch (const std::exception& e) {
    impl_->pdf.reset();
    throw PlatformError(std::string("Cannot open the PDF: ") + e.what());
  }
  impl_->fileName = path;
}

void PdfDocument::LoadFromMemory(const std::string& bytes) {
  impl_->pdf.reset();
  impl_->memory = bytes;
  try {
    impl_->Prepare();
    impl_->pdf->processMemoryFile("memory", impl_->memory.data(), impl_->memory.size());
    impl_->CheckReadable();
  } catch (const PlatformError&) {
    impl_->pdf.reset();
    throw;
  } catch (const std::exception& e) {
    impl_->pdf.reset();
    throw PlatformError(std::string("Cannot open the PDF: ") + e.what());
  }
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
  return Utf8ToText(bytes);
}

void PdfDocument::SetXMLMetadata(const Text& xml) {
  QPDF& pdf = impl_->Doc();
  // Written back, an encrypted PDF would lose or change its protection: it is only read.
  if (pdf.isEncrypted()) throw PlatformError("The PDF is encrypted");
  try {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, TextToUtf8(xml));
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", pdf.makeIndirectObject(stream));
  } catch (const std::exception& e) {
    throw PlatformError(std::string("Cannot set the PDF's metadata: ") + e.what());
  }
}

void PdfDocument::SaveChanges(bool /*incremental*/) {
  QPDF& pdf = impl_->Doc();
  if (impl_->fileName.empty()) throw PlatformError("The PDF was not loaded from a file");
  CheckNotDamaged(pdf);
  const std::filesystem::path target(impl_->fileName);
  std::string bytes;
  try {
    QPDFWriter w(pdf);
    w.setOutputMemory();
    // Streams keep the form they have: a new metadata stream stays unfiltered.
    w.setDecodeLevel(qpdf_dl_none);
    w.setCompressStreams(false);
    w.write();
    std::unique_ptr<Buffer> buf(w.getBuffer());
    bytes.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  } catch (const std::exception& e) {
    throw PlatformError(std::string("Cannot save the PDF: ") + e.what());
  }
  try {
    base::ReplaceDocument(target, bytes);
  } catch (const base::FileError& e) {
    throw PlatformError(std::string("Cannot save the PDF: ") + e.what());
  }
}

}  // namespace platform::pdf
