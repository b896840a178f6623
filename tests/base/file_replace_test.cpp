#include "base/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <optional>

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
      {"write-only-kept", 0200, {}, 0200},
      {"secret-narrowed", 0644, secret, 0600},
      {"secret-stays-narrow", 0200, secret, 0200},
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

namespace {

// Replaces each file of the table by "new" and answers the first case that went otherwise
// than expected (0 when all did): a refused one must say "permission denied" with its name
// and keep its content, mode and owner; an allowed one must be replaced. Runs as whoever
// calls it (a child that dropped its privileges, too).
struct PermissionCase {
  const char* name;
  bool replaced;
};

int ReplaceAsTable(const fs::path& dir, const std::vector<PermissionCase>& cases) {
  int number = 0;
  for (const PermissionCase& c : cases) {
    ++number;
    const fs::path p = dir / c.name;
    struct stat before {};
    if (::stat(p.c_str(), &before) != 0) return number;
    bool threw = false;
    try {
      base::ReplaceFile(p, "new");
    } catch (const FileError& e) {
      threw = true;
      const std::string what = e.what();
      if (what.find("permission denied") == std::string::npos || what.find(p.string()) == std::string::npos)
        return number;
    }
    struct stat after {};
    if (::stat(p.c_str(), &after) != 0) return number;
    if (threw == c.replaced) return number;
    if (!c.replaced) {
      std::string content;
      try {
        content = base::ReadWholeFile(p);
      } catch (const FileError&) {
        content = "old";  // unreadable to this caller: the inode tells it was not replaced
      }
      if (content != "old" || after.st_ino != before.st_ino || after.st_mode != before.st_mode ||
          after.st_uid != before.st_uid)
        return number;
    } else if (after.st_uid != before.st_uid || (after.st_mode & 07777) != (before.st_mode & 07777)) {
      return number;
    }
  }
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".tmp") return 100;  // a work file left behind
  return 0;
}

void MakeFile(const fs::path& p, mode_t mode, uid_t owner = static_cast<uid_t>(-1)) {
  WriteFileBytes(p, "old");
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  if (owner != static_cast<uid_t>(-1)) {
    ASSERT_EQ(::chown(p.c_str(), owner, owner), 0);
  }
}

constexpr uid_t kNobody = 65534;

}  // namespace

// A file without a write bit is read-only for every caller, root included; otherwise the
// caller needs write access as a write in place would, and another user's file is never
// taken from its owner.
TEST(FileReplace, OnlyWhatTheCallerMayWriteIsReplaced) {
  TempDir t;
  ::chmod(t.path().c_str(), 0777);  // a folder everyone may write
  const bool root = ::geteuid() == 0;
  // As the calling user (root in CI).
  MakeFile(t / "own-0444", 0444);
  MakeFile(t / "own-0400", 0400);
  MakeFile(t / "own-0644", 0644);
  std::vector<PermissionCase> cases = {{"own-0444", false}, {"own-0400", false}, {"own-0644", true}};
  if (root) {
    MakeFile(t / "nobody-0444", 0444, kNobody);
    MakeFile(t / "nobody-0600", 0600, kNobody);  // root may write it, and keeps its owner
    cases.push_back({"nobody-0444", false});
    cases.push_back({"nobody-0600", true});
  }
  EXPECT_EQ(ReplaceAsTable(t.path(), cases), 0);
  // Through a link, and by moving a finished file onto it.
  fs::create_symlink("own-0444", t / "link");
  EXPECT_THROW(base::ReplaceFile(t / "link", "new"), FileError);
  WriteFileBytes(t / "finished", "new");
  EXPECT_THROW(base::MoveOnto(t / "finished", t / "own-0444"), FileError);
  EXPECT_EQ(ReadFileBytes(t / "own-0444"), "old");
  EXPECT_EQ(ReadFileBytes(t / "finished"), "new");
  fs::remove(t / "link");
  fs::remove(t / "finished");

  if (!root) GTEST_SKIP() << "another user's files need privileges to be made; the own-file cases passed";
  // As an unprivileged user, in a child that drops root: root's files in a folder the user
  // may write, and the user's own.
  MakeFile(t / "root-0644", 0644);
  MakeFile(t / "root-0666", 0666);  // writable in place, but replacing it would take it from root
  MakeFile(t / "user-0444", 0444, kNobody);
  MakeFile(t / "user-0644", 0644, kNobody);
  MakeFile(t / "user-0640", 0640, kNobody);
  const int failed = basetest::RunInChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 99;
    if (::geteuid() == 0) return 98;
    return ReplaceAsTable(t.path(), {{"root-0644", false},
                                     {"root-0666", false},
                                     {"user-0444", false},
                                     {"user-0644", true},
                                     {"user-0640", true}});
  });
  EXPECT_EQ(failed, 0) << "case " << failed << " of the unprivileged run";
  EXPECT_EQ(ReadFileBytes(t / "root-0666"), "old");
}

namespace {

// A POSIX access ACL in the kernel's extended-attribute form: a version, then entries of
// tag, permissions and id (little-endian), ordered by tag and id.
std::string AccessAcl(uint32_t namedUser) {
  std::string acl;
  auto put = [&acl](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(2, 4);
  const uint32_t undefined = 0xffffffff;
  const struct {
    uint16_t tag, perm;
    uint32_t id;
  } entries[] = {{0x01, 6, undefined}, {0x02, 4, namedUser}, {0x04, 4, undefined}, {0x10, 4, undefined},
                 {0x20, 0, undefined}};
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return acl;
}

std::optional<std::string> Xattr(const fs::path& p, const char* name) {
  char value[1024];
  const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<size_t>(n));
}

}  // namespace

// A 0640 file with an ACL entry for another user and a user attribute keeps both, and its
// mode, through a replace and a move onto it.
TEST(FileReplace, ExtendedAttributesAndTheAclAreKept) {
  TempDir t;
  const std::string acl = AccessAcl(kNobody);
  const fs::path replaced = t / "replaced.docx", moved = t / "moved.pdf";
  for (const fs::path& p : {replaced, moved}) {
    MakeFile(p, 0640);
    if (::setxattr(p.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(p.c_str(), "user.origin", "mail", 4, 0) != 0)
      GTEST_SKIP() << "the file system keeps no ACLs or user attributes: " << std::strerror(errno);
  }
  base::ReplaceFile(replaced, "new");
  WriteFileBytes(t / "finished", "new");
  base::MoveOnto(t / "finished", moved);
  for (const fs::path& p : {replaced, moved}) {
    SCOPED_TRACE(p.filename().string());
    EXPECT_EQ(ReadFileBytes(p), "new");
    EXPECT_EQ(ModeOf(p), 0640u);
    EXPECT_EQ(Xattr(p, "system.posix_acl_access"), acl);
    EXPECT_EQ(Xattr(p, "user.origin"), "mail");
  }
  // A file without any extended attribute is replaced as before, and gains none.
  MakeFile(t / "plain", 0640);
  base::ReplaceFile(t / "plain", "new");
  EXPECT_EQ(ModeOf(t / "plain"), 0640u);
  EXPECT_EQ(::listxattr((t / "plain").c_str(), nullptr, 0), 0);

  // A security label the caller may read but not set: the replace fails and the file stays.
  if (::geteuid() != 0) return;
  ::chmod(t.path().c_str(), 0777);
  MakeFile(t / "labelled", 0644, kNobody);
  if (::setxattr((t / "labelled").c_str(), "security.sentravale-test", "label", 5, 0) != 0)
    GTEST_SKIP() << "the file system keeps no security labels: " << std::strerror(errno);
  const int status = basetest::RunInChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 99;
    try {
      base::ReplaceFile(t / "labelled", "new");
      return 1;
    } catch (const FileError& e) {
      const std::string what = e.what();
      return what.find("security.sentravale-test") != std::string::npos &&
                     what.find((t / "labelled").string()) != std::string::npos
                 ? 0
                 : 2;
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes(t / "labelled"), "old");
  EXPECT_EQ(Xattr(t / "labelled", "security.sentravale-test"), "label");
  EXPECT_EQ(NamesIn(t.path()).size(), 4u) << "a work file stayed behind";
}
