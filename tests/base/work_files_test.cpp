/*
 * Tests how work files are named and how leftover ones are swept away. WorkFileNameFor builds a
 * name next to the target from the target's name, a marker, the process id and a 16-character
 * part, and ReplaceDocument saves through such a file. The sweeps remove leftovers only when their
 * process has ended and their name matches the expected pattern exactly. Each test writes files
 * into a TempDir and checks which names remain. basetest::EndedProcessId supplies a process id
 * known to be gone.
 */
#include "base/work_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base_test_util.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(WorkFiles, NamesCarryTheMarkerAndTheProcessAndDiffer) {
  // Two calls for the same target within one process must give different names, so the
  // 16-character part changes from call to call.
  const fs::path a = base::WorkFileNameFor("/x/report.docx"), b = base::WorkFileNameFor("/x/report.docx");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), "/x");
  const std::string prefix = "report.docx.~sentravale-work-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(a.filename().string().rfind(prefix, 0), 0u) << a;
  // The name is the prefix, then 16 characters, then the 4 characters of ".tmp". The length check
  // pins both.
  EXPECT_EQ(a.filename().string().size(), prefix.size() + 16 + 4) << a;
  EXPECT_EQ(a.extension(), ".tmp");
  // A second argument replaces the default ".tmp" extension.
  EXPECT_EQ(base::WorkFileNameFor("/x/m.pdf", ".pdf").extension(), ".pdf");
}

// Names up to the file system's limit: the work file fits beside them (the name is cut, never
// inside a UTF-8 character), and the sweep still tells whose it is.
TEST(WorkFiles, LongNamesStayWithinTheLimitAndAreSweptAsTheirFile) {
  TempDir t;
  const std::string dead = std::to_string(basetest::EndedProcessId());
  std::string umlauts;
  for (int i = 0; i < 127; ++i) umlauts += "\xc3\xa4";  // 254 bytes
  // Three leaves at or near the 255-byte name limit: plain ASCII, one ending in an extension, and
  // 254 bytes of two-byte characters plus one byte. In the last one, a cut at an odd offset would
  // split a character.
  for (const std::string& leaf : {std::string(255, 'a'), std::string(250, 'b') + ".docx", umlauts + "x"}) {
    SCOPED_TRACE(leaf.size());
    const fs::path target = t / leaf;
    WriteFileBytes(target, "doc");
    const fs::path work = base::WorkFileNameFor(target);
    const std::string name = work.filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "doc");
    EXPECT_NE(name.find(".~sentravale-work-"), std::string::npos);
    // Whatever comes before the marker must be a prefix of the target's name, so a shortened name
    // still begins like its file.
    EXPECT_EQ(target.filename().string().rfind(name.substr(0, name.find(".~sentravale-work-")), 0), 0u);
    // The save goes through a work file, so it only succeeds if that name fits beside the long
    // target.
    base::ReplaceDocument(target, "saved");  // its own work file fits
    EXPECT_EQ(testsupport::ReadFileBytes(target), "saved");
    // A work file a killed save of this file left: as much of the name as fits.
    const std::string suffix = ".~sentravale-work-" + dead + "-0123456789abcdef.tmp";
    // Builds the stale name as a cut would: keep at most 255 minus the suffix length, then step
    // back over UTF-8 continuation bytes (10xxxxxx). For the umlaut leaf this lands on a character
    // boundary.
    size_t keep = std::min(leaf.size(), 255 - suffix.size());
    while ((static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80) --keep;
    const std::string stale = leaf.substr(0, keep) + suffix;
    WriteFileBytes(t / stale, "copy");
    // Exactly one file is removed, the dead process's leftover, even though its prefix is cut.
    EXPECT_EQ(base::RemoveStaleWorkFilesOf(target), 1u);
    EXPECT_FALSE(fs::exists(t / stale));
  }
}

TEST(WorkFiles, SweepRemovesOnlyWorkFilesOfEndedProcesses) {
  TempDir t;
  const std::string dead = std::to_string(basetest::EndedProcessId());
  const std::string alive = std::to_string(::getpid());
  const std::string hex = "0123456789abcdef";
  const std::string mark = ".~sentravale-work-";
  // Entries 1 to 4 are well-formed work files. Every later entry differs in one detail: the
  // pattern, the extension, a 15-character or uppercase part, a stray character before the pid, or
  // an empty prefix. None of those may be removed.
  const std::vector<std::string> names = {
      "m.docx",
      "m.docx" + mark + dead + "-" + hex + ".tmp",   // 1: a killed save of m.docx
      "m.pdf" + mark + dead + "-" + hex + ".pdf",    // 2: a killed export of m.docx
      "m.docx" + mark + alive + "-" + hex + ".tmp",  // 3: a save running now
      "other.xlsx" + mark + dead + "-" + hex + ".tmp",  // 4: a killed save of another file
      // The user's own files, whatever they look like.
      "m.pdf.2023.pdf",
      "m.pdf.88888.pdf",
      "m.pdf." + dead + ".pdf",
      "m.docx.sv" + dead + "-1a2b.tmp",
      "m.docx" + mark + dead + "-" + hex + ".tmpx",
      "m.docx" + mark + dead + "-" + hex.substr(1) + ".tmp",
      "m.docx" + mark + dead + "-" + "0123456789ABCDEF" + ".tmp",
      "m.docx" + mark + "x" + dead + "-" + hex + ".tmp",
      mark + dead + "-" + hex + ".tmp",
  };
  for (const auto& n : names) WriteFileBytes(t / n, "copy");
  // A directory with a matching name must survive the sweeps.
  fs::create_directory(t / ("dir" + mark + dead + "-" + hex + ".tmp"));

  // The document sweep removes the dead leftovers named after m.docx and m.pdf. It skips the live
  // process's file and other.xlsx.
  EXPECT_EQ(base::RemoveStaleWorkFilesOfDocument(t / "m.docx"), 2u);
  EXPECT_FALSE(fs::exists(t / names[1]));
  EXPECT_FALSE(fs::exists(t / names[2]));
  EXPECT_TRUE(fs::exists(t / names[4]));
  // The directory-wide sweep then finds only other.xlsx's leftover, because the live process's
  // file is still kept.
  EXPECT_EQ(base::RemoveStaleWorkFiles(t.path()), 1u);
  EXPECT_FALSE(fs::exists(t / names[4]));
  for (size_t i = 0; i < names.size(); ++i)
    if (i != 1 && i != 2 && i != 4) {
      EXPECT_TRUE(fs::exists(t / names[i])) << names[i];
    }
  EXPECT_TRUE(fs::is_directory(t / ("dir" + mark + dead + "-" + hex + ".tmp")));
  EXPECT_TRUE(base::ProcessAlive(::getpid()));
  // The ended process id really is reported dead, so the sweeps above had something to remove.
  EXPECT_FALSE(base::ProcessAlive(std::stoll(dead)));
}

TEST(WorkFiles, SweepOfPerProcessFiles) {
  TempDir t;
  const std::string dead = std::to_string(basetest::EndedProcessId());
  const std::string alive = std::to_string(::getpid());
  for (const std::string& n : {"plan.pdf." + dead + ".pdf", "plan.pdf." + alive + ".pdf", "plan.pdf." + dead,
                               "plan.pdf.x" + dead + ".pdf", std::string("plan.pdf")})
    WriteFileBytes(t / n, "copy");
  // Only the name followed by a dot, a dead pid and exactly the given extension matches. With no
  // extension, only a bare pid suffix matches. Each call therefore removes one file.
  EXPECT_EQ(base::RemoveStalePerProcessFiles(t / "plan.pdf", ".pdf"), 1u);
  EXPECT_FALSE(fs::exists(t / ("plan.pdf." + dead + ".pdf")));
  EXPECT_EQ(base::RemoveStalePerProcessFiles(t / "plan.pdf"), 1u);
  EXPECT_FALSE(fs::exists(t / ("plan.pdf." + dead)));
  // What remains is the document, the live process's file and the name with a stray character
  // before the pid.
  EXPECT_EQ(basetest::NamesIn(t.path()).size(), 3u);
}
