// Marking the selected slides takes the selection's slide range afresh for every slide (the
// object-model calls of the PowerPoint marking: SlideRange.Count once, then SlideRange.Item(i)
// with the range read again, a tag and a text box per slide). The summary prints how the time
// grows per doubling of the slide count; linear work stays near 2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>
#include <vector>

#include "bench_support.h"
#include "office/powerpoint/powerpoint_host.h"

namespace ppt = office::powerpoint;

namespace {

void MarkSelectedSlides(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ppt::Application app;
    ppt::Presentation& pres = app.Presentations().Add();
    for (int i = 1; i <= n; ++i) pres.Slides().Add(i);
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.rbegin(), all.rend(), 1);  // selected from the last slide back
    app.ActiveWindow().Selection().SelectSlides(all);
    state.ResumeTiming();
    const int count = app.ActiveWindow().Selection().SlideRange().Count();
    for (int i = 1; i <= count; ++i) {
      ppt::Slide& slide = app.ActiveWindow().Selection().SlideRange().Item(i);
      slide.Tags().Add(u"xMarkingName", u"{\"x-class\":\"C\"}");
      slide.Shapes().AddTextbox(1, 0, 500, 960, 40).SetName(u"Sentravale");
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(MarkSelectedSlides)->RangeMultiplier(2)->Range(100, 800)->Unit(benchmark::kMillisecond);

class Reporter : public benchsupport::SpeedReporter {
 public:
  void Summary() const {
    std::printf("\nslides per second (a linear walk keeps this roughly flat):\n");
    for (const auto& [name, speed] : speed_) std::printf("  %-32s %12.0f\n", name.c_str(), speed);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchsupport::RunAndSummarise(argc, argv, reporter);
}
