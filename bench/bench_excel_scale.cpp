// A workbook of 400 to 3,200 worksheets: adding the sheets through Worksheets().Add(), marking
// them as the add-in does (Worksheets().Count() once, then Worksheets().Item(i) taken afresh
// for each sheet), and saving it to zip bytes, each alone and all three together. The summary
// prints how each one's CPU time grows per doubling of the sheet count; linear work stays near 2x.
// A growth above 2.3x of the three together makes the bench exit non-zero (the parts alone,
// some of them microseconds, are shown to see where time goes). Each figure is the best of
// nine rounds, run in a random interleaving of the sizes; each size has an untimed warm-up
// run before its first timed one.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "office/excel/excel_host.h"
#include "office/office_formats.h"

namespace excel = office::excel;
using office::ooxml::WorkbookFormat;

namespace {

constexpr double kMaxGrowth = 2.3;
constexpr const char* kGoverned = "ExcelAddMarkSave";

void AddSheets(excel::Workbook& wb, int n) {
  for (int i = 1; i < n; ++i) wb.Worksheets().Add();
}

void MarkSheets(excel::Application& app) {
  const int n = app.ActiveWorkbook().Worksheets().Count();
  for (int i = 1; i <= n; ++i) {
    excel::PageSetup& ps = app.ActiveWorkbook().Worksheets().Item(i).PageSetup();
    ps.SetCenterHeader(u"SECRET");
    ps.SetCenterFooter(u"SECRET");
  }
}

void ExcelAddSheets(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    excel::Application app;
    excel::Workbook& wb = app.Workbooks().Add();
    state.ResumeTiming();
    AddSheets(wb, n);
    benchmark::DoNotOptimize(wb.Sheets().Count());
  }
}

void ExcelMarkSheets(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  excel::Application app;
  AddSheets(app.Workbooks().Add(), n);
  for (auto _ : state) MarkSheets(app);
}

void ExcelSaveWorkbook(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  excel::Application app;
  AddSheets(app.Workbooks().Add(), n);
  MarkSheets(app);
  for (auto _ : state) benchmark::DoNotOptimize(WorkbookFormat::SavePackage(app.ActiveWorkbook()).ToBytes());
}

void ExcelAddMarkSave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    excel::Application app;
    AddSheets(app.Workbooks().Add(), n);
    MarkSheets(app);
    benchmark::DoNotOptimize(WorkbookFormat::SavePackage(app.ActiveWorkbook()).ToBytes());
  }
}

// Nine rounds each; the best one counts (a shared machine only ever adds time, and with five
// a slow spell over one size's rounds was seen to pass for growth).
void Rounds(benchmark::internal::Benchmark* b) {
  b->Arg(400)->Arg(800)->Arg(1600)->Arg(3200)->MinWarmUpTime(0.05)->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics(
      "best", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(ExcelAddSheets)->Apply(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ExcelMarkSheets)->Apply(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ExcelSaveWorkbook)->Apply(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ExcelAddMarkSave)->Apply(Rounds)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's best time by sheet count.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.aggregate_name != "best") continue;
      std::string name = r.run_name.function_name;
      // CPU time: a loaded machine only adds wall time. Runs arrive in any order of sizes.
      times_[name][std::stoi(r.run_name.args)] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints the growth per doubling; answers whether every one is within the goal.
  bool Summary() const {
    bool ok = true;
    std::printf("\ngrowth per doubling of the sheet count, 400 -> 800 -> 1600 -> 3200 (goal for %s: at most %.1fx):\n", kGoverned,
                kMaxGrowth);
    for (const char* name : {"ExcelAddSheets", "ExcelMarkSheets", "ExcelSaveWorkbook", kGoverned}) {
      if (!times_.count(name)) continue;  // filtered out
      std::vector<double> t;  // by sheet count
      for (const auto& [sheets, time] : times_.at(name)) t.push_back(time);
      std::printf("  %-20s", name);
      for (size_t i = 1; i < t.size(); ++i) {
        double g = t[i - 1] > 0 ? t[i] / t[i - 1] : 0.0;
        if (std::string_view(name) == kGoverned) ok = ok && g <= kMaxGrowth;
        std::printf(" %6.2fx", g);
      }
      std::printf("\n");
    }
    if (!ok) std::printf("%s grew above %.1fx: the work is not linear in the sheet count\n", kGoverned, kMaxGrowth);
    return ok;
  }

 private:
  std::map<std::string, std::map<int, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // The heap keeps what it got: handing memory back to the system and taking it again costs
  // more than the work measured on some virtual machines, and not in proportion to it.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  // The sizes' rounds run in a random interleaving, so that a slow spell of the machine falls
  // on several sizes rather than on every round of one.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ok = reporter.Summary();
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
