/*
 * Draws lines, boxes and pixel blocks in the BIOS graphics mode that is set. CurrentScreen turns
 * the mode number into a size, a colour mask and a packed flag, and the other functions take that
 * description from the caller, so it has to be fetched again after a mode change. Each one clips
 * first, then either writes video memory directly for a packed screen or goes pixel by pixel
 * through interrupt 10h.
 */
#include "vga/screen_graphics_internal.h"

#include <algorithm>
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"

namespace vga::internal {
namespace {

constexpr uint16_t kVideoSegment = 0xA000;

platform::FarPtr Pixel(const GraphicsScreen& screen, int32_t x, int32_t y) {
  // The offset must fit 16 bits, so callers clip first: on a 320 x 200 screen (10, 2) gives 650
  // and the last pixel 63999.
  return {static_cast<uint16_t>(y * screen.width + x), kVideoSegment};
}

void BiosPutPixel(int32_t x, int32_t y, uint8_t colour) {
  platform::Regs r;
  r.set_ah(0x0C);
  r.set_al(colour);
  r.cx = static_cast<uint16_t>(x);
  r.dx = static_cast<uint16_t>(y);
  platform::Interrupt(0x10, r, r);
}

uint8_t BiosGetPixel(int32_t x, int32_t y) {
  platform::Regs r;
  r.set_ah(0x0D);
  r.cx = static_cast<uint16_t>(x);
  r.dx = static_cast<uint16_t>(y);
  platform::Interrupt(0x10, r, r);
  return r.al();
}

bool OnScreen(const GraphicsScreen& screen, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < screen.width && y < screen.height;
}

}  // namespace

GraphicsScreen CurrentScreen() {
  platform::Regs r;
  r.set_ah(0x0F);
  platform::Interrupt(0x10, r, r);
  // Bit 7 of the mode number only tells that the mode was set without clearing the screen, so it
  // is dropped: 93h counts as 13h.
  switch (r.al() & 0x7F) {
    case 0x04:
    case 0x05: return {320, 200, false, 0x03};
    case 0x06: return {640, 200, false, 0x01};
    case 0x0D: return {320, 200, false, 0x0F};
    case 0x0E: return {640, 200, false, 0x0F};
    case 0x0F: return {640, 350, false, 0x03};
    case 0x10: return {640, 350, false, 0x0F};
    case 0x11: return {640, 480, false, 0x01};
    case 0x12: return {640, 480, false, 0x0F};
    case 0x13: return {320, 200, true, 0xFF};
    default: platform::FatalRuntimeError(platform::RuntimeError::kIllegalFunctionCall);
  }
}

void HorizontalLine(const GraphicsScreen& screen, int32_t x1, int32_t x2, int32_t y,
                    uint8_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y < 0 || y >= screen.height) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, screen.width - 1);
  // A line wholly to one side ends up reversed: 330 to 340 on a 320-wide screen becomes 330 to
  // 319. Without this test the length below would be -10, a huge unsigned count.
  if (x1 > x2) return;
  // On the unpacked screens this also clears bit 7, which the BIOS pixel call would take as a
  // request to XOR.
  colour &= screen.colour_mask;
  if (screen.packed) {
    platform::CurrentMachine().memory().Fill(Pixel(screen, x1, y), colour,
                                             static_cast<uint32_t>(x2 - x1 + 1));
    return;
  }
  for (int32_t x = x1; x <= x2; ++x) BiosPutPixel(x, y, colour);
}

void VerticalLine(const GraphicsScreen& screen, int32_t x, int32_t y1, int32_t y2, uint8_t colour) {
  if (y1 > y2) std::swap(y1, y2);
  if (x < 0 || x >= screen.width) return;
  y1 = std::max(y1, 0);
  y2 = std::min(y2, screen.height - 1);
  colour &= screen.colour_mask;
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  // A line wholly above or below the screen leaves y1 greater than y2, so the loop doesn't run and
  // no separate test is needed.
  for (int32_t y = y1; y <= y2; ++y) {
    if (screen.packed) {
      memory.WriteByte(Pixel(screen, x, y), colour);
    } else {
      BiosPutPixel(x, y, colour);
    }
  }
}

void StyledHorizontalLine(const GraphicsScreen& screen, int32_t x1, int32_t x2, int32_t y,
                          uint8_t colour, uint16_t style) {
  if (y < 0 || y >= screen.height) return;
  colour &= screen.colour_mask;
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  int32_t from = std::max(x1, 0);
  int32_t to = std::min(x2, screen.width - 1);
  for (int32_t x = from; x <= to; ++x) {
    // The bit is counted from the unclipped x1: with x1 at -3, the pixel at x = 0 tests 1000h, the
    // fourth bit from the top. The ends aren't swapped, so x1 greater than x2 draws nothing.
    if (!(style & (0x8000u >> ((x - x1) & 15)))) continue;
    if (screen.packed) {
      memory.WriteByte(Pixel(screen, x, y), colour);
    } else {
      BiosPutPixel(x, y, colour);
    }
  }
}

void BoxOutline(const GraphicsScreen& screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                uint8_t colour) {
  // The corners may come in any order, since both line functions sort their ends. Corner pixels
  // are written twice with the same colour.
  HorizontalLine(screen, x1, x2, y1, colour);
  HorizontalLine(screen, x1, x2, y2, colour);
  VerticalLine(screen, x1, y1, y2, colour);
  VerticalLine(screen, x2, y1, y2, colour);
}

void GetBlock(const GraphicsScreen& screen, int32_t x, int32_t y, int32_t width, int32_t height,
              platform::FarPtr buffer) {
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  // The width is stored times 8 in a 16-bit word, so it has to stay below 8192; PutBlock divides
  // it by 8 again. The buffer needs 4 + width x height bytes.
  memory.WriteWord(buffer, static_cast<uint16_t>(width * 8));
  memory.WriteWord(buffer + 2, static_cast<uint16_t>(height));
  platform::FarPtr row = buffer + 4;
  for (int32_t j = 0; j < height; ++j, row = row + static_cast<uint32_t>(width)) {
    // Only a row that lies wholly on a packed screen is copied in one piece; a row partly outside
    // goes pixel by pixel to get its zeros.
    if (screen.packed && y + j >= 0 && y + j < screen.height && x >= 0 &&
        x + width <= screen.width) {
      memory.Copy(row, Pixel(screen, x, y + j), static_cast<uint32_t>(width));
      continue;
    }
    // Pixels off the screen read as 0.
    for (int32_t i = 0; i < width; ++i) {
      uint8_t v = 0;
      if (OnScreen(screen, x + i, y + j)) {
        v = screen.packed ? memory.ReadByte(Pixel(screen, x + i, y + j))
                          : BiosGetPixel(x + i, y + j);
      }
      memory.WriteByte(row + static_cast<uint32_t>(i), v);
    }
  }
}

void PutBlock(const GraphicsScreen& screen, int32_t x, int32_t y, platform::FarPtr buffer) {
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  int32_t width = memory.ReadWord(buffer) / 8;
  int32_t height = memory.ReadWord(buffer + 2);
  platform::FarPtr row = buffer + 4;
  for (int32_t j = 0; j < height; ++j, row = row + static_cast<uint32_t>(width)) {
    // Skipped rows still advance the row pointer in the loop header, so the rows that follow keep
    // their own data.
    if (y + j < 0 || y + j >= screen.height) continue;
    // Columns of the block that are visible: a 16-wide block at x = -5 shows columns 5 to 15, at x
    // = 310 columns 0 to 9.
    int32_t from = std::max(0, -x);
    int32_t to = std::min(width, screen.width - x);
    if (from >= to) continue;
    if (screen.packed) {
      // The source skips the same clipped columns as the destination, otherwise the picture would
      // shift sideways at the left edge.
      memory.Copy(Pixel(screen, x + from, y + j), row + static_cast<uint32_t>(from),
                  static_cast<uint32_t>(to - from));
      continue;
    }
    for (int32_t i = from; i < to; ++i) {
      BiosPutPixel(x + i, y + j, memory.ReadByte(row + static_cast<uint32_t>(i)));
    }
  }
}

}  // namespace vga::internal
