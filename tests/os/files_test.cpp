/*
 * Tests the os file helpers against a temporary folder. Copy, move and delete report failure by
 * returning false, while the throwing reads and writes raise PlatformError carrying a context and
 * the system's reason. Other tests cover whole-file reads with a size limit, atomic and appending
 * writes with file modes, creating and listing folders, leaf-name checks and per-process paths.
 * ModeOf and EntriesIn read permission bits and count a folder's entries, so tests can check modes
 * and that no temporary file is left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "os/files.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace os;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {
// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
// st starts zeroed, so a failed stat yields 0.
unsigned ModeOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}
// Counts every entry, folders and links included.
size_t EntriesIn(const fs::path& dir) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++n;
  return n;
}
}  // namespace

TEST(Files, ExistsDeleteCopyMove) {
  TempDir t;
  auto a = t / "a.txt", b = t / "b.txt", c = t / "c.txt";
  EXPECT_FALSE(FileExists(a));
  EXPECT_FALSE(DeleteFile(a));  // a missing file: nothing removed
  EXPECT_FALSE(FileExists(t.path()));  // folders are no files
  EXPECT_FALSE(FileExists(""));

  WriteFileBytes(a, "alpha");
  WriteFileBytes(b, "old content that is longer");
  // The longer old content is replaced entirely, not partly overwritten.
  EXPECT_TRUE(CopyFile(a, b));  // overwrites
  EXPECT_EQ(ReadFileBytes(b), "alpha");
  EXPECT_EQ(ReadFileBytes(a), "alpha");

  WriteFileBytes(c, "charlie");
  EXPECT_TRUE(MoveFile(c, b));  // replaces
  EXPECT_EQ(ReadFileBytes(b), "charlie");
  EXPECT_FALSE(FileExists(c));
  // With the source gone the move fails and the target keeps its content.
  EXPECT_FALSE(MoveFile(c, b));  // the source is gone
  EXPECT_EQ(ReadFileBytes(b), "charlie");

  EXPECT_TRUE(DeleteFile(b));
  EXPECT_FALSE(FileExists(b));
  EXPECT_EQ(EntriesIn(t.path()), 1u);  // only a.txt: no temporary files left
}

TEST(Files, FailedCopyLeavesTargetAndNoTemporaryFile) {
  TempDir t;
  auto src = t / "src", dst = t / "dst";
  WriteFileBytes(dst, "keep");
  EXPECT_FALSE(CopyFile(src, dst));            // missing source
  EXPECT_FALSE(CopyFile(t.path(), dst));       // a folder is no source
  fs::create_directory(t / "folder");
  WriteFileBytes(src, "data");
  EXPECT_FALSE(CopyFile(src, t / "folder"));   // a folder cannot be replaced by a file
  EXPECT_FALSE(CopyFile(src, t / "missing" / "x"));
  EXPECT_EQ(ReadFileBytes(dst), "keep");
  EXPECT_EQ(EntriesIn(t.path()), 3u);          // src, dst, folder
}

TEST(Files, ReadWholeFile) {
  TempDir t;
  // The bytes include a NUL, CR LF and 0xff, so the read must be binary. The length 6 is passed
  // explicitly because the literal holds a NUL.
  std::string bytes("a\0b\r\n\xff", 6);
  WriteFileBytes(t / "f", bytes);
  EXPECT_EQ(TryReadWholeFile(t / "f"), bytes);
  // A limit of 5 is below the file's 6 bytes, so the read gives no value.
  EXPECT_FALSE(TryReadWholeFile(t / "f", 5).has_value());  // above the limit
  EXPECT_FALSE(TryReadWholeFile(t / "none").has_value());
  EXPECT_FALSE(TryReadWholeFile(t.path()).has_value());
  WriteFileBytes(t / "empty", "");
  EXPECT_EQ(TryReadWholeFile(t / "empty"), "");
  EXPECT_EQ(ReadWholeFile(t / "f"), bytes);
}

// The throwing reader and the writes fail with PlatformError: the caller's context, then
// base's message naming the file and the reason.
TEST(Files, FailuresArePlatformErrorsWithContextAndFile) {
  TempDir t;
  const std::string missing = (t / "missing").string();
  const struct {
    const char* what;
    std::function<void()> call;
    std::string begins;
  } cases[] = {
      {"read", [&] { ReadWholeFile(t / "missing"); }, "cannot open \"" + missing + "\": "},
      {"read with context", [&] { ReadWholeFile(t / "missing", 1024, "Cannot open the PDF: "); },
       "Cannot open the PDF: cannot open \"" + missing + "\": "},
      {"write", [&] { WriteFileAtomic(t / "missing" / "x", "x"); }, "cannot create \"" + missing + "/"},
      {"work file", [&] { WriteWorkFile(t / "missing" / "x", "x"); }, "cannot create \"" + missing + "/"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const PlatformError& e) {
      const std::string got = e.what();
      // rfind at position 0 returning 0 is a starts-with check.
      EXPECT_EQ(got.rfind(c.begins, 0), 0u) << c.what << ": " << got;
      EXPECT_NE(got.find("No such file or directory"), std::string::npos) << c.what << ": " << got;
    }
  }
}

TEST(Files, AsPlatformErrorLetsOtherErrorsPass) {
  // AsPlatformError returns the callable's value, lets other exceptions through unchanged and
  // turns base::FileError into PlatformError with the context prepended.
  EXPECT_EQ(AsPlatformError("ctx: ", [] { return 7; }), 7);
  EXPECT_THROW(AsPlatformError("ctx: ", [] { throw std::logic_error("other"); }), std::logic_error);
  try {
    AsPlatformError("ctx: ", [] { throw base::FileError(base::FileError::Kind::Failed, "gone"); });
    ADD_FAILURE() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "ctx: gone");
  }
}

TEST(Files, AtomicWriteReplacesWithModeAndLeavesNoTemporary) {
  TempDir t;
  auto p = t / "key.private";
  WriteFileAtomic(p, "first", 0600);
  EXPECT_EQ(ReadFileBytes(p), "first");
  EXPECT_EQ(ModeOf(p), 0600u);
  WriteFileAtomic(p, "second, longer", 0644);  // the mode is for a new file: the old one's stays
  EXPECT_EQ(ReadFileBytes(p), "second, longer");
  EXPECT_EQ(ModeOf(p), 0600u);
  // A new file gets the given mode.
  WriteFileAtomic(t / "open", "x", 0644);
  EXPECT_EQ(ModeOf(t / "open"), 0644u);
  fs::remove(t / "open");
  // Only key.private remains once "open" is removed.
  EXPECT_EQ(EntriesIn(t.path()), 1u);
  EXPECT_THROW(WriteFileAtomic(t / "missing" / "x", "y"), PlatformError);
}

TEST(Files, AtomicWriteOntoAFolderFailsCleanly) {
  TempDir t;
  fs::create_directory(t / "dir");
  EXPECT_THROW(WriteFileAtomic(t / "dir", "y"), PlatformError);
  // The failed write leaves the folder in place and adds no entry.
  EXPECT_TRUE(fs::is_directory(t / "dir"));
  EXPECT_EQ(EntriesIn(t.path()), 1u);
}

TEST(Files, AppendLineFromManyThreadsKeepsLinesWhole) {
  TempDir t;
  auto p = t / "log";
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // Four threads each write 200 lines of 100 letters plus CR LF, giving 4 × 200 × 102 = 81600
      // bytes. Each 102-byte slice must repeat one letter, which shows that no two lines
      // interleaved.
      for (int k = 0; k < 200; ++k) AppendLine(p, std::string(100, static_cast<char>('a' + i)) + "\r\n");
    });
  for (auto& th : threads) th.join();
  std::string all = ReadFileBytes(p);
  ASSERT_EQ(all.size(), 4u * 200u * 102u);
  for (size_t off = 0; off < all.size(); off += 102) {
    std::string line = all.substr(off, 102);
    EXPECT_EQ(line, std::string(100, line[0]) + "\r\n");
  }
  // The log file is created with mode 0600.
  EXPECT_EQ(ModeOf(p), 0600u);
  EXPECT_THROW(AppendLine(t / "missing" / "log", "x"), PlatformError);
}

TEST(Files, CreateDirectoriesAndListBySuffix) {
  TempDir t;
  auto d = t / "a" / "b" / "kov_certs";
  CreateDirectories(d);
  CreateDirectories(d);  // existing: fine
  EXPECT_TRUE(DirectoryExists(d));
  // Every level CreateDirectories makes, the intermediate ones included, gets mode 0700.
  EXPECT_EQ(ModeOf(d), 0700u);
  EXPECT_EQ(ModeOf(t / "a"), 0700u);
  WriteFileBytes(d / "b@x.public", "");
  WriteFileBytes(d / "a@x.PUBLIC", "");
  WriteFileBytes(d / "a@x.private", "");
  WriteFileBytes(d / "public", "");
  fs::create_directory(d / "dir.public");
  auto found = ListFilesWithSuffix(d, ".public");
  // The suffix match ignores case and skips the folder dir.public. The file named "public" has no
  // ".public" suffix. Results come sorted by name.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].filename(), "a@x.PUBLIC");
  EXPECT_EQ(found[1].filename(), "b@x.public");
  EXPECT_TRUE(ListFilesWithSuffix(t / "none", ".public").empty());
  fs::create_symlink("nowhere", d / "dangling");
  std::vector<std::string> all;
  for (const fs::path& p : ListFolder(d)) all.push_back(p.filename().string());
  // ListFolder returns every entry, including folders and the dangling link, sorted by name; a
  // missing folder gives an empty list rather than an error.
  EXPECT_EQ(all, (std::vector<std::string>{"a@x.PUBLIC", "a@x.private", "b@x.public", "dangling", "dir.public",
                                           "public"}));
  EXPECT_TRUE(ListFolder(t / "none").empty());
  WriteFileBytes(t / "file", "");
  // A regular file in the path makes CreateDirectories throw.
  EXPECT_THROW(CreateDirectories(t / "file" / "sub"), PlatformError);
}

// PathExists sees anything at the path, a link that leads nowhere included.
TEST(Files, PathExists) {
  TempDir t;
  WriteFileBytes(t / "file", "");
  fs::create_symlink("nowhere", t / "dangling");
  EXPECT_TRUE(PathExists(t / "file"));
  EXPECT_TRUE(PathExists(t.path()));
  EXPECT_TRUE(PathExists(t / "dangling"));
  EXPECT_FALSE(FileExists(t / "dangling"));
  EXPECT_FALSE(PathExists(t / "missing"));
  EXPECT_FALSE(PathExists(t / "file" / "below"));
  EXPECT_FALSE(PathExists(""));
}

TEST(Files, SafeLeafNames) {
  struct Case {
    std::u16string name;
    bool safe;
  };
  // Empty names, "." and "..", any separator, NUL and control characters are unsafe. Leading dots,
  // inner double dots and non-ASCII letters are allowed.
  const Case cases[] = {
      {u"report.docx", true},   {u"ann@example.org", true}, {u"..hidden", true},
      {u"a..b", true},          {u"\u00e9t\u00e9.txt", true},
      {u"", false},             {u".", false},              {u"..", false},
      {u"../x", false},         {u"a/b", false},            {u"a\\b", false},
      {u"/etc", false},         {std::u16string(u"a\0b", 3), false},
      {u"a\rb", false},         {u"tab\t", false},          {u"del\x7f", false},
  };
  TempDir t;
  for (const auto& c : cases) {
    EXPECT_EQ(IsSafeLeafName(c.name), c.safe) << TextToUtf8(c.name);
    auto child = SafeChild(t.path(), c.name);
    EXPECT_EQ(child.has_value(), c.safe);
    if (child) {
      EXPECT_EQ(child->parent_path(), t.path());
    }
  }
  // An empty parent folder gives no child.
  EXPECT_FALSE(SafeChild("", u"x").has_value());
}

TEST(Files, PerProcessPath) {
  // The path gets "." and the process id appended.
  EXPECT_EQ(PerProcessPath("/a/Sentravale.jsonnew").string(), "/a/Sentravale.jsonnew." + std::to_string(ProcessId()));
  EXPECT_TRUE(ProcessAlive(ProcessId()));
  // Ids 0 and below are never reported alive.
  EXPECT_FALSE(ProcessAlive(0));
  EXPECT_FALSE(ProcessAlive(-5));
}

TEST(Files, MoveAndCopyKeepTheReplacedFilesModeAndFollowLinks) {
  TempDir t;
  fs::create_directory(t / "real");
  WriteFileBytes(t / "real" / "local.json", "old");
  ::chmod((t / "real" / "local.json").c_str(), 0640);
  fs::create_symlink("real/local.json", t / "link.json");
  WriteFileBytes(t / "download", "new");
  ::chmod((t / "download").c_str(), 0644);
  // Moving onto a symlink writes through to the link's target and keeps the link. The target keeps
  // its own mode 0640 rather than taking the source's 0644.
  EXPECT_TRUE(MoveFile(t / "download", t / "link.json"));
  EXPECT_TRUE(fs::is_symlink(t / "link.json"));
  EXPECT_EQ(ReadFileBytes(t / "real" / "local.json"), "new");
  EXPECT_EQ(ModeOf(t / "real" / "local.json"), 0640u);
  EXPECT_FALSE(fs::exists(t / "download"));
  // A key file's move narrows to 0600.
  WriteFileBytes(t / "next", "newer");
  // A mode passed to MoveFile is applied to the replaced file.
  EXPECT_TRUE(MoveFile(t / "next", t / "link.json", 0600));
  EXPECT_EQ(ModeOf(t / "real" / "local.json"), 0600u);

  WriteFileBytes(t / "src", "copied");
  ::chmod((t / "real" / "local.json").c_str(), 0604);
  EXPECT_TRUE(CopyFile(t / "src", t / "link.json"));
  EXPECT_TRUE(fs::is_symlink(t / "link.json"));
  EXPECT_EQ(ReadFileBytes(t / "real" / "local.json"), "copied");
  // CopyFile likewise follows the link and keeps the target's 0604.
  EXPECT_EQ(ModeOf(t / "real" / "local.json"), 0604u);
}

TEST(Files, DevicesAndFifosAreNoSourceAndFailAtOnce) {
  TempDir t;
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
  WriteFileBytes(t / "dst", "keep");
  ::alarm(20);  // a read that blocks or runs on fails the test instead of hanging it
  EXPECT_FALSE(CopyFile(t / "fifo", t / "dst"));
  // /dev/zero never ends, so it must be refused as a source rather than read.
  EXPECT_FALSE(CopyFile("/dev/zero", t / "dst"));
  EXPECT_FALSE(TryReadWholeFile(t / "fifo").has_value());
  EXPECT_FALSE(TryReadWholeFile("/dev/zero").has_value());
  try {
    ReadWholeFile(t / "fifo");
    ADD_FAILURE() << "a FIFO was read";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
  ::alarm(0);
  // None of the refused copies touched the target.
  EXPECT_EQ(ReadFileBytes(t / "dst"), "keep");
}
