#include "base/work_files.h"

#include <gtest/gtest.h>

#include "base_test_util.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(WorkFiles, NamesCarryTheProcessAndDiffer) {
  const fs::path a = base::WorkFileNameFor("/x/report.docx"), b = base::WorkFileNameFor("/x/report.docx");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), "/x");
  const std::string prefix = "report.docx.sv" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(a.filename().string().rfind(prefix, 0), 0u) << a;
  EXPECT_EQ(a.extension(), ".tmp");
}

TEST(WorkFiles, SweepRemovesOnlyWorkFilesOfEndedProcesses) {
  TempDir t;
  const std::string dead = std::to_string(basetest::EndedProcessId());
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> names = {
      "doc.docx",
      "doc.docx.sv" + dead + "-1a2b.tmp",    // stale copy of doc.docx
      "doc.docx.sv" + alive + "-1a2b.tmp",   // a save running now
      "other.pdf.sv" + dead + "-ff.tmp",     // stale copy of another file
      "doc.docx.sv" + dead + "-.tmp",        // other forms are left alone
      "doc.docx.sv" + dead + "-1a.tmpx",
      "doc.docx.svx" + dead + "-1a.tmp",
      "doc.docx.sv" + dead + "-XYZ.tmp",
      ".sv" + dead + "-1.tmp",
  };
  for (const auto& n : names) WriteFileBytes(t / n, "copy");
  fs::create_directory(t / ("dir.sv" + dead + "-1.tmp"));

  EXPECT_EQ(base::RemoveStaleWorkFilesOf(t / "doc.docx"), 1u);
  EXPECT_FALSE(fs::exists(t / names[1]));
  EXPECT_TRUE(fs::exists(t / names[3]));
  EXPECT_EQ(base::RemoveStaleWorkFiles(t.path()), 1u);
  EXPECT_FALSE(fs::exists(t / names[3]));
  for (size_t i : {0u, 2u, 4u, 5u, 6u, 7u, 8u}) EXPECT_TRUE(fs::exists(t / names[i])) << names[i];
  EXPECT_TRUE(fs::is_directory(t / ("dir.sv" + dead + "-1.tmp")));
  EXPECT_TRUE(base::ProcessAlive(::getpid()));
  EXPECT_FALSE(base::ProcessAlive(std::stoll(dead)));
}

TEST(WorkFiles, SweepOfPerProcessFiles) {
  TempDir t;
  const std::string dead = std::to_string(basetest::EndedProcessId());
  const std::string alive = std::to_string(::getpid());
  for (const std::string& n : {"plan.pdf." + dead + ".pdf", "plan.pdf." + alive + ".pdf", "plan.pdf." + dead,
                               "plan.pdf.x" + dead + ".pdf", std::string("plan.pdf")})
    WriteFileBytes(t / n, "copy");
  EXPECT_EQ(base::RemoveStalePerProcessFiles(t / "plan.pdf", ".pdf"), 1u);
  EXPECT_FALSE(fs::exists(t / ("plan.pdf." + dead + ".pdf")));
  EXPECT_EQ(base::RemoveStalePerProcessFiles(t / "plan.pdf"), 1u);
  EXPECT_FALSE(fs::exists(t / ("plan.pdf." + dead)));
  EXPECT_EQ(basetest::NamesIn(t.path()).size(), 3u);
}
