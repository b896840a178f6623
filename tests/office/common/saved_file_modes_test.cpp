// Every save and export replaces the file as a whole; the replaced file keeps its mode, and a
// link keeps naming the file it named, which receives the new content.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "office/office_apps.h"
#include "office/common/pdf_document.h"
#include "support/test_support.h"

using namespace os;
using namespace office;
using namespace office::ooxml;
namespace fs = std::filesystem;

namespace {

// Keeps only the permission bits; 07777 strips the file-type bits. The stat result is not checked,
// so a missing path reads as 0.
unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A different inode after a save shows the file was replaced by a new one rather than rewritten in
// place.
ino_t InodeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_ino;
}

// The leaf is the file name; save writes the document to whatever path it is given, file or link.
struct SaveCase {
  const char* leaf;
  std::function<void(const fs::path& file)> save;
};

}  // namespace

TEST(SavedFileModes, PrivateFilesStayPrivateAndLinksStayLinks) {
  // A umask of 022 makes new files come out 0644. The old value is restored at the end.
  const mode_t oldUmask = ::umask(022);
  testsupport::TempDir dir;
  OfficeApplication word = CreateOleObject(u"Word.Application");
  OfficeApplication excel = CreateOleObject(u"Excel.Application");
  OfficeApplication ppt = CreateOleObject(u"PowerPoint.Application");
  word::Document& doc = word.word->Documents().Add();
  doc.Sections().Item(1).Headers().Item(1).Range().SetText(u"SECRET");
  excel::Workbook& book = excel.excel->Workbooks().Add();
  book.Worksheets().Item(1).SetCell(1, 1, u"Budget");
  powerpoint::Presentation& deck = ppt.powerPoint->Presentations().Add();
  deck.Slides().Add(1).Shapes().AddTextbox(1, 0, 500, 960, 40).TextFrame().TextRange()->SetText(u"SECRET");
  auto text = [](const fs::path& p) { return Utf8ToText(p.string()); };

  // Three native saves, three PDF exports, and one case that exports once and afterwards rewrites
  // only the metadata through PdfDocument.
  const SaveCase cases[] = {
      {"plan.docx", [&](const fs::path& f) { doc.SaveAs2(text(f)); }},
      {"book.xlsx", [&](const fs::path& f) { book.SaveAs(text(f)); }},
      {"deck.pptx", [&](const fs::path& f) { deck.SaveAs(text(f)); }},
      {"plan.pdf", [&](const fs::path& f) { doc.ExportAsFixedFormat(text(f)); }},
      {"book.pdf", [&](const fs::path& f) { book.ExportAsFixedFormat(text(f)); }},
      {"deck.pdf", [&](const fs::path& f) { deck.ExportAsFixedFormat(text(f), powerpoint::ExportOptions{}); }},
      {"meta.pdf",
       [&](const fs::path& f) {
         // PdfDocument needs an existing file, so the first call creates it by exporting.
         if (!fs::exists(f)) {
           doc.ExportAsFixedFormat(text(f));
           return;
         }
         pdf::PdfDocument pdfDoc;
         pdfDoc.LoadFromFile(text(f));
         pdfDoc.SetXMLMetadata(u"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
         pdfDoc.SaveChanges(false);
       }},
  };
  fs::create_directory(dir / "real");
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.leaf);
    const fs::path file = dir / "real" / c.leaf;
    c.save(file);
    EXPECT_EQ(ModeOf(file), 0644u);  // a new file: the umask's choice
    // After the mode is narrowed to 0600, the next save must keep 0600 and not fall back to the
    // umask's 0644.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    c.save(file);
    EXPECT_EQ(ModeOf(file), 0600u);

    // Through a link in another folder: the link stays and its file is the one replaced.
    const fs::path link = dir / (std::string("link-") + c.leaf);
    // The relative target resolves from the link's own folder, so it names dir/real/leaf.
    fs::create_symlink(fs::path("real") / c.leaf, link);
    const ino_t before = InodeOf(file);
    // The link must remain a symlink and not become a regular file. Its target gets a new inode
    // and keeps mode 0600.
    c.save(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(InodeOf(file), before);  // replaced
    EXPECT_EQ(ModeOf(file), 0600u);
  }
  // No work file stayed behind anywhere.
  size_t entries = 0;
  // The links live in dir, not in real, so exactly one entry per case means no work file was left.
  for (auto& e : fs::directory_iterator(dir / "real")) (void)e, ++entries;
  EXPECT_EQ(entries, std::size(cases));
  ::umask(oldUmask);
}

// A save or an export killed before its rename leaves a work file beside the document:
// opening the document removes those of ended processes, and nothing else.
TEST(SavedFileModes, OpeningADocumentSweepsWhatKilledSavesLeft) {
  testsupport::TempDir dir;
  OfficeApplication word = CreateOleObject(u"Word.Application");
  OfficeApplication excel = CreateOleObject(u"Excel.Application");
  OfficeApplication ppt = CreateOleObject(u"PowerPoint.Application");
  // Saved and closed, so that the open below reads them.
  auto& doc = word.word->Documents().Add();
  doc.SaveAs2(Utf8ToText((dir / "plan.docx").string()));
  doc.Close();
  auto& book = excel.excel->Workbooks().Add();
  book.SaveAs(Utf8ToText((dir / "book.xlsx").string()));
  book.Close(false);
  auto& deck = ppt.powerPoint->Presentations().Add();
  deck.Slides().Add(1);
  deck.SaveAs(Utf8ToText((dir / "deck.pptx").string()));
  deck.Close();
  // A child that exits at once and is reaped gives a pid that belongs to an ended process.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended), alive = std::to_string(::getpid());
  // A work file's name is the document name, this mark, a pid, and a suffix shaped like the hex
  // string.
  const std::string mark = ".~sentravale-work-", hex = "-0123456789abcdef";
  const struct {
    const char* doc;
    const char* pdf;
    std::function<void(const Text&)> open;
  } cases[] = {
      {"plan.docx", "plan.pdf", [&](const Text& f) { word.word->Documents().Open(f); }},
      {"book.xlsx", "book.pdf", [&](const Text& f) { excel.excel->Workbooks().Open(f); }},
      {"deck.pptx", "deck.pdf", [&](const Text& f) { ppt.powerPoint->Presentations().Open(f, 0, 0, -1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    // Stale names carry the ended pid and end in .tmp for a document or .pdf for an export.
    const std::vector<std::string> stale = {c.doc + mark + dead + hex + ".tmp", c.pdf + mark + dead + hex + ".pdf"};
    // These must survive: a work file of this live process, and names without the mark, even one
    // containing the ended pid.
    const std::vector<std::string> kept = {c.doc + mark + alive + hex + ".tmp", std::string(c.pdf) + ".2023.pdf",
                                           std::string(c.pdf) + "." + dead + ".pdf"};
    for (const auto& n : stale) testsupport::WriteFileBytes(dir / n, "x");
    for (const auto& n : kept) testsupport::WriteFileBytes(dir / n, "x");
    // Opening the document is what triggers the sweep.
    c.open(Utf8ToText((dir / c.doc).string()));
    for (const auto& n : stale) EXPECT_FALSE(fs::exists(dir / n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir / n)) << n;
  }
}
