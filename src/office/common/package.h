#pragma once
// An Office Open XML package (.docx, .xlsx, .pptx): a zip of parts with content types and
// relationships. Opening reads the zip's directory (from the file, which stays open while
// the package lives, or from bytes in memory) and checks it, within a cap on the number of
// entries; a part is inflated (and its CRC checked) when it is first read, so a damaged part
// fails the first Read of it. What is read is what gets parsed: each read part must stay
// within the cap on one part's size, the parts read together within the cap on the bytes
// held, and the XML nodes of every part read (elements, attributes, text, comments,
// processing instructions) within the document's node budget ("The document is too large:
// ..."). Parts never read (media and the like) are not capped: a save copies them from the
// source zip still compressed, as it does every part not written since, without holding
// them. Encrypted zip entries, legacy binary Office files and password-protected Office files
// (both compound files) are refused. Local headers that differ harmlessly from the central
// directory are accepted, as unzip and Office accept them. Transitional and strict packages
// of every main content type (documents, templates, macro-enabled) are read; binary
// workbooks are not. Saving writes a new zip beside the target and renames it over the
// target.
//
// Part names are the zip entry names ("word/document.xml"), without a leading "/".
// Every failure throws PlatformError.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/text.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::ooxml {

struct PackageLimits {
  size_t maxEntries = 4096;
  // A part read (inflated to be parsed).
  size_t maxPartBytes = 64u * 1024 * 1024;
  // The parts read, together.
  size_t maxTotalBytes = 256u * 1024 * 1024;
  // XML nodes of the parts read, together: what the trees and the hosts' models built from
  // them may cost.
  size_t maxXmlNodes = 2'000'000;
};

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // as written
  bool external = false;
};

class Package {
 public:
  Package() = default;
  static Package FromFile(const Text& path, const PackageLimits& limits = {});
  static Package FromMemory(const std::string& bytes, const PackageLimits& limits = {});

  bool Has(const std::string& part) const;
  // A missing part fails, as does one whose data is damaged (inflated on its first read) or
  // one past the caps above.
  const std::string& Read(const std::string& part) const;
  // The part's bytes as Read answers them, handed over: a part of the zip is not kept (a
  // later Read inflates it again, counted once against the caps), so that a caller that
  // keeps what it parsed from them does not hold them twice. A part written is copied.
  std::string Take(const std::string& part) const;
  // Checks a part as a host's opening would: its data inflates to its size with the right
  // CRC, it stays within the caps, and it is well-formed XML within the parse limits (a part
  // read since is parsed as it is). Nothing of it is kept. Throws PlatformError as Read and
  // ParseXml do.
  void Verify(const std::string& part) const;
  void Write(const std::string& part, std::string bytes);
  void Remove(const std::string& part);
  std::vector<std::string> PartNames() const;
  // The sizes of all parts together, as declared (inflated) or as written.
  size_t DeclaredBytes() const;

  // Content types: the override for the part, else the default for its extension ("" none).
  std::string ContentTypeOf(const std::string& part) const;
  void SetOverride(const std::string& part, const std::string& contentType);
  void SetDefault(const std::string& extension, const std::string& contentType);

  // Relationships of a part ("" for the package's own).
  std::vector<Relationship> Relationships(const std::string& source) const;
  // The part that the first relationship of the type points to ("" when none).
  std::string TargetOf(const std::string& source, const std::string& type) const;
  // Adds a relationship and answers its id ("rIdN", unused).
  std::string AddRelationship(const std::string& source, const std::string& type, const std::string& target);
  // Removes the relationship with the id (nothing when there is none).
  void RemoveRelationship(const std::string& source, const std::string& id);
  // The part a relative target of source names ("word/header1.xml" for "header1.xml").
  static std::string ResolveTarget(const std::string& source, const std::string& target);
  // The relationships part of a source ("word/_rels/document.xml.rels", "_rels/.rels").
  static std::string RelsPartOf(const std::string& source);

  // The main part: the target of the package's officeDocument relationship ("" when none).
  std::string MainPart() const;
  // Whether the package is Strict Office Open XML (its own relationships have strict types).
  // Relationships() answers strict types as their transitional twins; AddRelationship writes
  // the strict type into a strict package.
  bool IsStrict() const;

  // The package as zip bytes, and saved to a file (temporary file, then rename). Parts not
  // written since the package was opened are copied from its zip as they lie there.
  std::string ToBytes() const;
  void Save(const Text& path) const;

 private:
  struct Zip;
  struct Slot;
  static Package FromZip(std::shared_ptr<Zip> zip, const PackageLimits& limits);
  // A part's bytes inflated from its zip and counted against the caps; the zip's lock held.
  static std::string Load(const std::string& part, const Slot& slot);
  // Loads a part into its slot, within the caps; the zip's lock held.
  static void LoadHeld(const std::string& part, const Slot& slot);
  // Counts a part's XML nodes against the document's budget once (the zip's lock held).
  static void CountNodes(const std::string& part, const Slot& slot, const char* data, size_t size);
  // A part inflated whole for Verify: the entry's data read at once and inflated in one go
  // into a buffer of the declared size, its CRC checked. False, nothing decided, whenever
  // that does not end exactly as it should (the stream ending exactly at the end of the data
  // with the declared size and CRC; stored or deflated): such a part is read as Read reads
  // it. So it accepts only what Read accepts: libzip inflates the same bytes with the same
  // zlib and checks the same size and CRC. The zip's lock held.
  static bool InflateWhole(const Slot& slot, std::unique_ptr<char[]>& out);
  // Writes the package into a zip source (zip_source_t) that libzip opens for writing.
  void WriteZip(void* target) const;
  // A part: its bytes once read, or where they lie in the zip the package was read from.
  // Copies of a package share the parts neither has written since.
  struct Slot {
    mutable std::string bytes;
    mutable bool loaded = false;   // guarded by the zip's lock
    mutable bool counted = false;  // its XML nodes are in the zip's count (guarded by the lock)
    mutable bool held = false;     // its size is in the zip's bytes held (guarded by the lock)
    std::shared_ptr<Zip> zip;      // null for a part written to the package
    uint64_t index = 0;           // the entry and its declared size
    size_t size = 0;
  };
  std::map<std::string, std::shared_ptr<const Slot>> parts_;
};

// Relationships of one source part and content-type overrides added in one run: each part is
// parsed once and written once by Flush, with the bytes that adding them one by one through
// Package would give. Until Flush the package's own relationships of the source and its
// content types must not be changed by other means. Keeps a reference to the package; the
// package must outlive it.
class PackageAdditions {
 public:
  PackageAdditions(Package& pkg, std::string source);
  ~PackageAdditions();
  PackageAdditions(const PackageAdditions&) = delete;
  PackageAdditions& operator=(const PackageAdditions&) = delete;

  // As Package::AddRelationship(source, type, target).
  std::string AddRelationship(const std::string& type, const std::string& target);
  // As Package::SetOverride.
  void SetOverride(const std::string& part, const std::string& contentType);
  // Writes what was added into the package; the object can be used again afterwards.
  void Flush();

 private:
  struct State;
  Package& pkg_;
  std::string source_;
  std::unique_ptr<State> s_;
};

// The three applications whose packages the hosts open.
enum class OfficeApp { Word, Excel, PowerPoint };

// Whether a main part's content type is one app opens: document, template and macro-enabled
// kinds (slide shows and add-ins too). Strict packages use the same content types.
bool IsMainContentType(OfficeApp app, const std::string& contentType);
// The main part of a package for app (found through the officeDocument relationship, else
// fallback when the package has that part). A package of another kind fails with "The
// package is not a Word document" (an Excel workbook, a PowerPoint presentation), naming
// the content type found; a binary workbook says that it cannot be opened.
std::string MainPartFor(const Package& pkg, OfficeApp app, const std::string& fallback = "");
// The parts app reads to open the package whole (its model built in full): the content
// types, the package's relationships and document properties, the main part and its
// relationships, and what the app reads through them (Word: settings, headers and footers;
// Excel: sheets and shared strings; PowerPoint: slides with their relationships and tags,
// notes and handout masters). Parts named but missing are left out.
std::vector<std::string> PartsReadToOpen(const Package& pkg, OfficeApp app);
// Opens the file as a package of app and verifies (Package::Verify) every part app reads to
// open it whole, without building the model. Throws PlatformError naming what failed.
void VerifyOpensWhole(const Text& path, OfficeApp app, const PackageLimits& limits = {});
// The same for a package already opened (from a file, whose name may be gone since: it is
// read through the file opened then). One thread at a time may use a package.
void VerifyOpensWhole(const Package& pkg, OfficeApp app);

}  // namespace office::ooxml
