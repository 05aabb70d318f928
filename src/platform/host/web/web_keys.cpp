#include "platform/host/web/web_keys.h"

#include <array>

namespace platform::web {
namespace {

// Make codes of the physical keys (scan code set 1), by the browser's position names.
struct KeyPosition {
  std::string_view code;
  uint8_t scan;
};

constexpr std::array<KeyPosition, 48> kCharacterKeys = {{
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05},
    {"Digit5", 0x06}, {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09},
    {"Digit9", 0x0A}, {"Digit0", 0x0B}, {"Minus", 0x0C}, {"Equal", 0x0D},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13},
    {"KeyT", 0x14}, {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17},
    {"KeyO", 0x18}, {"KeyP", 0x19}, {"BracketLeft", 0x1A}, {"BracketRight", 0x1B},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21},
    {"KeyG", 0x22}, {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25},
    {"KeyL", 0x26}, {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29},
    // The browser names the ISO keyboard's key beside Enter Backslash too.
    {"Backslash", 0x2B}, {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E},
    {"KeyV", 0x2F}, {"KeyB", 0x30}, {"KeyN", 0x31}, {"KeyM", 0x32},
    {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35}, {"IntlBackslash", 0x56},
}};

// Keys whose BIOS code depends only on the held modifiers: make code, then the buffer word's
// character and scan code plain, with Shift, with Ctrl and with Alt (0, 0: nothing is stored).
struct FixedKey {
  std::string_view code;
  uint8_t scan;
  std::array<std::array<uint8_t, 2>, 4> words;  // {character, scan} for plain, shift, ctrl, alt
};

// The character the enhanced BIOS stores for the grey cursor keys; INT 16h 00h/01h report it as 0.
constexpr uint8_t kE0 = 0xE0;

constexpr std::array<FixedKey, 32> kFixedKeys = {{
    {"Escape", 0x01, {{{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}}}},
    {"Backspace", 0x0E, {{{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}}}},
    {"Tab", 0x0F, {{{0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}}}},
    {"Enter", 0x1C, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}}}},
    {"NumpadEnter", 0x1C, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0xA6}}}},
    {"F1", 0x3B, {{{0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}}}},
    {"F2", 0x3C, {{{0, 0x3C}, {0, 0x55}, {0, 0x5F}, {0, 0x69}}}},
    {"F3", 0x3D, {{{0, 0x3D}, {0, 0x56}, {0, 0x60}, {0, 0x6A}}}},
    {"F4", 0x3E, {{{0, 0x3E}, {0, 0x57}, {0, 0x61}, {0, 0x6B}}}},
    {"F5", 0x3F, {{{0, 0x3F}, {0, 0x58}, {0, 0x62}, {0, 0x6C}}}},
    {"F6", 0x40, {{{0, 0x40}, {0, 0x59}, {0, 0x63}, {0, 0x6D}}}},
    {"F7", 0x41, {{{0, 0x41}, {0, 0x5A}, {0, 0x64}, {0, 0x6E}}}},
    {"F8", 0x42, {{{0, 0x42}, {0, 0x5B}, {0, 0x65}, {0, 0x6F}}}},
    {"F9", 0x43, {{{0, 0x43}, {0, 0x5C}, {0, 0x66}, {0, 0x70}}}},
    {"F10", 0x44, {{{0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}}}},
    {"F11", 0x57, {{{0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}}}},
    {"F12", 0x58, {{{0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}}}},
    // The grey cursor block.
    {"Home", 0x47, {{{kE0, 0x47}, {kE0, 0x47}, {kE0, 0x77}, {0, 0x97}}}},
    {"ArrowUp", 0x48, {{{kE0, 0x48}, {kE0, 0x48}, {kE0, 0x8D}, {0, 0x98}}}},
    {"PageUp", 0x49, {{{kE0, 0x49}, {kE0, 0x49}, {kE0, 0x84}, {0, 0x99}}}},
    {"ArrowLeft", 0x4B, {{{kE0, 0x4B}, {kE0, 0x4B}, {kE0, 0x73}, {0, 0x9B}}}},
    {"ArrowRight", 0x4D, {{{kE0, 0x4D}, {kE0, 0x4D}, {kE0, 0x74}, {0, 0x9D}}}},
    {"End", 0x4F, {{{kE0, 0x4F}, {kE0, 0x4F}, {kE0, 0x75}, {0, 0x9F}}}},
    {"ArrowDown", 0x50, {{{kE0, 0x50}, {kE0, 0x50}, {kE0, 0x91}, {0, 0xA0}}}},
    {"PageDown", 0x51, {{{kE0, 0x51}, {kE0, 0x51}, {kE0, 0x76}, {0, 0xA1}}}},
    {"Insert", 0x52, {{{kE0, 0x52}, {kE0, 0x52}, {kE0, 0x92}, {0, 0xA2}}}},
    {"Delete", 0x53, {{{kE0, 0x53}, {kE0, 0x53}, {kE0, 0x93}, {0, 0xA3}}}},
    // The keypad's operators: the layout gives their characters; these are the combinations.
    {"NumpadDivide", 0x35, {{{'/', 0x35}, {'/', 0x35}, {0, 0x95}, {0, 0xA4}}}},
    {"NumpadMultiply", 0x37, {{{'*', 0x37}, {'*', 0x37}, {0, 0x96}, {0, 0x37}}}},
    {"NumpadSubtract", 0x4A, {{{'-', 0x4A}, {'-', 0x4A}, {0, 0x8E}, {0, 0x4A}}}},
    {"NumpadAdd", 0x4E, {{{'+', 0x4E}, {'+', 0x4E}, {0, 0x90}, {0, 0x4E}}}},
    {"Space", 0x39, {{{' ', 0x39}, {' ', 0x39}, {' ', 0x39}, {' ', 0x39}}}},
}};

// The keypad's digit keys: the cursor key a key is without Num Lock, and its Ctrl code.
struct KeypadKey {
  std::string_view code;
  uint8_t scan;
  uint8_t ctrl_scan;  // 0: Ctrl with it stores nothing
};

constexpr std::array<KeypadKey, 11> kKeypadKeys = {{
    {"Numpad7", 0x47, 0x77}, {"Numpad8", 0x48, 0x8D}, {"Numpad9", 0x49, 0x84},
    {"Numpad4", 0x4B, 0x73}, {"Numpad5", 0x4C, 0x8F}, {"Numpad6", 0x4D, 0x74},
    {"Numpad1", 0x4F, 0x75}, {"Numpad2", 0x50, 0x91}, {"Numpad3", 0x51, 0x76},
    {"Numpad0", 0x52, 0x92}, {"NumpadDecimal", 0x53, 0x93},
}};

struct FlagKey {
  std::string_view code;
  uint8_t scan;
  uint8_t toggles;
  uint8_t held;
};

constexpr std::array<FlagKey, 9> kFlagKeys = {{
    {"ShiftLeft", 0x2A, 0, kFlagLeftShift},
    {"ShiftRight", 0x36, 0, kFlagRightShift},
    {"ControlLeft", 0x1D, 0, kFlagCtrl},
    {"ControlRight", 0x1D, 0, kFlagCtrl},
    {"AltLeft", 0x38, 0, kFlagAlt},
    {"AltRight", 0x38, 0, kFlagAlt},
    {"CapsLock", 0x3A, kFlagCapsLock, 0},
    {"NumLock", 0x45, kFlagNumLock, 0},
    {"ScrollLock", 0x46, kFlagScrollLock, 0},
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

// The modifier that picks a key's code: Alt before Ctrl before Shift, as the BIOS checks them.
int ModifierColumn(const Modifiers& mods) {
  if (mods.left_alt) return 3;
  if (mods.ctrl) return 2;
  if (mods.shift) return 1;
  return 0;
}

HostKey Direct(uint8_t scan, uint8_t character, uint8_t buffer_scan) {
  HostKey key;
  key.kind = buffer_scan == 0 ? HostKey::Kind::kNone : HostKey::Kind::kDirect;
  key.scan_code = scan;
  key.character = character;
  key.buffer_scan_code = buffer_scan;
  return key;
}

HostKey Text(uint8_t scan) {
  HostKey key;
  key.kind = HostKey::Kind::kText;
  key.scan_code = scan;
  key.buffer_scan_code = scan;
  return key;
}

// Alt with a key of the digit row stores 78h..83h instead of its make code.
uint8_t AltScan(uint8_t scan) {
  return scan >= 0x02 && scan <= 0x0D ? static_cast<uint8_t>(scan - 0x02 + 0x78) : scan;
}

// Ctrl with a character key: the control characters of the US keyboard; letters as the layout
// names them.
uint8_t CtrlCharacter(uint8_t scan, char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<uint8_t>(letter - 'a' + 1);
  switch (scan) {
    case 0x1A: return 0x1B;  // [
    case 0x2B: return 0x1C;  // backslash
    case 0x1B: return 0x1D;  // ]
    case 0x07: return 0x1E;  // 6
    case 0x0C: return 0x1F;  // -
    default: return 0;
  }
}

}  // namespace

HostKey TranslateKey(std::string_view code, char letter, const Modifiers& mods) {
  const int column = ModifierColumn(mods);
  for (const FlagKey& k : kFlagKeys) {
    if (k.code != code) continue;
    HostKey key;
    key.kind = HostKey::Kind::kFlags;
    key.scan_code = k.scan;
    key.toggles = k.toggles;
    key.held = k.held;
    return key;
  }
  for (const KeyPosition& k : kCharacterKeys) {
    if (k.code != code) continue;
    if (column == 3) return Direct(k.scan, 0, AltScan(k.scan));
    if (column == 2) {
      // Ctrl+2 stores the NUL character with its own scan code.
      if (k.scan == 0x03) return Direct(k.scan, 0, 0x03);
      const uint8_t c = CtrlCharacter(k.scan, letter);
      return Direct(k.scan, c, c ? k.scan : 0);
    }
    return Text(k.scan);
  }
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.code != code) continue;
    if (column == 3) return Direct(k.scan, 0, 0);
    if (column == 2) return Direct(k.scan, 0, k.ctrl_scan);
    // Num Lock, inverted by Shift, makes it a digit, which the layout supplies; without, a
    // cursor key (the middle one has none).
    if (mods.num_lock != mods.shift) return Text(k.scan);
    return Direct(k.scan, 0, k.scan == 0x4C ? 0 : k.scan);
  }
  for (const FixedKey& k : kFixedKeys) {
    if (k.code != code) continue;
    const auto& word = k.words[column];
    HostKey key = Direct(k.scan, word[0], word[1]);
    // Printable keys without Ctrl or Alt take the layout's character when it sends one.
    const bool printable = word[0] >= 0x20 && word[0] < 0x7F;
    if (printable && column < 2) key.kind = HostKey::Kind::kText;
    return key;
  }
  return HostKey{};
}

uint8_t CodePage437(uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  for (size_t k = 0; k < kCodePage437High.size(); ++k) {
    if (kCodePage437High[k] == code_point) return static_cast<uint8_t>(0x80 + k);
  }
  return 0;
}

}  // namespace platform::web
