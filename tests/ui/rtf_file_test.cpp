#include "ui/rtf_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "os/platform_error.h"
#include "support/test_support.h"

using os::PlatformError;
using ui::WriteRtfWorkFile;

// Every composition rewrites the file in place: each write leaves exactly its own bytes
// (a shorter marking after a longer one keeps no tail of the old), and a new file is 0600.
TEST(RtfWorkFile, EachWriteLeavesExactlyItsBytes) {
  testsupport::TempDir dir;
  const auto file = dir / "SentravaleTmp.4711.rtf";
  for (const std::string& bytes : {std::string(5000, 'a'), std::string("{\\rtf1 short}"), std::string(),
                                   std::string(70000, 'z'), std::string("{\\rtf1 SECRET}")}) {
    WriteRtfWorkFile(file, bytes);
    EXPECT_EQ(testsupport::ReadFileBytes(file), bytes);
  }
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

// A link in the file's place is not followed: the write fails, and the file it pointed to
// is untouched.
TEST(RtfWorkFile, ALinkInItsPlaceIsRefused) {
  testsupport::TempDir dir;
  const auto target = dir / "elsewhere.txt";
  testsupport::WriteFileBytes(target, "keep");
  const auto file = dir / "SentravaleTmp.4711.rtf";
  std::filesystem::create_symlink(target, file);
  EXPECT_THROW(WriteRtfWorkFile(file, "{\\rtf1 x}"), PlatformError);
  EXPECT_EQ(testsupport::ReadFileBytes(target), "keep");
  EXPECT_THROW(WriteRtfWorkFile(dir / "no-such-folder" / "x.rtf", "x"), PlatformError);
}
