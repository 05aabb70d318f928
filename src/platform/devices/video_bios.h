#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"

namespace platform {

class VesaBios;

// The video BIOS (INT 10h) in its ROM at C000h: BIOS modes 0..5, 10h, 12h and 13h, cursor, teletype
// and character output in every mode, pixels, scrolling, the font tables (AX = 1130h, and the
// 8 x 8 table at F000:FA6E), and the VESA functions (AH = 4Fh) unless the machine has none.
class VideoBios final : public Device {
 public:
  static constexpr uint16_t kRomSegment = 0xC000;
  static constexpr uint32_t kRomSize = 0x8000;
  static constexpr uint16_t kInt10Entry = 0x0010;
  static constexpr uint16_t kWindowFunctionEntry = 0x0020;
  static constexpr uint16_t kFont8x8 = 0x1000;
  static constexpr uint16_t kFont8x14 = 0x1800;
  static constexpr uint16_t kFont8x16 = 0x2600;
  static constexpr uint16_t kNoAlternateGlyphs = 0x3600;  // an empty list of 9-dot replacements
  static constexpr uint16_t kSystemFont8x8 = 0xFA6E;      // in the system ROM at F000h

  VideoBios(Machine& machine, VgaCard& card);
  ~VideoBios() override;

  // Room in the ROM for a table; the offset in segment C000h.
  uint16_t AddRomData(const void* data, uint16_t size);

  // AH = 00h. False for a mode this BIOS does not have (nothing changes then).
  bool SetBiosMode(uint8_t mode, bool clear);
  // The VESA BIOS has set one of its modes on the card: cursor, text geometry and font follow.
  void EnterVesaMode(uint16_t number, bool cleared);
  // The VESA mode number in use (bit 15: memory was not cleared), or 0 in a BIOS mode.
  uint16_t vesa_mode() const { return vesa_mode_; }
  uint8_t bios_mode() const;

  void Teletype(uint8_t ch, uint8_t colour);

 private:
  struct Cursor {
    uint8_t column, row;
  };

  void Int10(Regs& regs);
  void EnterMode(uint8_t columns, uint8_t rows, uint8_t char_height, uint16_t page_size);
  Cursor GetCursor(uint8_t page) const;
  void SetCursor(uint8_t page, Cursor at);
  uint8_t Columns() const;
  uint8_t Rows() const;
  uint8_t CharHeight() const;
  bool TextMode() const { return card_.mode().scanout == Scanout::kText; }
  bool XorCapable() const;
  // Character cell output at (column, row): text memory, or a glyph in the frame buffer.
  void WriteCell(uint8_t column, uint8_t row, uint8_t ch, uint8_t attribute, bool with_attribute);
  void DrawGlyph(uint8_t column, uint8_t row, uint8_t ch, uint8_t colour);
  void WriteRepeated(const Regs& regs, bool with_attribute);
  // Scrolls the window (rows top..bottom, columns left..right) by `lines` (0: clears it), up or
  // down, filling with `fill` (an attribute in text modes, a colour otherwise).
  void Scroll(bool up, uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
              uint8_t fill);
  void FontInformation(Regs& regs);

  Machine& machine_;
  VgaCard& card_;
  std::vector<uint8_t> rom_;
  uint16_t rom_free_ = kNoAlternateGlyphs + 0x10;
  uint16_t vesa_mode_ = 0;
  std::unique_ptr<VesaBios> vesa_;
};

// The VGA card and its video BIOS on a new machine.
void InstallVideo(Machine& machine);

}  // namespace platform
