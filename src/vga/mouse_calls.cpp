#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"
#include "vga/vga.h"

namespace vga {
namespace {

constexpr uint16_t kCodeSize = 57;
constexpr uint16_t kRegisterBlock = kCodeSize;  // AX, BX, CX, DX words after the code
constexpr uint16_t kDataSize = kCodeSize + 4 * 2;

// The module's data items: the routine, two hexadecimal digits a byte. It saves BP and points
// it at the four addresses, loads AX, BX, CX, DX through them, sets ES to DS, calls INT 33h,
// stores the four registers back and returns far with the 8 bytes of arguments removed; SI,
// DI and ES are kept for the caller.
constexpr std::array<std::string_view, kCodeSize> kDataItems = {
    "55", "89", "E5", "56", "57", "06", "8B", "76", "0C", "8B", "04", "8B", "76", "0A", "8B", "1C",
    "8B", "76", "08", "8B", "0C", "8B", "76", "06", "8B", "14", "1E", "07", "CD", "33", "8B", "76",
    "0C", "89", "04", "8B", "76", "0A", "89", "1C", "8B", "76", "08", "89", "0C", "8B", "76", "06",
    "89", "14", "07", "5F", "5E", "5D", "CA", "08", "00",
};

// READ of the next item; past the last one the program ends with "Out of DATA", so the routine
// can be built once (docs/QUIRKS.md).
std::string_view ReadDataItem() {
  VgaState& s = State();
  if (s.DataPointer >= kDataItems.size()) {
    platform::FatalRuntimeError(platform::RuntimeError::kOutOfData);
  }
  return kDataItems[s.DataPointer++];
}

// VAL("&H" + text): hexadecimal digits up to the first character that is not one.
uint16_t HexValue(std::string_view text) {
  uint16_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      break;
    }
    v = static_cast<uint16_t>(v * 16 + digit);
  }
  return v;
}

platform::FarPtr Register(int i) {
  return State().MouseData + static_cast<uint32_t>(kRegisterBlock + 2 * i);
}

void Call(int16_t ax, int16_t bx, int16_t cx, int16_t dx) { DriverMouseCall(ax, bx, cx, dx); }

}  // namespace

void DriverMouseCall(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
  const VgaState& s = State();
  // Calling an empty routine would run whatever lies at its address.
  if (s.MouseCode.size() != kCodeSize) {
    platform::FatalRuntimeError(platform::RuntimeError::kIllegalFunctionCall);
  }
  // The routine works on the variables in the data segment, where its register block lives.
  int16_t* vars[4] = {&ax, &bx, &cx, &dx};
  for (int i = 0; i < 4; ++i) platform::PokeWord(Register(i), static_cast<uint16_t>(*vars[i]));
  platform::Regs r;
  r.ax = platform::PeekWord(Register(0));
  r.bx = platform::PeekWord(Register(1));
  r.cx = platform::PeekWord(Register(2));
  r.dx = platform::PeekWord(Register(3));
  r.ds = s.MouseData.segment;
  r.es = r.ds;
  platform::Interrupt(0x33, r, r);
  platform::PokeWord(Register(0), r.ax);
  platform::PokeWord(Register(1), r.bx);
  platform::PokeWord(Register(2), r.cx);
  platform::PokeWord(Register(3), r.dx);
  for (int i = 0; i < 4; ++i) *vars[i] = static_cast<int16_t>(platform::PeekWord(Register(i)));
}

int16_t DriverMouseInit() {
  VgaState& s = State();
  if (s.MouseData == platform::FarPtr{}) {
    std::optional<platform::FarPtr> block = platform::CurrentMachine().Allocate(kDataSize);
    if (!block) platform::FatalRuntimeError(platform::RuntimeError::kOutOfMemory);
    s.MouseData = *block;
  }
  s.MouseCode.assign(kCodeSize, ' ');
  for (uint16_t i = 0; i < kCodeSize; ++i) {
    s.MouseCode[i] = static_cast<char>(HexValue(ReadDataItem()));
  }
  for (uint16_t i = 0; i < kCodeSize; ++i) {
    platform::PokeByte(s.MouseData + i, static_cast<uint8_t>(s.MouseCode[i]));
  }
  // The reset's status is not looked at: 0 either way.
  Call(0, 0, 0, 0);
  Call(0x20, 0, 0, 0);
  return 0;
}

void DriverMouseHide() { Call(2, 0, 0, 0); }

void DriverMouseShow() { Call(1, 0, 0, 0); }

void DriverMouseMove(int16_t& x, int16_t& y) {
  int16_t ax = 4, bx = 0;
  DriverMouseCall(ax, bx, x, y);
}

void DriverMouseRange(int16_t& xmin, int16_t& ymin, int16_t& xmax, int16_t& ymax) {
  int16_t ax = 7, bx = 0;
  DriverMouseCall(ax, bx, xmin, xmax);
  ax = 8;
  bx = 0;
  DriverMouseCall(ax, bx, ymin, ymax);
}

void DriverMouseRead(int16_t& left, int16_t& right, int16_t& x, int16_t& y) {
  int16_t ax = 3, bx = 0, cx = 0, dx = 0;
  DriverMouseCall(ax, bx, cx, dx);
  x = cx;
  y = dx;
  left = (bx & 1) ? -1 : 0;
  right = (bx & 2) ? -1 : 0;
}

}  // namespace vga
