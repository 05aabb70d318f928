// Ripplex: the short water-ripple demo the maze game runs at start-up. Rain drops fall on a pond
// in the 320 x 200 mode for about four seconds, or until a key is pressed, then the text screen
// comes back. It only starts with the launch token the game passes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ripplex/ripplex.h"

#include "game/game.h"
#include "platform/host/program_runner.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/console.h"
#include "platform/runtime/fatal_error.h"
#include "platform/runtime/random.h"
#include "platform/runtime/work.h"
#include "svga/svga.h"
#include "vga/vga.h"
#include "video/video.h"

namespace {

constexpr platform::ProgramInfo kInfo{
    .name = "ripplex",
    .summary = "A water-ripple demo in the 320 x 200 mode; the maze game starts it.",
    .command_tail = "the launch token that the maze game passes.",
    .writes_trace = false,
};

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr uint32_t kTicksToRun = 73;  // about four seconds of 18.2 ticks
// Bit 3 of the VGA status port 3DAh, set during the vertical retrace.
constexpr uint8_t kRetrace = 0x08;

// Two height fields, stored row by row, with 0 for still water. Between steps, now holds the
// current heights and before those of the step before.
struct Pond {
  std::vector<int16_t> now = std::vector<int16_t>(kWidth * kHeight, 0);
  std::vector<int16_t> before = std::vector<int16_t>(kWidth * kHeight, 0);
};

// Sets a 5 x 5 block to one height. Border points are skipped and so stay 0: with cx = 0 only
// columns 1 and 2 change.
void Drop(Pond& pond, int cx, int cy, int16_t depth) {
  for (int y = cy - 2; y <= cy + 2; ++y) {
    for (int x = cx - 2; x <= cx + 2; ++x) {
      if (x > 0 && y > 0 && x < kWidth - 1 && y < kHeight - 1) pond.now[y * kWidth + x] = depth;
    }
  }
}

// One step of the wave: each point moves towards the mean of its neighbours, and loses a little.
void Spread(Pond& pond) {
  // Each point: four neighbours loaded and summed, halved, the point before taken off, the loss,
  // the clamp and the store (docs/SPEED.md).
  platform::WorkPrice({.clocks = 22}).Charge(uint64_t{kHeight - 2} * (kWidth - 2));
  for (int y = 1; y < kHeight - 1; ++y) {
    for (int x = 1; x < kWidth - 1; ++x) {
      const int i = y * kWidth + x;
      int v = ((pond.now[i - 1] + pond.now[i + 1] + pond.now[i - kWidth] + pond.now[i + kWidth]) >> 1) -
              pond.before[i];
      v -= v >> 5;
      pond.before[i] = static_cast<int16_t>(std::clamp(v, -2048, 2047));
    }
  }
  std::swap(pond.now, pond.before);
}

// Light falls on the slope: the water is brighter where it rises towards the upper left.
void Shade(const Pond& pond, std::vector<uint8_t>& pixels) {
  // Each point: the two differences, the quotient by a shift, the row's term, the clamp, the store.
  platform::WorkPrice({.clocks = 18}).Charge(uint64_t{kHeight} * kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int i = y * kWidth + x;
      const int left = x > 0 ? pond.now[i - 1] : 0;
      const int up = y > 0 ? pond.now[i - kWidth] : 0;
      const int slope = (left - pond.now[i]) + (up - pond.now[i]);
      pixels[i] = static_cast<uint8_t>(std::clamp(96 + slope / 4 + y / 8, 0, 255));
    }
  }
}

// Deep blue to white.
void SetWaterPalette() {
  // DAC values run from 0 to 63. Entry 96, still water, is (0, 0, 48); blue is full from entry
  // 141, and entry 255 reaches 63 in all three.
  for (int16_t i = 0; i < 256; ++i) {
    const int16_t blue = static_cast<int16_t>(std::min(63, 16 + i / 3));
    const int16_t green = static_cast<int16_t>(std::max(0, i - 96) * 63 / 159);
    const int16_t red = static_cast<int16_t>(std::max(0, i - 160) * 63 / 95);
    vga::SetPaletteEntry(i, red, green, blue);
  }
}

// The BIOS tick count at 0040:006C, low word first.
uint32_t Ticks() {
  return platform::PeekWord({0x006C, 0x0040}) |
         (static_cast<uint32_t>(platform::PeekWord({0x006E, 0x0040})) << 16);
}

// Service 1 only looks, and returns the zero flag set when no key waits. Service 0 then takes the
// key out, so it is not left for whatever reads the keyboard next.
bool KeyPressed() {
  platform::Regs in, out;
  in.ax = 0x0100;
  platform::Interrupt(0x16, in, out);
  if (out.zero()) return false;
  in.ax = 0x0000;
  platform::Interrupt(0x16, in, out);
  return true;
}

// A retrace already under way is waited out first, so that the caller gets the start of a retrace
// and not its tail.
void WaitForRetrace() {
  while ((platform::PortIn(0x3DA) & kRetrace) != 0) {
  }
  while ((platform::PortIn(0x3DA) & kRetrace) == 0) {
  }
}

std::string_view Trimmed(std::string_view text) {
  // Without the early return for blank text, substr would throw on npos.
  const size_t first = text.find_first_not_of(" \r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \r");
  return text.substr(first, last - first + 1);
}

void RunDemo() {
  // The image lives in the machine's memory, where PutImage reads it. It is allocated before the
  // mode changes, so running out of memory leaves the screen as it was.
  std::optional<platform::FarPtr> block =
      platform::CurrentMachine().Allocate(video::kImageHeaderBytes + kWidth * kHeight);
  if (!block) platform::FatalRuntimeError(platform::RuntimeError::kOutOfMemory);
  const platform::FarPtr image = *block;
  // The header holds the width and height less one: 319 and 199.
  platform::PokeWord(image, kWidth - 1);
  platform::PokeWord(image + 2, kHeight - 1);

  svga::SetMode320x200();
  SetWaterPalette();
  platform::Randomize(vga::TimeSeed());
  Pond pond;
  std::vector<uint8_t> pixels(kWidth * kHeight);
  const uint32_t start = Ticks();
  // The difference is unsigned: if the count falls below start, as at midnight, it becomes huge
  // and the loop ends.
  for (int frame = 0; Ticks() - start < kTicksToRun; ++frame) {
    // Frame 0 gets a drop too, as a flat pond would stay flat.
    if (frame % 6 == 0) {
      Drop(pond, static_cast<int>(platform::Rnd() * kWidth), static_cast<int>(platform::Rnd() * kHeight),
           static_cast<int16_t>(400 + platform::Rnd() * 600));
    }
    Spread(pond);
    Shade(pond, pixels);
    platform::CurrentMachine().memory().CopyIn(
        platform::FarPtr::FromLinear(image.Linear() + video::kImageHeaderBytes), pixels.data(),
        static_cast<uint32_t>(pixels.size()));
    WaitForRetrace();
    video::PutImage(0, 0, image);
    if (KeyPressed()) break;
  }
  svga::RestoreTextMode();
  platform::CurrentMachine().Free(image);
}

}  // namespace

namespace apps {

platform::Program Ripplex() {
  return {kInfo, [](std::string_view command_tail, const platform::HostOptions&) {
    // Checked when the program is run, not when Ripplex() is called, and before any memory is
    // taken or the mode is set.
    if (Trimmed(command_tail) != game::kRipplexToken) {
      platform::PrintLine("Usage: Ripplex.exe TOKEN (the maze game starts this demo)");
      throw platform::ProgramEnd{1};
    }
    RunDemo();
  }};
}

}  // namespace apps
