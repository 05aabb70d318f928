#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/devices/vga_card.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "support/pc_rig.h"
#include "video/video.h"

namespace video::testing {

inline constexpr int16_t kMode640x480 = 0x101;
inline constexpr uint8_t kCanary = 0xA5;
inline constexpr uint32_t kCanaryBytes = 16;

// A fresh machine with every device for each test, and so a fresh VideoState (the running
// program's record). Pixels are checked in the card's video memory itself, not through the layer.
class VideoTest : public ::testing::Test {
 protected:
  explicit VideoTest(platform::MachineConfig config = {}) : rig_(std::move(config)) {}

  platform::Machine& machine() { return *rig_.machine; }
  platform::VgaCard& card() { return rig_.card(); }
  uint8_t& Vram(uint32_t linear) { return rig_.Vram(linear); }
  // The byte of pixel (x, y) of video page `page` in a 640-byte-per-line mode.
  uint8_t& PagePixel(int page, int x, int y) {
    return Vram(static_cast<uint32_t>((page * 480 + y) * 640 + x));
  }

  void Set640x480() {
    ASSERT_EQ(VesaDetect(), -1);
    SetVesaMode(kMode640x480);
    ASSERT_EQ(VideoState.PageWidth, 640);
    ASSERT_EQ(VideoState.PageHeight, 480);
  }

  uint64_t Int10(uint16_t ax) { return machine().CallsAx(0x10, ax); }
  uint64_t WindowCalls() { return Int10(0x4F05); }
  uint64_t EmsMapCalls() { return machine().CallsAh(0x67, 0x44); }

  platform::Regs Call(uint8_t n, platform::Regs in) {
    platform::Regs out;
    platform::Interrupt(n, in, out);
    return out;
  }

  // An EMS handle owning `pages` logical pages, every byte set to `fill`.
  uint16_t AllocateEms(uint16_t pages, uint8_t fill) {
    platform::Regs in;
    in.ax = 0x4300;
    in.bx = pages;
    platform::Regs out = Call(0x67, in);
    EXPECT_EQ(out.ah(), 0);
    for (uint16_t p = 0; p < pages; ++p) {
      MapEms(out.dx, p);
      machine().memory().Fill({0, 0xD000}, fill, 16384);
    }
    return out.dx;
  }
  // Shows logical page `logical` of `handle` in physical page 0 (at D000:0000).
  void MapEms(uint16_t handle, uint16_t logical) {
    platform::Regs in;
    in.ax = 0x4400;
    in.bx = logical;
    in.dx = handle;
    ASSERT_EQ(Call(0x67, in).ah(), 0);
  }
  // Bytes of an EMS bitmap, read through physical page 0. Disturbs the layer's EMS mapping, so
  // tests read them last.
  std::vector<uint8_t> EmsBytes(uint16_t handle, uint32_t offset, uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t at = offset + i;
      if (i == 0 || at % 16384 == 0) MapEms(handle, static_cast<uint16_t>(at / 16384));
      bytes.push_back(machine().memory().ReadByte({static_cast<uint16_t>(at % 16384), 0xD000}));
    }
    VideoState.EmsBlock = -1;
    return bytes;
  }

  // A program array of `bytes` with canary bytes on both sides.
  struct Guarded {
    platform::FarPtr at;
    uint32_t bytes;
  };
  Guarded AllocateGuarded(uint32_t bytes, uint8_t fill = 0) {
    auto block = machine().Allocate(bytes + 2 * kCanaryBytes);
    EXPECT_TRUE(block.has_value());
    machine().memory().Fill(*block, kCanary, bytes + 2 * kCanaryBytes);
    platform::FarPtr at = *block + kCanaryBytes;
    machine().memory().Fill(at, fill, bytes);
    return {at, bytes};
  }
  void ExpectCanariesIntact(const Guarded& g) {
    for (uint32_t i = 1; i <= kCanaryBytes; ++i) {
      EXPECT_EQ(machine().memory().ReadByte({static_cast<uint16_t>(g.at.offset - i), g.at.segment}),
                kCanary);
      EXPECT_EQ(machine().memory().ReadByte(g.at + (g.bytes + i - 1)), kCanary);
    }
  }
  uint8_t Byte(platform::FarPtr p, uint32_t i) { return machine().memory().ReadByte(p + i); }
  uint16_t Word(platform::FarPtr p, uint32_t i) { return machine().memory().ReadWord(p + i); }
  void SetByte(platform::FarPtr p, uint32_t i, uint8_t v) {
    machine().memory().WriteByte(p + i, v);
  }
  // An image array of width x height holding `pixels` (row by row).
  Guarded MakeImage(uint16_t width, uint16_t height, const std::vector<uint8_t>& pixels) {
    Guarded g = AllocateGuarded(4u + width * height);
    machine().memory().WriteWord(g.at, static_cast<uint16_t>(width - 1));
    machine().memory().WriteWord(g.at + 2, static_cast<uint16_t>(height - 1));
    machine().memory().CopyIn(g.at + 4, pixels.data(), static_cast<uint32_t>(pixels.size()));
    return g;
  }

 private:
  support::PcRig rig_;
};

}  // namespace video::testing
