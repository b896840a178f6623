// Input files replaced by a FIFO, a device or a huge file, through each entry point that reads
// a file from disk: each fails at once (no hang, no endless read) and is reported as its
// caller reports an unreadable file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "addin/kov_crypt.h"
#include "marking/config_fetch.h"
#include "marking/json.h"
#include "os/files.h"
#include "office/office_apps.h"
#include "office/outlook/outlook_host.h"
#include "office/common/pdf_document.h"
#include "os/platform_error.h"
#include "os/registry.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using os::Text;

namespace {

Text T8(const fs::path& p) { return os::Utf8ToText(p.string()); }

// True when the call refused the file: false, empty, or a PlatformError.
using Reader = std::function<bool(const fs::path& file)>;

bool Throws(const std::function<void()>& call) {
  try {
    call();
    return false;
  } catch (const os::PlatformError&) {
    return true;
  }
}

}  // namespace

TEST(HostileInputFiles, EveryReaderRefusesFifosDevicesAndHugeFilesAtOnce) {
  testsupport::TempDir t;
  struct Entry {
    const char* name;
    const char* leaf;  // the name the reader expects
    Reader refuses;
  };
  const Entry entries[] = {
      {"configuration copy", "Sentravale.json",
       [](const fs::path& f) { return !marking::IsConfigParsable(T8(f)); }},
      {"JSON file", "SentravaleUserData.json",
       [](const fs::path& f) { return Throws([&] { marking::ParseFile(f); }); }},
      {"registry file", "registry.json",
       [](const fs::path& f) {
         return Throws([&] { os::JsonFileRegistry(f, f).KeyExists(os::Hive::CurrentUser, u"k"); });
       }},
      {"public key file", "me@example.com.public",
       [](const fs::path& f) {
         engine::RawByteString probe = "probe";
         return addin::ECCEncryptStr(probe, f).empty();
       }},
      {"private key file", "me@example.com.private",
       [](const fs::path& f) {
         engine::RawByteString message(300, 'x');
         return addin::ECCDecryptStr(message, f, u"a password").empty();
       }},
      {"attachment", "report.docx",
       [](const fs::path& f) {
         office::outlook::Application app;
         auto item = app.NewMail()->CurrentItem();
         return Throws([&] { item->Attachments().Add(T8(f)); });
       }},
      {"Word document", "report.docx",
       [](const fs::path& f) {
         auto word = office::ooxml::CreateOleObject(u"Word.Application");
         return Throws([&] { word.word->Documents().Open(T8(f)); });
       }},
      {"PDF", "report.pdf",
       [](const fs::path& f) {
         office::pdf::PdfDocument doc;
         return Throws([&] { doc.LoadFromFile(T8(f), u""); });
       }},
      {"copy", "any",
       [](const fs::path& f) { return !os::CopyFile(f, f.parent_path() / "copy-target"); }},
  };
  const std::function<void(const fs::path&)> hostile[] = {
      [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
      [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
      [](const fs::path& f) {
        testsupport::WriteFileBytes(f, "");
        fs::resize_file(f, uint64_t{2} << 30);  // sparse: above every cap
      },
  };
  const char* hostileNames[] = {"FIFO", "/dev/zero", "huge file"};
  for (size_t h = 0; h < std::size(hostile); ++h) {
    for (const Entry& e : entries) {
      SCOPED_TRACE(std::string(e.name) + " as " + hostileNames[h]);
      const fs::path folder = t / (std::to_string(h) + "-" + e.name);
      fs::create_directories(folder);
      const fs::path file = folder / e.leaf;
      hostile[h](file);
      ::alarm(30);  // a reader that blocks or reads without end fails the test, not hang it
      EXPECT_TRUE(e.refuses(file));
      ::alarm(0);
    }
  }
}
