#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

// The VGA utility module: palette, keyboard-buffer, lock-key, Ctrl-Break, joystick and
// time-seed operations that work on the card's ports and the BIOS data area directly.
namespace vga {

// Three DAC components as the module passes them: 16-bit values whose low byte goes to the port.
struct PaletteColor {
  int16_t red = 0;
  int16_t green = 0;
  int16_t blue = 0;
};

// Lives on the machine, so that every machine starts with a fresh record.
struct VgaState final : platform::Device {
  // Filled by ReadPaletteEntry, written by WritePaletteEntry; the fades work through it.
  PaletteColor PaletteRecord;
  // All red values of entries 0..255, then all green, then all blue. FadeOut fills it.
  std::array<int16_t, 3 * 256> SavedPalette{};
};

// The current machine's record, created at first use.
VgaState& State();

void SetPaletteEntry(int16_t index, int16_t red, int16_t green, int16_t blue);
void ReadPaletteEntry(int16_t index);
void WritePaletteEntry(int16_t index);
void FadeOut();
void FadeIn();
// 256 lines of three fields; failures end through the fatal run-time error report.
void SavePaletteText(const std::string& name);
void LoadPaletteText(const std::string& name);

void FlushKeyboard();
int16_t ReadKeyboardPort();
// which: 1 Caps Lock, 2 Num Lock, 3 Scroll Lock; state 1 on, 0 off.
void SetLockKey(int16_t which, int16_t state);
void DisableCtrlBreak();
// Joystick A's axes (0..255 counts); buttons are -1 while held, else 0.
void ReadJoystick(int16_t& x, int16_t& y, int16_t& button1, int16_t& button2,
                  int16_t& button3);
int32_t TimeSeed();

}  // namespace vga
