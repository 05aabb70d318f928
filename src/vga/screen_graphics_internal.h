#pragma once

// The module's own graphics statements (lines, boxes, block copies) on the screen of the current
// BIOS graphics mode. The 256-colour screen is written straight into segment A000h a row at a
// time; the planar and CGA screens are drawn through the BIOS pixel functions, the only way
// into them. Everything is clipped to the screen.

#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace vga::internal {

struct GraphicsScreen {
  int32_t width = 0;
  int32_t height = 0;
  bool packed = false;      // one byte per pixel at A000h, row y at 320 x y
  uint8_t colour_mask = 0;  // the colours the mode has, minus 1
};

// The screen of the BIOS mode in use; in a text mode the program ends through the fatal report
// with "Illegal function call", as the graphics statements do there.
GraphicsScreen CurrentScreen();

// (x1, y)-(x2, y) in either order.
void HorizontalLine(const GraphicsScreen& screen, int32_t x1, int32_t x2, int32_t y,
                    uint8_t colour);
void VerticalLine(const GraphicsScreen& screen, int32_t x, int32_t y1, int32_t y2, uint8_t colour);
// From x1 to the right, bit 15 of the style first: a 1 bit draws, a 0 bit leaves the pixel. The
// pattern repeats every 16 pixels and is laid from x1 whether or not x1 is on the screen.
void StyledHorizontalLine(const GraphicsScreen& screen, int32_t x1, int32_t x2, int32_t y,
                          uint8_t colour, uint16_t style);
// The outline of the box with corners (x1, y1) and (x2, y2).
void BoxOutline(const GraphicsScreen& screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                uint8_t colour);

// The block of width x height pixels at (x, y) into buffer: width x 8, height, then one byte per
// pixel row by row (the layout of a 256-colour block).
void GetBlock(const GraphicsScreen& screen, int32_t x, int32_t y, int32_t width, int32_t height,
              platform::FarPtr buffer);
// A block of GetBlock's layout back with its top-left corner at (x, y), replacing what is there.
void PutBlock(const GraphicsScreen& screen, int32_t x, int32_t y, platform::FarPtr buffer);

}  // namespace vga::internal
