#pragma once

// Shared by the picture loader tests: a 640 x 480 screen, the DAC, and the error ending seen from
// the key wait (what the screen showed then, whether the file was closed by then).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "svga/fixtures/picture_files.h"
#include "svga/svga.h"
#include "svga/svga_fixture.h"
#include "video/video.h"

namespace svga_test {

class LoaderTest : public SvgaTest {
 protected:
  uint8_t Dac(int index, int component) {
    return card().DacComponent(static_cast<uint8_t>(index), component);
  }
  std::vector<uint8_t> DacEntry(int index) { return {Dac(index, 0), Dac(index, 1), Dac(index, 2)}; }

  // Every pixel of the 640 x 480 page outside [x1, x2] x [y1, y2] is still 0.
  ::testing::AssertionResult NothingOutside(int x1, int y1, int x2, int y2) {
    const std::vector<uint8_t>& vram = card().vram();
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const uint8_t p = vram[y * 640 + x];
        if ((x < x1 || x > x2 || y < y1 || y > y2) && p != 0) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Runs `load` on a fresh 640 x 480 screen; it must end the program through the loaders' error
  // ending with `message`: drawn at (0, 0) in 15 on 0 when the key is waited for, the file closed
  // before that, the text screen back afterwards.
  void ExpectPictureMessage(const std::function<void()>& load, const std::string& message) {
    SCOPED_TRACE(message);
    svga::SetMode640x480();
    video::ClearPage(0);
    std::vector<uint8_t> shown;
    uint64_t closes_at_wait = 0;
    const uint64_t closes_before = machine().CallsAh(0x21, 0x3E);
    machine().interrupts().InstallInterrupt(0x16, [&](platform::Regs& regs) {
      if (regs.ah() != 0x00) return;
      shown.assign(card().vram().begin(), card().vram().begin() + 640 * 16);
      closes_at_wait = machine().CallsAh(0x21, 0x3E);
      regs.ax = 0x1C0D;
    });
    ExpectEnd(load);
    EXPECT_EQ(svga::ModeInfoWord(svga::kXResolution), 0);  // text mode again
    ASSERT_EQ(shown.size(), 640u * 16) << "no key was waited for";
    EXPECT_EQ(closes_at_wait, closes_before + 1);
    svga::SetMode640x480();
    video::ClearPage(0);
    svga::DrawText(0, 0, message, 15, 0);
    std::vector<uint8_t> want(card().vram().begin(), card().vram().begin() + 640 * 16);
    size_t first_difference = 0;
    while (first_difference < want.size() && shown[first_difference] == want[first_difference]) {
      ++first_difference;
    }
    EXPECT_EQ(first_difference, want.size())
        << "the screen at the key wait differs from the message at pixel ("
        << first_difference % 640 << ", " << first_difference / 640 << ")";
  }

  struct WrongFile {
    std::string bytes, message;
  };
  // `load` of `name` (which it may complete with an extension) must end with `message`.
  void ExpectLoadMessage(const std::string& name, const std::function<void(std::string&)>& load,
                         const std::string& message) {
    ExpectPictureMessage(
        [&] {
          std::string given = name;
          load(given);
        },
        message);
  }
  // Each file, written as `name`, must end `load` with its message.
  void ExpectLoadMessages(const std::string& name, const std::function<void(std::string&)>& load,
                          const std::vector<WrongFile>& files) {
    for (const WrongFile& file : files) {
      dir().Write(name, file.bytes);
      ExpectLoadMessage(name, load, file.message);
    }
  }
};

}  // namespace svga_test
