#pragma once

#include <cstdint>
#include <string_view>

namespace platform::web {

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
inline constexpr uint8_t kLockFlags = kFlagScrollLock | kFlagNumLock | kFlagCapsLock;

// The modifiers held with a key, as the page knows them. Only the left Alt is Alt: the right one
// is left to the layout, where it is often AltGr.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool left_alt = false;
  bool num_lock = false;
};

// What one key press of the browser means to the BIOS.
struct HostKey {
  enum class Kind : uint8_t {
    kNone,    // a key the BIOS has no code for
    kFlags,   // Shift, Ctrl, Alt and the lock keys: only the flag byte and port 60h
    kText,    // the layout decides the character (the event's text); `character` if it has none
    kDirect,  // the character is fixed by the key and the held modifiers
  };
  Kind kind = Kind::kNone;
  uint8_t scan_code = 0;         // the make code, as port 60h shows it
  uint8_t character = 0;         // kDirect: the character; kText: the fallback, 0 = none
  uint8_t buffer_scan_code = 0;  // the scan code that goes into the BIOS buffer
  uint8_t toggles = 0;           // lock keys: the flag bit a press toggles
  uint8_t held = 0;              // Shift, Ctrl and Alt keys: the flag bit they hold down
};

// The BIOS meaning of a key press from its physical key (KeyboardEvent.code, the position on a
// US keyboard) and the modifiers. `letter` is the lower-case letter the layout puts on the key
// (for Ctrl with a letter), 0 when it is none.
HostKey TranslateKey(std::string_view code, char letter, const Modifiers& mods);

// A typed character (a Unicode code point) as code page 437; 0 when the set lacks it.
uint8_t CodePage437(uint32_t code_point);

}  // namespace platform::web
