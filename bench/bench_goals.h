#pragma once
// The goals a bench holds the engine to: each compares one of ours with its anchor (OpenSSL
// or LZ4), measured in the same process in interleaved rounds. The machine is shared, so a
// single figure means little: every round times both sides back to back (in alternating
// order), each as the least thread CPU time per call over a few samples; the verdict is
// taken on the best time of each side over all rounds, and the median of the per-round
// ratios is printed beside it.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace benchgoals {

struct Goal {
  std::string name;
  std::function<void()> ours, anchor;
  // Speed: ours must reach at least `bar` times the anchor's speed. Time: ours may take at
  // most `bar` times the anchor's time.
  enum Kind { Speed, Time } kind;
  double bar;
};

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Calls per sample so that a sample takes about `target` seconds.
inline int Calibrate(const std::function<void()>& fn, double target) {
  int calls = 1;
  for (;;) {
    double t0 = ThreadSeconds();
    for (int i = 0; i < calls; ++i) fn();
    double dt = ThreadSeconds() - t0;
    if (dt >= target / 4 || calls >= (1 << 24)) {
      double per = dt / calls;
      return std::max(1, int(target / std::max(per, 1e-9)));
    }
    calls *= 4;
  }
}

// The least CPU time per call over `samples` samples of `calls` calls.
inline double BestPerCall(const std::function<void()>& fn, int calls, int samples) {
  double best = 1e30;
  for (int s = 0; s < samples; ++s) {
    double t0 = ThreadSeconds();
    for (int i = 0; i < calls; ++i) fn();
    best = std::min(best, (ThreadSeconds() - t0) / calls);
  }
  return best;
}

// Runs every goal for `rounds` rounds and prints one line per goal; answers whether all
// goals hold.
inline bool RunGoals(const char* title, const std::vector<Goal>& goals, int rounds = 7, double sampleSecs = 0.01,
                     int samples = 5) {
  std::printf("\n%s: %d interleaved rounds, ours against the anchor in the same run\n", title, rounds);
  bool all = true;
  for (const Goal& g : goals) {
    g.ours();
    g.anchor();  // warm caches and lazily built tables
    int nOurs = Calibrate(g.ours, sampleSecs), nAnchor = Calibrate(g.anchor, sampleSecs);
    std::vector<double> ratios;
    double bestOurs = 1e30, bestAnchor = 1e30;
    for (int r = 0; r < rounds; ++r) {
      double o, a;
      if (r % 2) {
        a = BestPerCall(g.anchor, nAnchor, samples);
        o = BestPerCall(g.ours, nOurs, samples);
      } else {
        o = BestPerCall(g.ours, nOurs, samples);
        a = BestPerCall(g.anchor, nAnchor, samples);
      }
      bestOurs = std::min(bestOurs, o);
      bestAnchor = std::min(bestAnchor, a);
      ratios.push_back(g.kind == Goal::Speed ? a / o : o / a);
    }
    std::sort(ratios.begin(), ratios.end());
    double median = ratios[ratios.size() / 2];
    double best = g.kind == Goal::Speed ? bestAnchor / bestOurs : bestOurs / bestAnchor;
    bool ok = g.kind == Goal::Speed ? best >= g.bar : best <= g.bar;
    all = all && ok;
    std::printf("  %-34s ours %10.2f us  anchor %10.2f us  %s ratio: best %.2fx median %.2fx (goal %s %.2fx) %s\n",
                g.name.c_str(), bestOurs * 1e6, bestAnchor * 1e6, g.kind == Goal::Speed ? "speed" : "time ", best,
                median, g.kind == Goal::Speed ? ">=" : "<=", g.bar, ok ? "ok" : "MISSED");
  }
  std::fflush(stdout);
  return all;
}

}  // namespace benchgoals
