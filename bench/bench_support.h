#pragma once
// What the benches share: a console reporter that keeps every run's figure by benchmark name
// for the summary a bench prints after its runs, and the run itself.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

// Keeps each benchmark's speed: its items per second where it counts items, else its bytes
// per second.
class SpeedReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      for (const char* counter : {"bytes_per_second", "items_per_second"}) {
        auto c = r.counters.find(counter);
        if (c != r.counters.end()) speed_[r.benchmark_name()] = c->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  std::map<std::string, double> speed_;
};

// Runs the registered benchmarks through reporter, then prints its Summary().
template <class Reporter>
int RunAndSummarise(int argc, char** argv, Reporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsupport
