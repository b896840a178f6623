/*
 * Opens an Office Open XML zip into part slots that are inflated only on first use, under limits
 * on part size, on bytes held and on XML nodes. Callers then read, take, verify, write and remove
 * parts, edit content types and relationships, and save the package back as a zip, either into
 * memory or through a document replace. A slot either points into its source Zip (entry index,
 * declared size, cached bytes) or holds bytes written since and has no zip; a save copies zip
 * slots still compressed. Zip owns the libzip handle, a mutex that serialises its use, and the
 * running totals for its parts. PackageAdditions collects several relationship and override edits
 * in memory and writes them at Flush.
 */
#include "office/common/package.h"

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <unordered_set>
#include <unistd.h>

#include "base/file_replace.h"
#include "base/work_files.h"
#include "office/common/xml.h"
#include "os/platform_error.h"

namespace office {
using os::PlatformError;
using os::Text;
}  // namespace office

namespace office::ooxml {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what); }

constexpr const char* kOfficeDocumentRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// Only ASCII letters are folded. Part names, content types and extensions are compared through
// this function.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// An upper bound of the XML nodes a parse of the bytes builds: elements, attributes, text
// that is not blank, comments, processing instructions and CDATA sections. One pass, nothing
// allocated, so that a hostile part is refused before any tree is built.
size_t CountXmlNodes(const char* xml, size_t size) {
  size_t nodes = 0;
  const char* p = xml;
  const char* const end = p + size;
  auto blank = [](const char* from, const char* to) {
    for (; from < to; ++from)
      if (*from != ' ' && *from != '\t' && *from != '\r' && *from != '\n') return false;
    return true;
  };
  while (p < end) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    const char* textEnd = lt ? lt : end;
    // Text between tags counts once unless it is blank. "<a>x</a>" gives 2 (the element and its
    // text), because end tags are not counted.
    if (textEnd > p && !blank(p, textEnd)) ++nodes;
    if (!lt) break;
    p = lt + 1;
    if (p >= end) break;
    if (*p != '/') ++nodes;  // an element, comment, processing instruction, CDATA or doctype
    // For end tags, comments, processing instructions and doctypes, the scan jumps to the next ">"
    // without counting anything inside.
    if (*p == '/' || *p == '!' || *p == '?') {
      const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
      p = gt ? gt + 1 : end;
      continue;
    }
    // A start tag: each "=" outside a quoted value is an attribute.
    char quote = 0;
    // Quotes are tracked so that an "=" inside a value, as in href="a?b=c", is not counted. "<a
    // x='1' y=\"2\"/>" counts 3: the element and two attributes.
    for (; p < end; ++p) {
      const char c = *p;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        ++nodes;
      } else if (c == '>') {
        ++p;
        break;
      }
    }
  }
  return nodes;
}

// Legacy and protected Office files are compound files; a zip starts with "PK".
void CheckZipStart(const char* head, size_t n) {
  static const char kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (n >= 8 && std::memcmp(head, kCompound, 8) == 0)
    Fail("A legacy binary or password-protected Office file cannot be opened");
  // Only the first two bytes are compared, but at least four must be present.
  if (n < 4 || head[0] != 'P' || head[1] != 'K') Fail("Not an Office Open XML package");
}

// A zip source that writes the new zip into an open file descriptor (the work file of a
// replace), seeking within it as libzip asks; as an archive to read it is empty.
struct FdSink {
  int fd = -1;
  // offset is the current write position, and end is the highest byte written so far, which
  // COMMIT_WRITE truncates the file to.
  zip_uint64_t offset = 0, end = 0;
  // Filled when a command fails, and handed back to libzip by ZIP_SOURCE_ERROR.
  zip_error_t error;
};

// libzip calls this once per command. A return of -1 makes libzip fetch the reason through
// ZIP_SOURCE_ERROR, which reads s.error.
zip_int64_t FdSinkCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  FdSink& s = *static_cast<FdSink*>(state);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      // Advertising the write commands lets zip_open_from_source with ZIP_TRUNCATE write the new
      // archive through this source.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      // These commands are no-ops. A READ that returns 0 is end of data at once, so nothing is
      // ever read back from the file.
      return 0;
    case ZIP_SOURCE_STAT: {
      // A buffer too small for the stat leaves the switch and fails as an invalid argument.
      if (len < sizeof(zip_stat_t)) break;
      zip_stat_t* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = 0;
      st->valid |= ZIP_STAT_SIZE;
      return static_cast<zip_int64_t>(sizeof(zip_stat_t));
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s.error, data, len);
    case ZIP_SOURCE_BEGIN_WRITE:
      // Each write session starts over at offset 0.
      s.offset = s.end = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const char* p = static_cast<const char*>(data);
      for (zip_uint64_t done = 0; done < len;) {
        // pwrite takes an explicit offset, so the descriptor's own position is neither used nor
        // moved. A short write loops for the rest.
        const ssize_t n = ::pwrite(s.fd, p + done, static_cast<size_t>(len - done), static_cast<off_t>(s.offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes would loop forever, so it is reported as an error with EIO in place
        // of errno.
        if (n <= 0) {
          zip_error_set(&s.error, ZIP_ER_WRITE, n < 0 ? errno : EIO);
          return -1;
        }
        done += static_cast<zip_uint64_t>(n);
      }
      s.offset += len;
      // end keeps the highest position reached, so seeking back and writing over earlier bytes
      // does not shrink it.
      s.end = std::max(s.end, s.offset);
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      if (len < sizeof(zip_source_args_seek_t)) break;
      const auto* args = static_cast<const zip_source_args_seek_t*>(data);
      const zip_int64_t base = args->whence == SEEK_SET ? 0
                               : args->whence == SEEK_CUR ? static_cast<zip_int64_t>(s.offset)
                                                          : static_cast<zip_int64_t>(s.end);
      if (args->whence != SEEK_SET && args->whence != SEEK_CUR && args->whence != SEEK_END) break;
      // A target before the start fails. A seek past end is accepted, and the gap is filled when
      // data is written there.
      if (base + args->offset < 0) break;
      s.offset = static_cast<zip_uint64_t>(base + args->offset);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(s.offset);
    case ZIP_SOURCE_COMMIT_WRITE:
      // The file is cut to exactly the bytes written up to end, whatever lay past that point
      // before.
      if (::ftruncate(s.fd, static_cast<off_t>(s.end)) != 0) {
        zip_error_set(&s.error, ZIP_ER_WRITE, errno);
        return -1;
      }
      return 0;
    default:
      zip_error_set(&s.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
  // Every break in the switch ends here as an invalid argument.
  zip_error_set(&s.error, ZIP_ER_INVAL, 0);
  return -1;
}

}  // namespace

// The zip a package was read from, kept to inflate its parts on first use and to copy the
// parts not written since at a save.
struct Package::Zip {
  // The buffer source reads these bytes in place, so they must live as long as z.
  std::string bytes;  // the zip itself, when it was read from memory
  zip_t* z = nullptr;
  std::mutex lock;  // libzip's handle serves one reader at a time
  // Copied in by FromZip and applied on every later load of a part.
  PackageLimits limits;
  // What the parts read cost so far (guarded by the lock).
  size_t heldBytes = 0;
  // heldBytes sums the declared sizes of the parts held so far, and nodes sums their XML node
  // counts. Both are charged once per part.
  size_t nodes = 0;
  // The file the zip is read from, as it was when it was opened: a file changed in place
  // since (by another program) is not read from.
  std::string path;
  int fd = -1;  // owned by the zip's source
  struct stat opened {};
  // Compares the size and the nanosecond modification time from the open with a fresh fstat. A zip
  // read from memory has fd -1 and always passes. It is checked before each read from the zip and
  // before a save copies from it.
  void CheckUnchanged() const {
    if (fd < 0) return;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)
      Fail("The file \"" + path + "\" was changed by another program since it was opened");
  }
  ~Zip() {
    // zip_discard closes without writing, and also frees the source, which closes the file.
    if (z) zip_discard(z);
  }
};

Package Package::FromFile(const Text& path, const PackageLimits& limits) {
  const std::string file = os::TextToUtf8(path);
  // The "e" flag of glibc's fopen sets close-on-exec on the descriptor.
  FILE* fp = std::fopen(file.c_str(), "rbe");
  if (!fp) Fail("Cannot open \"" + file + "\": " + std::strerror(errno));
  auto zip = std::make_shared<Zip>();
  zip->path = file;
  // The descriptor is taken from the open FILE, so later fstat calls look at the file that was
  // opened even if the path is renamed.
  zip->fd = ::fileno(fp);
  char head[8];
  // Reading fewer than 8 bytes is not an error here; CheckZipStart decides whether the start is
  // enough.
  const size_t got = std::fread(head, 1, sizeof head, fp);
  // Anything that is not a regular file, such as a folder or a pipe, is refused.
  if (::fstat(zip->fd, &zip->opened) != 0 || !S_ISREG(zip->opened.st_mode) || std::ferror(fp)) {
    std::fclose(fp);
    Fail("Cannot read \"" + file + "\"");
  }
  // Until the libzip source exists, fp has to be closed by hand on every failure. The error is
  // re-thrown with the file name appended.
  try {
    CheckZipStart(head, got);
  } catch (const PlatformError& e) {
    std::fclose(fp);
    Fail(std::string(e.what()) + ": \"" + file + "\"");
  }
  zip_error_t err;
  zip_error_init(&err);
  // Start 0 and length -1 take the whole file.
  zip_source_t* src = zip_source_filep_create(fp, 0, -1, &err);
  if (!src) {
    zip_error_fini(&err);
    std::fclose(fp);
    Fail("Cannot read \"" + file + "\"");
  }
  // No ZIP_CHECKCONS: local headers that differ harmlessly from the central directory (as
  // some writers leave them) are accepted; every entry is still read within its declared
  // size and checked against its CRC by libzip.
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  zip_error_fini(&err);
  if (!z) {
    zip_source_free(src);  // closes the file
    Fail("Not an Office Open XML package (damaged zip): \"" + file + "\"");
  }
  zip->z = z;
  // If FromZip fails, the shared Zip is released during unwinding, which discards z and closes the
  // file. Only the message gains the file name.
  try {
    return FromZip(std::move(zip), limits);
  } catch (const PlatformError& e) {
    Fail(std::string(e.what()) + ": \"" + file + "\"");
  }
}

Package Package::FromMemory(const std::string& bytes, const PackageLimits& limits) {
  CheckZipStart(bytes.data(), bytes.size());
  // For a zip in memory the compressed size is held against maxTotalBytes at once. A file's size
  // is not checked here, only the parts as they are held.
  if (bytes.size() > limits.maxTotalBytes) Fail("The package is too large");
  auto zip = std::make_shared<Zip>();
  zip->bytes = bytes;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(zip->bytes.data(), zip->bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    Fail("Not an Office Open XML package");
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  zip_error_fini(&err);
  if (!z) {
    zip_source_free(src);
    Fail("Not an Office Open XML package (damaged zip)");
  }
  zip->z = z;
  return FromZip(std::move(zip), limits);
}

// Lists every entry without inflating it. It refuses damaged or encrypted entries, bad names and
// names repeated ignoring ASCII case, then makes one slot per file entry pointing back at the
// shared zip.
Package Package::FromZip(std::shared_ptr<Zip> zip, const PackageLimits& limits) {
  zip->limits = limits;
  zip_t* z = zip->z;
  zip_int64_t n = zip_get_num_entries(z, 0);
  // A negative count is a libzip error and fails too.
  if (n < 0 || static_cast<size_t>(n) > limits.maxEntries) Fail("The package holds too many parts");
  Package pkg;
  std::unordered_set<std::string> lowerNames;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) Fail("Damaged package entry");
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) Fail("Damaged package entry");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      Fail("The package holds encrypted entries");
    std::string name = st.name;
    // Folder entries are skipped, so part names never end in "/" and never start with one.
    if (name.empty() || name.back() == '/') continue;  // folders
    // Any ".." anywhere fails, including a harmless name such as "a..b.xml".
    if (name[0] == '/' || name.find("..") != std::string::npos || name.find('\\') != std::string::npos)
      Fail("The package holds an invalid part name");
    // "Word/Document.xml" and "word/document.xml" count as the same part. The key in parts_ keeps
    // the exact case, so Has and Read match case exactly.
    if (!lowerNames.insert(LowerAscii(name)).second) Fail("The package holds a part twice: " + name);
    // Opening the entry reads its local header and sets up its decompression (a method
    // libzip cannot read fails here); the data itself is inflated on first use.
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (!f) Fail("Cannot read the part " + name);
    zip_fclose(f);
    auto slot = std::make_shared<Slot>();
    slot->zip = zip;
    slot->index = static_cast<uint64_t>(i);
    // On a narrower size_t the size is clamped; the maxPartBytes check then refuses the part when
    // it is loaded.
    slot->size = static_cast<size_t>(std::min<zip_uint64_t>(st.size, SIZE_MAX));
    pkg.parts_.emplace(name, std::move(slot));
  }
  // The content types part must be present under exactly this case.
  if (!pkg.Has("[Content_Types].xml")) Fail("Not an Office Open XML package (no content types)");
  return pkg;
}

bool Package::Has(const std::string& part) const { return parts_.count(part) != 0; }

// Streams the entry in 64 KiB chunks and refuses it if it grows past, or stops short of, the size
// the directory declared. It then counts its XML nodes. Callers hold zip.lock.
std::string Package::Load(const std::string& part, const Slot& slot) {
  Zip& zip = *slot.zip;
  const PackageLimits& limits = zip.limits;
  if (slot.size > limits.maxPartBytes) Fail("A part of the package is too large: " + part);
  zip.CheckUnchanged();
  zip_file_t* f = zip_fopen_index(zip.z, slot.index, 0);
  if (!f) Fail("Cannot read the part " + part);
  std::string data;
  data.reserve(slot.size);
  char buf[65536];
  for (;;) {
    // libzip checks the CRC when the data ends.
    const zip_int64_t got = zip_fread(f, buf, sizeof buf);
    // The size check comes before append, so an entry that inflates to more than it declared is
    // never held beyond its declared size.
    if (got < 0 || data.size() + static_cast<size_t>(got) > slot.size) {
      zip_fclose(f);
      Fail("Cannot read the part " + part);
    }
    if (got == 0) break;
    data.append(buf, static_cast<size_t>(got));
  }
  zip_fclose(f);
  if (data.size() != slot.size) Fail("Cannot read the part " + part);
  // A part over the node limit throws here, and its bytes are dropped with the local string.
  CountNodes(part, slot, data.data(), data.size());
  return data;
}

void Package::CountNodes(const std::string& part, const Slot& slot, const char* data, size_t size) {
  // A slot is counted once, so reading a part again, or verifying it and then reading it, adds
  // nothing more.
  if (slot.counted) return;
  Zip& zip = *slot.zip;
  const PackageLimits& limits = zip.limits;
  const size_t nodes = CountXmlNodes(data, size);
  // The subtraction avoids overflow. With a limit of 1000 and 700 already counted, a part of 400
  // fails because 700 > 600.
  if (nodes > limits.maxXmlNodes || zip.nodes > limits.maxXmlNodes - nodes)
    throw os::DocumentTooLarge("The document is too large: its parts hold more than " +
                           std::to_string(limits.maxXmlNodes) + " XML nodes (with the part " + part + ")");
  zip.nodes += nodes;
  slot.counted = true;
}

// The quick path for Verify reads the entry's compressed bytes whole and inflates them in one zlib
// call, checking the size and the CRC. A false return means only that the caller should stream the
// part through Load instead.
bool Package::InflateWhole(const Slot& slot, std::unique_ptr<char[]>& out) {
  Zip& zip = *slot.zip;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.z, slot.index, 0, &st) != 0) return false;
  const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  // The directory must still give the size recorded at open, together with the method, the
  // compressed size and the CRC.
  if ((st.valid & needed) != needed || st.size != slot.size) return false;
  if (st.comp_method != ZIP_CM_DEFLATE && st.comp_method != ZIP_CM_STORE) return false;
  // zlib counts in 32 bits; a stream much longer than its data (stored blocks cost 5 bytes
  // in 65535) is one this does not take in whole.
  if (slot.size >= UINT_MAX || st.comp_size > slot.size + slot.size / 4096 + 4096) return false;
  const size_t compSize = static_cast<size_t>(st.comp_size);
  zip_file_t* f = zip_fopen_index(zip.z, slot.index, ZIP_FL_COMPRESSED);
  if (!f) return false;
  auto comp = std::make_unique_for_overwrite<char[]>(compSize + 1);
  size_t got = 0;
  while (got < compSize) {
    const zip_int64_t n = zip_fread(f, comp.get() + got, compSize - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  zip_fclose(f);
  if (got != compSize) return false;
  if (st.comp_method == ZIP_CM_STORE) {
    if (compSize != slot.size) return false;
    // A stored entry's compressed bytes are the data itself.
    out = std::move(comp);
  } else {
    // One room more than the data: a stream that would write past its declared size shows.
    out = std::make_unique_for_overwrite<char[]>(slot.size + 1);
    z_stream zs{};
    // A negative window size selects raw deflate, which is how zip entries are stored, with no
    // zlib header.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(comp.get());
    zs.avail_in = static_cast<uInt>(compSize);
    zs.next_out = reinterpret_cast<Bytef*>(out.get());
    zs.avail_out = static_cast<uInt>(slot.size + 1);
    const int rc = inflate(&zs, Z_FINISH);
    // Whole means the stream ended, all input was used, and exactly the declared size came out.
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0 && zs.total_out == slot.size;
    inflateEnd(&zs);
    if (!whole) return false;
  }
  // The CRC-32 of the inflated data must equal the CRC in the directory.
  return crc32_z(0, reinterpret_cast<const Bytef*>(out.get()), slot.size) == st.crc;
}

// Returns a reference to the cached bytes. A later Take empties them, and a Write or Remove of the
// part may release the slot they live in.
const std::string& Package::Read(const std::string& part) const {
  auto it = parts_.find(part);
  if (it == parts_.end()) Fail("The package has no part " + part);
  const Slot& slot = *it->second;
  // A written slot is returned without locking, because no zip stands behind it.
  if (!slot.zip) return slot.bytes;  // written, not read from a zip
  Zip& zip = *slot.zip;
  const std::lock_guard<std::mutex> hold(zip.lock);
  // loaded is tested under the lock, so two readers never inflate the same part twice.
  if (slot.loaded) return slot.bytes;
  LoadHeld(part, slot);
  return slot.bytes;
}

void Package::LoadHeld(const std::string& part, const Slot& slot) {
  Zip& zip = *slot.zip;
  // The part's own limit is checked before anything is charged to the total.
  if (slot.size > zip.limits.maxPartBytes) Fail("A part of the package is too large: " + part);
  // A part taken and read again is held once.
  if (!slot.held && (slot.size > zip.limits.maxTotalBytes || zip.heldBytes > zip.limits.maxTotalBytes - slot.size))
    Fail("The package is too large");
  slot.bytes = Load(part, slot);
  slot.loaded = true;
  if (!slot.held) zip.heldBytes += slot.size;
  slot.held = true;
}

// Hands over the bytes without keeping a copy. The slot stays tied to its zip, so a later Read
// inflates the part again, without charging its size again. A written slot is returned as a copy
// and keeps its bytes.
std::string Package::Take(const std::string& part) const {
  auto it = parts_.find(part);
  if (it == parts_.end()) Fail("The package has no part " + part);
  const Slot& slot = *it->second;
  if (!slot.zip) return slot.bytes;
  const std::lock_guard<std::mutex> hold(slot.zip->lock);
  if (!slot.loaded) LoadHeld(part, slot);
  std::string bytes = std::move(slot.bytes);
  // A moved-from string is only valid but unspecified, so it is reset to empty explicitly.
  slot.bytes = std::string();
  slot.loaded = false;
  return bytes;
}

// Checks that the part parses as XML without keeping its bytes. A part already loaded is parsed
// from its cache.
void Package::Verify(const std::string& part) const {
  auto it = parts_.find(part);
  if (it == parts_.end()) Fail("The package has no part " + part);
  const Slot& slot = *it->second;
  pugi::xml_document doc;
  if (!slot.zip) {
    ParseXml(doc, slot.bytes, part);
    return;
  }
  Zip& zip = *slot.zip;
  std::unique_lock<std::mutex> hold(zip.lock);
  if (slot.loaded) {
    // The lock is released before parsing, because the parse does not touch the zip.
    hold.unlock();
    ParseXml(doc, slot.bytes, part);
    return;
  }
  // The part is inflated into a buffer of its own and parsed in it; nothing of it is kept.
  // The quick way takes the entry's data whole; whatever it does not accept is read as Read
  // reads it, whose verdict (and message) stands.
  if (slot.size > zip.limits.maxPartBytes) Fail("A part of the package is too large: " + part);
  zip.CheckUnchanged();
  std::unique_ptr<char[]> whole;
  std::string streamed;
  char* data = nullptr;
  size_t size = slot.size;
  if (InflateWhole(slot, whole)) {
    data = whole.get();
    // Load is not run on this path, so the nodes are counted here, against the same limit.
    CountNodes(part, slot, data, size);
  } else {
    streamed = Load(part, slot);
    data = streamed.data();
    size = streamed.size();
  }
  // The parse runs in place on a buffer owned by this call, outside the lock.
  hold.unlock();
  ParseXmlInPlace(doc, data, size, part);
}

// Otherwise the part gets a new written slot that no longer points to the zip, so a save stores
// these bytes. Writing a new name adds the part; content types and relationships are not touched.
void Package::Write(const std::string& part, std::string bytes) {
  // A part written back as it was read stays the part of its zip (a save copies it as it is).
  auto it = parts_.find(part);
  if (it != parts_.end() && it->second->zip) {
    const Slot& slot = *it->second;
    const std::lock_guard<std::mutex> hold(slot.zip->lock);
    // The bytes are compared only when the part is loaded. An unloaded part is replaced even if
    // the bytes are the same.
    if (slot.loaded && slot.bytes == bytes) return;
  }
  auto slot = std::make_shared<Slot>();
  slot->bytes = std::move(bytes);
  slot->loaded = true;
  parts_[part] = std::move(slot);
}

// Removing a missing part does nothing. The part's relationships and content type entries are left
// as they are.
void Package::Remove(const std::string& part) { parts_.erase(part); }

std::vector<std::string> Package::PartNames() const {
  std::vector<std::string> out;
  for (auto& [n, d] : parts_) out.push_back(n);
  return out;
}

// A zip slot counts its declared uncompressed size without being loaded. The sum stops at SIZE_MAX
// instead of wrapping.
size_t Package::DeclaredBytes() const {
  size_t total = 0;
  for (auto& [n, slot] : parts_) {
    const size_t size = slot->zip ? slot->size : slot->bytes.size();
    total = size > SIZE_MAX - total ? SIZE_MAX : total + size;
  }
  return total;
}

// An Override for the part name wins over a Default for its extension, both compared ignoring
// ASCII case. With no override, "word/media/a.PNG" takes the Default whose Extension is "png". The
// content types part is parsed again on each call.
std::string Package::ContentTypeOf(const std::string& part) const {
  if (!Has("[Content_Types].xml")) return {};
  pugi::xml_document doc;
  ParseXml(doc, Read("[Content_Types].xml"), "[Content_Types].xml");
  pugi::xml_node types = doc.document_element();
  for (auto o : Children(types, ns::kContentTypes, "Override"))
    if (LowerAscii(AttrValue(o, nullptr, "PartName")) == LowerAscii("/" + part)) return AttrValue(o, nullptr, "ContentType");
  size_t dot = part.rfind('.');
  std::string ext = dot == std::string::npos ? "" : LowerAscii(part.substr(dot + 1));
  for (auto d : Children(types, ns::kContentTypes, "Default"))
    if (LowerAscii(AttrValue(d, nullptr, "Extension")) == ext) return AttrValue(d, nullptr, "ContentType");
  return {};
}

namespace {
void LoadTypesInto(pugi::xml_document& doc, const Package& pkg) {
  if (pkg.Has("[Content_Types].xml")) {
    ParseXml(doc, pkg.Read("[Content_Types].xml"), "[Content_Types].xml");
  } else {
    // When the package has no content types part, an empty Types root is built in its place.
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    doc.append_child("Types").append_attribute("xmlns") = ns::kContentTypes;
  }
}

pugi::xml_document LoadOrCreateTypes(const Package& pkg) {
  pugi::xml_document doc;
  LoadTypesInto(doc, pkg);
  return doc;
}
}  // namespace

// Each call parses the content types part, edits it and writes it back whole. PackageAdditions
// collects several such edits into one write.
void Package::SetOverride(const std::string& part, const std::string& contentType) {
  pugi::xml_document doc = LoadOrCreateTypes(*this);
  pugi::xml_node types = doc.document_element();
  const std::string name = LowerAscii("/" + part);
  for (auto o : Children(types, ns::kContentTypes, "Override"))
    if (LowerAscii(AttrValue(o, nullptr, "PartName")) == name) {
      if (AttrValue(o, nullptr, "ContentType") == contentType) return;  // the part stays as written
      o.attribute("ContentType").set_value(contentType.c_str());
      Write("[Content_Types].xml", XmlToString(doc));
      return;
    }
  std::string prefix = PrefixFor(types, ns::kContentTypes, "ct");
  pugi::xml_node o = types.append_child(Qualified(prefix, "Override").c_str());
  o.append_attribute("PartName") = ("/" + part).c_str();
  o.append_attribute("ContentType") = contentType.c_str();
  Write("[Content_Types].xml", XmlToString(doc));
}

void Package::SetDefault(const std::string& extension, const std::string& contentType) {
  pugi::xml_document doc = LoadOrCreateTypes(*this);
  pugi::xml_node types = doc.document_element();
  for (auto d : Children(types, ns::kContentTypes, "Default"))
    if (LowerAscii(AttrValue(d, nullptr, "Extension")) == LowerAscii(extension)) return;
  std::string prefix = PrefixFor(types, ns::kContentTypes, "ct");
  // The new Default is placed first, before every existing entry.
  pugi::xml_node d = types.prepend_child(Qualified(prefix, "Default").c_str());
  d.append_attribute("Extension") = extension.c_str();
  d.append_attribute("ContentType") = contentType.c_str();
  Write("[Content_Types].xml", XmlToString(doc));
}

// For example, "word/document.xml" gives "word/_rels/document.xml.rels", and the empty source
// gives the package's own relationships.
std::string Package::RelsPartOf(const std::string& source) {
  if (source.empty()) return "_rels/.rels";
  size_t slash = source.rfind('/');
  std::string folder = slash == std::string::npos ? "" : source.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? source : source.substr(slash + 1);
  return folder + "_rels/" + leaf + ".rels";
}

// From "word/document.xml", the target "media/a.png" gives "word/media/a.png",
// "../customXml/item1.xml" gives "customXml/item1.xml", and "/docProps/core.xml" is taken from the
// root. A ".." above the root is dropped.
std::string Package::ResolveTarget(const std::string& source, const std::string& target) {
  std::vector<std::string> parts;
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    size_t slash = source.rfind('/');
    path = (slash == std::string::npos ? "" : source.substr(0, slash + 1)) + target;
  }
  size_t start = 0;
  // Looping while start <= size lets the last segment be handled. Empty segments, as from "//",
  // are skipped.
  while (start <= path.size()) {
    size_t p = path.find('/', start);
    std::string seg = path.substr(start, p == std::string::npos ? std::string::npos : p - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (p == std::string::npos) break;
    start = p + 1;
  }
  std::string out;
  for (auto& s : parts) out += (out.empty() ? "" : "/") + s;
  return out;
}

std::vector<Relationship> Package::Relationships(const std::string& source) const {
  std::vector<Relationship> out;
  std::string rels = RelsPartOf(source);
  if (!Has(rels)) return out;
  pugi::xml_document doc;
  ParseXml(doc, Read(rels), rels);
  for (auto r : Children(doc.document_element(), ns::kPkgRels, "Relationship")) {
    Relationship rel;
    rel.id = AttrValue(r, nullptr, "Id");
    // Types are passed through TransitionalRelationshipType before they are stored.
    rel.type = TransitionalRelationshipType(AttrValue(r, nullptr, "Type"));
    rel.target = AttrValue(r, nullptr, "Target");
    rel.external = AttrValue(r, nullptr, "TargetMode") == "External";
    out.push_back(rel);
  }
  return out;
}

// Returns the first internal relationship of the type, resolved against the source; the empty text
// when there is none.
std::string Package::TargetOf(const std::string& source, const std::string& type) const {
  for (auto& r : Relationships(source))
    if (r.type == type && !r.external) return ResolveTarget(source, r.target);
  return {};
}

// Parses the relationships part or builds an empty one, picks the lowest free "rIdN" (with rId1
// and rId3 present, rId2), writes the target as given, and rewrites the part at once.
std::string Package::AddRelationship(const std::string& source, const std::string& type, const std::string& target) {
  std::string rels = RelsPartOf(source);
  pugi::xml_document doc;
  if (Has(rels)) {
    ParseXml(doc, Read(rels), rels);
  } else {
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    doc.append_child("Relationships").append_attribute("xmlns") = ns::kPkgRels;
  }
  pugi::xml_node root = doc.document_element();
  std::unordered_set<std::string> ids;
  bool strict = false;  // a strict package's new relationships get strict types too
  for (auto r : Children(root, ns::kPkgRels, "Relationship")) {
    ids.insert(AttrValue(r, nullptr, "Id"));
    strict = strict || IsStrictRelationshipType(AttrValue(r, nullptr, "Type"));
  }
  // New types are written in strict form when any existing relationship of this source is strict,
  // or when the package-level relationships are.
  if (!strict) strict = IsStrict();
  std::string id;
  for (int n = 1;; ++n) {
    id = "rId" + std::to_string(n);
    if (!ids.count(id)) break;
  }
  std::string prefix = PrefixFor(root, ns::kPkgRels, "pr");
  pugi::xml_node r = root.append_child(Qualified(prefix, "Relationship").c_str());
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = (strict ? StrictRelationshipType(type) : type).c_str();
  r.append_attribute("Target") = target.c_str();
  Write(rels, XmlToString(doc));
  return id;
}

// A missing relationships part or an unknown id does nothing. Only the first match is removed, and
// the target part stays in the package.
void Package::RemoveRelationship(const std::string& source, const std::string& id) {
  std::string rels = RelsPartOf(source);
  if (!Has(rels)) return;
  pugi::xml_document doc;
  ParseXml(doc, Read(rels), rels);
  for (auto r : Children(doc.document_element(), ns::kPkgRels, "Relationship"))
    if (AttrValue(r, nullptr, "Id") == id) {
      doc.document_element().remove_child(r);
      Write(rels, XmlToString(doc));
      return;
    }
}

struct PackageAdditions::State {
  // Both documents stay empty until their first use. overrides points at nodes inside types.
  pugi::xml_document rels, types;
  std::unordered_set<std::string> ids;
  std::map<std::string, pugi::xml_node> overrides;  // by lower-case part name
  int nextId = 1;
  bool strict = false;
  bool typesChanged = false;
};

PackageAdditions::PackageAdditions(Package& pkg, std::string source)
    : pkg_(pkg), source_(std::move(source)), s_(std::make_unique<State>()) {}

PackageAdditions::~PackageAdditions() = default;

// The first call loads the source's relationships and collects their ids. Later calls reuse them,
// so several additions cost one parse.
std::string PackageAdditions::AddRelationship(const std::string& type, const std::string& target) {
  if (!s_->rels.document_element()) {
    const std::string part = Package::RelsPartOf(source_);
    if (pkg_.Has(part)) {
      ParseXml(s_->rels, pkg_.Read(part), part);
    } else {
      s_->rels.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
      s_->rels.append_child("Relationships").append_attribute("xmlns") = ns::kPkgRels;
    }
    s_->strict = false;
    for (auto r : Children(s_->rels.document_element(), ns::kPkgRels, "Relationship")) {
      s_->ids.insert(AttrValue(r, nullptr, "Id"));
      s_->strict = s_->strict || IsStrictRelationshipType(AttrValue(r, nullptr, "Type"));
    }
    if (!s_->strict) s_->strict = pkg_.IsStrict();
  }
  // Ids are only added here, so the lowest free one never lies below the last one given.
  std::string id;
  do {
    id = "rId" + std::to_string(s_->nextId++);
  } while (s_->ids.count(id));
  s_->ids.insert(id);
  pugi::xml_node root = s_->rels.document_element();
  // The strict form is decided once, when the relationships are first loaded.
  const std::string written = s_->strict ? StrictRelationshipType(type) : type;
  pugi::xml_node r = root.append_child(Qualified(PrefixFor(root, ns::kPkgRels, "pr"), "Relationship").c_str());
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = written.c_str();
  r.append_attribute("Target") = target.c_str();
  s_->strict = s_->strict || IsStrictRelationshipType(written);
  return id;
}

// The first Override per lower-case part name is the one edited. typesChanged is set only when
// something actually changes.
void PackageAdditions::SetOverride(const std::string& part, const std::string& contentType) {
  if (!s_->types.document_element()) {
    LoadTypesInto(s_->types, pkg_);
    for (auto o : Children(s_->types.document_element(), ns::kContentTypes, "Override"))
      s_->overrides.emplace(LowerAscii(AttrValue(o, nullptr, "PartName")), o);  // the first one counts
  }
  const std::string name = "/" + part;
  auto it = s_->overrides.find(LowerAscii(name));
  if (it != s_->overrides.end()) {
    if (AttrValue(it->second, nullptr, "ContentType") == contentType) return;
    it->second.attribute("ContentType").set_value(contentType.c_str());
  } else {
    pugi::xml_node types = s_->types.document_element();
    pugi::xml_node o = types.append_child(Qualified(PrefixFor(types, ns::kContentTypes, "ct"), "Override").c_str());
    o.append_attribute("PartName") = name.c_str();
    o.append_attribute("ContentType") = contentType.c_str();
    s_->overrides.emplace(LowerAscii(name), o);
  }
  s_->typesChanged = true;
}

void PackageAdditions::Flush() {
  // Nothing reaches the package before Flush, and the destructor does not flush. The state is then
  // reset, so later additions reload what was just written.
  if (s_->rels.document_element()) pkg_.Write(Package::RelsPartOf(source_), XmlToString(s_->rels));
  if (s_->typesChanged) pkg_.Write("[Content_Types].xml", XmlToString(s_->types));
  s_ = std::make_unique<State>();
}

// True when any package-level relationship has a strict type. The part is parsed on each call.
bool Package::IsStrict() const {
  std::string rels = RelsPartOf("");
  if (!Has(rels)) return false;
  pugi::xml_document doc;
  ParseXml(doc, Read(rels), rels);
  for (auto r : Children(doc.document_element(), ns::kPkgRels, "Relationship"))
    if (IsStrictRelationshipType(AttrValue(r, nullptr, "Type"))) return true;
  return false;
}

// The empty text when there is no officeDocument relationship.
std::string Package::MainPart() const { return TargetOf("", kOfficeDocumentRel); }

bool IsMainContentType(OfficeApp app, const std::string& contentType) {
  static const char* const kWord[] = {
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
      "application/vnd.ms-word.document.macroEnabled.main+xml",
      "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
  };
  static const char* const kExcel[] = {
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
      "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
      "application/vnd.ms-excel.template.macroEnabled.main+xml",
      "application/vnd.ms-excel.addin.macroEnabled.main+xml",
  };
  static const char* const kPowerPoint[] = {
      "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
      "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
      "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
      "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml",
      "application/vnd.ms-powerpoint.template.macroEnabled.main+xml",
      "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml",
      "application/vnd.ms-powerpoint.addin.macroEnabled.main+xml",
  };
  // Media types are compared ignoring case, parameters ("; charset=...") aside.
  std::string type = LowerAscii(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  auto in = [&](const auto& list) {
    for (const char* t : list)
      if (type == LowerAscii(t)) return true;
    return false;
  };
  switch (app) {
    case OfficeApp::Word: return in(kWord);
    case OfficeApp::Excel: return in(kExcel);
    case OfficeApp::PowerPoint: return in(kPowerPoint);
  }
  // Reached only for an app value outside the enumerators.
  return false;
}

std::string MainPartFor(const Package& pkg, OfficeApp app, const std::string& fallback) {
  static const char* const kNotOne[] = {"The package is not a Word document", "The package is not an Excel workbook",
                                        "The package is not a PowerPoint presentation"};
  const char* notOne = kNotOne[static_cast<int>(app)];
  std::string main = pkg.MainPart();
  // The fallback is used only when no officeDocument relationship exists. A relationship that
  // points at a missing part fails instead.
  if (main.empty() && !fallback.empty() && pkg.Has(fallback)) main = fallback;
  if (main.empty() || !pkg.Has(main)) throw PlatformError(notOne);
  std::string type = pkg.ContentTypeOf(main);
  if (IsMainContentType(app, type)) return main;
  // Any content type containing "binary" gets the .xlsb message, whichever app was asked for.
  if (LowerAscii(type).find("binary") != std::string::npos)
    throw PlatformError(std::string(notOne) + ": binary workbooks (.xlsb) cannot be opened");
  throw PlatformError(std::string(notOne) + " (main part of type \"" + type + "\")");
}

// target is a libzip source. The new archive is built in full and written only when zip_close
// runs.
void Package::WriteZip(void* target) const {
  auto* out = static_cast<zip_source_t*>(target);
  zip_error_t err;
  zip_error_init(&err);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  zip_error_fini(&err);
  if (!z) Fail("Cannot write the package");
  // Without this, zip_close or zip_discard would free the caller's source. The caller frees it
  // afterwards.
  zip_source_keep(out);  // the caller's still
  // The zips parts are copied from stay locked until the new one is written.
  std::vector<Zip*> sources;
  for (auto& [name, slot] : parts_)
    if (slot->zip) sources.push_back(slot->zip.get());
  // The zips are locked in order of address, so two saves that share source zips take their locks
  // in the same order and cannot deadlock.
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  std::vector<std::unique_lock<std::mutex>> holds;
  for (Zip* zip : sources) holds.emplace_back(zip->lock);
  auto fail = [&](const std::string& what) {
    zip_discard(z);
    Fail(what);
  };
  for (Zip* zip : sources) {
    try {
      zip->CheckUnchanged();
    } catch (const PlatformError& e) {
      // Failing discards the new archive before throwing, so the target receives nothing from this
      // call.
      fail(e.what());
    }
  }
  // [Content_Types].xml first, as readers expect.
  std::vector<const std::pair<const std::string, std::shared_ptr<const Slot>>*> order;
  for (auto& p : parts_)
    if (p.first == "[Content_Types].xml") order.insert(order.begin(), &p);
    else order.push_back(&p);
  for (auto* p : order) {
    const Slot& slot = *p->second;
    // A part not written since it was read goes over as it lies in its zip, still compressed.
    zip_source_t* s = slot.zip ? zip_source_zip(z, slot.zip->z, slot.index, 0, 0, -1)
                               : zip_source_buffer(z, slot.bytes.data(), slot.bytes.size(), 0);
    const zip_int64_t added = s ? zip_file_add(z, p->first.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (added < 0) {
      if (s) zip_source_free(s);
      fail("Cannot write the part " + p->first);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (slot.zip && zip_stat_index(slot.zip->z, slot.index, 0, &st) == 0) {
      // The entry keeps its method (libzip would inflate a stored one to deflate it) and time.
      const auto index = static_cast<zip_uint64_t>(added);
      if (st.valid & ZIP_STAT_COMP_METHOD) zip_set_file_compression(z, index, static_cast<zip_int32_t>(st.comp_method), 0);
      if (st.valid & ZIP_STAT_MTIME) zip_file_set_mtime(z, index, st.mtime, 0);
    }
  }
  // zip_close performs the actual writing. On failure z is still open, and fail discards it.
  if (zip_close(z) != 0) {
    // The message is copied before fail discards z, which frees it.
    const std::string why = zip_strerror(z);
    fail("Cannot write the package: " + why);
  }
}

// Writes into a growing memory source, then reads the result back out of it.
std::string Package::ToBytes() const {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_error_fini(&err);
  if (!out) Fail("Cannot write the package");
  try {
    WriteZip(out);
  } catch (...) {
    zip_source_free(out);
    throw;
  }
  std::string bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(out, &st) != 0 || zip_source_open(out) != 0) {
    zip_source_free(out);
    Fail("Cannot write the package");
  }
  bytes.resize(static_cast<size_t>(st.size));
  // An empty result skips the read, and 0 then matches the empty size.
  zip_int64_t got = bytes.empty() ? 0 : zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  if (got != static_cast<zip_int64_t>(bytes.size())) Fail("Cannot write the package");
  return bytes;
}

void Package::Save(const Text& path) const {
  const std::filesystem::path target(os::TextToUtf8(path));
  // The zip is written straight into the work file of the replace.
  os::AsPlatformError("Cannot write \"" + target.string() + "\": ", [&] {
    // The sink lives in this callback's frame for the whole WriteZip, and is written through the
    // descriptor the replace hands over.
    base::ReplaceDocumentWith(target, [this](int fd) {
      FdSink sink;
      sink.fd = fd;
      zip_error_init(&sink.error);
      zip_error_t err;
      zip_error_init(&err);
      zip_source_t* out = zip_source_function_create(FdSinkCallback, &sink, &err);
      zip_error_fini(&err);
      // False is returned when the libzip source cannot be made.
      if (!out) {
        zip_error_fini(&sink.error);
        return false;
      }
      try {
        WriteZip(out);
      } catch (...) {
        zip_source_free(out);
        zip_error_fini(&sink.error);
        throw;
      }
      // WriteZip kept the source for its caller, so it is freed here.
      zip_source_free(out);
      zip_error_fini(&sink.error);
      return true;
    });
  });
}

namespace {
constexpr const char* kRelPrefix = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
std::string RelType(const char* name) { return std::string(kRelPrefix) + name; }
}  // namespace

// Lists the parts an open reads, each once, in order of discovery, and only those present: content
// types, package relationships, property parts, the main part and its relationships, then each
// app's own parts.
std::vector<std::string> PartsReadToOpen(const Package& pkg, OfficeApp app) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& part) {
    if (!part.empty() && pkg.Has(part) && seen.insert(part).second) out.push_back(part);
  };
  // The parts the relationships of source name, of the given types.
  auto follow = [&](const std::string& source, const std::vector<std::string>& types) {
    std::vector<std::string> found;
    for (const Relationship& r : pkg.Relationships(source))
      if (!r.external && std::find(types.begin(), types.end(), r.type) != types.end()) {
        const std::string part = Package::ResolveTarget(source, r.target);
        // found also keeps parts already seen before, so a caller can walk every slide that was
        // named.
        if (pkg.Has(part)) found.push_back(part);
        add(part);
      }
    return found;
  };
  add("[Content_Types].xml");
  add(Package::RelsPartOf(""));
  follow("", {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
              RelType("extended-properties"), RelType("custom-properties")});
  static const char* const kFallback[] = {"word/document.xml", "xl/workbook.xml", "ppt/presentation.xml"};
  // Throws when the main part is missing or is not of this app's kind.
  const std::string main = MainPartFor(pkg, app, kFallback[static_cast<int>(app)]);
  add(main);
  add(Package::RelsPartOf(main));
  switch (app) {
    case OfficeApp::Word:
      follow(main, {RelType("settings"), RelType("header"), RelType("footer")});
      break;
    case OfficeApp::Excel: {
      // Every sheet the workbook lists, whatever its kind, and the shared strings.
      follow(main, {RelType("sharedStrings")});
      pugi::xml_document xml;
      ParseXml(xml, pkg.Read(main), main);
      std::map<std::string, std::string> targets;
      for (const Relationship& r : pkg.Relationships(main))
        if (!r.external) targets[r.id] = Package::ResolveTarget(main, r.target);
      // Each sheet's r:id is looked up in the workbook's relationships. A sheet whose id has no
      // relationship is skipped.
      for (auto sheet : Children(Child(xml.document_element(), ns::kS, "sheets"), ns::kS, "sheet")) {
        auto it = targets.find(AttrValue(sheet, ns::kR, "id"));
        if (it != targets.end()) add(it->second);
      }
      break;
    }
    case OfficeApp::PowerPoint:
      follow(main, {RelType("notesMaster"), RelType("handoutMaster")});
      // Each slide also brings its relationships part and its tags.
      for (const std::string& slide : follow(main, {RelType("slide")})) {
        add(Package::RelsPartOf(slide));
        follow(slide, {RelType("tags")});
      }
      break;
  }
  return out;
}

void VerifyOpensWhole(const Text& path, OfficeApp app, const PackageLimits& limits) {
  // The package is opened with the given limits and released when verification ends.
  VerifyOpensWhole(Package::FromFile(path, limits), app);
}

void VerifyOpensWhole(const Package& pkg, OfficeApp app) {
  // Each part is parsed in turn, and the first failure throws. Node counts add up across the
  // parts, so a document over the limit as a whole fails even when each part passes alone.
  for (const std::string& part : PartsReadToOpen(pkg, app)) pkg.Verify(part);
}

}  // namespace office::ooxml
