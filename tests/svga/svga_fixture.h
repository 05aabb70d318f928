#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "support/pc_rig.h"
#include "support/temp_dir.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga_test {

// A fresh machine with a DOS directory of its own and a fresh video layer for each test.
class SvgaTest : public ::testing::Test {
 protected:
  explicit SvgaTest(platform::MachineConfig config = {}) : rig_(std::move(config)) {
    video::ResetVideoState();
  }
  ~SvgaTest() override { video::ResetVideoState(); }

  platform::Machine& machine() { return *rig_.machine; }
  platform::VgaCard& card() { return rig_.card(); }
  const std::string& console() const { return rig_.front_end.console; }
  const support::TempDir& dir() const { return rig_.dir; }
  void PushKey() { rig_.PushKey(); }

  // The pixel of the 640-pixel-wide page 0 in video memory.
  uint8_t& Pixel(int x, int y, int width = 640) {
    return rig_.Vram(static_cast<uint32_t>(y * width + x));
  }

  // Runs `call`, which must end the program with the failure code.
  void ExpectEnd(const std::function<void()>& call) { rig_.ExpectEnd(call); }

  // The VESA mode the card is in (4F03h).
  uint16_t CurrentMode() {
    platform::Regs in, out;
    in.ax = 0x4F03;
    platform::Interrupt(0x10, in, out);
    return out.bx;
  }

  // An image array in conventional memory: width - 1, height - 1, then pixel(x, y).
  platform::FarPtr MakeImage(int16_t w, int16_t h, const std::function<uint8_t(int, int)>& pixel) {
    platform::FarPtr image = *machine().Allocate(4 + uint32_t(w) * h);
    machine().memory().WriteWord(image, static_cast<uint16_t>(w - 1));
    machine().memory().WriteWord(image + 2, static_cast<uint16_t>(h - 1));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) machine().memory().WriteByte(image + (4 + y * w + x), pixel(x, y));
    }
    return image;
  }

  support::PcRig rig_;
};

}  // namespace svga_test
