/*
 * Checks the two screen wipes and the melt by comparing the pixels before and after the call. A
 * test sets a mode, fills the screen with a pattern that makes changes visible, runs the effect
 * and works out from the old picture what each pixel should be now. The wipes run in modes 13h and
 * 12h; the melt runs in 13h only and is also checked for its key polls, its memory and its
 * dependence on the clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/pc_rig.h"
#include "support/screen_probe.h"
#include "vga/vga.h"

namespace vga {
namespace {

using support::GetPixel;
using support::PutPixel;
using support::SetMode;

struct Mode {
  uint8_t number;
  uint32_t width, height;
};
constexpr Mode kMode13{0x13, 320, 200};
constexpr Mode kMode12{0x12, 640, 480};

// Pixels are stored row by row, so (x, y) is at y * width + x in either mode.
std::vector<uint8_t> Screen(const Mode& mode) {
  std::vector<uint8_t> pixels;
  for (uint32_t y = 0; y < mode.height; ++y) {
    for (uint32_t x = 0; x < mode.width; ++x) pixels.push_back(GetPixel(x, y));
  }
  return pixels;
}

// Some colour on every row and column, different along both.
void PaintPattern(const Mode& mode) {
  for (uint32_t y = 0; y < mode.height; ++y) {
    for (uint32_t x = 0; x < mode.width; ++x) {
      // The remainder plus 1 runs from 1 to this number and is never 0, so a black pixel after a
      // wipe was drawn by the wipe.
      uint32_t colours = mode.number == 0x13 ? 255 : 15;
      PutPixel(x, y, static_cast<uint8_t>((1 + x / 7 + 3 * y) % colours + 1));
    }
  }
}

class Wipe : public testing::TestWithParam<Mode> {};

TEST_P(Wipe, TwoLinesSweepToTheMiddleAndLeaveItsColumn) {
  const Mode& mode = GetParam();
  platform::ScopedPc m;
  SetMode(mode.number);
  PaintPattern(mode);
  std::vector<uint8_t> before = Screen(mode);
  WipeScreen(1);
  std::vector<uint8_t> after = Screen(mode);
  for (uint32_t y = 0; y < mode.height; ++y) {
    for (uint32_t x = 0; x < mode.width; ++x) {
      uint32_t i = y * mode.width + x;
      // The columns are the same in both modes. In mode 12h the lines end at 319 and 321 with the
      // old picture in column 320 between them; mode 13h ends at column 319, so only the left line
      // is seen there.
      uint8_t expected = x == 319 || x == 321 ? 15 : x == 320 ? before[i] : 0;
      ASSERT_EQ(after[i], expected) << x << "," << y;
    }
  }
}

TEST_P(Wipe, AGrowingSquareBlacksOutTheWholeScreen) {
  const Mode& mode = GetParam();
  platform::ScopedPc m;
  SetMode(mode.number);
  PaintPattern(mode);
  WipeScreen(2);
  EXPECT_EQ(Screen(mode), std::vector<uint8_t>(mode.width * mode.height, 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, Wipe, testing::Values(kMode13, kMode12),
                         [](const testing::TestParamInfo<Mode>& info) {
                           // The number is written in decimal, so mode 13h appears as Mode19 and
                           // 12h as Mode18.
                           return "Mode" + std::to_string(info.param.number);
                         });

TEST(WipeScreen, OtherModesDrawNothing) {
  platform::ScopedPc m;
  m->AttachProbe();
  SetMode(0x13);
  PaintPattern(kMode13);
  std::vector<uint8_t> before = Screen(kMode13);
  uint64_t bios_calls = m->Calls(0x10);
  // 257 is 0101h: a check of the low byte alone would take it for wipe 1.
  for (int16_t mode : {0, 3, -1, 257}) WipeScreen(mode);
  // Compared before the screen is read again, so that only calls made by WipeScreen could raise
  // the count.
  EXPECT_EQ(m->Calls(0x10), bios_calls);
  EXPECT_EQ(Screen(kMode13), before);
}

TEST(WipeScreen, TextModeIsAnIllegalFunctionCall) {
  support::PcRig rig;
  // No graphics mode is set here, so the call has to fail; the key is there for the error report.
  rig.PushKey();
  EXPECT_THROW(WipeScreen(1), platform::ProgramEnd);
  EXPECT_NE(rig.front_end.console.find("Illegal function call"), std::string::npos);
}

// ---- Melt ----

struct MeltRun {
  std::vector<uint8_t> before, after;
  uint64_t key_polls = 0;
};

// Runs one melt on a fresh machine and returns the picture before and after it. The start time is
// the only thing that varies between runs, apart from the waiting Escape key.
MeltRun Melt(uint32_t start_time_of_day_s, bool escape_first) {
  platform::MachineConfig config;
  config.start_time_of_day_s = start_time_of_day_s;
  platform::ScopedPc m(config);
  m->AttachProbe();
  SetMode(0x13);
  std::vector<uint8_t> pattern(64000);
  // Each row is 5 higher than the one above it, modulo 256, so a block moved down by one row
  // changes each pixel it covers.
  for (uint32_t i = 0; i < 64000; ++i) pattern[i] = static_cast<uint8_t>(i / 320 * 5 + i % 320 / 9);
  m->memory().CopyIn({0, 0xA000}, pattern.data(), 64000);
  // Pushed before the melt starts, so the first poll already finds it.
  if (escape_first) m->Find<platform::KeyboardBios>()->PushKey(0x01, 27);
  uint32_t free_before = m->arena().LargestFreeBytes();
  size_t blocks_before = m->arena().BlockCount();
  MeltScreen();
  EXPECT_EQ(m->arena().LargestFreeBytes(), free_before) << "the block buffer is released";
  EXPECT_EQ(m->arena().BlockCount(), blocks_before);
  MeltRun run;
  run.before = pattern;
  run.after.resize(64000);
  m->memory().CopyOut({0, 0xA000}, run.after.data(), 64000);
  run.key_polls = m->CallsAx(0x16, 0x0100);
  return run;
}

TEST(MeltScreen, SlidesBlocksDownInsideTheScreenAndRepeatsForTheSameClock) {
  MeltRun run = Melt(12 * 3600, false);
  // The keyboard is polled once per step, so this is the length of a full melt.
  EXPECT_EQ(run.key_polls, 3000u);
  EXPECT_NE(run.after, run.before);
  // Blocks come from x 0..318 and y 0..198 and land one row lower: the top row, the bottom row
  // and the last column keep their pixels.
  for (uint32_t x = 0; x < 320; ++x) {
    ASSERT_EQ(run.after[x], run.before[x]) << x;
    ASSERT_EQ(run.after[199 * 320 + x], run.before[199 * 320 + x]) << x;
  }
  for (uint32_t y = 0; y < 200; ++y) ASSERT_EQ(run.after[y * 320 + 319], run.before[y * 320 + 319]);
  // The same clock must give the same blocks, and the later start time below must give others.
  EXPECT_EQ(Melt(12 * 3600, false).after, run.after);
  EXPECT_NE(Melt(15 * 3600 + 7, false).after, run.after);
}

TEST(MeltScreen, EscapeEndsItAfterOneStep) {
  MeltRun run = Melt(12 * 3600, true);
  EXPECT_EQ(run.key_polls, 1u);
  // One 49 x 49 block one row lower: the changes lie within 49 columns and rows 1 to 49 below
  // its top.
  uint32_t left = 320, right = 0, top = 200, bottom = 0;
  // Finds the smallest box around the changed pixels. The start values are inverted, so with no
  // change left stays at 320 and right at 0, which the assertion after the loop catches.
  for (uint32_t i = 0; i < 64000; ++i) {
    if (run.after[i] == run.before[i]) continue;
    left = std::min(left, i % 320);
    right = std::max(right, i % 320);
    top = std::min(top, i / 320);
    bottom = std::max(bottom, i / 320);
  }
  ASSERT_LE(left, right) << "nothing moved";
  // 49 columns span a difference of 48 at most. The box may be smaller than the block where a
  // moved pixel happens to match the old one.
  EXPECT_LE(right - left, 48u);
  EXPECT_LE(bottom - top, 48u);
  for (uint32_t y = top; y <= bottom; ++y) {
    for (uint32_t x = left; x <= right; ++x) {
      // Inside the box each pixel must equal the old pixel directly above it, including those that
      // did not change.
      ASSERT_EQ(run.after[y * 320 + x], run.before[(y - 1) * 320 + x]) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vga
