// Saving a Word document whose sections each get new headers and footers, at 100 to 800
// sections: the time per save should grow with the document, and the summary prints the
// growth factor per doubling.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "office/office_formats.h"

namespace {

using namespace office;

void BM_WordSaveSections(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  word::Application app;
  word::Document& doc = app.Documents().Add();
  for (int i = 1; i < n; ++i) doc.Sections().Add();
  for (int s = 1; s <= n; ++s) {
    for (int i = 1; i <= 3; ++i) {
      doc.Sections().Item(s).Headers().Item(i).Range().SetText(u"Header");
      doc.Sections().Item(s).Footers().Item(i).Range().SetText(u"Footer");
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(ooxml::WordFormat::SavePackage(doc));
}
BENCHMARK(BM_WordSaveSections)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);

class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times_.push_back(r.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    for (size_t i = 1; i < times_.size(); ++i)
      std::printf("growth per doubling %zu: %.2fx\n", i, times_[i - 1] > 0 ? times_[i] / times_[i - 1] : 0.0);
  }

 private:
  std::vector<double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
