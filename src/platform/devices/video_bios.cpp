/*
 * Serves INT 10h for programs on the emulated machine, drawing through the VgaCard. The
 * constructor builds a ROM image with the fonts, points interrupt vectors at it and ends in mode
 * 03h; from then on Int10 picks the service by AH. A mode set programs the card first, then
 * EnterMode records the text grid, cursors and character height in the BIOS data area. Writing and
 * scrolling read that state back from emulated memory at each call, so values a program pokes
 * there take effect.
 */
#include "platform/devices/video_bios.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/fonts/rom_fonts.h"
#include "platform/devices/vesa_bios.h"

namespace platform {
namespace {

// The video fields of the BIOS data area (segment 0040h).
constexpr uint16_t kBdaMode = 0x49;
constexpr uint16_t kBdaColumns = 0x4A;      // word
constexpr uint16_t kBdaPageSize = 0x4C;     // word
constexpr uint16_t kBdaPageStart = 0x4E;    // word
constexpr uint16_t kBdaCursors = 0x50;      // 8 words: column, row
constexpr uint16_t kBdaCursorShape = 0x60;  // word: end line, start line
constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint16_t kBdaCrtcPort = 0x63;  // word
constexpr uint16_t kBdaRowsMinusOne = 0x84;
constexpr uint16_t kBdaCharHeight = 0x85;    // word
constexpr uint16_t kBdaVideoControl = 0x87;  // bit 7: memory kept at the last mode set
constexpr uint8_t kKeepMemory = 0x80;

// FarPtr braces take the offset first and the segment second, here and throughout.
FarPtr Bda(uint16_t offset) { return {offset, Machine::kBiosDataSegment}; }

}  // namespace

// The order matters: the fonts are in rom_ before the vectors name them, and the closing mode set
// fills the BIOS data area that Columns, Rows and CharHeight read.
VideoBios::VideoBios(Machine& machine, VgaCard& card)
    : machine_(machine), card_(card), rom_(kRomSize, 0) {
  rom_[0] = 0x55;  // option ROM signature and size in 512-byte blocks
  rom_[1] = 0xAA;
  rom_[2] = kRomSize / 512;
  std::memcpy(&rom_[kFont8x8], kRomFont8x8, sizeof kRomFont8x8);
  std::memcpy(&rom_[kFont8x14], kRomFont8x14, sizeof kRomFont8x14);
  std::memcpy(&rom_[kFont8x16], kRomFont8x16, sizeof kRomFont8x16);
  machine.memory().Map(uint32_t{kRomSegment} << 4, kRomSize, rom_.data(), false);
  // The system ROM keeps the first half of the 8 x 8 set where programs of the CGA days look.
  machine.LoadSystemRom(kSystemFont8x8, kRomFont8x8, 128 * 8);
  // INT 1Fh points at glyph 128 of the 8 x 8 set, 128 * 8 = 1024 bytes in, while INT 43h points at
  // glyph 0; DrawGlyph relies on this split.
  machine.interrupts().SetVector(0x1F, {static_cast<uint16_t>(kFont8x8 + 128 * 8), kRomSegment});
  machine.interrupts().SetVector(0x43, {kFont8x8, kRomSegment});
  FarPtr entry{kInt10Entry, kRomSegment};
  machine.interrupts().AddEntryPoint(entry, [this](Regs& regs) { Int10(regs); });
  machine.interrupts().SetVector(0x10, entry);
  if (machine.config().vesa) vesa_ = std::make_unique<VesaBios>(machine, card, *this);
  SetBiosMode(0x03, true);
}

// Defaulted here, where VesaBios is a complete type, because the unique_ptr must be able to delete
// it.
VideoBios::~VideoBios() = default;

// Hands out ROM space from rom_free_ upward and never takes it back. The result is an offset in
// the ROM segment; 0 means no room, and cannot be a real block because the signature sits there.
// The sum is computed as int, so it cannot wrap at 16 bits.
uint16_t VideoBios::AddRomData(const void* data, uint16_t size) {
  if (rom_free_ + size > kRomSize) return 0;
  uint16_t at = rom_free_;
  std::memcpy(&rom_[at], data, size);
  rom_free_ = static_cast<uint16_t>(rom_free_ + size);
  return at;
}

uint8_t VideoBios::bios_mode() const { return machine_.memory().ReadByte(Bda(kBdaMode)); }
uint8_t VideoBios::Columns() const { return machine_.memory().ReadByte(Bda(kBdaColumns)); }
uint8_t VideoBios::Rows() const { return machine_.memory().ReadByte(Bda(kBdaRowsMinusOne)) + 1; }
uint8_t VideoBios::CharHeight() const { return machine_.memory().ReadByte(Bda(kBdaCharHeight)); }

// These are the two formats in which PutPixel honours its xor flag. In the 256-colour and
// direct-colour modes bit 7 is simply part of the colour index.
bool VideoBios::XorCapable() const {
  return card_.mode().scanout == Scanout::kCga4 || card_.mode().scanout == Scanout::kPlanar16;
}

// An unknown mode returns false before the card or the BIOS data area is touched. In each case the
// rows times the character height give the screen height: mode 10h has 25 * 14 = 350 lines, mode
// 12h has 30 * 16 = 480.
bool VideoBios::SetBiosMode(uint8_t mode, bool clear) {
  CardMode m;
  uint8_t columns, rows;
  uint16_t page_size;
  switch (mode) {
    case 0x00:
    case 0x01:
      m = {Scanout::kText, 320, 400, 4, 80, 16, {}, true};
      columns = 40, rows = 25, page_size = 0x0800;
      break;
    case 0x02:
    case 0x03:
      m = {Scanout::kText, 640, 400, 4, 160, 16, {}, true};
      columns = 80, rows = 25, page_size = 0x1000;
      break;
    case 0x04:
    case 0x05:
      m = {Scanout::kCga4, 320, 200, 2, 80, 8, {}, true};
      columns = 40, rows = 25, page_size = 0x4000;
      break;
    case 0x10:
      m = {Scanout::kPlanar16, 640, 350, 4, 80, 14, {}, true};
      columns = 80, rows = 25, page_size = 0x8000;
      break;
    case 0x12:
      m = {Scanout::kPlanar16, 640, 480, 4, 80, 16, {}, false};
      columns = 80, rows = 30, page_size = 0xA000;
      break;
    case 0x13:
      m = {Scanout::kPacked8, 320, 200, 8, 320, 8, {}, true};
      columns = 40, rows = 25, page_size = 0xFA00;
      break;
    default: return false;
  }
  card_.SetMode(m, clear);
  // The page size doubles as the number of writes a clear costs, such as FA00h = 64000 for the 320
  // x 200 bytes of mode 13h. Keeping the memory costs nothing here.
  if (clear) machine_.Charge(uint64_t{page_size} * machine_.costs().video_write);
  vesa_mode_ = 0;
  AddressSpace& memory = machine_.memory();
  memory.WriteByte(Bda(kBdaMode), mode);
  uint8_t control = memory.ReadByte(Bda(kBdaVideoControl)) & ~kKeepMemory;
  memory.WriteByte(Bda(kBdaVideoControl), clear ? control : control | kKeepMemory);
  EnterMode(columns, rows, m.char_height, page_size);
  return true;
}

// The card must already be in the new mode, since the text grid is worked out from its size.
void VideoBios::EnterVesaMode(uint16_t number, bool cleared) {
  // The BIOS mode byte keeps the last standard mode; 4F03h tells the VESA mode.
  const CardMode& m = card_.mode();
  // Bit 15 records that memory was kept: mode 101h set without clearing is held as 8101h.
  vesa_mode_ = cleared ? number : number | 0x8000;
  AddressSpace& memory = machine_.memory();
  uint8_t control = memory.ReadByte(Bda(kBdaVideoControl)) & ~kKeepMemory;
  memory.WriteByte(Bda(kBdaVideoControl), cleared ? control : control | kKeepMemory);
  // Cells are 8 x 16, so 640 x 480 gives 80 x 30. At 800 x 600 there are 37 rows and the last 8
  // lines lie outside the grid. The cap at 255 keeps both counts within a byte.
  EnterMode(static_cast<uint8_t>(std::min(m.width / 8, 255)),
            static_cast<uint8_t>(std::min(m.height / 16, 255)), 16, 0);
}

void VideoBios::EnterMode(uint8_t columns, uint8_t rows, uint8_t char_height, uint16_t page_size) {
  AddressSpace& memory = machine_.memory();
  memory.WriteWord(Bda(kBdaColumns), columns);
  memory.WriteWord(Bda(kBdaPageSize), page_size);
  memory.WriteWord(Bda(kBdaPageStart), 0);
  for (uint16_t page = 0; page < 8; ++page) memory.WriteWord(Bda(kBdaCursors + 2 * page), 0);
  memory.WriteWord(Bda(kBdaCursorShape), 0x0607);
  memory.WriteByte(Bda(kBdaActivePage), 0);
  memory.WriteWord(Bda(kBdaCrtcPort), 0x3D4);
  memory.WriteByte(Bda(kBdaRowsMinusOne), static_cast<uint8_t>(rows - 1));
  memory.WriteWord(Bda(kBdaCharHeight), char_height);
  // The graphics character table of the new mode.
  if (!TextMode()) {
    uint16_t font = char_height == 8 ? kFont8x8 : char_height == 14 ? kFont8x14 : kFont8x16;
    machine_.interrupts().SetVector(0x43, {font, kRomSegment});
  }
}

// The page wraps at 8, so a large number cannot reach past the cursor words. The column is the low
// byte and the row the high byte.
VideoBios::Cursor VideoBios::GetCursor(uint8_t page) const {
  uint16_t v = machine_.memory().ReadWord(Bda(static_cast<uint16_t>(kBdaCursors + 2 * (page & 7))));
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

void VideoBios::SetCursor(uint8_t page, Cursor at) {
  machine_.memory().WriteWord(Bda(static_cast<uint16_t>(kBdaCursors + 2 * (page & 7))),
                              static_cast<uint16_t>(at.column | (at.row << 8)));
}

// Draws one glyph 8 pixels wide, bit 7 of each font byte leftmost. With 8-line characters,
// character 130 is read 2 * 8 = 16 bytes past the INT 1Fh pointer.
void VideoBios::DrawGlyph(uint8_t column, uint8_t row, uint8_t ch, uint8_t colour) {
  uint8_t height = CharHeight();
  // In 8-row modes the upper half of the set comes through INT 1Fh, as programs may replace it.
  FarPtr glyph = height == 8 && ch >= 128
                     ? machine_.interrupts().GetVector(0x1F) + uint32_t{ch - 128u} * 8
                     : machine_.interrupts().GetVector(0x43) + uint32_t{ch} * height;
  // Where XOR works, bit 7 of the colour asks for it and is stripped: 8Fh draws colour 0Fh by XOR.
  // Clear glyph bits then leave the screen alone, so drawing the same glyph twice restores it.
  bool xor_mode = XorCapable() && (colour & 0x80);
  uint8_t fg = xor_mode ? colour & 0x7F : colour;
  uint32_t x0 = uint32_t{column} * 8, y0 = uint32_t{row} * height;
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t bits = machine_.memory().ReadByte(glyph + r);
    for (uint32_t i = 0; i < 8; ++i) {
      bool set = bits & (0x80 >> i);
      if (set) {
        card_.PutPixel(x0 + i, y0 + r, fg, xor_mode);
      } else if (!xor_mode) {
        card_.PutPixel(x0 + i, y0 + r, 0);
      }
    }
  }
}

// Cells outside the grid are dropped without an error. In graphics modes the attribute is the
// drawing colour and with_attribute has no effect.
void VideoBios::WriteCell(uint8_t column, uint8_t row, uint8_t ch, uint8_t attribute,
                          bool with_attribute) {
  if (column >= Columns() || row >= Rows()) return;
  if (!TextMode()) {
    DrawGlyph(column, row, ch, attribute);
    return;
  }
  // A cell is a character byte followed by its attribute: column 2 of row 1 at 80 columns lies (80
  // + 2) * 2 = 164 bytes into the page.
  uint32_t at =
      machine_.memory().ReadWord(Bda(kBdaPageStart)) + (uint32_t{row} * Columns() + column) * 2;
  // The page start comes from memory that programs can write, so the offset is checked before it
  // indexes the text store.
  if (at + 1 >= VgaCard::kTextSize) return;
  card_.text()[at] = ch;
  if (with_attribute) card_.text()[at + 1] = attribute;
}

// Writes CX copies from the cursor without moving it. The run continues on the next row and stops
// at the end of the screen without scrolling: four copies from column 78 of 80 fill columns 78 and
// 79, then 0 and 1 below. With zero columns the loop never runs, so the division is not reached.
void VideoBios::WriteRepeated(const Regs& regs, bool with_attribute) {
  Cursor c = GetCursor(regs.bh());
  uint32_t columns = Columns(), cells = columns * Rows();
  uint32_t from = c.row * columns + c.column;
  for (uint32_t n = 0; n < regs.cx && from + n < cells; ++n) {
    uint32_t cell = from + n;
    WriteCell(static_cast<uint8_t>(cell % columns), static_cast<uint8_t>(cell / columns), regs.al(),
              regs.bl(), with_attribute || !TextMode());
  }
}

// Bell returns without touching the cursor. Backspace moves left without erasing and stops at
// column 0, and line feed keeps the column.
void VideoBios::Teletype(uint8_t ch, uint8_t colour) {
  uint8_t page = machine_.memory().ReadByte(Bda(kBdaActivePage));
  Cursor c = GetCursor(page);
  uint8_t columns = Columns(), rows = Rows();
  switch (ch) {
    case 0x07:
      if (machine_.front_end()) machine_.front_end()->Bell();
      return;
    case 0x08:
      if (c.column > 0) --c.column;
      break;
    case 0x0A: ++c.row; break;
    case 0x0D: c.column = 0; break;
    default:
      // Text modes keep the cell's attribute; graphics modes draw in the colour given.
      WriteCell(c.column, c.row, ch, colour, false);
      // The wrap happens as soon as the last column is written, so a character in the bottom right
      // cell scrolls the screen at once.
      if (++c.column >= columns) {
        c.column = 0;
        ++c.row;
      }
      break;
  }
  if (c.row >= rows) {
    uint8_t fill = 0;
    // The new row takes the attribute found in the bottom row at the cursor's column, read before
    // the scroll moves it. After a wrap that is column 0. Graphics modes fill with colour 0.
    if (TextMode()) {
      uint32_t at = machine_.memory().ReadWord(Bda(kBdaPageStart)) +
                    (uint32_t{rows - 1u} * columns + std::min<uint8_t>(c.column, columns - 1)) * 2 +
                    1;
      fill = at < VgaCard::kTextSize ? card_.text()[at] : 0x07;
    }
    Scroll(true, 1, 0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1), fill);
    c.row = static_cast<uint8_t>(rows - 1);
  }
  SetCursor(page, c);
}

// The window's edges are inclusive and are clipped to the screen. A count of 0, or one above the
// window's height, blanks the whole window. Fill is an attribute in text modes and a colour in
// graphics modes.
void VideoBios::Scroll(bool up, uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom,
                       uint8_t right, uint8_t fill) {
  uint8_t columns = Columns(), rows = Rows();
  bottom = std::min<uint8_t>(bottom, rows - 1);
  right = std::min<uint8_t>(right, columns - 1);
  if (top > bottom || left > right) return;
  uint32_t height = bottom - top + 1u;
  if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
  if (TextMode()) {
    auto& text = card_.text();
    uint32_t page = machine_.memory().ReadWord(Bda(kBdaPageStart));
    auto cell = [&](uint32_t r, uint32_t c) {
      // Clamped to the last cell, so that both of its bytes stay inside the text store whatever
      // the page start says.
      return std::min<uint32_t>(page + (r * columns + c) * 2, VgaCard::kTextSize - 2);
    };
    for (uint32_t i = 0; i < height; ++i) {
      // Scrolling up works from the top and scrolling down from the bottom, so each source row is
      // read before it is overwritten.
      uint32_t dst = up ? top + i : bottom - i;
      bool from_inside = i + lines < height;
      // May wrap below zero when scrolling down near the top; from_inside is false then and src
      // goes unused.
      uint32_t src = up ? dst + lines : dst - lines;
      for (uint32_t c = left; c <= right; ++c) {
        uint32_t d = cell(dst, c);
        if (from_inside) {
          uint32_t s = cell(src, c);
          text[d] = text[s];
          text[d + 1] = text[s + 1];
        } else {
          text[d] = ' ';
          text[d + 1] = fill;
        }
      }
    }
    return;
  }
  uint32_t ch = CharHeight();
  uint32_t x = left * 8u, w = (right - left + 1u) * 8u;
  // The same scheme in scan lines: one row up in a 25-row window of 16-line characters copies 384
  // lines and fills the last 16.
  uint32_t y_top = top * ch, pixel_rows = height * ch, shift = lines * ch;
  for (uint32_t i = 0; i < pixel_rows; ++i) {
    uint32_t dst = up ? y_top + i : y_top + pixel_rows - 1 - i;
    if (i + shift < pixel_rows) {
      card_.CopyPixels(x, w, dst, up ? dst + shift : dst - shift);
    } else {
      for (uint32_t px = x; px < x + w; ++px) card_.PutPixel(px, dst, fill);
    }
  }
}

// Selectors 0 and 1 report the live vectors, so a font the program installed is the one returned.
// An unknown selector leaves the registers unchanged.
void VideoBios::FontInformation(Regs& regs) {
  FarPtr table;
  switch (regs.bh()) {
    case 0x00: table = machine_.interrupts().GetVector(0x1F); break;
    case 0x01: table = machine_.interrupts().GetVector(0x43); break;
    case 0x02: table = {kFont8x14, kRomSegment}; break;
    case 0x03: table = {kFont8x8, kRomSegment}; break;
    case 0x04: table = {static_cast<uint16_t>(kFont8x8 + 128 * 8), kRomSegment}; break;
    case 0x05:
    case 0x07: table = {kNoAlternateGlyphs, kRomSegment}; break;
    case 0x06: table = {kFont8x16, kRomSegment}; break;
    default: return;
  }
  regs.es = table.segment;
  regs.bp = table.offset;
  // As the real BIOS: the character height and last row of the screen, not of the table.
  regs.cx = machine_.memory().ReadWord(Bda(kBdaCharHeight));
  regs.set_dl(machine_.memory().ReadByte(Bda(kBdaRowsMinusOne)));
}

void VideoBios::Int10(Regs& regs) {
  AddressSpace& memory = machine_.memory();
  const CostTable& costs = machine_.costs();
  // Each function charges its own work, before it does it.
  switch (regs.ah()) {
    case 0x00:
      machine_.Charge(costs.video_mode_set);
      // Bit 7 of AL asks to keep video memory: 93h sets mode 13h without clearing.
      SetBiosMode(regs.al() & 0x7F, !(regs.al() & 0x80));
      return;
    case 0x0E:
      machine_.Charge(costs.teletype_char);
      Teletype(regs.al(), regs.bl());
      return;
    case 0x4F:
      if (vesa_) {
        vesa_->Call(regs);
      } else {
        // AX stays as the caller left it, so AL does not become 4Fh, the sign that a VBE function
        // exists.
        machine_.Charge(costs.bios_call);
      }
      return;
    default:
      break;
  }
  // The short functions.
  machine_.Charge(costs.bios_call);
  switch (regs.ah()) {
    case 0x01: memory.WriteWord(Bda(kBdaCursorShape), regs.cx); break;
    // The position is stored unchecked; one off the screen is kept, and WriteCell drops what is
    // written there.
    case 0x02: SetCursor(regs.bh(), {regs.dl(), regs.dh()}); break;
    case 0x03: {
      Cursor c = GetCursor(regs.bh());
      regs.set_dl(c.column);
      regs.set_dh(c.row);
      regs.cx = memory.ReadWord(Bda(kBdaCursorShape));
      break;
    }
    case 0x06:
    case 0x07:
      Scroll(regs.ah() == 0x06, regs.al(), regs.ch(), regs.cl(), regs.dh(), regs.dl(), regs.bh());
      break;
    case 0x08: {
      Cursor c = GetCursor(regs.bh());
      uint32_t at =
          memory.ReadWord(Bda(kBdaPageStart)) + (uint32_t{c.row} * Columns() + c.column) * 2;
      if (TextMode() && at + 1 < VgaCard::kTextSize) {
        regs.set_al(card_.text()[at]);
        regs.set_ah(card_.text()[at + 1]);
      } else {
        // Graphics modes have no stored characters to read back, so they report character 0 and
        // attribute 0.
        regs.ax = 0;
      }
      break;
    }
    case 0x09:
    case 0x0A: WriteRepeated(regs, regs.ah() == 0x09); break;
    case 0x0C: {
      bool xor_mode = XorCapable() && (regs.al() & 0x80);
      card_.PutPixel(regs.cx, regs.dx, xor_mode ? regs.al() & 0x7F : regs.al(), xor_mode);
      break;
    }
    case 0x0D: regs.set_al(card_.GetPixel(regs.cx, regs.dx)); break;
    case 0x0F:
      // The keep-memory flag returns as bit 7, so a mode set as 93h also reads back as 93h.
      regs.set_al(static_cast<uint8_t>(bios_mode() |
                                       (memory.ReadByte(Bda(kBdaVideoControl)) & kKeepMemory)));
      regs.set_ah(Columns());
      regs.set_bh(memory.ReadByte(Bda(kBdaActivePage)));
      break;
    case 0x11:
      if (regs.al() == 0x30) FontInformation(regs);
      break;
    case 0x1A:
      if (regs.al() == 0x00) {  // display combination: a VGA with a colour monitor
        regs.set_al(0x1A);
        regs.bx = 0x0008;
      }
      break;
    default: break;
  }
}

// The card goes first: VideoBios keeps a reference to it and sets its mode while being
// constructed.
void InstallVideo(Machine& machine) {
  VgaCard& card = machine.Install(std::make_unique<VgaCard>(machine));
  machine.Install(std::make_unique<VideoBios>(machine, card));
}

}  // namespace platform
