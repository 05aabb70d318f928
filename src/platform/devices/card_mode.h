#pragma once

#include <cstdint>

namespace platform {

// How the card turns memory into a picture.
//  kText:     character and attribute words in the text memory at B800h.
//  kCga4:     2 bits per pixel in the text memory, even lines at B800:0000, odd at B800:2000.
//  kPlanar16: the 16-colour modes 10h and 12h. Not modelled as bit planes: one colour index per
//             pixel in a store of the card's own that only the BIOS draws into.
//  kPacked8:  one byte per pixel in video memory (mode 13h and the 8-bit VESA modes).
//  kDirect:   15, 16, 24 or 32 bits per pixel in video memory, colour fields as in the VBE block.
enum class Scanout { kText, kCga4, kPlanar16, kPacked8, kDirect };

// A colour field layout of a direct-colour mode, as in the VBE mode block.
struct ColourMasks {
  uint8_t red_size = 0, red_pos = 0, green_size = 0, green_pos = 0, blue_size = 0, blue_pos = 0;
  uint8_t reserved_size = 0, reserved_pos = 0;
};

// The geometry of a mode the BIOS sets on the card.
struct CardMode {
  Scanout scanout = Scanout::kText;
  uint16_t width = 640;   // pixels (text: columns x 8)
  uint16_t height = 400;  // pixels (text: rows x character height)
  uint8_t bits_per_pixel = 4;
  uint16_t bytes_per_line = 160;
  uint8_t char_height = 16;  // glyph rows of the text cells (and of the BIOS teletype)
  ColourMasks masks;
  bool vga_timing_70hz = true;  // 70 Hz with 400 (or 350) lines, else 60 Hz

  // The bytes of video memory a pixel takes in the packed and direct-colour modes.
  uint32_t bytes_per_pixel() const { return (bits_per_pixel + 7u) / 8u; }
};

}  // namespace platform
