/*
 * Picks the table entry for one interrupt call from its input registers: the interrupt number
 * first, then AH, with AL or the whole of AX deciding where AH is not enough.
 */
#include "platform/machine/cost_table.h"

namespace platform {

uint64_t FunctionCost(const CostTable& costs, uint8_t n, const Regs& in) {
  switch (n) {
    case 0x10:
      if (in.ah() == 0x00) return costs.video_mode_set;
      if (in.ah() == 0x0E) return costs.teletype_char;
      // Only AH=4Fh goes on to the switch on AL: AX=4F05h costs vesa_window, while AH=02h ends
      // here as bios_call.
      if (in.ah() != 0x4F) return costs.bios_call;
      switch (in.al()) {
        case 0x00:
        case 0x01: return costs.vesa_info;
        case 0x02: return costs.video_mode_set;
        case 0x05: return costs.vesa_window;
        default: return costs.vesa_other;
      }
    case 0x16:
    case 0x1A:
      return costs.bios_call;
    case 0x33:
      return in.ax == 0x0000 ? costs.mouse_reset : costs.mouse_call;
    case 0x67:
      switch (in.ah()) {
        case 0x44: return costs.ems_map;
        case 0x43:
        case 0x45: return costs.ems_allocate;
        default: return costs.ems_call;
      }
    case 0x21:
      switch (in.ah()) {
        case 0x02:
        case 0x06: return costs.dos_console_char;
        case 0x3C: return costs.dos_create;
        case 0x3D: return costs.dos_open;
        case 0x3E: return costs.dos_close;
        case 0x3F:
        case 0x40: return costs.dos_transfer;
        case 0x42: return costs.dos_seek;
        case 0x4B: return costs.dos_exec;
        default: return costs.dos_call;
      }
    default:
      // An interrupt with no case of its own is still charged, at the short BIOS rate.
      return costs.bios_call;
  }
}

}  // namespace platform
