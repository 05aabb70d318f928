#include <cstdint>

#include "platform/machine/machine.h"
#include "vga/vga.h"

namespace vga {
namespace {

// The BIOS data area, reached from segment 0 as the module always has.
constexpr platform::FarPtr kKeyboardFlags{0x0417, 0};
constexpr platform::FarPtr kBufferHead{0x041A, 0};
constexpr platform::FarPtr kBufferTail{0x041C, 0};
constexpr platform::FarPtr kTickCount{0x046C, 0};
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kTimerCounter0 = 0x40;
constexpr uint8_t kCtrlBreakVector = 0x1B;
constexpr uint8_t kUserTickVector = 0x1C;

constexpr uint8_t kCapsLock = 0x40;
constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kScrollLock = 0x10;

}  // namespace

void FlushKeyboard() {
  // Only the low bytes: the buffer lives inside the data area's first 256 bytes.
  platform::PokeByte(kBufferHead, platform::PeekByte(kBufferTail));
}

int16_t ReadKeyboardPort() { return platform::PortIn(kKeyboardData); }

void SetLockKey(int16_t which, int16_t state) {
  uint8_t mask;
  switch (which) {
    case 1: mask = kCapsLock; break;
    case 2: mask = kNumLock; break;
    case 3: mask = kScrollLock; break;
    default: return;
  }
  uint8_t flags = platform::PeekByte(kKeyboardFlags);
  if (state == 1) {
    flags |= mask;
  } else if (which != 2 || state == 0) {
    // Num Lock only clears on an explicit 0; the other two clear on anything but 1.
    flags &= static_cast<uint8_t>(~mask);
  }
  platform::PokeByte(kKeyboardFlags, flags);
}

void DisableCtrlBreak() {
  // One dword write: no Ctrl-Break can be taken with the vector half written.
  platform::Machine& m = platform::CurrentMachine();
  m.interrupts().SetVector(kCtrlBreakVector, m.interrupts().GetVector(kUserTickVector));
}

int32_t TimeSeed() {
  uint32_t p = 255u - platform::PortIn(kTimerCounter0);
  uint32_t t0 = platform::PeekByte(kTickCount);
  uint32_t t1 = platform::PeekByte(kTickCount + 1);
  uint32_t t2 = platform::PeekByte(kTickCount + 2);
  // Wraps like the 32-bit register it was; a day's tick counts stay below 2^31.
  return static_cast<int32_t>(((t2 * 65536 + t1 * 256 + t0) * 256) + p);
}

}  // namespace vga
