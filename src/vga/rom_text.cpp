#include <cstdint>
#include <string>

#include "platform/machine/machine.h"
#include "vga/screen_graphics_internal.h"
#include "vga/vga.h"

namespace vga {
namespace {

// The BIOS 8 x 8 set of codes 0 to 127 at F000:FA6E, reached as the module always has.
constexpr platform::FarPtr kRomFont{0x000E, 0xFFA6};
constexpr uint8_t kUpperFontVector = 0x1F;

// Row i of a character: the upper codes come from the table INT 1Fh points at, as the BIOS
// takes them in its own 8-row graphics text.
uint8_t GlyphRow(uint8_t code, int i) {
  platform::FarPtr table = kRomFont;
  if (code >= 128) {
    table = platform::CurrentMachine().interrupts().GetVector(kUpperFontVector);
    code = static_cast<uint8_t>(code - 128);
  }
  return platform::PeekByte(table + uint32_t{code} * 8u + static_cast<uint32_t>(i));
}

}  // namespace

void DrawRomText(int16_t x, int16_t y, const std::string& text, int16_t colour) {
  size_t n = text.size();
  if (n == 0 || colour < 0) return;
  internal::GraphicsScreen screen = internal::CurrentScreen();
  // A blank pairs with the last character of an odd-length text.
  std::string padded = text + " ";
  for (size_t c = 0; c < n; c += 2) {
    uint8_t first = static_cast<uint8_t>(padded[c]);
    uint8_t second = static_cast<uint8_t>(padded[c + 1]);
    int32_t left = int32_t{x} + 8 * static_cast<int32_t>(c);
    if (left >= screen.width) break;
    for (int i = 0; i < 8; ++i) {
      uint16_t style = static_cast<uint16_t>(GlyphRow(first, i) << 8 | GlyphRow(second, i));
      internal::StyledHorizontalLine(screen, left, left + 15, int32_t{y} + i,
                                     static_cast<uint8_t>(colour), style);
    }
  }
}

}  // namespace vga
