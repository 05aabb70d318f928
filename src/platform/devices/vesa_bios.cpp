/*
 * Answers the VESA functions a program calls with the function number in AL, and shows them on the
 * emulated VGA card. The constructor keeps the modes that fit the card's memory and writes the
 * strings and the mode list into the BIOS ROM, so the far pointers in the information blocks lead
 * to data the program can read. Call charges the cost, picks the handler by AL and puts its status
 * in AX. Mode state is shared: the VideoBios object remembers which mode is current and the card
 * holds the line length, window and display start, so the later functions ask those two instead of
 * keeping copies.
 */
#include "platform/devices/vesa_bios.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/devices/video_bios.h"

namespace platform {
namespace {

// Standard VESA numbers where the standard has one; the others from 140h (8-bit) and 150h (32-bit).
constexpr VesaMode kAllModes[] = {
    {0x100, 640, 400, 8},    {0x101, 640, 480, 8},    {0x103, 800, 600, 8},
    {0x105, 1024, 768, 8},   {0x107, 1280, 1024, 8},  {0x10D, 320, 200, 15},
    {0x10E, 320, 200, 16},   {0x10F, 320, 200, 24},   {0x110, 640, 480, 15},
    {0x111, 640, 480, 16},   {0x112, 640, 480, 24},   {0x113, 800, 600, 15},
    {0x114, 800, 600, 16},   {0x115, 800, 600, 24},   {0x116, 1024, 768, 15},
    {0x117, 1024, 768, 16},  {0x118, 1024, 768, 24},  {0x119, 1280, 1024, 15},
    {0x11A, 1280, 1024, 16}, {0x11B, 1280, 1024, 24}, {0x140, 320, 200, 8},
    {0x141, 320, 240, 8},    {0x142, 320, 400, 8},    {0x143, 320, 480, 8},
    {0x144, 400, 300, 8},    {0x145, 512, 384, 8},    {0x146, 640, 350, 8},
    {0x147, 1152, 864, 8},   {0x148, 1600, 1200, 8},  {0x150, 320, 200, 32},
    {0x151, 640, 480, 32},   {0x152, 800, 600, 32},   {0x153, 1024, 768, 32},
    {0x154, 1280, 1024, 32},
};

constexpr uint16_t kModeListEnd = 0xFFFF;
// The major version is in the high byte and the minor in the low one, so 0200h reads as 2.0.
constexpr uint16_t kVbeVersion = 0x0200;
constexpr uint16_t kOemSoftwareRevision = 0x0100;

// Each colour is a size in bits followed by the position of its lowest bit, red first and the
// reserved bits last. In 16-bit pixels red is 5 bits from bit 11, green 6 from bit 5 and blue 5
// from bit 0. An 8-bit mode gets the default masks, since its pixels are palette indices.
ColourMasks MasksFor(uint8_t bits) {
  switch (bits) {
    case 15: return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16: return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24: return {8, 16, 8, 8, 8, 0, 0, 0};
    case 32: return {8, 16, 8, 8, 8, 0, 8, 24};
    default: return {};
  }
}

// AL = 4Fh tells the caller that the function exists, and AH carries the status: a status of 1
// gives 014Fh.
void Finish(Regs& regs, VbeStatus status) {
  regs.ax = static_cast<uint16_t>((static_cast<uint16_t>(status) << 8) | 0x4F);
}

// Stored low byte first whatever the host's byte order, because the emulated program reads the
// block as x86 memory. The caller keeps at + 1 inside the block.
void PutWord(uint8_t* block, int at, uint16_t v) {
  block[at] = static_cast<uint8_t>(v);
  block[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A real-mode far pointer has its offset in the lower word and its segment in the upper one.
void PutPtr(uint8_t* block, int at, FarPtr p) {
  PutWord(block, at, p.offset);
  PutWord(block, at + 2, p.segment);
}

}  // namespace

// A mode is left out when one full screen of it exceeds video memory. The 1600x1200 mode at 8 bits
// needs at least 1,920,000 bytes, so a 1 MB card does not offer it. ModeInfo relies on this when
// it divides memory by the screen size.
std::vector<VesaMode> VesaModes(uint32_t vram_bytes) {
  std::vector<VesaMode> modes;
  for (const VesaMode& m : kAllModes) {
    if (m.screen_bytes() <= vram_bytes) modes.push_back(m);
  }
  std::sort(modes.begin(), modes.end(),
            [](const VesaMode& a, const VesaMode& b) { return a.number < b.number; });
  return modes;
}

VesaBios::VesaBios(Machine& machine, VgaCard& card, VideoBios& bios)
    : machine_(machine), card_(card), bios_(bios), modes_(VesaModes(card.vram_bytes())) {
  // The closing zero ends the string for a program that follows the far pointer, which carries no
  // length.
  auto add_string = [&bios](std::string_view s) {
    std::vector<uint8_t> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return FarPtr{bios.AddRomData(bytes.data(), static_cast<uint16_t>(bytes.size())),
                  VideoBios::kRomSegment};
  };
  oem_string_ = add_string("Emulated SVGA");
  vendor_ = add_string("mazegame project");
  product_ = add_string("Emulated SVGA");
  revision_ = add_string("1.0");
  // Built from the same modes_ that Find searches, so each number listed here can also be queried
  // and set.
  std::vector<uint8_t> list;
  for (const VesaMode& m : modes_) {
    list.push_back(static_cast<uint8_t>(m.number));
    list.push_back(static_cast<uint8_t>(m.number >> 8));
  }
  list.push_back(static_cast<uint8_t>(kModeListEnd));
  list.push_back(static_cast<uint8_t>(kModeListEnd >> 8));
  mode_list_ = {bios.AddRomData(list.data(), static_cast<uint16_t>(list.size())),
                VideoBios::kRomSegment};
  // The window function a mode block points at: 4F05h without the interrupt.
  machine.interrupts().AddEntryPoint({VideoBios::kWindowFunctionEntry, VideoBios::kRomSegment},
                        [this](Regs& regs) {
                          // The status is dropped and AX comes back as it went in, unlike through
                          // Call, where Finish overwrites it.
                          uint16_t ax = regs.ax;
                          WindowControl(regs);
                          regs.ax = ax;
                        });
}

// The pointer leads into modes_ and holds only while that vector is unchanged. Null covers both
// unknown numbers and table modes that do not fit the card.
const VesaMode* VesaBios::Find(uint16_t number) const {
  for (const VesaMode& m : modes_) {
    if (m.number == number) return &m;
  }
  return nullptr;
}

const VesaMode* VesaBios::Current() const {
  // A stored mode of 0 means that no VESA mode is set. The mask drops the two flag bits above the
  // number, which would otherwise match no entry.
  return bios_.vesa_mode() ? Find(bios_.vesa_mode() & 0x3FFF) : nullptr;
}

void VesaBios::Call(Regs& regs) {
  const CostTable& costs = machine_.costs();
  VbeStatus status;
  // Each function charges its own work, before it does it.
  switch (regs.al()) {
    case 0x00:
      machine_.Charge(costs.vesa_info);
      status = ControllerInfo(regs);
      break;
    case 0x01:
      machine_.Charge(costs.vesa_info);
      status = ModeInfo(regs);
      break;
    case 0x02:
      machine_.Charge(costs.video_mode_set);
      status = SetMode(regs.bx);
      break;
    case 0x03:
      machine_.Charge(costs.vesa_other);
      // The mask applies to the BIOS mode alone: a VESA number is returned with whatever flag bits
      // were kept with it.
      regs.bx = bios_.vesa_mode() ? bios_.vesa_mode() : bios_.bios_mode() & 0x7F;
      status = VbeStatus::kSuccess;
      break;
    case 0x05:
      machine_.Charge(costs.vesa_window);
      status = WindowControl(regs);
      break;
    case 0x06:
      machine_.Charge(costs.vesa_other);
      status = LineLength(regs);
      break;
    case 0x07:
      machine_.Charge(costs.vesa_other);
      status = DisplayStart(regs);
      break;
    default:  // not a function of this BIOS: AX comes back as it went in
      machine_.Charge(costs.vesa_other);
      return;
  }
  Finish(regs, status);
}

VbeStatus VesaBios::ControllerInfo(const Regs& regs) {
  FarPtr at{regs.di, regs.es};
  char signature[4];
  // The signature has to be read before the block is written, since the reply puts "VESA" over the
  // same four bytes.
  machine_.memory().CopyOut(at, signature, 4);
  // A caller that asks for the VBE 2.0 block with "VBE2" gets 512 bytes, others the 256 of VBE 1.
  size_t size = std::memcmp(signature, "VBE2", 4) == 0 ? 512 : 256;
  std::array<uint8_t, 512> block{};
  std::memcpy(block.data(), "VESA", 4);
  PutWord(block.data(), 4, kVbeVersion);
  PutPtr(block.data(), 6, oem_string_);
  // Capabilities (offset 10): none; the DAC is 6 bits wide and cannot be switched.
  PutPtr(block.data(), 14, mode_list_);
  // Memory is reported in units of 64 KB, so 2 MB gives 32.
  PutWord(block.data(), 18,
          static_cast<uint16_t>(std::min<uint32_t>(card_.vram_bytes() / 65536, 0xFFFF)));
  PutWord(block.data(), 20, kOemSoftwareRevision);
  PutPtr(block.data(), 22, vendor_);
  PutPtr(block.data(), 26, product_);
  PutPtr(block.data(), 30, revision_);
  machine_.memory().CopyIn(at, block.data(), static_cast<uint32_t>(size));
  return VbeStatus::kSuccess;
}

VbeStatus VesaBios::ModeInfo(const Regs& regs) {
  // An unknown mode leaves the caller's block as it was.
  const VesaMode* m = Find(regs.cx);
  if (!m) return VbeStatus::kFailed;
  std::array<uint8_t, 256> b{};
  // Supported, extended information, BIOS text output, colour, graphics; banked only.
  PutWord(b.data(), 0, 0x001F);
  b[2] = 0x07;  // window A exists, is readable and writable; there is no window B
  b[3] = 0x00;
  PutWord(b.data(), 4, card_.granularity_kb());
  PutWord(b.data(), 6, 64);
  // The field wants a segment, which is the linear address divided by 16.
  PutWord(b.data(), 8, static_cast<uint16_t>(VgaCard::kWindowBase >> 4));
  PutWord(b.data(), 10, 0);
  PutPtr(b.data(), 12, {VideoBios::kWindowFunctionEntry, VideoBios::kRomSegment});
  PutWord(b.data(), 16, static_cast<uint16_t>(m->bytes_per_line()));
  PutWord(b.data(), 18, m->width);
  PutWord(b.data(), 20, m->height);
  b[22] = 8;  // character cell of the BIOS text output
  b[23] = 16;
  b[24] = 1;  // planes
  b[25] = m->bits_per_pixel;
  b[26] = 1;                                     // banks
  b[27] = m->bits_per_pixel == 8 ? 0x04 : 0x06;  // packed pixel, or direct colour
  b[28] = 0;                                     // bank size
  // The field holds the number of whole screens less one: 2 MB with screens of 307,200 bytes holds
  // 6 and gives 5. The cap of 256 keeps the result in a byte, and as Find returns only modes that
  // fit, the quotient is at least 1 and the subtraction cannot wrap.
  b[29] = static_cast<uint8_t>(std::min<uint32_t>(card_.vram_bytes() / m->screen_bytes(), 256) - 1);
  b[30] = 1;
  ColourMasks masks = MasksFor(m->bits_per_pixel);
  b[31] = masks.red_size;
  b[32] = masks.red_pos;
  b[33] = masks.green_size;
  b[34] = masks.green_pos;
  b[35] = masks.blue_size;
  b[36] = masks.blue_pos;
  b[37] = masks.reserved_size;
  b[38] = masks.reserved_pos;
  b[39] = 0;  // fixed colour ramp, reserved field not for the program
  // No linear frame buffer in real mode: PhysBasePtr and the off-screen fields (40..49) stay 0.
  machine_.memory().CopyIn({regs.di, regs.es}, b.data(), static_cast<uint32_t>(b.size()));
  return VbeStatus::kSuccess;
}

// Bit 15 asks to keep video memory, bit 14 for a linear frame buffer, and the rest is the number:
// 8101h sets mode 101h without clearing. Both refusals of a VESA request come before the card is
// touched, so the old mode stays.
VbeStatus VesaBios::SetMode(uint16_t bx) {
  bool clear = !(bx & 0x8000);
  if (bx & 0x4000) return VbeStatus::kFailed;  // no linear frame buffer
  uint16_t number = bx & 0x3FFF;
  if (number < 0x100)
    return bios_.SetBiosMode(static_cast<uint8_t>(number), clear) ? VbeStatus::kSuccess
                                                                  : VbeStatus::kFailed;
  const VesaMode* m = Find(number);
  if (!m) return VbeStatus::kFailed;
  CardMode mode;
  mode.scanout = m->bits_per_pixel == 8 ? Scanout::kPacked8 : Scanout::kDirect;
  mode.width = m->width;
  mode.height = m->height;
  mode.bits_per_pixel = m->bits_per_pixel;
  mode.bytes_per_line = static_cast<uint16_t>(m->bytes_per_line());
  mode.char_height = 16;
  mode.masks = MasksFor(m->bits_per_pixel);
  mode.vga_timing_70hz = false;
  card_.SetMode(mode, clear);
  // Clearing costs extra in proportion to the screen's bytes, on top of the flat charge Call has
  // already made.
  if (clear)
    machine_.Charge(uint64_t{mode.bytes_per_line} * mode.height * machine_.costs().video_write);
  bios_.EnterVesaMode(number, clear);
  return VbeStatus::kSuccess;
}

// Serves both function 05h and the direct far call. BH = 0 moves the window to the position in DX,
// and BH = 1 returns the position there.
VbeStatus VesaBios::WindowControl(Regs& regs) {
  if (regs.bl() != 0) return VbeStatus::kFailed;  // window A is the only one
  switch (regs.bh()) {
    case 0x00: return card_.SetWindow(regs.dx) ? VbeStatus::kSuccess : VbeStatus::kFailed;
    case 0x01: regs.dx = card_.window(); return VbeStatus::kSuccess;
    default: return VbeStatus::kFailed;
  }
}

VbeStatus VesaBios::LineLength(Regs& regs) {
  const VesaMode* m = Current();
  if (!m) return VbeStatus::kInvalidInCurrentMode;
  const uint32_t pixel = m->bytes_per_pixel();
  const uint32_t vram = card_.vram_bytes();
  switch (regs.bl()) {
    case 0x00:
    // BL = 00h gives the length in pixels, 02h in bytes, rounded up to whole pixels: 1000 bytes at
    // 3 a pixel become 1002. A length that exceeds 16 bits, or with which the screen's lines would
    // not fit in memory, is refused before the card changes.
    case 0x02: {
      // A line holds whole pixels and at least the screen's width.
      uint32_t bytes =
          regs.bl() == 0x00 ? uint32_t{regs.cx} * pixel : (regs.cx + pixel - 1) / pixel * pixel;
      bytes = std::max(bytes, m->bytes_per_line());
      if (bytes > 0xFFFF || uint64_t{bytes} * m->height > vram)
        return VbeStatus::kNotSupportedByHardware;
      card_.SetBytesPerLine(static_cast<uint16_t>(bytes));
      break;
    }
    case 0x01: break;
    case 0x03: {
      // The longest line with which the whole screen still fits, rounded down to whole pixels.
      // With 2 MB, 480 lines and 3 bytes a pixel, 4369 becomes 4368, or 1456 pixels. Nothing is
      // set.
      uint32_t bytes = std::min<uint32_t>(vram / m->height, 0xFFFF) / pixel * pixel;
      regs.bx = static_cast<uint16_t>(bytes);
      regs.cx = static_cast<uint16_t>(bytes / pixel);
      return VbeStatus::kSuccess;
    }
    default: return VbeStatus::kFailed;
  }
  // Set and query both end here and report what the card now holds, which may be longer than was
  // asked for. DX is the number of such lines that fit in memory.
  uint32_t bytes = card_.mode().bytes_per_line;
  regs.bx = static_cast<uint16_t>(bytes);
  regs.cx = static_cast<uint16_t>(bytes / pixel);
  regs.dx = static_cast<uint16_t>(std::min<uint32_t>(vram / bytes, 0xFFFF));
  return VbeStatus::kSuccess;
}

VbeStatus VesaBios::DisplayStart(Regs& regs) {
  if (!Current()) return VbeStatus::kInvalidInCurrentMode;
  switch (regs.bl()) {
    // The wait comes before the new start is set by the case below. It loops on the clock, so if
    // Idle returns early it simply idles again.
    case 0x80: {
      // Set during the vertical retrace: the call returns once the retrace has begun.
      uint64_t retrace = card_.NextRetraceUs(machine_.NowUs());
      while (machine_.NowUs() < retrace) machine_.scheduler().Idle(retrace);
      [[fallthrough]];
    }
    case 0x00: card_.SetDisplayStart(regs.cx, regs.dx); return VbeStatus::kSuccess;
    case 0x01:
      regs.set_bh(0);
      regs.cx = card_.start_x();
      regs.dx = card_.start_y();
      return VbeStatus::kSuccess;
    default: return VbeStatus::kFailed;
  }
}

}  // namespace platform
