// A workbook of 400 to 3,200 worksheets: adding the sheets through Worksheets().Add(), marking
// them as the add-in does (Worksheets().Count() once, then Worksheets().Item(i) taken afresh
// for each sheet), and saving it to zip bytes, each alone and all three together. The summary
// prints how each one's CPU time grows per doubling of the sheet count; linear work stays near 2x.
// A growth above 2.3x of the three together makes the bench exit non-zero (the parts alone,
// some of them microseconds, are shown to see where time goes). Each figure is the best of
// five rounds; each size has an untimed warm-up run before its first timed one.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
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

// Five rounds each; the best one counts (a shared machine only ever adds time).
void Rounds(benchmark::internal::Benchmark* b) {
  b->Arg(400)->Arg(800)->Arg(1600)->Arg(3200)->MinWarmUpTime(0.05)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
      "best", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(ExcelAddSheets)->Apply(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ExcelMarkSheets)->Apply(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ExcelSaveWorkbook)->Apply(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ExcelAddMarkSave)->Apply(Rounds)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's best time in the order of their sheet counts.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.aggregate_name != "best") continue;
      std::string name = r.run_name.function_name;
      if (!times_.count(name)) order_.push_back(name);
      times_[name].push_back(r.GetAdjustedCPUTime());  // CPU time: a loaded machine only adds wall time
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints the growth per doubling; answers whether every one is within the goal.
  bool Summary() const {
    bool ok = true;
    std::printf("\ngrowth per doubling of the sheet count, 400 -> 800 -> 1600 -> 3200 (goal for %s: at most %.1fx):\n", kGoverned,
                kMaxGrowth);
    for (const auto& name : order_) {
      const auto& t = times_.at(name);
      std::printf("  %-20s", name.c_str());
      for (size_t i = 1; i < t.size(); ++i) {
        double g = t[i - 1] > 0 ? t[i] / t[i - 1] : 0.0;
        if (name == kGoverned) ok = ok && g <= kMaxGrowth;
        std::printf(" %6.2fx", g);
      }
      std::printf("\n");
    }
    if (!ok) std::printf("%s grew above %.1fx: the work is not linear in the sheet count\n", kGoverned, kMaxGrowth);
    return ok;
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // The heap keeps what it got: handing memory back to the system and taking it again costs
  // more than the work measured on some virtual machines, and not in proportion to it.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ok = reporter.Summary();
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
