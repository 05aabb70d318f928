#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Bits of the BIOS keyboard flag byte at 0040:0017.
inline constexpr uint8_t kFlagRightShift = 0x01;
inline constexpr uint8_t kFlagLeftShift = 0x02;
inline constexpr uint8_t kFlagCtrl = 0x04;
inline constexpr uint8_t kFlagAlt = 0x08;
inline constexpr uint8_t kFlagScrollLock = 0x10;
inline constexpr uint8_t kFlagNumLock = 0x20;
inline constexpr uint8_t kFlagCapsLock = 0x40;
inline constexpr uint8_t kFlagInsert = 0x80;
inline constexpr uint8_t kHeldFlags = kFlagRightShift | kFlagLeftShift | kFlagCtrl | kFlagAlt;

// The character the enhanced BIOS stores for the grey cursor keys; INT 16h 00h/01h report it as 0.
inline constexpr uint8_t kGreyKeyCharacter = 0xE0;

// What one host key press means to the BIOS.
struct HostKey {
  enum class Kind : uint8_t {
    kNone,    // a key the BIOS has no code for
    kFlags,   // Shift, Ctrl, Alt and the lock keys: only the flag byte and port 60h
    kText,    // the layout decides the character (SDL_TEXTINPUT); `character` if none comes
    kDirect,  // the character is fixed by the key and the held modifiers
  };
  Kind kind = Kind::kNone;
  uint8_t scan_code = 0;  // the make code, as port 60h shows it
  uint8_t character = 0;  // kDirect: the character; kText: the fallback, 0 = none
  uint8_t buffer_scan_code = 0;  // the scan code that goes into the BIOS buffer
  uint8_t toggles = 0;    // lock keys: the flag bit a press toggles
};

// The BIOS meaning of a key press from the physical key and the host's modifiers. `sym` is the
// layout's key code, used for Ctrl with a letter. The left Alt is Alt; the right one is left to the
// layout, where it is often AltGr.
HostKey TranslateKey(SDL_Scancode code, SDL_Keycode sym, uint16_t mods);

// The held-key bits of the flag byte (Shift, Ctrl, Alt) from the host's modifiers.
uint8_t HeldFlags(uint16_t mods);
// The lock bits of the flag byte from the host's modifiers (Insert is the BIOS's own).
uint8_t LockFlags(uint16_t mods);

// Text the layout produced, as code page 437 characters; characters it lacks are dropped.
std::vector<uint8_t> TextToCodePage437(std::string_view utf8);

}  // namespace platform
