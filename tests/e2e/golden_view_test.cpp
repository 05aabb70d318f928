// Exact frames of the game: each script in golden/ snaps one frame, which must match the PNG of
// the case's name there pixel for pixel. Headless runs start at noon on the virtual clock, so the
// star sky, seeded from the timer, is the same on every run.
//
// After an intended change of the picture, golden/remake.sh BUILD_DIR (MAZE_GOLDEN_REMAKE=1)
// writes the frames into golden/ instead of comparing them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  const char* name;    // golden/NAME.png
  const char* script;  // golden/SCRIPT.txt
  const char* tail;    // the starting column width; "" for the default, 16
  bool open_levels;    // levels of the test's own in the current directory
};

const GoldenCase kCases[] = {
    {"start_screen", "start_screen", "", false},
    {"width16_plain", "view_plain", "", false},
    {"width16_shaded", "view_shaded", "", false},
    {"width7_plain", "view_plain", "7", false},
    {"width7_shaded", "view_shaded", "7", false},
    {"width1_plain", "view_plain", "1", false},
    {"width1_shaded", "view_shaded", "1", false},
    {"after_blast", "after_blast", "", false},
    {"level_start", "level_start", "", false},
    // Walking the ten shipped levels takes thousands of lines of script; open ones take a few.
    {"champion", "champion", "", true},
    {"failure", "failure", "", false},
};

// The case's name in place of its bytes in test listings.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

fs::path GoldenDir() {
  const char* source = std::getenv("MAZE_SOURCE_DIR");
  if (source && *source) return fs::path(source) / "tests" / "e2e" / "golden";
  return fs::path(__FILE__).parent_path() / "golden";
}

bool Remaking() {
  const char* remake = std::getenv("MAZE_GOLDEN_REMAKE");
  return remake && *remake && std::string(remake) != "0";
}

// Walls of code 1 round each square, empty inside; they win over the shipped files.
void WriteOpenLevels(const e2e::Sandbox& box) {
  for (int level = 0; level < 10; ++level) {
    const int side = level >= 8 ? 51 : 26;
    std::string text;
    for (int x = 0; x < side; ++x) {
      for (int y = 0; y < side; ++y) {
        text += (x == 0 || y == 0 || x == side - 1 || y == side - 1) ? "1\r\n" : "0\r\n";
      }
    }
    box.Write("Maze" + std::to_string(level) + ".VAD", text);
  }
}

std::string Rgb(const e2e::Picture& p, int x, int y) {
  const auto c = p.At(x, y);
  std::ostringstream out;
  out << "(" << int{c[0]} << ", " << int{c[1]} << ", " << int{c[2]} << ")";
  return out.str();
}

// Empty when the pictures are the same; else how many pixels differ and where the first is.
std::string Differences(const e2e::Picture& expected, const e2e::Picture& actual) {
  std::ostringstream out;
  if (expected.width != actual.width || expected.height != actual.height) {
    out << "the frame is " << actual.width << " x " << actual.height << ", expected "
        << expected.width << " x " << expected.height;
    return out.str();
  }
  int count = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (expected.At(x, y) == actual.At(x, y)) continue;
      if (count++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  }
  if (count == 0) return "";
  out << count << " of " << actual.width * actual.height << " pixels differ; the first at ("
      << first_x << ", " << first_y << "): expected " << Rgb(expected, first_x, first_y)
      << ", got " << Rgb(actual, first_x, first_y);
  return out.str();
}

class GoldenView : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenView, TheSnappedFrameIsTheStoredOne) {
  const GoldenCase& c = GetParam();
  const fs::path script = GoldenDir() / (std::string(c.script) + ".txt");
  const fs::path golden = GoldenDir() / (std::string(c.name) + ".png");
  ASSERT_TRUE(fs::exists(script)) << script;

  e2e::Sandbox box;
  if (c.open_levels) WriteOpenLevels(box);
  fs::copy_file(script, box / "play.txt");
  std::vector<std::string> args = {"--headless", "--input", "play.txt"};
  if (*c.tail) args.insert(args.end(), {"--", c.tail});
  e2e::RunResult run = box.Run(e2e::Program("mazegame"), args);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const e2e::Picture actual = e2e::ReadPng(box / "frame.png");
  ASSERT_GT(actual.width, 0) << "the script snapped no readable frame.png";

  if (Remaking()) {
    fs::copy_file(box / "frame.png", golden, fs::copy_options::overwrite_existing);
    std::cout << "wrote " << golden.string() << "\n";
    return;
  }

  const e2e::Picture expected = e2e::ReadPng(golden);
  // Beside the test's output (its working directory), for a look at what changed.
  const fs::path kept = fs::absolute(fs::path("golden_actual") / (std::string(c.name) + ".png"));
  std::error_code ignored;
  fs::remove(kept, ignored);
  const std::string differences =
      expected.width == 0 ? "no readable expected frame; make it with tests/e2e/golden/remake.sh"
                          : Differences(expected, actual);
  if (differences.empty()) return;
  fs::create_directories(kept.parent_path());
  fs::copy_file(box / "frame.png", kept, fs::copy_options::overwrite_existing);
  ADD_FAILURE() << c.name << ": " << differences << "\n  the frame:    " << kept.string()
                << "\n  the expected: " << golden.string();
}

INSTANTIATE_TEST_SUITE_P(Frames, GoldenView, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
