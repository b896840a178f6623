// How much memory opening, marking and saving a large document holds. For each kind (.docx,
// .xlsx, .pptx) a document whose XML parts come to about 1, 4 and 25 MiB is generated; a
// forked child then opens it in its host with the add-in connected, marks it and saves it.
// The child's peak resident memory (ru_maxrss from wait4, so the peaks of the sizes do not
// mix) less what it held before opening is printed per MiB of XML, with the child's CPU
// time. The bench fails (non-zero exit) when a document holds more than 16 MiB per MiB of
// its XML, or when the 25 MiB .docx or .xlsx takes 15 s of CPU or more.
//
// The same bound holds for a new document into which that much plain text is inserted
// through a range, then marked and saved ("typed").
//
// Arguments: the kinds to run (word, excel, powerpoint, typed; none runs all), --sizes=1,4 to pick
// the sizes in MiB, --keep=DIR to keep the generated and saved files there.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "addin_fixture.h"
#include "bench_sessions.h"
#include "office/common/package.h"
#include "office/excel/excel_host.h"
#include "office/office_apps.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace {

namespace fs = std::filesystem;
namespace ppt = office::powerpoint;
using os::Text;
using os::TextFromPath;

constexpr double kMaxMiBPerMiB = 16;
constexpr double kMaxCpuSeconds = 15;  // for the 25 MiB .docx and .xlsx
constexpr double kMiB = 1024.0 * 1024.0;

using benchsessions::ExcelSession;
using benchsessions::PowerPointSession;
using benchsessions::Session;
using benchsessions::WordSession;

// ---- generated documents

const char* const kWords[] = {"the",     "quarterly", "figures", "show",     "a",        "steady",   "rise",
                              "in",      "revenue",   "across",  "all",      "regions",  "while",    "costs",
                              "remained", "flat",     "report",  "contract", "schedule", "delivery", "of",
                              "and",     "for",       "review",  "board",    "approved", "budget",   "plan"};

std::string Words(std::mt19937& rng, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
  }
  return s;
}

// A .docx as a word processor writes one: paragraphs of a few formatted runs (revision ids,
// fonts, sizes, bold and italic), a table now and then, three sections, a header and a
// footer; its document part holds about xmlMiB MiB.
void MakeDocx(const fs::path& file, double xmlMiB, std::mt19937& rng) {
  using office::ooxml::Package;
  const char* w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const char* r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const size_t target = static_cast<size_t>(xmlMiB * kMiB);
  const char* fonts[] = {"Calibri", "Arial", "Times New Roman", "Cambria"};
  const char* aligns[] = {"", "both", "center", ""};
  auto run = [&](std::string& x) {
    x += "<w:r w:rsidRPr=\"00A1B2C3\"><w:rPr>";
    const char* font = fonts[rng() % 4];
    x += std::string("<w:rFonts w:ascii=\"") + font + "\" w:hAnsi=\"" + font + "\" w:cs=\"" + font + "\"/>";
    if (rng() % 4 == 0) x += "<w:b/>";
    if (rng() % 6 == 0) x += "<w:i/>";
    x += "<w:sz w:val=\"" + std::to_string(20 + 2 * (rng() % 3)) + "\"/><w:szCs w:val=\"22\"/></w:rPr>";
    x += "<w:t xml:space=\"preserve\">" + Words(rng, 3 + rng() % 12) + " </w:t></w:r>";
  };
  auto paragraph = [&](std::string& x, const std::string& sectPr) {
    x += "<w:p w:rsidR=\"00D4E5F6\" w:rsidRDefault=\"00D4E5F6\" w:rsidP=\"00123ABC\"><w:pPr>";
    x += "<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/>";
    const char* a = aligns[rng() % 4];
    if (*a) x += std::string("<w:jc w:val=\"") + a + "\"/>";
    x += sectPr + "</w:pPr>";
    const int runs = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < runs; ++i) run(x);
    x += "</w:p>";
  };
  const std::string hdrRefs =
      "<w:headerReference w:type=\"default\" r:id=\"rIdH1\"/><w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>";
  const std::string sectBody = "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                               "w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>";
  std::string x = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"") +
                  w + "\" xmlns:r=\"" + r + "\"><w:body>";
  x.reserve(target + 4096);
  const size_t start = x.size();
  int paragraphs = 0;
  while (x.size() < target) {
    ++paragraphs;
    const size_t done = x.size() - start;
    const bool sectionEnd = done * 3 / target != (done + 600) * 3 / target && done + 600 < target;
    if (paragraphs % 40 == 0) {
      x += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
      for (int row = 0; row < 3; ++row) {
        x += "<w:tr>";
        for (int col = 0; col < 3; ++col) {
          x += "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>";
          paragraph(x, "");
          x += "</w:tc>";
        }
        x += "</w:tr>";
      }
      x += "</w:tbl>";
    }
    paragraph(x, sectionEnd ? "<w:sectPr>" + hdrRefs + sectBody + "</w:sectPr>" : "");
  }
  x += "<w:sectPr>" + hdrRefs + sectBody + "</w:sectPr></w:body></w:document>";
  auto hf = [&](const char* root, const char* text) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:") + root + " xmlns:w=\"" + w +
           "\" xmlns:r=\"" + r + "\"><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:" + root + ">";
  };
  Package pkg;
  pkg.SetDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  pkg.SetDefault("xml", "application/xml");
  pkg.Write("word/document.xml", std::move(x));
  pkg.SetOverride("word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
  pkg.AddRelationship("", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                      "word/document.xml");
  pkg.Write("word/header1.xml", hf("hdr", "Company confidential"));
  pkg.Write("word/footer1.xml", hf("ftr", "Page footer"));
  pkg.SetOverride("word/header1.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
  pkg.SetOverride("word/footer1.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml");
  // The references above name the relationships by these ids.
  pkg.Write("word/_rels/document.xml.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rIdH1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
            "Target=\"header1.xml\"/><Relationship Id=\"rIdF1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
            "Target=\"footer1.xml\"/></Relationships>");
  pkg.Save(TextFromPath(file));
}

// A workbook of one sheet of text and number cells, written by the host. Small ones are
// dense: short cells, some five XML nodes in 34 bytes. A sheet that dense comes to more
// nodes than a package may hold (PackageLimits::maxXmlNodes) well before 25 MiB, so larger
// ones are a table as a list export gives one: an id, an amount and three texts of a
// sentence each (fewer, larger cells, about 17 bytes of XML per node).
bool DenseXlsx(double xmlMiB) {
  return xmlMiB * kMiB / 34 * 5 < 0.8 * double(office::ooxml::PackageLimits{}.maxXmlNodes);
}

void MakeXlsx(const fs::path& file, double xmlMiB, std::mt19937& rng) {
  auto app = office::ooxml::NewExcelApplication();
  office::excel::Workbook& book = app->Workbooks().Add();
  office::excel::Sheet& sheet = book.Worksheets().Item(1);
  if (DenseXlsx(xmlMiB)) {
    // About 34 bytes of the workbook's XML per cell: a number cell, then a text one.
    const int cells = static_cast<int>(xmlMiB * kMiB / 34);
    const int columns = 10;
    for (int i = 0; i < cells; ++i) {
      const int row = i / columns + 1, column = i % columns + 1;
      if (column % 2)
        sheet.SetCell(row, column, os::Utf8ToText(std::to_string(rng() % 100000)));
      else
        sheet.SetCell(row, column, os::Utf8ToText(Words(rng, 2)));
    }
  } else {
    // About 670 bytes of XML a row (sheet and shared strings together).
    const int rows = static_cast<int>(xmlMiB * kMiB / 670);
    for (int row = 1; row <= rows; ++row) {
      sheet.SetCell(row, 1, os::Utf8ToText(std::to_string(row)));
      sheet.SetCell(row, 2, os::Utf8ToText(std::to_string(rng() % 100000) + "." + std::to_string(10 + rng() % 90)));
      for (int column = 3; column <= 5; ++column)
        sheet.SetCell(row, column, os::Utf8ToText(Words(rng, 16 + rng() % 8)));
    }
  }
  book.SaveAs(TextFromPath(file));
}

// A deck of slides with four text boxes each, written by the host.
void MakePptx(const fs::path& file, double xmlMiB, std::mt19937& rng) {
  auto app = office::ooxml::NewPowerPointApplication();
  ppt::Presentation& pres = app->Presentations().Add();
  // About 16 KiB of XML per slide (four boxes of some 3,500 characters), so that the 25 MiB
  // deck stays within the parts a package may hold.
  const int slides = std::max(1, static_cast<int>(xmlMiB * kMiB / 16384));
  for (int i = 1; i <= slides; ++i) {
    ppt::Slide& slide = pres.Slides().Add(i);
    for (int box = 0; box < 4; ++box)
      slide.Shapes().AddTextbox(1, 40, 80 + 100 * float(box), 600, 90).TextFrame().TextRange()->SetText(
          os::Utf8ToText(Words(rng, 520)));
  }
  pres.SaveAs(TextFromPath(file));
}

// The bytes of the package's XML parts (what the bound is per MiB of).
double XmlMiBOf(const fs::path& file) {
  auto pkg = office::ooxml::Package::FromFile(TextFromPath(file));
  size_t bytes = 0;
  for (const std::string& part : pkg.PartNames())
    if (part.size() >= 4 && (part.ends_with(".xml") || part.ends_with(".rels"))) bytes += pkg.Read(part).size();
  return double(bytes) / kMiB;
}

// ---- measuring in a child

long CurrentRssKiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, rss = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// Sets the peak resident size back to what is resident now, so that the peak the parent
// reads is this child's own work.
void ResetPeak() {
  int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd >= 0) {
    if (write(fd, "5", 1) != 1) {
    }
    close(fd);
  }
}

struct ChildResult {
  bool ok = false;
  long baseKiB = 0, peakKiB = 0;
  double cpuSeconds = 0;
};

// Runs work in a forked child; work answers whether it succeeded. setup runs first and is
// not measured (its memory counts as the base).
ChildResult InChild(const std::function<void()>& setup, const std::function<bool()>& work) {
  int fds[2];
  ChildResult res;
  if (pipe(fds) != 0) return res;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setup();
    ResetPeak();
    long base = CurrentRssKiB();
    bool ok = false;
    try {
      ok = work();
    } catch (const std::exception& e) {
      std::printf("  failed: %s\n", e.what());
    } catch (...) {
      std::printf("  failed\n");
    }
    std::fflush(stdout);
    if (write(fds[1], &base, sizeof base) != sizeof base) {
    }
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return res;
  }
  long base = 0;
  if (read(fds[0], &base, sizeof base) != sizeof base) base = 0;
  close(fds[0]);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return res;
  res.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  res.baseKiB = base;
  res.peakKiB = ru.ru_maxrss;
  res.cpuSeconds = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6 + double(ru.ru_stime.tv_sec) +
                   double(ru.ru_stime.tv_usec) * 1e-6;
  return res;
}

struct Kind {
  const char* name;  // argument
  const char* ext;
  std::function<void(const fs::path&, double, std::mt19937&)> make;
  // Opens the file, marks it and saves it to out, in a session set up beforehand.
  std::function<void()> session;
  std::function<bool(const fs::path& in, const fs::path& out)> work;
};

std::unique_ptr<WordSession> gWord;
std::unique_ptr<ExcelSession> gExcel;
std::unique_ptr<PowerPointSession> gPowerPoint;

bool OpenMarkSaveWord(const fs::path& in, const fs::path& out) {
  auto& doc = gWord->app->Documents().Open(TextFromPath(in));
  if (!gWord->framework->ClickRibbon(u"rtSentravaleWord.quickSelect2")) return false;
  doc.SaveAs2(TextFromPath(out));
  return true;
}

bool OpenMarkSaveExcel(const fs::path& in, const fs::path& out) {
  auto& book = gExcel->app->Workbooks().Open(TextFromPath(in));
  if (!gExcel->framework->ClickRibbon(u"rtSentravaleExcel.quickSelect2")) return false;
  book.SaveAs(TextFromPath(out));
  return true;
}

bool OpenMarkSavePowerPoint(const fs::path& in, const fs::path& out) {
  auto& pres = gPowerPoint->app->Presentations().Open(TextFromPath(in));
  std::vector<int> all(static_cast<size_t>(pres.Slides().Count()));
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i) + 1;
  pres.Window().Selection().SelectSlides(all);
  gPowerPoint->module.PowerPoint().addMarker2PowerPoint(addintest::Record("S", "\"a1\"", "PowerPoint"));
  pres.SaveAs(TextFromPath(out));
  return true;
}

// Plain text of about `mib` MiB (ASCII words, a paragraph every 400 characters or so),
// inserted into a new document through its range, then the document marked and saved.
os::Text gTyped;

void MakeTypedText(double mib) {
  std::mt19937 rng(20261215);
  const size_t chars = size_t(mib * kMiB);
  gTyped.clear();
  gTyped.reserve(chars + 64);
  size_t paragraph = 0;
  while (gTyped.size() < chars) {
    for (const char* c = kWords[rng() % std::size(kWords)]; *c; ++c) gTyped.push_back(char16_t(*c));
    gTyped.push_back(u' ');
    if (gTyped.size() - paragraph >= 400) {
      gTyped.back() = u'\r';
      paragraph = gTyped.size();
    }
  }
}

bool TypeMarkSaveWord(const fs::path& out) {
  auto& doc = gWord->app->Documents().Add();
  doc.Content().InsertAfter(gTyped);
  if (!gWord->framework->ClickRibbon(u"rtSentravaleWord.quickSelect2")) return false;
  doc.SaveAs2(TextFromPath(out));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<double> sizes = {1, 4, 25};
  std::vector<std::string> names;
  fs::path keep;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      for (size_t p = 8; p < a.size();) {
        size_t q = a.find(',', p);
        if (q == std::string::npos) q = a.size();
        sizes.push_back(std::atof(a.substr(p, q - p).c_str()));
        p = q + 1;
      }
    } else if (a.rfind("--keep=", 0) == 0) {
      keep = a.substr(7);
    } else if (a.rfind("--", 0) != 0) {
      names.push_back(a);
    }
  }
  const std::vector<Kind> kinds = {
      {"word", "docx", MakeDocx, [] { gWord = std::make_unique<WordSession>(); }, OpenMarkSaveWord},
      {"excel", "xlsx", MakeXlsx, [] { gExcel = std::make_unique<ExcelSession>(); }, OpenMarkSaveExcel},
      {"powerpoint", "pptx", MakePptx, [] { gPowerPoint = std::make_unique<PowerPointSession>(); },
       OpenMarkSavePowerPoint}};
  fs::path dir = keep.empty() ? fs::temp_directory_path() / ("sentravale-bench-memory-" + std::to_string(getpid()))
                              : keep;
  fs::create_directories(dir);
  bool ok = true;
  std::printf("Peak resident memory of opening, marking and saving a document, per MiB of its XML parts "
              "(bound %.0f MiB/MiB)\n",
              kMaxMiBPerMiB);
  for (const Kind& kind : kinds) {
    if (!names.empty() && std::find(names.begin(), names.end(), kind.name) == names.end()) continue;
    std::printf("\n%s (.%s)\n", kind.name, kind.ext);
    for (double size : sizes) {
      char leaf[64];
      std::snprintf(leaf, sizeof leaf, "gen-%g.%s", size, kind.ext);
      const fs::path in = dir / leaf;
      const fs::path out = dir / (std::string("saved-") + leaf);
      // Generated in a child too, so that this process stays small for the next fork.
      ChildResult made = InChild([] {}, [&] {
        std::mt19937 rng(20261214);
        kind.make(in, size, rng);
        return true;
      });
      if (!made.ok) {
        std::printf("  %g MiB: could not generate the document\n", size);
        ok = false;
        continue;
      }
      double xml = 0;
      try {
        xml = XmlMiBOf(in);
      } catch (const std::exception& e) {
        std::printf("  %g MiB: the generated document does not read: %s\n", size, e.what());
        ok = false;
        continue;
      }
      malloc_trim(0);  // what reading it took goes back before the next fork
      std::printf("  %-6g file %8.2f MiB, XML parts %8.2f MiB", size, double(fs::file_size(in)) / kMiB, xml);
      const ChildResult r = InChild(kind.session, [&] { return kind.work(in, out); });
      const double held = double(r.peakKiB - r.baseKiB) / 1024.0;
      const double perMiB = xml > 0 ? held / xml : 0;
      bool within = r.ok && perMiB <= kMaxMiBPerMiB;
      std::printf(": peak %8.1f MiB above %6.1f MiB, %6.2f MiB/MiB, CPU %7.2f s", held, double(r.baseKiB) / 1024.0,
                  perMiB, r.cpuSeconds);
      if ((std::string(kind.name) == "word" || std::string(kind.name) == "excel") && size >= 25) {
        const bool fast = r.cpuSeconds < kMaxCpuSeconds;
        std::printf(" (goal < %.0f s%s)", kMaxCpuSeconds, fast ? "" : " MISSED");
        within = within && fast;
      }
      std::printf("%s%s\n", r.ok ? "" : " FAILED", within ? "" : " EXCEEDED");
      ok = ok && within;
    }
  }
  // Text typed or pasted into a document is held by runs, as text read from a file is.
  if (names.empty() || std::find(names.begin(), names.end(), "typed") != names.end()) {
    std::printf("\nword, plain text inserted through a range, then marked and saved (per MiB of the text)\n");
    for (double size : sizes) {
      const fs::path out = dir / ("typed-" + std::to_string(int(size)) + ".docx");
      const ChildResult r = InChild(
          [&] {
            gWord = std::make_unique<WordSession>();
            MakeTypedText(size);
          },
          [&] { return TypeMarkSaveWord(out); });
      const double held = double(r.peakKiB - r.baseKiB) / 1024.0;
      const double perMiB = held / size;
      const bool within = r.ok && perMiB <= kMaxMiBPerMiB;
      std::printf("  %-6g MiB of text: peak %8.1f MiB above %6.1f MiB, %6.2f MiB/MiB, CPU %7.2f s%s%s\n", size, held,
                  double(r.baseKiB) / 1024.0, perMiB, r.cpuSeconds, r.ok ? "" : " FAILED", within ? "" : " EXCEEDED");
      ok = ok && within;
    }
  }
  if (keep.empty()) fs::remove_all(dir);
  std::printf("\n%s\n", ok ? "Memory goals: all met" : "Memory goals: MISSED");
  return ok ? 0 : 1;
}
