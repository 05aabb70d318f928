#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"
#include "platform/runtime/random.h"
#include "vga/screen_graphics_internal.h"
#include "vga/vga.h"

namespace vga {
namespace {

constexpr platform::FarPtr kTickCount{0x046C, 0};
constexpr double kSecondsPerTick = 65536.0 / 1193182.0;
constexpr int kMeltSteps = 3000;
constexpr int32_t kBlockSize = 49;
constexpr uint32_t kBlockBufferBytes = 3001 * 2;
constexpr uint8_t kEscape = 27;

// TIMER: seconds since midnight from the BIOS tick count, in single precision.
float TimeOfDay() {
  uint32_t ticks =
      platform::PeekWord(kTickCount) | (uint32_t{platform::PeekWord(kTickCount + 2)} << 16);
  return static_cast<float>(ticks * kSecondsPerTick);
}

// A fresh seed from the clock before the draw: within one tick every draw gives the same number.
int32_t SeededDraw(double range) {
  platform::Randomize(TimeOfDay());
  return static_cast<int32_t>(std::floor(static_cast<double>(platform::Rnd()) * range));
}

// INKEY$: the character of a waiting key, taken; 0 for none and for extended keys.
uint8_t PendingKey() {
  platform::Regs r;
  r.ax = 0x0100;
  platform::Interrupt(0x16, r, r);
  if (r.zero()) return 0;
  r.ax = 0x0000;
  platform::Interrupt(0x16, r, r);
  return r.al();
}

}  // namespace

void WipeScreen(int16_t mode) {
  if (mode != 1 && mode != 2) return;
  internal::GraphicsScreen screen = internal::CurrentScreen();
  if (mode == 1) {
    // Each line erases the one it drew a step before; the middle column is never reached
    // (docs/QUIRKS.md).
    for (int32_t i = 0; i <= 319; ++i) {
      internal::VerticalLine(screen, i, 0, 480, 15);
      internal::VerticalLine(screen, i - 1, 0, 480, 0);
      internal::VerticalLine(screen, 640 - i, 0, 480, 15);
      internal::VerticalLine(screen, 641 - i, 0, 480, 0);
    }
    return;
  }
  for (int32_t j = 0; j <= 320; ++j) {
    internal::BoxOutline(screen, 320 - j, 175 - j, 320 + j, 175 + j, 0);
  }
}

void MeltScreen() {
  internal::GraphicsScreen screen = internal::CurrentScreen();
  platform::Machine& machine = platform::CurrentMachine();
  std::optional<platform::FarPtr> buffer = machine.Allocate(kBlockBufferBytes);
  if (!buffer) platform::FatalRuntimeError(platform::RuntimeError::kOutOfMemory);
  for (int step = 0; step < kMeltSteps; ++step) {
    // Reseeded before each draw (docs/QUIRKS.md): x and y mostly come from the same number.
    int32_t x = SeededDraw(271);
    int32_t y = SeededDraw(150);
    internal::GetBlock(screen, x, y, kBlockSize, kBlockSize, *buffer);
    internal::PutBlock(screen, x, y + 1, *buffer);
    if (PendingKey() == kEscape) break;
  }
  machine.Free(*buffer);
}

}  // namespace vga
