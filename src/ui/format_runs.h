#pragma once
// The character formats of a text story, kept by runs: run i covers the positions from its
// start up to the next run's start (the last one up to the end of the text) and has the format
// with its id; neighbouring runs differ. Each format is kept once per story, with ids in the
// order of first use, and stays where it is (references to it stay valid). The Word host's
// stories and the PowerPoint text stories keep their formats this way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace ui {

struct FormatRun {
  int start;
  uint32_t format;  // the id in the story's FormatSet
};

// The index of the run holding pos in runs sorted by start (0 for a position before the
// first run).
inline size_t RunIndexAt(const std::vector<FormatRun>& runs, int pos) {
  auto it = std::upper_bound(runs.begin(), runs.end(), pos, [](int p, const FormatRun& r) { return p < r.start; });
  return it == runs.begin() ? 0 : static_cast<size_t>(it - runs.begin()) - 1;
}

// The formats of one story by id; Less orders them (formats it finds equal share an id).
template <class Format, class Less>
class FormatSet {
 public:
  FormatSet() = default;
  // Ids point into the set itself: it is neither copied nor moved.
  FormatSet(const FormatSet&) = delete;
  FormatSet& operator=(const FormatSet&) = delete;

  // The id of f, added when it is new.
  uint32_t Id(const Format& f) {
    auto [it, added] = ids_.try_emplace(f, static_cast<uint32_t>(formats_.size()));
    if (added) formats_.push_back(&it->first);
    return it->second;
  }
  const Format& operator[](uint32_t id) const { return *formats_[id]; }

 private:
  std::map<Format, uint32_t, Less> ids_;
  std::vector<const Format*> formats_;
};

}  // namespace ui
