#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"

namespace platform {

class VideoBios;

// A mode the VESA BIOS offers.
struct VesaMode {
  uint16_t number;
  uint16_t width, height;
  uint8_t bits_per_pixel;  // 8, 15, 16, 24 or 32

  uint32_t bytes_per_pixel() const { return (bits_per_pixel + 7u) / 8u; }
  uint32_t bytes_per_line() const { return width * bytes_per_pixel(); }
  uint32_t screen_bytes() const { return bytes_per_line() * height; }
};

// The status a VBE function leaves in AH (AL is 4Fh when the function exists).
enum class VbeStatus : uint8_t {
  kSuccess = 0x00,
  kFailed = 0x01,
  kNotSupportedByHardware = 0x02,
  kInvalidInCurrentMode = 0x03,
};

// The VESA modes of a card with `vram_bytes` of video memory, by increasing number: an 8-bit mode
// for every size from 320 x 200 to 1600 x 1200 that the graphics programs ask for, and 15-, 16-,
// 24- and 32-bit modes at five sizes, each only when one screen of it fits.
std::vector<VesaMode> VesaModes(uint32_t vram_bytes);

// The VESA BIOS Extensions 2.0 of the video BIOS: functions 4F00h, 4F01h, 4F02h, 4F03h, 4F05h,
// 4F06h and 4F07h, and the window function of the mode blocks.
class VesaBios {
 public:
  VesaBios(Machine& machine, VgaCard& card, VideoBios& bios);
  // INT 10h with AH = 4Fh.
  void Call(Regs& regs);
  const std::vector<VesaMode>& modes() const { return modes_; }

 private:
  const VesaMode* Find(uint16_t number) const;
  const VesaMode* Current() const;
  VbeStatus ControllerInfo(const Regs& regs);
  VbeStatus ModeInfo(const Regs& regs);
  VbeStatus SetMode(uint16_t bx);
  VbeStatus WindowControl(Regs& regs);
  VbeStatus LineLength(Regs& regs);
  VbeStatus DisplayStart(Regs& regs);

  Machine& machine_;
  VgaCard& card_;
  VideoBios& bios_;
  std::vector<VesaMode> modes_;
  FarPtr oem_string_, vendor_, product_, revision_, mode_list_;
};

}  // namespace platform
