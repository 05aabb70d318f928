#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

class Machine;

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

// The character the enhanced BIOS stores for the grey cursor keys; INT 16h 00h/01h report it as 0.
inline constexpr uint8_t kGreyKeyCharacter = 0xE0;

// A key of the host's keyboard by its place, whatever the layout prints on it: its USB HID usage
// (keyboard page), the number SDL gives its scan codes. The browser's KeyboardEvent.code names the
// same places, and PhysicalKeyByName knows them by the browser's names.
enum class PhysicalKey : uint16_t {
  kNone = 0,
  kKeyA = 0x04, kKeyB, kKeyC, kKeyD, kKeyE, kKeyF, kKeyG, kKeyH, kKeyI, kKeyJ, kKeyK, kKeyL,
  kKeyM, kKeyN, kKeyO, kKeyP, kKeyQ, kKeyR, kKeyS, kKeyT, kKeyU, kKeyV, kKeyW, kKeyX, kKeyY,
  kKeyZ,
  kDigit1 = 0x1E, kDigit2, kDigit3, kDigit4, kDigit5, kDigit6, kDigit7, kDigit8, kDigit9, kDigit0,
  kEnter = 0x28, kEscape, kBackspace, kTab, kSpace, kMinus, kEqual, kBracketLeft, kBracketRight,
  kBackslash,
  kIsoHash,  // the ISO keyboard's key beside Enter, where the US one has Backslash
  kSemicolon, kQuote, kBackquote, kComma, kPeriod, kSlash, kCapsLock,
  kF1 = 0x3A, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kPrintScreen = 0x46, kScrollLock, kPause, kInsert, kHome, kPageUp, kDelete, kEnd, kPageDown,
  kArrowRight, kArrowLeft, kArrowDown, kArrowUp, kNumLock,
  kNumpadDivide = 0x54, kNumpadMultiply, kNumpadSubtract, kNumpadAdd, kNumpadEnter, kNumpad1,
  kNumpad2, kNumpad3, kNumpad4, kNumpad5, kNumpad6, kNumpad7, kNumpad8, kNumpad9, kNumpad0,
  kNumpadDecimal, kIntlBackslash,
  kControlLeft = 0xE0, kShiftLeft, kAltLeft, kMetaLeft, kControlRight, kShiftRight, kAltRight,
  kMetaRight,
};

// The modifiers held with a key, as they pick its BIOS code. Only the left Alt is Alt: the right
// one is left to the layout, where it is often AltGr.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool left_alt = false;
  bool num_lock = false;
};

// What one host key press means to the BIOS.
struct HostKey {
  enum class Kind : uint8_t {
    kNone,    // a key the BIOS has no code for
    kFlags,   // Shift, Ctrl, Alt and the lock keys: only the flag byte and port 60h
    kText,    // the layout decides the character (the host's text); `character` if it has none
    kDirect,  // the character is fixed by the key and the held modifiers
  };
  Kind kind = Kind::kNone;
  uint8_t scan_code = 0;         // the make code, as port 60h shows it
  uint8_t character = 0;         // kDirect: the character; kText: the fallback, 0 = none
  uint8_t buffer_scan_code = 0;  // the scan code that goes into the BIOS buffer
  uint8_t toggles = 0;           // lock keys: the flag bit a press toggles
  uint8_t held = 0;              // Shift, Ctrl and Alt keys: the flag bit they hold down
};

// The BIOS meaning of a press of `key` with `mods` held. `letter` is the lower-case letter the
// layout puts on the key (for Ctrl with a letter), 0 when it is none.
HostKey TranslateKey(PhysicalKey key, char letter, const KeyModifiers& mods);

// A key by the name of its place ("KeyW", "ArrowUp", "ShiftLeft": the browser's
// KeyboardEvent.code, the place on a US keyboard); kNone for a name the BIOS has no key for.
PhysicalKey PhysicalKeyByName(std::string_view name);
// The key at whose place the US layout types c ('w' and 'W': KeyW); kNone when none does.
PhysicalKey PhysicalKeyOfCharacter(char c);

// The player's bindings (the settings file's `key.HOSTKEY = PCKEY`): a bound host key gives its
// PC key, whatever is held with it; the others translate as ever. None by default.
class KeyBindings {
 public:
  // The PC key as the BIOS has it: the scan code (its make code at port 60h too) and character.
  struct BoundKey {
    uint8_t scan_code = 0;
    uint8_t character = 0;
  };
  void Bind(PhysicalKey key, BoundKey pc) { bound_[static_cast<size_t>(key) & 0xFF] = pc; }
  bool empty() const {
    for (const BoundKey& b : bound_) {
      if (b.scan_code != 0) return false;
    }
    return true;
  }
  HostKey Translate(PhysicalKey key, char letter, const KeyModifiers& mods) const;
  bool operator==(const KeyBindings&) const = default;

 private:
  std::array<BoundKey, 256> bound_{};
};

// A typed character (a Unicode code point) as code page 437; 0 when the set lacks it (control
// characters included).
uint8_t CodePage437(uint32_t code_point);
// Text the layout produced, as code page 437 characters; characters it lacks are dropped.
std::vector<uint8_t> TextToCodePage437(std::string_view utf8);

// The BIOS's side of the host keyboard, on the machine's keyboard BIOS (nothing without one).
//
// The flag byte as the BIOS holds it.
uint8_t ShiftFlags(const Machine& machine);
// The bits of `mask` in the flag byte made those of `bits`; the others stay the BIOS's own (a
// program may set the lock bits).
void SetShiftFlags(Machine& machine, uint8_t mask, uint8_t bits);
// A press of `key`: its make code in port 60h, and a lock key's (or Insert's) bit toggled unless
// the press is the host's key repeat. What goes into the buffer (a kDirect key's word, the
// character a kText key types) is the front end's to push.
void PressKey(Machine& machine, const HostKey& key, bool repeat);
// The key let go: its break code in port 60h.
void ReleaseKey(Machine& machine, const HostKey& key);
// A word into the BIOS buffer; a full buffer drops it, as the BIOS does.
void PushKey(Machine& machine, uint8_t scan_code, uint8_t character);

}  // namespace platform
