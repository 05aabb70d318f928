/*
 * Reads and writes the 256 DAC colours through the VGA ports and fades the whole palette down and
 * up. Single entries pass through the shared PaletteRecord, which ReadPaletteEntry fills and
 * WritePaletteEntry sends, so a fade overwrites what a caller left there. FadeOut stores the
 * starting colours in SavedPalette and FadeIn climbs towards them, so FadeOut has to run first for
 * the old colours to return.
 */
#include <cstdint>
#include <memory>

#include "platform/machine/machine.h"
#include "platform/runtime/work.h"
#include "vga/vga.h"

namespace vga {
namespace {

constexpr uint16_t kDacPixelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
// DAC components have 6 bits, so 64 steps of one cover the full range: 63 reaches 0 on the 63rd
// step.
constexpr int kFadeSteps = 64;
// A fade's entry besides its port accesses: the record's three components tested and stepped,
// the loop (docs/SPEED.md).
constexpr platform::Work kFadeEntry{.clocks = 40};

// Keeps the low 8 bits: index 256 selects entry 0, and -1 selects entry 255.
uint8_t Low(int16_t v) { return static_cast<uint8_t>(v); }

// Waits until the card is out of vertical retrace.
void WaitOutOfRetrace() {
  // Outside retrace this returns at once; it does not wait for the next retrace to begin.
  while (platform::PortIn(kInputStatus) & kVerticalRetrace) {
  }
}

}  // namespace

VgaState& State() { return platform::CurrentMachine().programs().Record<VgaState>(); }

void SetPaletteEntry(int16_t index, int16_t red, int16_t green, int16_t blue) {
  platform::PortOut(kDacWriteIndex, Low(index));
  platform::PortOut(kDacData, Low(red));
  platform::PortOut(kDacData, Low(green));
  platform::PortOut(kDacData, Low(blue));
}

void ReadPaletteEntry(int16_t index) {
  PaletteColor& c = State().PaletteRecord;
  platform::PortOut(kDacPixelMask, 0xFF);
  platform::PortOut(kDacReadIndex, Low(index));
  c.red = platform::PortIn(kDacData);
  c.green = platform::PortIn(kDacData);
  c.blue = platform::PortIn(kDacData);
}

void WritePaletteEntry(int16_t index) {
  const PaletteColor& c = State().PaletteRecord;
  platform::PortOut(kDacPixelMask, 0xFF);
  platform::PortOut(kDacWriteIndex, Low(index));
  platform::PortOut(kDacData, Low(c.red));
  platform::PortOut(kDacData, Low(c.green));
  platform::PortOut(kDacData, Low(c.blue));
}

void FadeOut() {
  VgaState& s = State();
  for (int16_t i = 0; i < 256; ++i) {
    ReadPaletteEntry(i);
    // Three planes of 256, not triples: entry 5 lies at 5, 261 and 517.
    s.SavedPalette[i] = s.PaletteRecord.red;
    s.SavedPalette[256 + i] = s.PaletteRecord.green;
    s.SavedPalette[512 + i] = s.PaletteRecord.blue;
  }
  const platform::WorkPrice entry(kFadeEntry);
  for (int step = 0; step < kFadeSteps; ++step) {
    WaitOutOfRetrace();
    entry.Charge(256);
    for (int16_t i = 0; i < 256; ++i) {
      ReadPaletteEntry(i);
      PaletteColor& c = s.PaletteRecord;
      if (c.red > 0) --c.red;
      if (c.green > 0) --c.green;
      if (c.blue > 0) --c.blue;
      WritePaletteEntry(i);
    }
  }
}

// Only raises components: the saved palette is reached from below.
void FadeIn() {
  VgaState& s = State();
  const platform::WorkPrice entry(kFadeEntry);
  for (int step = 0; step < kFadeSteps; ++step) {
    WaitOutOfRetrace();
    entry.Charge(256);
    for (int16_t i = 0; i < 256; ++i) {
      ReadPaletteEntry(i);
      PaletteColor& c = s.PaletteRecord;
      // Stops at the saved value: from 0, a saved 20 is reached in 20 steps and the other 44 leave
      // it alone.
      if (c.red < s.SavedPalette[i]) ++c.red;
      if (c.green < s.SavedPalette[256 + i]) ++c.green;
      if (c.blue < s.SavedPalette[512 + i]) ++c.blue;
      WritePaletteEntry(i);
    }
  }
}

}  // namespace vga
