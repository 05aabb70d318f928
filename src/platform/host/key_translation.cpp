/*
 * Maps host keys to what a PC keyboard would send and applies the result to the machine.
 * TranslateKey looks a physical key up in four tables and returns a HostKey that holds the port
 * code and either the finished BIOS codes or a note that the layout's text supplies the character.
 * PressKey and ReleaseKey send the port codes and flip the lock flags, while PushKey stores a key
 * in the BIOS buffer as a separate step. KeyBindings::Translate puts the user's own bindings in
 * front of the tables.
 */
#include "platform/host/key_translation.h"

#include <array>
#include <cctype>

#include "platform/devices/keyboard_bios.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

// The browser's names of the keys from PhysicalKey::kKeyA on, in the order of their usages. The
// browser names the ISO keyboard's key beside Enter Backslash too, so kIsoHash has no name.
constexpr std::array<std::string_view, 0x61> kNamesFromKeyA = {
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL",
    "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX",
    "KeyY", "KeyZ", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7",
    "Digit8", "Digit9", "Digit0", "Enter", "Escape", "Backspace", "Tab", "Space", "Minus",
    "Equal", "BracketLeft", "BracketRight", "Backslash", "", "Semicolon", "Quote", "Backquote",
    "Comma", "Period", "Slash", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
    "F10", "F11", "F12", "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp",
    "Delete", "End", "PageDown", "ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp", "NumLock",
    "NumpadDivide", "NumpadMultiply", "NumpadSubtract", "NumpadAdd", "NumpadEnter", "Numpad1",
    "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
    "Numpad0", "NumpadDecimal", "IntlBackslash",
};
// Find turns an index into a key by adding it to the first key, so the table must keep the enum's
// order without gaps. This checks that the length fits the two ends; it cannot notice two names
// that are swapped.
static_assert(static_cast<int>(PhysicalKey::kKeyA) + kNamesFromKeyA.size() - 1 ==
              static_cast<int>(PhysicalKey::kIntlBackslash));

// And from PhysicalKey::kControlLeft on.
constexpr std::array<std::string_view, 8> kNamesFromControlLeft = {
    "ControlLeft", "ShiftLeft", "AltLeft", "MetaLeft",
    "ControlRight", "ShiftRight", "AltRight", "MetaRight",
};

// The place in the table is the distance from first: "KeyC" at index 2 gives kKeyA + 2. An empty
// code would match the blank place of kIsoHash, which is why PhysicalKeyByName turns empty names
// away.
PhysicalKey Find(const auto& names, PhysicalKey first, std::string_view code) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == code) return static_cast<PhysicalKey>(static_cast<size_t>(first) + i);
  }
  return PhysicalKey::kNone;
}


using P = PhysicalKey;

// Make codes of the physical keys (scan code set 1).
struct KeyPosition {
  PhysicalKey key;
  uint8_t scan;
};

// kBackslash and kIsoHash share make code 2B, so a key cannot be told from its scan code alone.
constexpr std::array<KeyPosition, 49> kCharacterKeys = {{
    {P::kDigit1, 0x02}, {P::kDigit2, 0x03}, {P::kDigit3, 0x04}, {P::kDigit4, 0x05},
    {P::kDigit5, 0x06}, {P::kDigit6, 0x07}, {P::kDigit7, 0x08}, {P::kDigit8, 0x09},
    {P::kDigit9, 0x0A}, {P::kDigit0, 0x0B}, {P::kMinus, 0x0C}, {P::kEqual, 0x0D},
    {P::kKeyQ, 0x10}, {P::kKeyW, 0x11}, {P::kKeyE, 0x12}, {P::kKeyR, 0x13},
    {P::kKeyT, 0x14}, {P::kKeyY, 0x15}, {P::kKeyU, 0x16}, {P::kKeyI, 0x17},
    {P::kKeyO, 0x18}, {P::kKeyP, 0x19}, {P::kBracketLeft, 0x1A}, {P::kBracketRight, 0x1B},
    {P::kKeyA, 0x1E}, {P::kKeyS, 0x1F}, {P::kKeyD, 0x20}, {P::kKeyF, 0x21},
    {P::kKeyG, 0x22}, {P::kKeyH, 0x23}, {P::kKeyJ, 0x24}, {P::kKeyK, 0x25},
    {P::kKeyL, 0x26}, {P::kSemicolon, 0x27}, {P::kQuote, 0x28}, {P::kBackquote, 0x29},
    {P::kBackslash, 0x2B}, {P::kIsoHash, 0x2B}, {P::kKeyZ, 0x2C}, {P::kKeyX, 0x2D},
    {P::kKeyC, 0x2E}, {P::kKeyV, 0x2F}, {P::kKeyB, 0x30}, {P::kKeyN, 0x31},
    {P::kKeyM, 0x32}, {P::kComma, 0x33}, {P::kPeriod, 0x34}, {P::kSlash, 0x35},
    {P::kIntlBackslash, 0x56},
}};

// Keys whose BIOS code depends only on the held modifiers: make code, then the buffer word's
// character and scan code plain, with Shift, with Ctrl and with Alt (0, 0: nothing is stored).
struct FixedKey {
  PhysicalKey key;
  uint8_t scan;
  // Indexed by ModifierColumn, so the order of the four pairs must match the numbers it returns.
  std::array<std::array<uint8_t, 2>, 4> words;  // {character, scan} for plain, shift, ctrl, alt
};

// In the character byte this sets the grey cursor keys apart from the keypad's, which TranslateKey
// gives the same scan codes with character 0.
constexpr uint8_t kE0 = kGreyKeyCharacter;

// Shift+F1 takes the second pair and stores character 0 with scan code 54; Ctrl+Home takes the
// third and stores scan code 77.
constexpr std::array<FixedKey, 32> kFixedKeys = {{
    {P::kEscape, 0x01, {{{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}}}},
    {P::kBackspace, 0x0E, {{{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}}}},
    {P::kTab, 0x0F, {{{0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}}}},
    {P::kEnter, 0x1C, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}}}},
    {P::kNumpadEnter, 0x1C, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0xA6}}}},
    {P::kF1, 0x3B, {{{0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}}}},
    {P::kF2, 0x3C, {{{0, 0x3C}, {0, 0x55}, {0, 0x5F}, {0, 0x69}}}},
    {P::kF3, 0x3D, {{{0, 0x3D}, {0, 0x56}, {0, 0x60}, {0, 0x6A}}}},
    {P::kF4, 0x3E, {{{0, 0x3E}, {0, 0x57}, {0, 0x61}, {0, 0x6B}}}},
    {P::kF5, 0x3F, {{{0, 0x3F}, {0, 0x58}, {0, 0x62}, {0, 0x6C}}}},
    {P::kF6, 0x40, {{{0, 0x40}, {0, 0x59}, {0, 0x63}, {0, 0x6D}}}},
    {P::kF7, 0x41, {{{0, 0x41}, {0, 0x5A}, {0, 0x64}, {0, 0x6E}}}},
    {P::kF8, 0x42, {{{0, 0x42}, {0, 0x5B}, {0, 0x65}, {0, 0x6F}}}},
    {P::kF9, 0x43, {{{0, 0x43}, {0, 0x5C}, {0, 0x66}, {0, 0x70}}}},
    {P::kF10, 0x44, {{{0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}}}},
    {P::kF11, 0x57, {{{0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}}}},
    {P::kF12, 0x58, {{{0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}}}},
    // The grey cursor block.
    {P::kHome, 0x47, {{{kE0, 0x47}, {kE0, 0x47}, {kE0, 0x77}, {0, 0x97}}}},
    {P::kArrowUp, 0x48, {{{kE0, 0x48}, {kE0, 0x48}, {kE0, 0x8D}, {0, 0x98}}}},
    {P::kPageUp, 0x49, {{{kE0, 0x49}, {kE0, 0x49}, {kE0, 0x84}, {0, 0x99}}}},
    {P::kArrowLeft, 0x4B, {{{kE0, 0x4B}, {kE0, 0x4B}, {kE0, 0x73}, {0, 0x9B}}}},
    {P::kArrowRight, 0x4D, {{{kE0, 0x4D}, {kE0, 0x4D}, {kE0, 0x74}, {0, 0x9D}}}},
    {P::kEnd, 0x4F, {{{kE0, 0x4F}, {kE0, 0x4F}, {kE0, 0x75}, {0, 0x9F}}}},
    {P::kArrowDown, 0x50, {{{kE0, 0x50}, {kE0, 0x50}, {kE0, 0x91}, {0, 0xA0}}}},
    {P::kPageDown, 0x51, {{{kE0, 0x51}, {kE0, 0x51}, {kE0, 0x76}, {0, 0xA1}}}},
    {P::kInsert, 0x52, {{{kE0, 0x52}, {kE0, 0x52}, {kE0, 0x92}, {0, 0xA2}}}},
    {P::kDelete, 0x53, {{{kE0, 0x53}, {kE0, 0x53}, {kE0, 0x93}, {0, 0xA3}}}},
    // The keypad's operators: the layout gives their characters; these are the combinations.
    {P::kNumpadDivide, 0x35, {{{'/', 0x35}, {'/', 0x35}, {0, 0x95}, {0, 0xA4}}}},
    {P::kNumpadMultiply, 0x37, {{{'*', 0x37}, {'*', 0x37}, {0, 0x96}, {0, 0x37}}}},
    {P::kNumpadSubtract, 0x4A, {{{'-', 0x4A}, {'-', 0x4A}, {0, 0x8E}, {0, 0x4A}}}},
    {P::kNumpadAdd, 0x4E, {{{'+', 0x4E}, {'+', 0x4E}, {0, 0x90}, {0, 0x4E}}}},
    {P::kSpace, 0x39, {{{' ', 0x39}, {' ', 0x39}, {' ', 0x39}, {' ', 0x39}}}},
}};

// The keypad's digit keys: the cursor key a key is without Num Lock, and its Ctrl code.
struct KeypadKey {
  PhysicalKey key;
  uint8_t scan;
  // Passed to Direct as the buffer scan code, where 0 makes the key's kind kNone.
  uint8_t ctrl_scan;  // 0: Ctrl with it stores nothing
};

constexpr std::array<KeypadKey, 11> kKeypadKeys = {{
    {P::kNumpad7, 0x47, 0x77}, {P::kNumpad8, 0x48, 0x8D}, {P::kNumpad9, 0x49, 0x84},
    {P::kNumpad4, 0x4B, 0x73}, {P::kNumpad5, 0x4C, 0x8F}, {P::kNumpad6, 0x4D, 0x74},
    {P::kNumpad1, 0x4F, 0x75}, {P::kNumpad2, 0x50, 0x91}, {P::kNumpad3, 0x51, 0x76},
    {P::kNumpad0, 0x52, 0x92}, {P::kNumpadDecimal, 0x53, 0x93},
}};

struct FlagKey {
  PhysicalKey key;
  uint8_t scan;
  // Flag bits that PressKey inverts when the key goes down, as for the lock keys.
  uint8_t toggles;
  // Flag bits that stand for the key being down. They are handed on in HostKey::held; PressKey
  // does not set them.
  uint8_t held;
};

// The left and right Ctrl keys share one make code and one flag, and so do the two Alt keys; the
// Shift keys have their own.
constexpr std::array<FlagKey, 9> kFlagKeys = {{
    {P::kShiftLeft, 0x2A, 0, kFlagLeftShift},
    {P::kShiftRight, 0x36, 0, kFlagRightShift},
    {P::kControlLeft, 0x1D, 0, kFlagCtrl},
    {P::kControlRight, 0x1D, 0, kFlagCtrl},
    {P::kAltLeft, 0x38, 0, kFlagAlt},
    {P::kAltRight, 0x38, 0, kFlagAlt},
    {P::kCapsLock, 0x3A, kFlagCapsLock, 0},
    {P::kNumLock, 0x45, kFlagNumLock, 0},
    {P::kScrollLock, 0x46, kFlagScrollLock, 0},
}};

// Code page 437 from 80h on, as Unicode code points.
constexpr std::array<uint16_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kInsertScan = 0x52;

// The modifier that picks a key's code: Alt before Ctrl before Shift, as the BIOS checks them.
int ModifierColumn(const KeyModifiers& mods) {
  // Only left_alt picks the Alt column. With Ctrl held as well, Alt still wins and the result is
  // 3.
  if (mods.left_alt) return 3;
  if (mods.ctrl) return 2;
  if (mods.shift) return 1;
  return 0;
}

// Builds a key whose BIOS codes are already known. A buffer scan code of 0 means that nothing is
// to be stored, but scan_code stays set, so PressKey and ReleaseKey still send the port codes.
HostKey Direct(uint8_t scan, uint8_t character, uint8_t buffer_scan) {
  HostKey key;
  key.kind = buffer_scan == 0 ? HostKey::Kind::kNone : HostKey::Kind::kDirect;
  key.scan_code = scan;
  key.character = character;
  key.buffer_scan_code = buffer_scan;
  return key;
}

// Builds a key whose character comes from the host's layout; the scan code to store with it is the
// make code.
HostKey Text(uint8_t scan) {
  HostKey key;
  key.kind = HostKey::Kind::kText;
  key.scan_code = scan;
  key.buffer_scan_code = scan;
  return key;
}

// Alt with a key of the digit row stores 78h..83h instead of its make code.
uint8_t AltScan(uint8_t scan) {
  // The row runs from 1 to =, so 02 becomes 78 and 0D becomes 83. Q, with 10, lies outside it and
  // keeps its code.
  return scan >= 0x02 && scan <= 0x0D ? static_cast<uint8_t>(scan - 0x02 + 0x78) : scan;
}

// Ctrl with a character key: the control characters of the US keyboard; letters as the layout
// names them.
uint8_t CtrlCharacter(uint8_t scan, char letter) {
  // The letter decides before the position does, so Ctrl+C gives 03 wherever the layout has its C.
  // It has to be in lower case.
  if (letter >= 'a' && letter <= 'z') return static_cast<uint8_t>(letter - 'a' + 1);
  switch (scan) {
    case 0x1A: return 0x1B;  // [
    case 0x2B: return 0x1C;  // backslash
    case 0x1B: return 0x1D;  // ]
    case 0x07: return 0x1E;  // 6
    case 0x0C: return 0x1F;  // -
    // TranslateKey takes 0 as a combination that stores nothing.
    default: return 0;
  }
}

KeyboardBios* Keyboard(Machine& machine) { return machine.Find<KeyboardBios>(); }

}  // namespace

// Finds the key in one of four tables. No key is in two of them, so the order of the searches does
// not change the result; a new key must go into one table only. A key found in none gives a
// default HostKey.
HostKey TranslateKey(PhysicalKey physical, char letter, const KeyModifiers& mods) {
  const int column = ModifierColumn(mods);
  for (const FlagKey& k : kFlagKeys) {
    if (k.key != physical) continue;
    HostKey key;
    key.kind = HostKey::Kind::kFlags;
    key.scan_code = k.scan;
    key.toggles = k.toggles;
    key.held = k.held;
    return key;
  }
  for (const KeyPosition& k : kCharacterKeys) {
    if (k.key != physical) continue;
    // Alt stores character 0 and is known by its scan code: Alt+1 stores 78, Alt+Q stores 10.
    if (column == 3) return Direct(k.scan, 0, AltScan(k.scan));
    if (column == 2) {
      // Ctrl+2 stores the NUL character with its own scan code.
      if (k.scan == 0x03) return Direct(k.scan, 0, 0x03);
      const uint8_t c = CtrlCharacter(k.scan, letter);
      // With no control character the buffer scan code is 0, so the key reaches the port but not
      // the BIOS buffer.
      return Direct(k.scan, c, c ? k.scan : 0);
    }
    return Text(k.scan);
  }
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.key != physical) continue;
    // Alt with a keypad digit stores nothing in the buffer, though its port codes are still sent.
    if (column == 3) return Direct(k.scan, 0, 0);
    if (column == 2) return Direct(k.scan, 0, k.ctrl_scan);
    // Num Lock, inverted by Shift, makes it a digit, which the layout supplies; without, a
    // cursor key (the middle one has none).
    if (mods.num_lock != mods.shift) return Text(k.scan);
    // 4C is the middle key, the 5. The others store their own scan code with character 0: 7
    // without Num Lock gives 47, as Home.
    return Direct(k.scan, 0, k.scan == 0x4C ? 0 : k.scan);
  }
  for (const FixedKey& k : kFixedKeys) {
    if (k.key != physical) continue;
    const auto& word = k.words[column];
    HostKey key = Direct(k.scan, word[0], word[1]);
    // Printable keys without Ctrl or Alt take the layout's character when it sends one.
    const bool printable = word[0] >= 0x20 && word[0] < 0x7F;
    // The character from the table stays in the key beside kText, so there is still one when the
    // layout sends none.
    if (printable && column < 2) key.kind = HostKey::Kind::kText;
    return key;
  }
  return HostKey{};
}

// Returns 0 for what the code page lacks and also for control characters and 7F, so callers treat
// 0 as no character. U+00E9 is at index 2 of the table and gives 82h.
uint8_t CodePage437(uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  for (size_t k = 0; k < kCodePage437High.size(); ++k) {
    if (kCodePage437High[k] == code_point) return static_cast<uint8_t>(0x80 + k);
  }
  return 0;
}

// Decodes UTF-8 by hand and leaves out characters that have no place in the code page, line breaks
// and tabs among them. The bytes C3 A9 give 3 << 6 | 29h = E9h, which CodePage437 turns into 82h.
std::vector<uint8_t> TextToCodePage437(std::string_view utf8) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto byte = static_cast<uint8_t>(utf8[i]);
    uint32_t cp = 0;
    size_t length = 0;
    if (byte < 0x80) {
      cp = byte;
      length = 1;
    } else if ((byte & 0xE0) == 0xC0) {
      cp = byte & 0x1F;
      length = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      cp = byte & 0x0F;
      length = 3;
    } else if ((byte & 0xF8) == 0xF0) {
      cp = byte & 0x07;
      length = 4;
    } else {
      ++i;  // a stray continuation byte
      continue;
    }
    // A sequence cut off by the end of the text is dropped, which also keeps the loop below from
    // reading past it.
    if (i + length > utf8.size()) break;
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      // Skips the lead byte alone, so a good character right after a broken sequence is still
      // read.
      ++i;
      continue;
    }
    i += length;
    if (const uint8_t c = CodePage437(cp)) out.push_back(c);
  }
  return out;
}

uint8_t ShiftFlags(const Machine& machine) {
  return machine.memory().ReadByte({KeyboardBios::kShiftFlags, Machine::kBiosDataSegment});
}

// Replaces the bits in mask and keeps the rest: flags 42 with mask 03 and bits 01 become 41. The
// keyboard is not called when nothing changes.
void SetShiftFlags(Machine& machine, uint8_t mask, uint8_t bits) {
  KeyboardBios* keyboard = Keyboard(machine);
  if (!keyboard) return;
  const uint8_t old = ShiftFlags(machine);
  const auto flags = static_cast<uint8_t>((old & ~mask) | (bits & mask));
  if (flags != old) keyboard->SetShiftFlags(flags);
}

// Sends the make code and flips the toggle flags. It stores no character; that is left to PushKey,
// since for a text key the character comes from the layout.
void PressKey(Machine& machine, const HostKey& key, bool repeat) {
  KeyboardBios* keyboard = Keyboard(machine);
  if (!keyboard) return;
  if (key.scan_code) keyboard->SetPortScanCode(key.scan_code);
  // A repeat sends the make code again but must not flip a flag, or a held Caps Lock would switch
  // on and off.
  if (repeat) return;
  uint8_t toggles = 0;
  if (key.kind == HostKey::Kind::kFlags) toggles = key.toggles;
  // Insert toggles its flag only when it is stored as Insert: Ctrl and Alt give it the buffer
  // codes 92 and A2 and are left out. The keypad's 0 without Num Lock has the same codes and
  // counts too; as a digit it is kText and does not.
  if (key.kind == HostKey::Kind::kDirect && key.scan_code == kInsertScan &&
      key.buffer_scan_code == kInsertScan) {
    toggles = kFlagInsert;
  }
  // Exclusive or flips the chosen bits and leaves the others as the machine's memory has them.
  if (toggles) keyboard->SetShiftFlags(static_cast<uint8_t>(ShiftFlags(machine) ^ toggles));
}

// The break code is the make code with the top bit set: 1E becomes 9E.
void ReleaseKey(Machine& machine, const HostKey& key) {
  KeyboardBios* keyboard = Keyboard(machine);
  if (keyboard && key.scan_code) keyboard->SetPortScanCode(key.scan_code | kBreakBit);
}

void PushKey(Machine& machine, uint8_t scan_code, uint8_t character) {
  if (KeyboardBios* keyboard = Keyboard(machine)) keyboard->PushKey(scan_code, character);
}

// The two tables cover separate ranges of the enum, so a name missing from the first is looked for
// in the second.
PhysicalKey PhysicalKeyByName(std::string_view name) {
  if (name.empty()) return PhysicalKey::kNone;
  const PhysicalKey key = Find(kNamesFromKeyA, PhysicalKey::kKeyA, name);
  if (key != PhysicalKey::kNone) return key;
  return Find(kNamesFromControlLeft, PhysicalKey::kControlLeft, name);
}

PhysicalKey PhysicalKeyOfCharacter(char c) {
  // The US layout's characters from kKeyA to kSlash, by place; blank where the key types none.
  static constexpr std::string_view kUs =
      "abcdefghijklmnopqrstuvwxyz1234567890\n\x1b\b\t -=[]\\ ;'`,./";
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The blanks and control characters in kUs only hold places, so a space or anything below it is
  // never looked up. '1' is at index 26 and gives kKeyA + 26, which is kDigit1; '!' is not in the
  // string and gives kNone.
  const size_t at = c > ' ' ? kUs.find(lower) : std::string_view::npos;
  if (at == std::string_view::npos) return PhysicalKey::kNone;
  return static_cast<PhysicalKey>(static_cast<size_t>(PhysicalKey::kKeyA) + at);
}

HostKey KeyBindings::Translate(PhysicalKey key, char letter, const KeyModifiers& mods) const {
  const size_t index = static_cast<size_t>(key);
  // A scan code of 0 marks a key without a binding, which then goes through the tables.
  if (index < bound_.size() && bound_[index].scan_code != 0) {
    const BoundKey& pc = bound_[index];
    HostKey host;
    // A bound key gives the same codes whatever modifiers are held, as mods is not looked at on
    // this path.
    host.kind = HostKey::Kind::kDirect;
    host.scan_code = pc.scan_code;
    host.buffer_scan_code = pc.scan_code;
    host.character = pc.character;
    return host;
  }
  return TranslateKey(key, letter, mods);
}

}  // namespace platform
