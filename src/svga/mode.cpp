/*
 * Finds a VESA mode by asking the video BIOS about one mode number after another, sets the match,
 * and brings the text screen back. Interrupts made here go through the InRegs and OutRegs of the
 * program's single SvgaState, so each call overwrites the registers of the one before. The
 * ModeInfo block in that state describes the mode in use, and an XResolution of 0 in it stands for
 * text mode. SetColorDepth only stores a choice, so it has to come before the SetScreenMode call
 * it is meant for. The mouse calls use the same register records through interrupt 33h.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"
#include "svga/svga.h"
#include "svga/svga_internal.h"
#include "video/video.h"

namespace svga {
namespace {

constexpr uint16_t kFirstVesaMode = 0x100;
// The last number is tried too, so a search without a match makes 769 queries.
constexpr uint16_t kLastVesaMode = 0x400;
constexpr int16_t kMode13h = 0x13;

struct Wanted {
  uint8_t bits;
  uint8_t red, green, blue;  // 0: not compared
};

// Any depth other than 1 to 3 asks for 8 bits per pixel. Depths 1 and 2 differ in green: 5-5-5
// against 5-6-5.
Wanted WantedFor(int16_t depth) {
  switch (depth) {
    case 1: return {15, 5, 5, 5};
    case 2: return {16, 5, 6, 5};
    case 3: return {32, 8, 8, 8};
    default: return {8, 0, 0, 0};
  }
}

uint8_t ByteAt(platform::FarPtr record, uint16_t offset) {
  return platform::PeekByte(record + offset);
}
uint16_t WordAt(platform::FarPtr record, uint16_t offset) {
  return platform::PeekWord(record + offset);
}

// VESA function 4F01h into `record`; the status is not examined.
void QueryMode(uint16_t mode, platform::FarPtr record) {
  SvgaState& s = State();
  // Cleared first so that no register left from an earlier call reaches the BIOS.
  s.InRegs = platform::Regs{};
  s.InRegs.ax = 0x4F01;
  s.InRegs.cx = mode;
  s.InRegs.es = record.segment;
  s.InRegs.di = record.offset;
  CallInterrupt(0x10);
}

void SetBiosMode(uint8_t mode) {
  SvgaState& s = State();
  s.InRegs = platform::Regs{};
  s.InRegs.ax = mode;
  CallInterrupt(0x10);
}

void CallMouse(uint16_t function, uint16_t bx, uint16_t cx, uint16_t dx) {
  SvgaState& s = State();
  s.InRegs = platform::Regs{};
  s.InRegs.ax = function;
  s.InRegs.bx = bx;
  s.InRegs.cx = cx;
  s.InRegs.dx = dx;
  CallInterrupt(0x33);
}

// Back to text mode, the message on its own line, optionally a wait for a key, program end.
[[noreturn]] void EndWithMessage(std::string_view message, bool wait_for_key) {
  // The mode switch comes first so that the message lands on a text screen.
  RestoreTextMode();
  platform::EndInFailure({.message = message, .wait_for_key = wait_for_key});
}

void EndWithoutVesa() { EndWithMessage("VESA not supported", true); }

}  // namespace

namespace internal {

// Failure ends in the out-of-memory runtime error, so callers use the result unchecked. The block
// belongs to the caller, who frees it or keeps it.
platform::FarPtr AllocateOrFail(uint32_t bytes) {
  std::optional<platform::FarPtr> block = platform::CurrentMachine().Allocate(bytes);
  if (!block) platform::FatalRuntimeError(platform::RuntimeError::kOutOfMemory);
  return *block;
}

void SetModeInfoWord(uint16_t offset, uint16_t value) {
  platform::PokeWord(State().ModeInfo + offset, value);
}

}  // namespace internal

// Runs while State() is still creating the record, so nothing called from here may go through
// State().
SvgaState::SvgaState()
    : ModeInfo(internal::AllocateOrFail(kModeInfoBytes)),
      XmsMove(internal::AllocateOrFail(16)),
      XmsWord(internal::AllocateOrFail(2)) {}

SvgaState& State() { return platform::CurrentMachine().programs().Record<SvgaState>(); }

uint16_t ModeInfoWord(uint16_t offset) { return WordAt(State().ModeInfo, offset); }
uint8_t ModeInfoByte(uint16_t offset) { return ByteAt(State().ModeInfo, offset); }

// The caller fills InRegs beforehand and reads OutRegs before the next interrupt replaces it.
void CallInterrupt(uint8_t number) {
  SvgaState& s = State();
  platform::Interrupt(number, s.InRegs, s.OutRegs);
}

// A depth outside 1 to 3, such as 4 or -1, is stored as 0, which selects 8-bit modes without
// comparing masks.
void SetColorDepth(int16_t depth) {
  State().ColorDepth = (depth >= 1 && depth <= 3) ? depth : 0;
}

// The lowest mode number that fits wins. The queries write straight into ModeInfo, so leaving the
// loop at a match keeps that mode's record there for the rest of the module.
void SetScreenMode(int16_t width, int16_t height) {
  SvgaState& s = State();
  const Wanted wanted = WantedFor(s.ColorDepth);
  const bool compare_masks = s.ColorDepth != 0;
  if (video::VesaDetect() == 0) EndWithoutVesa();

  // ModeInfo still holds the mode set earlier; its width could otherwise pass for the answer to a
  // query the BIOS left unfilled.
  internal::SetModeInfoWord(kXResolution, 0);
  int16_t found = -1;
  for (uint16_t mode = kFirstVesaMode; mode <= kLastVesaMode; ++mode) {
    QueryMode(mode, s.ModeInfo);
    // A mode the BIOS does not fill leaves XResolution at 0 and so never matches.
    if (ModeInfoWord(kXResolution) != 0 &&
        ModeInfoWord(kXResolution) == static_cast<uint16_t>(width) &&
        ModeInfoWord(kYResolution) == static_cast<uint16_t>(height) &&
        ModeInfoByte(kBitsPerPixel) == wanted.bits &&
        (!compare_masks || (ModeInfoByte(kRedMaskSize) == wanted.red &&
                            ModeInfoByte(kGreenMaskSize) == wanted.green &&
                            ModeInfoByte(kBlueMaskSize) == wanted.blue))) {
      found = static_cast<int16_t>(mode);
      break;
    }
    // Wipes the width of a mode that did not fit, for the same reason, before the next number is
    // asked.
    internal::SetModeInfoWord(kXResolution, 0);
  }
  // 320x200 in 8 bits can fall back on the standard VGA mode 13h. No VESA record describes it, so
  // size and line length are entered by hand; the other fields keep what the search left.
  if (found < 0 && width == 320 && height == 200 && wanted.bits == 8) {
    internal::SetModeInfoWord(kXResolution, 320);
    internal::SetModeInfoWord(kYResolution, 200);
    internal::SetModeInfoWord(kBytesPerScanLine, 320);
    found = kMode13h;
  }
  // Unlike "VESA not supported", no wait for a key (docs/QUIRKS.md).
  if (found < 0) EndWithMessage("VESA Mode not supported", false);

  video::SetVesaMode(found);
  video::SelectRomFont(1);
}

void SetMode320x200() {
  SetScreenMode(320, 200);
  // Has to follow SetScreenMode, which ends by selecting font 1.
  video::SelectRomFont(0);
}
void SetMode320x240() {
  SetScreenMode(320, 240);
  video::SelectRomFont(0);
}
void SetMode320x400() {
  SetScreenMode(320, 400);
  video::SelectRomFont(0);
}
void SetMode320x480() { SetScreenMode(320, 480); }
void SetMode400x300() { SetScreenMode(400, 300); }
void SetMode512x384() { SetScreenMode(512, 384); }
void SetMode640x350() { SetScreenMode(640, 350); }
void SetMode640x400() { SetScreenMode(640, 400); }
void SetMode640x480() { SetScreenMode(640, 480); }
void SetMode800x600() { SetScreenMode(800, 600); }
void SetMode1024x768() { SetScreenMode(1024, 768); }
void SetMode1152x864() { SetScreenMode(1152, 864); }
void SetMode1280x1024() { SetScreenMode(1280, 1024); }
void SetMode1600x1200() { SetScreenMode(1600, 1200); }

void RestoreTextMode() {
  MouseEventsOff();
  // The standard text screen, then 40 and 80 columns by 25 rows.
  SetBiosMode(0x03);
  SetBiosMode(0x01);
  SetBiosMode(0x03);
  // Marks text mode: picture loading and screenshots return at once when they read a width of 0.
  internal::SetModeInfoWord(kXResolution, 0);
}

// Index counts from 0 over the modes the BIOS fills in, whatever their size or depth. Each call
// searches again from 100h; a negative index, or one past the last mode, gives an empty string.
std::string ModeDescription(int16_t index) {
  if (video::VesaDetect() == 0) EndWithoutVesa();
  platform::Machine& machine = platform::CurrentMachine();
  // A record of its own: ModeInfo keeps describing the mode that is set.
  platform::FarPtr record = internal::AllocateOrFail(kModeInfoBytes);
  std::string text;
  int16_t count = 0;
  platform::PokeWord(record + kXResolution, 0);
  for (uint16_t mode = kFirstVesaMode; mode <= kLastVesaMode; ++mode) {
    QueryMode(mode, record);
    if (WordAt(record, kXResolution) != 0) {
      if (count == index) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex;
        // Digits are taken from the low end and put in front: 0x101 gives "1", "01", then "101",
        // so 640x480 in 8 bits reads "640x480 8 Bits (101h)".
        for (uint16_t m = mode; m != 0; m >>= 4) hex.insert(hex.begin(), kHex[m & 15]);
        text = std::to_string(WordAt(record, kXResolution)) + "x" +
               std::to_string(WordAt(record, kYResolution)) + " " +
               std::to_string(ByteAt(record, kBitsPerPixel)) + " Bits (" + hex + "h)";
        break;
      }
      ++count;
    }
    platform::PokeWord(record + kXResolution, 0);
  }
  machine.Free(record);
  return text;
}

void LoadMouseCursor(const std::string& shape) {
  constexpr uint32_t kShapeBytes = 256;
  // The shape goes to the layer by address; a shorter string leaves the rest of it 0.
  platform::FarPtr copy = internal::AllocateOrFail(kShapeBytes);
  // A string longer than 256 bytes is cut so that the copy stays inside the block.
  platform::CurrentMachine().memory().CopyIn(
      copy, shape.data(), static_cast<uint32_t>(std::min<size_t>(shape.size(), kShapeBytes)));
  video::HideMouse();
  video::SetMouseShape(copy);
  video::ShowMouse();
  platform::CurrentMachine().Free(copy);
}

void SetMousePosition(int16_t x, int16_t y) {
  // Mouse function 4 takes the column in CX and the row in DX.
  CallMouse(0x0004, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

void SetMouseRange(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) {
  // Corners given as x1 = 300, x2 = 10 become 10 and 300, in the caller's variables as well; each
  // axis is ordered on its own.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  CallMouse(0x0007, 0, static_cast<uint16_t>(x1), static_cast<uint16_t>(x2));
  CallMouse(0x0008, 0, static_cast<uint16_t>(y1), static_cast<uint16_t>(y2));
}

void SetMouseSpeed(int16_t horizontal, int16_t vertical) {
  constexpr uint16_t kDoubleSpeedThreshold = 64;
  // Function 1Ah sets both speeds and the double-speed threshold together, so each call also
  // resets the threshold to 64.
  CallMouse(0x001A, static_cast<uint16_t>(horizontal), static_cast<uint16_t>(vertical),
            kDoubleSpeedThreshold);
}

// Function 0Ch with an event mask of 0 in CX leaves no event that would call a handler.
void MouseEventsOff() { CallMouse(0x000C, 0, 0, 0); }

}  // namespace svga
