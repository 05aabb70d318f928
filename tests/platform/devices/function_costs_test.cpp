// Each device charges its own functions' work, from the cost table, on top of the interrupt:
// with every other cost nought and each function's figure a different one, a call's time is
// exactly the figure of the function it is.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

// Each field a different count of microseconds, so that a call charged the wrong one shows.
constexpr CostTable kDistinct{
    .bios_call = 1 * kPsPerUs,
    .video_mode_set = 2 * kPsPerUs,
    .teletype_char = 3 * kPsPerUs,
    .vesa_info = 5 * kPsPerUs,
    .vesa_window = 7 * kPsPerUs,
    .vesa_other = 11 * kPsPerUs,
    .mouse_call = 13 * kPsPerUs,
    .mouse_reset = 17 * kPsPerUs,
    .ems_map = 19 * kPsPerUs,
    .ems_call = 23 * kPsPerUs,
    .ems_allocate = 29 * kPsPerUs,
    .xms_call = 61 * kPsPerUs,
    .dos_call = 31 * kPsPerUs,
    .dos_open = 37 * kPsPerUs,
    .dos_create = 41 * kPsPerUs,
    .dos_close = 43 * kPsPerUs,
    .dos_transfer = 47 * kPsPerUs,
    .dos_seek = 53 * kPsPerUs,
    .dos_console_char = 59 * kPsPerUs,
};

TEST(FunctionCosts, EachFunctionChargesItsOwnFigure) {
  support::TempDir dir;
  MachineConfig config;
  config.costs = kDistinct;
  config.dos_dir = dir.path();
  ScopedPc pc(config);
  const FarPtr buffer = *pc->Allocate(512);
  const FarPtr name = *pc->Allocate(16);
  pc->memory().CopyIn(name, "COSTS.DAT", 10);

  struct Case {
    const char* what;
    uint8_t n;
    uint16_t ax, bx, dx;
    uint64_t ps;  // what the call charges
  };
  const Case cases[] = {
      {"video: current mode", 0x10, 0x0F00, 0, 0, kDistinct.bios_call},
      {"video: mode set", 0x10, 0x0003, 0, 0, kDistinct.video_mode_set},
      {"video: teletype", 0x10, 0x0E41, 0, 0, kDistinct.teletype_char},
      {"VESA: controller information", 0x10, 0x4F00, 0, 0, kDistinct.vesa_info},
      {"VESA: mode information", 0x10, 0x4F01, 0x101, 0, kDistinct.vesa_info},
      {"VESA: mode set", 0x10, 0x4F02, 0x101, 0, kDistinct.video_mode_set},
      {"VESA: current mode", 0x10, 0x4F03, 0, 0, kDistinct.vesa_other},
      {"VESA: window", 0x10, 0x4F05, 0, 1, kDistinct.vesa_window},
      {"VESA: not a function", 0x10, 0x4F7F, 0, 0, kDistinct.vesa_other},
      {"keyboard: status", 0x16, 0x0100, 0, 0, kDistinct.bios_call},
      {"timer: tick count", 0x1A, 0x0000, 0, 0, kDistinct.bios_call},
      {"user tick", 0x1C, 0x0000, 0, 0, kDistinct.bios_call},
      {"Ctrl+Break", 0x1B, 0x0000, 0, 0, kDistinct.bios_call},
      {"multiplex: XMS there", 0x2F, 0x4300, 0, 0, kDistinct.bios_call},
      {"mouse: reset", 0x33, 0x0000, 0, 0, kDistinct.mouse_reset},
      {"mouse: position", 0x33, 0x0003, 0, 0, kDistinct.mouse_call},
      {"EMS: status", 0x67, 0x4000, 0, 0, kDistinct.ems_call},
      {"EMS: allocate", 0x67, 0x4300, 1, 0, kDistinct.ems_allocate},
      {"EMS: map", 0x67, 0x4400, 0, 1, kDistinct.ems_map},
      {"EMS: release", 0x67, 0x4500, 0, 1, kDistinct.ems_allocate},
      {"EMS: not a function", 0x67, 0x7F00, 0, 0, kDistinct.ems_call},
      {"DOS: version", 0x21, 0x3000, 0, 0, kDistinct.dos_call},
      // It goes on through the BIOS's teletype.
      {"DOS: a character out", 0x21, 0x0241, 0, 0x41,
       kDistinct.dos_console_char + kDistinct.teletype_char},
      {"DOS: create", 0x21, 0x3C00, 0, name.offset, kDistinct.dos_create},
      {"DOS: close", 0x21, 0x3E00, 5, 0, kDistinct.dos_close},
      {"DOS: open", 0x21, 0x3D00, 0, name.offset, kDistinct.dos_open},
      {"DOS: read", 0x21, 0x3F00, 5, buffer.offset, kDistinct.dos_transfer},
      {"DOS: write", 0x21, 0x4000, 5, buffer.offset, kDistinct.dos_transfer},
      {"DOS: seek", 0x21, 0x4200, 5, 0, kDistinct.dos_seek},
      {"DOS: not a function", 0x21, 0x7F00, 0, 0, kDistinct.dos_call},
  };
  for (const Case& c : cases) {
    Regs r;
    r.ax = c.ax;
    r.bx = c.bx;
    r.dx = c.dx;
    // The buffers and the name are where the calls look for them.
    r.ds = c.n == 0x21 && (c.ax >> 8 == 0x3C || c.ax >> 8 == 0x3D) ? name.segment : buffer.segment;
    r.es = buffer.segment;
    r.di = buffer.offset;
    const uint64_t before = pc->NowUs();
    Interrupt(c.n, r, r);
    EXPECT_EQ(pc->NowUs() - before, c.ps / kPsPerUs) << c.what;
  }
  // The XMS driver is reached by a far call to the entry the multiplex interrupt names.
  Regs r;
  r.ax = 0x4310;
  Interrupt(0x2F, r, r);
  const FarPtr xms{r.bx, r.es};
  r.ax = 0x0800;  // the free memory
  const uint64_t before = pc->NowUs();
  pc->FarCall(xms, r);
  EXPECT_EQ(pc->NowUs() - before, kDistinct.xms_call / kPsPerUs) << "XMS: free memory";
}

// A vector that leads to no handler is served by nobody: the call costs only itself.
TEST(FunctionCosts, AnInterruptNobodyServesCostsOnlyTheCall) {
  MachineConfig config;
  config.costs = kDistinct;
  config.costs.interrupt = 9 * kPsPerUs;
  ScopedPc pc(config);
  Regs r;
  const uint64_t before = pc->NowUs();
  Interrupt(0x60, r, r);
  EXPECT_EQ(pc->NowUs() - before, 9u);
}

}  // namespace
}  // namespace platform
