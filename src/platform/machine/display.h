#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The picture the monitor shows now, 8-bit RGB, row by row.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Implemented by the emulated video card for the front ends.
class Display {
 public:
  virtual ~Display() = default;
  ScreenImage Render() const {
    ScreenImage image;
    RenderInto(image);
    return image;
  }
  // The same into a picture kept by the caller, so that presenting allocates nothing.
  virtual void RenderInto(ScreenImage& image) const = 0;
  // Changes whenever what Render would return may have changed (memory written, DAC, mode, start).
  virtual uint64_t Generation() const = 0;
  // True once a graphics mode has been set since the machine started.
  virtual bool GraphicsModeSeen() const = 0;
};

}  // namespace platform
