#include "base/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_reader.h"
#include "base_test_util.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using base::FileError;
using basetest::ModeOf;
using basetest::NamesIn;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(FileReplace, NewFileGetsItsModeAndAnExistingOneKeepsItsOwn) {
  TempDir t;
  basetest::ScopedUmask umask(022);
  struct Case {
    const char* name;
    int oldMode;  // -1: no file yet
    base::ReplaceOptions options;
    unsigned expected;
  };
  base::ReplaceOptions secret;
  secret.keptModeMask = 0600;
  base::ReplaceOptions open;
  open.newFileMode = 0644;
  const Case cases[] = {
      {"new", -1, {}, 0600},
      {"new-open", -1, open, 0644},
      {"private-kept", 0600, open, 0600},  // the 0600 document stays 0600
      {"group-kept", 0640, {}, 0640},
      {"readonly-kept", 0444, {}, 0444},
      {"secret-narrowed", 0644, secret, 0600},
      {"secret-stays-narrow", 0400, secret, 0400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = t / c.name;
    if (c.oldMode >= 0) {
      WriteFileBytes(p, "old");
      ::chmod(p.c_str(), static_cast<mode_t>(c.oldMode));
    }
    base::ReplaceFile(p, "new content", c.options);
    EXPECT_EQ(ReadFileBytes(p), "new content");
    EXPECT_EQ(ModeOf(p), c.expected);
  }
  EXPECT_EQ(NamesIn(t.path()).size(), std::size(cases));  // no work file left
}

TEST(FileReplace, LinksAreFollowedAndStayLinks) {
  TempDir t;
  fs::create_directory(t / "real");
  WriteFileBytes(t / "real" / "doc.docx", "old");
  ::chmod((t / "real" / "doc.docx").c_str(), 0600);
  fs::create_symlink("real/doc.docx", t / "relative");      // relative to the link's folder
  fs::create_symlink(t / "relative", t / "chain");          // a link to a link
  fs::create_symlink(t / "real" / "new.pdf", t / "dangling");  // names a file not made yet

  base::ReplaceFile(t / "relative", "one");
  EXPECT_TRUE(fs::is_symlink(t / "relative"));
  EXPECT_EQ(ReadFileBytes(t / "real" / "doc.docx"), "one");
  base::ReplaceFile(t / "chain", "two");
  EXPECT_TRUE(fs::is_symlink(t / "chain"));
  EXPECT_TRUE(fs::is_symlink(t / "relative"));
  EXPECT_EQ(ReadFileBytes(t / "real" / "doc.docx"), "two");
  EXPECT_EQ(ModeOf(t / "real" / "doc.docx"), 0600u);
  base::ReplaceFile(t / "dangling", "pdf");
  EXPECT_TRUE(fs::is_symlink(t / "dangling"));
  EXPECT_EQ(ReadFileBytes(t / "real" / "new.pdf"), "pdf");
  // The work file was made beside the file, not beside the link.
  EXPECT_EQ(NamesIn(t / "real"), (std::vector<std::string>{"doc.docx", "new.pdf"}));

  fs::create_symlink("loop-b", t / "loop-a");
  fs::create_symlink("loop-a", t / "loop-b");
  EXPECT_THROW(base::ReplaceFile(t / "loop-a", "x"), FileError);
}

TEST(FileReplace, AFailedWriteLeavesTheOldFileIntact) {
  TempDir t;
  const fs::path p = t / "doc.xlsx";
  const std::string old(3000, 'o');
  WriteFileBytes(p, old);
  // The file-size limit makes the write itself fail, as a full disk would.
  const int status = basetest::RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      base::ReplaceFile(p, std::string(10000, 'n'));
      return 1;
    } catch (const FileError& e) {
      return std::string(e.what()).find("cannot write") != std::string::npos ? 0 : 2;
    }
  });
  EXPECT_EQ(status, 0);
  // A writer that gives up, and one that throws.
  EXPECT_THROW(base::ReplaceFileWith(p, [](int) { return false; }), FileError);
  EXPECT_THROW(base::ReplaceFileWith(p, [](int fd) -> bool {
                 base::WriteAll(fd, "partial");
                 throw FileError(FileError::Kind::Failed, "source went away");
               }),
               FileError);
  // A folder in the way, and a missing folder.
  fs::create_directory(t / "folder");
  EXPECT_THROW(base::ReplaceFile(t / "folder", "x"), FileError);
  EXPECT_THROW(base::ReplaceFile(t / "missing" / "x", "x"), FileError);
  EXPECT_EQ(ReadFileBytes(p), old);
  EXPECT_EQ(NamesIn(t.path()), (std::vector<std::string>{"doc.xlsx", "folder"}));
}

TEST(FileReplace, OwnerIsKeptWhereTheSystemAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs privileges";
  TempDir t;
  const fs::path p = t / "shared.json";
  WriteFileBytes(p, "old");
  ASSERT_EQ(::chown(p.c_str(), 4321, 4322), 0);
  ::chmod(p.c_str(), 0640);
  base::ReplaceFile(p, "new");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileReplace, WorkFileVariantWritesTheSameWay) {
  TempDir t;
  const fs::path p = t / "marking.rtf";
  base::WriteWorkFile(p, "{\\rtf1}");
  EXPECT_EQ(ReadFileBytes(p), "{\\rtf1}");
  EXPECT_EQ(ModeOf(p), 0600u);
  base::WriteWorkFile(p, "{\\rtf1 b}");
  EXPECT_EQ(ReadFileBytes(p), "{\\rtf1 b}");
  EXPECT_EQ(NamesIn(t.path()).size(), 1u);
}
