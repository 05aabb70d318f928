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

// A record of the running program's on the machine, so that every program starts with a fresh one.
struct VgaState final : platform::ProgramRecord {
  // Filled by ReadPaletteEntry, written by WritePaletteEntry; the fades work through it.
  PaletteColor PaletteRecord;
  // All red values of entries 0..255, then all green, then all blue. FadeOut fills it.
  std::array<int16_t, 3 * 256> SavedPalette{};

  // The mouse routine's 57 bytes, built by DriverMouseInit; empty until then.
  std::string MouseCode;
  // Where the routine lives with its register block (AX, BX, CX, DX) in conventional memory:
  // the data segment that ES is set to for the driver.
  platform::FarPtr MouseData{};
  // The next of the module's data items to read; it is never reset.
  uint16_t DataPointer = 0;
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

// Mouse calls through the module's own routine (mouse_calls.cpp).
// DriverMouseInit must come first; a second one finds no data items left and ends the program
// with "Out of DATA". A call before it ends with "Illegal function call".

// One INT 33h call: the four variables go in as AX, BX, CX, DX and receive them after it.
void DriverMouseCall(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);
// Builds MouseCode, resets and enables the driver; 0 whether a driver answered or not.
int16_t DriverMouseInit();
void DriverMouseHide();
void DriverMouseShow();
// x and y receive CX and DX as the driver returns them.
void DriverMouseMove(int16_t& x, int16_t& y);
void DriverMouseRange(int16_t& xmin, int16_t& ymin, int16_t& xmax, int16_t& ymax);
// left and right are -1 while the button is held, else 0.
void DriverMouseRead(int16_t& left, int16_t& right, int16_t& x, int16_t& y);

// Pictures and screen dumps on the 320 x 200 screen (bmp_loader.cpp, pcx_loader.cpp,
// gif_loader.cpp, screen_dump.cpp).
// A wrong BMP or PCX ends the program with its message and a wait for a key; a wrong GIF ends
// it at once. A missing picture file is created empty.

// 8-bit BMP at (0, 0) and its colour table; the caller sets the 256-colour mode.
void LoadBmpVga(const std::string& name);
// 8-bit run-length PCX at (0, 0) and its palette (registers 1 to 255).
void LoadPcxVga(const std::string& name);
// GIF87a at the place its image descriptor gives; it sets the 256-colour mode itself.
void LoadGifVga(const std::string& name);
// The first 64000 bytes of segment A000h with a 7-byte header, and back.
void SaveScreenVga(const std::string& name);
void LoadScreenVga(const std::string& name);

// Screen effects and text in the BIOS 8 x 8 set (effects.cpp, rom_text.cpp).
// They draw with the graphics statements of the current BIOS graphics mode; in a text mode
// they end with "Illegal function call".

// 1: two white lines sweep from the edges to the middle; 2: a black square grows from
// (320, 175). Other modes do nothing.
void WipeScreen(int16_t mode);
// Characters of 8 x 8 pixels from (x, y) on; their 0 bits are not drawn. A negative colour
// draws nothing.
void DrawRomText(int16_t x, int16_t y, const std::string& text, int16_t colour);
// Up to 3000 random 49 x 49 blocks of the 320 x 200 screen slide down one row; Escape stops.
void MeltScreen();

}  // namespace vga
