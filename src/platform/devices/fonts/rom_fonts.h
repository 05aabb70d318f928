#pragma once

#include <cstdint>

namespace platform {

// The character tables of the video BIOS, code page 437, one byte per glyph row with bit 7 the
// leftmost pixel. Generated at build time from the console fonts (tools/make_rom_fonts.cpp).
extern const uint8_t kRomFont8x8[256 * 8];
extern const uint8_t kRomFont8x14[256 * 14];
extern const uint8_t kRomFont8x16[256 * 16];

// The directory of the console fonts the tables were built from.
extern const char kRomFontSourceDir[];

}  // namespace platform
