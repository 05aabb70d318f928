#pragma once

// The figures of `make bench-run`: a benchmark NAME/measured set against NAME/reference, both run
// in the same program, and the summary (bench/summary.py) compares the ratio of their fastest
// repetitions with the target the measured one carries.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

enum class Figure {
  kTimeAtMost,   // measured time / reference time, at most the target
  kSpeedAtLeast, // reference time / measured time, at least the target
  kMsAtMost,     // the measured time alone, in milliseconds, at most the target
  kSpeedInfo,    // reference time / measured time, shown for information, with no target
};

// Marks `state` as the measured side of a figure (or a figure alone, for kMsAtMost).
inline void SetFigure(benchmark::State& state, Figure kind, double target) {
  state.counters["figure_kind"] = static_cast<double>(kind);
  state.counters["figure_target"] = target;
}

// Registers NAME/measured and NAME/reference. A reference that is not there (nullptr) leaves the
// measured benchmark alone.
inline void RegisterPair(const std::string& name, Figure kind, double target,
                         std::function<void(benchmark::State&)> measured,
                         std::function<void(benchmark::State&)> reference) {
  benchmark::RegisterBenchmark((name + "/measured").c_str(),
                               [measured, kind, target](benchmark::State& state) {
                                 measured(state);
                                 SetFigure(state, kind, target);
                               });
  if (reference) benchmark::RegisterBenchmark((name + "/reference").c_str(), reference);
}

}  // namespace bench
