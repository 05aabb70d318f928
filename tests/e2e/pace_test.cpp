// The period PC's pace as a player sees it: the FPS figure while turning in place at the start of
// level 0 is what docs/SPEED.md estimates for a 486DX-33 at each column width.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

struct Width {
  int columns;
  double estimate;  // frames a second, docs/SPEED.md
};

class PaceE2e : public testing::TestWithParam<Width> {};

// The FPS figures the frames show once the figure is of whole seconds of turning.
std::vector<int> FiguresShown(const std::string& trace) {
  std::vector<int> shown;
  const std::string field = "\"FpsShown\":";
  for (size_t at = trace.find(field); at != std::string::npos; at = trace.find(field, at + 1)) {
    shown.push_back(std::stoi(trace.substr(at + field.size())));
  }
  // The figure changes once a second: the first two are of the start, before turning filled one.
  size_t changes = 0, from = 0;
  for (size_t i = 1; i < shown.size() && changes < 2; ++i) {
    if (shown[i] != shown[i - 1]) {
      ++changes;
      from = i;
    }
  }
  return std::vector<int>(shown.begin() + static_cast<ptrdiff_t>(from), shown.end());
}

TEST_P(PaceE2e, TurningInPlaceShowsTheEstimatedFrameRate) {
  // At today's pace; a key every millisecond for four seconds, so that the game never waits for
  // one: it draws a frame as soon as the last is done.
  std::string script = std::string("pace 2\n") + e2e::kEndTheDemo;
  for (int i = 0; i < 4000; ++i) script += "bios 4B 00\nwait 1\n";
  e2e::Sandbox box;
  box.Write("turn.txt", script);
  const e2e::RunResult run =
      box.Run(e2e::Program("mazegame"), {"--headless", "--input", "turn.txt", "--trace",
                                         "trace.jsonl", "--", std::to_string(GetParam().columns)});
  ASSERT_TRUE(run.status == 0 || run.status == 3) << run.err;
  const std::vector<int> figures = FiguresShown(box.Read("trace.jsonl"));
  ASSERT_GE(figures.size(), 4u);
  double sum = 0;
  for (int f : figures) sum += f;
  const double mean = sum / static_cast<double>(figures.size());
  EXPECT_NEAR(mean, GetParam().estimate, GetParam().estimate / 4)
      << "column width " << GetParam().columns;
}

INSTANTIATE_TEST_SUITE_P(ColumnWidths, PaceE2e,
                         testing::Values(Width{16, 17}, Width{7, 14}, Width{1, 4}),
                         [](const testing::TestParamInfo<Width>& info) {
                           return "width" + std::to_string(info.param.columns);
                         });

}  // namespace
