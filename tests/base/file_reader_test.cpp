#include "base/file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base_test_util.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using base::FileError;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(FileReader, ReadsRegularFilesAndLinksToThem) {
  TempDir t;
  const std::string bytes("a\0b\r\n\xff", 6);
  WriteFileBytes(t / "f", bytes);
  WriteFileBytes(t / "empty", "");
  fs::create_symlink("f", t / "link");
  EXPECT_EQ(base::ReadWholeFile(t / "f"), bytes);
  EXPECT_EQ(base::ReadWholeFile(t / "f", 6), bytes);  // exactly the cap
  EXPECT_EQ(base::ReadWholeFile(t / "link"), bytes);
  EXPECT_EQ(base::ReadWholeFile(t / "empty"), "");
  const std::string big(200000, 'x');  // more than one read
  WriteFileBytes(t / "big", big);
  EXPECT_EQ(base::ReadWholeFile(t / "big"), big);
}

// What an attacker or an accident can put in place of an input file: each fails at once
// with a message naming the file and the reason. The alarm bounds the test's time should a
// read block or run on.
TEST(FileReader, HostileInputsFailAtOnceWithAClearError) {
  TempDir t;
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
  fs::create_symlink(t / "fifo", t / "link-to-fifo");
  fs::create_directory(t / "folder");
  {
    // A sparse file far above the cap.
    WriteFileBytes(t / "huge", "");
    fs::resize_file(t / "huge", uint64_t{8} << 30);
  }
  WriteFileBytes(t / "over", std::string(1025, 'x'));
  struct Case {
    fs::path path;
    uint64_t cap;
    FileError::Kind kind;
    std::string says;
  };
  const Case cases[] = {
      {t / "fifo", 1024, FileError::Kind::NotRegular, "not a regular file"},
      {t / "link-to-fifo", 1024, FileError::Kind::NotRegular, "not a regular file"},
      {"/dev/zero", 1024, FileError::Kind::NotRegular, "not a regular file"},
      {"/dev/null", 1024, FileError::Kind::NotRegular, "not a regular file"},
      {t / "folder", 1024, FileError::Kind::NotRegular, "folder"},
      {t / "huge", base::kDefaultMaxFileBytes, FileError::Kind::TooLarge, "more than the"},
      {t / "over", 1024, FileError::Kind::TooLarge, "more than the 1024"},
      {t / "missing", 1024, FileError::Kind::Missing, "No such file"},
      {t / "missing" / "below", 1024, FileError::Kind::Missing, "No such file"},
      {"", 1024, FileError::Kind::Missing, "empty name"},
  };
  ::alarm(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      base::ReadWholeFile(c.path, c.cap);
      ADD_FAILURE() << "read without error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.GetKind(), c.kind);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      if (!c.path.empty()) {
        EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
      }
    }
    std::string error;
    EXPECT_FALSE(base::TryReadWholeFile(c.path, c.cap, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
  ::alarm(0);
}

// A file cut short by another writer while it is read: the reader ends before the size it
// saw at open and must fail rather than hand back the shorter content as whole.
TEST(FileReader, AFileCutShortWhileReadFails) {
  TempDir t;
  WriteFileBytes(t / "f", std::string(200000, 'x'));
  for (const uint64_t cutTo : {uint64_t{0}, uint64_t{1}, uint64_t{65536}, uint64_t{199999}}) {
    SCOPED_TRACE(cutTo);
    base::ReadableFile file = base::ReadableFile::Open(t / "f");
    ASSERT_EQ(file.Size(), 200000u);
    fs::resize_file(t / "f", cutTo);
    char buf[4096];
    try {
      while (file.Read(buf, sizeof buf) != 0) {
      }
      ADD_FAILURE() << "a short read passed as the whole file";
    } catch (const FileError& e) {
      EXPECT_EQ(e.GetKind(), FileError::Kind::Failed);
      EXPECT_NE(std::string(e.what()).find((t / "f").string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
    }
    fs::resize_file(t / "f", 200000);
  }
}
