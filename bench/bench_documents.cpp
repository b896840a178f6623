// How the document operations a person waits for grow with the document, and how long the
// send check takes on a mail with large attachments. Each runs the add-in module in the
// in-memory hosts, as the add-in tests do:
//   - saving a Word document with N sections, every header and footer marked;
//   - adding N sheets to an Excel workbook (each one marked as it comes) and saving it;
//   - marking N selected PowerPoint slides and saving the presentation;
// at N = 400, 800, 1600, 3200 (after one untimed warm-up run at the smallest size; the sizes
// timed in interleaved rounds, each keeping its best), printing the growth factor per
// doubling. The bench fails
// (non-zero exit) when a doubling takes more than 2.3 times as long, or when the send check
// of a mail with 20 Office/PDF attachments of 1 MiB each takes 50 ms or more of wall time or
// more than 1.3 times the CPU time of only writing and reading back the same bytes. The check
// verifies attachments on several threads, so its CPU time is the whole process's. For the
// record, it prints what only inflating and only parsing the parts it verifies costs.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "addin/attachment_check.h"
#include "addin/outlook_props.h"
#include "addin/pdf_marking_metadata.h"
#include "addin_fixture.h"
#include "bench_sessions.h"
#include "base/file_replace.h"
#include "bench_goals.h"
#include "office/excel/excel_host.h"
#include "office/office_apps.h"
#include "office/common/package.h"
#include "office/common/pdf_exporter.h"
#include "office/common/xml.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace {

namespace fs = std::filesystem;
namespace ppt = office::powerpoint;
using addintest::Record;
using os::Text;
using os::TextFromPath;

constexpr double kMaxGrowth = 2.3;
constexpr double kSendCheckWallMs = 50;
// The send check may cost at most this much more than only writing and reading back its
// attachments' bytes.
constexpr double kSendCheckCopyRatio = 1.3;
// A size whose run takes longer than this ends the series: the larger ones would only take
// longer still, and the growth is already out of bounds.
constexpr double kGiveUpSeconds = 30;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User and system CPU time of this thread.
void ThreadCpu(double& user, double& sys) {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  user = double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6;
  sys = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6;
}

using benchsessions::ExcelSession;
using benchsessions::PowerPointSession;
using benchsessions::Session;
using benchsessions::WordSession;

class OutlookSession : public Session {
 public:
  ~OutlookSession() override { TearDown(); }
  OutlookSession() {
    Start();
    module.State().config.automaticallyEncryptAllAttachments = false;
  }
};

// One timed operation at size n: prepare builds what it needs (untimed) and answers the
// operation to time.
using Prepare = std::function<std::function<void()>(int n)>;

// CPU time of this thread: the document work runs on it, and a loaded machine adds wall time
// that has nothing to do with the work.
double CpuSeconds() {
  double user = 0, sys = 0;
  ThreadCpu(user, sys);
  return user + sys;
}

// CPU time of one run of the operation at size n.
double TimeOnce(const Prepare& prepare, int n) {
  std::function<void()> op = prepare(n);
  const double t0 = CpuSeconds();
  op();
  return CpuSeconds() - t0;
}

constexpr int kFirstSize = 400, kLastSize = 3200;
constexpr int kMaxRounds = 5;
constexpr double kRoundsBudgetSeconds = 10;

// Times the operation at 400..3200 and prints one line per size; answers whether every
// doubling stays within the bound. One untimed run at the first size comes first, so that the
// first timed one does not pay for caches and the heap growing. The sizes are timed in rounds,
// each round every size once, and each size keeps its least time: a slow spell of a shared
// machine then falls on some round of every size rather than on all runs of one.
bool Scaling(const char* name, const Prepare& prepare) {
  std::printf("\n%s\n", name);
  prepare(kFirstSize)();
  std::vector<int> sizes;
  for (int n = kFirstSize; n <= kLastSize; n *= 2) sizes.push_back(n);
  std::vector<double> best(sizes.size(), 1e30);
  bool gaveUp = false;
  double spent = 0;
  for (int round = 0; round < kMaxRounds && !gaveUp && (round < 2 || spent < kRoundsBudgetSeconds); ++round) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const double t = TimeOnce(prepare, sizes[i]);
      best[i] = std::min(best[i], t);
      spent += t;
      if (t > kGiveUpSeconds && i + 1 < sizes.size()) {
        sizes.resize(i + 1);  // the larger ones would only take longer still
        gaveUp = true;
        break;
      }
    }
  }
  bool ok = true;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::printf("  N = %4d  %10.2f ms CPU", sizes[i], best[i] * 1e3);
    if (i > 0) {
      const double growth = best[i] / best[i - 1];
      const bool within = growth <= kMaxGrowth;
      std::printf("  growth %5.2fx per doubling (bound %.1fx)%s", growth, kMaxGrowth, within ? "" : " EXCEEDED");
      ok = ok && within;
    }
    std::printf("\n");
  }
  if (gaveUp) {
    std::printf("  stopped after N = %d: %.1f s is past the %.0f s a size may take\n", sizes.back(), best.back(),
                kGiveUpSeconds);
    ok = false;
  }
  std::fflush(stdout);
  return ok;
}

bool WordSave() {
  std::unique_ptr<WordSession> s;
  return Scaling("Word: saving a document with N sections, every header and footer marked", [&](int n) {
    s.reset();
    s = std::make_unique<WordSession>();
    office::word::Document& doc = s->app->Documents().Add();  // marked with the default
    for (int i = 1; i < n; ++i) doc.Sections().Add();
    doc.Content().InsertAfter(u"Quarterly figures");
    // The new sections take the marking when it is written again.
    if (!s->framework->ClickRibbon(u"rtSentravaleWord.quickSelect2")) std::printf("  (quick select failed)\n");
    const Text path = TextFromPath(s->File("sections.docx"));
    return std::function<void()>([&doc, path] { doc.SaveAs2(path); });
  });
}

bool ExcelSheets() {
  std::unique_ptr<ExcelSession> s;
  return Scaling("Excel: adding N sheets to a workbook (each marked) and saving it", [&](int n) {
    s.reset();
    s = std::make_unique<ExcelSession>();
    office::excel::Workbook& wb = s->app->Workbooks().Add();  // marked with the default
    const Text path = TextFromPath(s->File("sheets.xlsx"));
    return std::function<void()>([&wb, n, path] {
      for (int i = 0; i < n; ++i) wb.Worksheets().Add();
      wb.SaveAs(path);
    });
  });
}

bool PowerPointSlides() {
  std::unique_ptr<PowerPointSession> s;
  return Scaling("PowerPoint: marking N selected slides and saving the presentation", [&](int n) {
    s.reset();
    s = std::make_unique<PowerPointSession>();
    ppt::Presentation& p = s->app->Presentations().Add();
    for (int i = 1; i <= n; ++i) p.Slides().Add(i);
    s->module.State().TimerPptDefaultMarking->SetEnabled(false);  // the new slides stay unmarked
    std::vector<int> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i + 1;
    p.Window().Selection().SelectSlides(all);
    const Text record = Record("S", "\"a1\"", "PowerPoint");
    auto* module = &s->module;
    const Text path = TextFromPath(s->File("slides.pptx"));
    return std::function<void()>([module, record, &p, path] {
      module->PowerPoint().addMarker2PowerPoint(record);
      p.SaveAs(path);
    });
  });
}

// ---- the send check

constexpr size_t kAttachmentBytes = size_t(1) << 20;
const Text kMarkingName = u"xTestMarking";  // the fixture configuration's marking name

// Text that compresses little (random letters, digits and spaces), so that a file holding it
// is about as large as the text; paragraph > 0 ends a paragraph every that many characters.
Text NoisyText(size_t chars, std::mt19937& rng, size_t paragraph = 0) {
  static const char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .";
  Text t(chars, u' ');
  for (auto& c : t) c = kAlphabet[rng() % 64];
  if (paragraph)
    for (size_t i = paragraph; i < chars; i += paragraph) t[i] = u'\r';
  return t;
}

std::string ReadBytes(const fs::path& p) {
  auto bytes = os::TryReadWholeFile(p);
  return bytes ? *bytes : std::string();
}

// A file of one kind holding `chars` characters of text and the record, written by its host.
std::string MakeAttachment(Session& s, const std::string& ext, size_t chars, std::mt19937& rng) {
  const Text record = Record("R", "", ext == "docx" ? "Word" : ext == "xlsx" ? "Excel" : "PowerPoint");
  const fs::path file = s.File(("fixture." + ext).c_str());
  const Text path = TextFromPath(file);
  if (ext == "docx") {
    auto word = office::ooxml::NewWordApplication();
    office::word::Document& doc = word->Documents().Add();
    doc.Content().InsertAfter(NoisyText(chars, rng, 400));
    doc.Variables().Item(kMarkingName).SetValue(record);
    doc.SaveAs2(path);
  } else if (ext == "xlsx") {
    auto excel = office::ooxml::NewExcelApplication();
    office::excel::Workbook& book = excel->Workbooks().Add();
    const size_t perCell = 1000;
    office::excel::Sheet& sheet = book.Worksheets().Item(1);
    for (size_t row = 0; row * perCell < chars; ++row)
      sheet.SetCell(static_cast<int>(row + 1), 1, NoisyText(std::min(perCell, chars - row * perCell), rng));
    book.CustomDocumentProperties().Add(kMarkingName, false, 4, record);
    book.SaveAs(path);
  } else if (ext == "pptx") {
    auto app = office::ooxml::NewPowerPointApplication();
    ppt::Presentation& pres = app->Presentations().Add();
    ppt::Slide& slide = pres.Slides().Add(1);
    slide.Shapes().AddTextbox(1, 10, 10, 500, 300).TextFrame().TextRange()->SetText(NoisyText(chars, rng, 400));
    pres.CustomDocumentProperties().Add(kMarkingName, false, 4, record);
    pres.SaveAs(path);
  } else {
    office::pdf::FixedDocument doc;
    const size_t perLine = 100, linesPerPage = 60;
    size_t left = chars;
    while (left > 0) {
      office::pdf::FixedPage page;
      office::pdf::FixedBlock block;
      block.left = 36;
      block.top = 36;
      block.width = 520;
      block.height = 760;
      block.fontSize = 6;
      for (size_t l = 0; l < linesPerPage && left > 0; ++l) {
        const size_t n = std::min(perLine, left);
        block.lines.push_back(NoisyText(n, rng));
        left -= n;
      }
      page.blocks.push_back(block);
      doc.pages.push_back(page);
    }
    auto bytes = office::pdf::PdfExporter::Render(doc);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    addin::SetPDFMetadataValue(path, kMarkingName, Record("R"));
  }
  return ReadBytes(file);
}

// A file of the kind of about 1 MiB: sized once, then made again with the text scaled to fit.
std::string AttachmentOfOneMiB(Session& s, const std::string& ext, std::mt19937& rng) {
  size_t chars = kAttachmentBytes;
  std::string bytes = MakeAttachment(s, ext, chars, rng);
  if (bytes.empty()) return bytes;
  chars = size_t(double(chars) * double(kAttachmentBytes) / double(bytes.size()));
  return MakeAttachment(s, ext, chars, rng);
}

// User and system CPU time of the whole process (every thread).
void ProcessCpu(double& user, double& sys) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  user = double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6;
  sys = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6;
}

double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct CheckTimes {
  double wall = 1e30, user = 0, sys = 0;
  double caller = 0;  // CPU time of the calling thread: the least wall time the check can take
  int runs = 0;
  bool allRead = false;  // every attachment's record was read (level 2, nothing to report)
};

// Runs the attachment check on a new mail (marked above its attachments) holding the
// attachments: the best of up to `maxRuns` runs, fewer when they are slow.
CheckTimes TimeCheck(OutlookSession& s, const std::vector<std::pair<Text, const std::string*>>& attachments,
                     int maxRuns) {
  auto insp = s.outlook.NewMail();
  auto mail = insp->CurrentItem();
  addin::SetEmailUserProp(mail, addin::kXCurrentMark, Record("S"));
  for (const auto& [name, bytes] : attachments) mail->Attachments().AddContent(name, *bytes, false);
  CheckTimes best;
  double spent = 0;
  for (; best.runs < maxRuns && (best.runs == 0 || spent < 2.0); ++best.runs) {
    Text summary;
    int level = 0;
    double u0, s0, u1, s1;
    ProcessCpu(u0, s0);
    const double c0 = CpuSeconds();
    const double t0 = WallSeconds();
    s.module.Mail().AttachmentCheck().getEmailWordAttachmentsClassification(summary, level);
    const double wall = WallSeconds() - t0;
    const double caller = CpuSeconds() - c0;
    ProcessCpu(u1, s1);
    spent += wall;
    best.allRead = summary.empty() && level == 2;
    if (wall < best.wall) {
      best.wall = wall;
      best.user = u1 - u0;
      best.sys = s1 - s0;
      best.caller = caller;
    }
  }
  s.outlook.Close(insp);
  return best;
}

// The parts the check verifies in the Office attachments, as they lie in their zips
// (compressed) and inflated.
struct VerifiedPart {
  std::string compressed, inflated;
};

std::vector<VerifiedPart> PartsVerified(const std::vector<std::pair<Text, const std::string*>>& attachments) {
  namespace ox = office::ooxml;
  std::vector<VerifiedPart> out;
  for (const auto& [name, bytes] : attachments) {
    const addin::TAttachmentKind kind = addin::AttachmentKindOfFileName(name);
    if (kind == addin::TAttachmentKind::Pdf || kind == addin::TAttachmentKind::None) continue;
    const ox::OfficeApp app = kind == addin::TAttachmentKind::Word    ? ox::OfficeApp::Word
                              : kind == addin::TAttachmentKind::Excel ? ox::OfficeApp::Excel
                                                                      : ox::OfficeApp::PowerPoint;
    const ox::Package pkg = ox::Package::FromMemory(*bytes);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &err);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!z) std::abort();
    for (const std::string& part : ox::PartsReadToOpen(pkg, app)) {
      VerifiedPart v;
      v.inflated = pkg.Read(part);
      zip_stat_t st;
      zip_stat_init(&st);
      zip_file_t* f = zip_fopen(z, part.c_str(), ZIP_FL_COMPRESSED);
      if (!f || zip_stat(z, part.c_str(), 0, &st) != 0 || st.comp_method != ZIP_CM_DEFLATE) std::abort();
      v.compressed.resize(static_cast<size_t>(st.comp_size));
      if (zip_fread(f, v.compressed.data(), v.compressed.size()) != static_cast<zip_int64_t>(v.compressed.size()))
        std::abort();
      zip_fclose(f);
      out.push_back(std::move(v));
    }
    zip_discard(z);
  }
  return out;
}

volatile uLong crcSink = 0;  // keeps the CRCs computed

// What the machine allows, for the record: only inflating the parts the check verifies
// (zlib, whole, with their CRCs) and only parsing them (pugixml, in place), on one thread.
void PrintFloor(const std::vector<std::pair<Text, const std::string*>>& attachments) {
  const std::vector<VerifiedPart> parts = PartsVerified(attachments);
  size_t compressed = 0, inflated = 0;
  for (const VerifiedPart& v : parts) {
    compressed += v.compressed.size();
    inflated += v.inflated.size();
  }
  std::vector<std::unique_ptr<char[]>> out;
  for (const VerifiedPart& v : parts) out.push_back(std::make_unique_for_overwrite<char[]>(v.inflated.size() + 1));
  auto inflateAll = [&] {
    for (size_t i = 0; i < parts.size(); ++i) {
      z_stream zs{};
      inflateInit2(&zs, -MAX_WBITS);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[i].compressed.data()));
      zs.avail_in = static_cast<uInt>(parts[i].compressed.size());
      zs.next_out = reinterpret_cast<Bytef*>(out[i].get());
      zs.avail_out = static_cast<uInt>(parts[i].inflated.size() + 1);
      if (inflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
      inflateEnd(&zs);
      crcSink = crc32_z(0, reinterpret_cast<const Bytef*>(out[i].get()), parts[i].inflated.size());
    }
  };
  auto parseAll = [&] {
    for (size_t i = 0; i < parts.size(); ++i) {
      std::memcpy(out[i].get(), parts[i].inflated.data(), parts[i].inflated.size());
      pugi::xml_document doc;
      const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single |
                               pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
      if (!doc.load_buffer_inplace(out[i].get(), parts[i].inflated.size(), options, pugi::encoding_auto)) std::abort();
    }
  };
  auto best = [](const std::function<void()>& fn) {
    double b = 1e30;
    for (int i = 0; i < 7; ++i) {
      const double t0 = ProcessSeconds();
      fn();
      b = std::min(b, ProcessSeconds() - t0);
    }
    return b;
  };
  const double inflateTime = best(inflateAll), parseTime = best(parseAll);
  std::printf("  only inflating the %zu parts verified (%zu bytes to %zu, zlib with CRC, one thread): %.2f ms of CPU\n",
              parts.size(), compressed, inflated, inflateTime * 1e3);
  std::printf("  only parsing them (pugixml in place, one thread, after a copy of their bytes): %.2f ms of CPU\n",
              parseTime * 1e3);
}

// The check against only writing and reading back its attachments' bytes, in interleaved
// rounds (alternating which goes first), each side the least process CPU time of a few runs;
// the verdict on the best of each side over all rounds, the median of the rounds' ratios
// printed beside it. Process CPU time, not the calling thread's: the check verifies on
// other threads too.
bool CheckAgainstCopy(const std::function<void()>& check, const std::function<void()>& copy) {
  const int rounds = 7, samples = 3;
  std::printf("\nSend check against writing and reading back the same bytes: %d interleaved rounds, "
              "process CPU time\n", rounds);
  check();
  copy();
  auto bestOf = [&](const std::function<void()>& fn) {
    double b = 1e30;
    for (int i = 0; i < samples; ++i) {
      const double t0 = ProcessSeconds();
      fn();
      b = std::min(b, ProcessSeconds() - t0);
    }
    return b;
  };
  double bestCheck = 1e30, bestCopy = 1e30;
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    double c, a;
    if (r % 2) {
      a = bestOf(copy);
      c = bestOf(check);
    } else {
      c = bestOf(check);
      a = bestOf(copy);
    }
    bestCheck = std::min(bestCheck, c);
    bestCopy = std::min(bestCopy, a);
    ratios.push_back(c / a);
  }
  std::sort(ratios.begin(), ratios.end());
  const double ratio = bestCheck / bestCopy;
  const bool ok = ratio <= kSendCheckCopyRatio;
  std::printf("  %-34s ours %10.2f us  anchor %10.2f us  time  ratio: best %.2fx median %.2fx (goal <= %.2fx) %s\n",
              "attachment check / write + read back", bestCheck * 1e6, bestCopy * 1e6, ratio,
              ratios[ratios.size() / 2], kSendCheckCopyRatio, ok ? "ok" : "MISSED");
  return ok;
}

bool SendCheck() {
  std::printf("\nSend check: the attachment check of a mail with 20 Office/PDF attachments of 1 MiB each\n");
  OutlookSession s;
  std::mt19937 rng(20261213);
  const std::vector<std::string> kinds = {"docx", "xlsx", "pptx", "pdf"};
  std::vector<std::string> files;
  for (const std::string& ext : kinds) files.push_back(AttachmentOfOneMiB(s, ext, rng));
  // One attachment of each kind on its own first: where the time goes.
  std::vector<std::pair<Text, const std::string*>> all;
  size_t total = 0;
  for (size_t k = 0; k < kinds.size(); ++k) {
    const CheckTimes one = TimeCheck(s, {{os::Utf8ToText("one." + kinds[k]), &files[k]}}, 3);
    std::printf("  one %-4s of %zu bytes: wall %9.2f ms, CPU %9.2f ms user + %7.2f ms system%s\n",
                kinds[k].c_str(), files[k].size(), one.wall * 1e3, one.user * 1e3, one.sys * 1e3,
                one.allRead ? "" : " (its record was NOT read)");
    for (int i = 1; i <= 5; ++i) {
      all.emplace_back(os::Utf8ToText("file" + std::to_string(i) + "." + kinds[k]), &files[k]);
      total += files[k].size();
    }
  }
  const CheckTimes t = TimeCheck(s, all, 7);
  const bool ok = t.wall * 1e3 < kSendCheckWallMs;
  std::printf("  all %zu attachments, %zu bytes; every record read: %s\n", all.size(), total, t.allRead ? "yes" : "NO");
  std::printf("  best of %d: wall %.2f ms (goal < %.0f ms)%s, CPU (all threads) %.2f ms user + %.2f ms system, "
              "of which the calling thread %.2f ms\n", t.runs, t.wall * 1e3, kSendCheckWallMs, ok ? " ok" : " MISSED",
              t.user * 1e3, t.sys * 1e3, t.caller * 1e3);

  // Against what the machine allows: only writing the same attachments to the same
  // temporary file and reading each back whole, interleaved with the check in one process.
  auto insp = s.outlook.NewMail();
  auto mail = insp->CurrentItem();
  addin::SetEmailUserProp(mail, addin::kXCurrentMark, Record("S"));
  for (const auto& [name, bytes] : all) mail->Attachments().AddContent(name, *bytes, false);
  const fs::path copy = os::PathFromText(addin::AttachmentTempFileName(u"copy.docx"));
  size_t copied = 0;
  auto writeAndReadBack = [&] {
    for (const auto& [name, bytes] : all) {
      base::ReplaceOptions options;
      options.durable = false;
      base::ReplaceFile(copy, *bytes, options);
      const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
      std::unique_ptr<char[]> back(new char[static_cast<size_t>(st.st_size)]);
      size_t got = 0;
      while (got < static_cast<size_t>(st.st_size)) {
        const ssize_t n = ::read(fd, back.get() + got, static_cast<size_t>(st.st_size) - got);
        if (n <= 0) std::abort();
        got += static_cast<size_t>(n);
      }
      ::close(fd);
      ::unlink(copy.c_str());
      copied += got;
    }
  };
  auto check = [&] {
    Text summary;
    int level = 0;
    s.module.Mail().AttachmentCheck().getEmailWordAttachmentsClassification(summary, level);
  };
  // The bare copy cost on its own, for the record.
  double bare = 1e30;
  for (int i = 0; i < 7; ++i) {
    const double t0 = ProcessSeconds();
    writeAndReadBack();
    bare = std::min(bare, ProcessSeconds() - t0);
  }
  std::printf("  bare copy (write + read back the same %zu bytes): %.2f ms of CPU, %.0f MiB/s\n", total, bare * 1e3,
              double(total) / double(1 << 20) / bare);
  PrintFloor(all);
  const bool ratioOk = CheckAgainstCopy(check, writeAndReadBack);
  s.outlook.Close(insp);
  return ok && t.allRead && ratioOk;
}

}  // namespace

// Arguments name the parts to run (send, powerpoint, excel, word); none runs them all.
int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The heap keeps what it got: handing memory back to the system and taking it again costs
  // more than the work measured on some virtual machines, and not in proportion to it.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  const std::vector<std::pair<std::string, bool (*)()>> parts = {
      {"send", SendCheck}, {"powerpoint", PowerPointSlides}, {"excel", ExcelSheets}, {"word", WordSave}};
  // Flags (such as the --benchmark_min_time that make bench gives every bench) are not part
  // names.
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--", 0) != 0) names.push_back(argv[i]);
  }
  bool ok = true;
  for (const auto& [name, run] : parts) {
    const bool wanted = names.empty() || std::find(names.begin(), names.end(), name) != names.end();
    if (wanted) ok = run() && ok;
  }
  // A prompt the scripted interface did not expect (a refused save, say) is a failure of
  // the run, not a figure.
  if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) {
    std::printf("\nAn operation raised a failure (see above): the figures do not count\n");
    ok = false;
  }
  std::printf("\n%s\n", ok ? "Document goals: all met" : "Document goals: MISSED");
  return ok ? 0 : 1;
}
