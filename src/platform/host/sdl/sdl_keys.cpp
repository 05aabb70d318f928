#include "platform/host/sdl/sdl_keys.h"

#include <array>

namespace platform {
namespace {

// Make codes of the physical keys (scan code set 1), by SDL's position names.
struct KeyPosition {
  SDL_Scancode code;
  uint8_t scan;
};

constexpr std::array<KeyPosition, 49> kCharacterKeys = {{
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
}};

// Keys whose BIOS code depends only on the held modifiers: make code, then the buffer word's
// character and scan code plain, with Shift, with Ctrl and with Alt (0, 0: nothing is stored).
struct FixedKey {
  SDL_Scancode code;
  uint8_t scan;
  std::array<std::array<uint8_t, 2>, 4> words;  // {character, scan} for plain, shift, ctrl, alt
};

constexpr uint8_t kE0 = kGreyKeyCharacter;

constexpr std::array<FixedKey, 32> kFixedKeys = {{
    {SDL_SCANCODE_ESCAPE, 0x01, {{{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}}}},
    {SDL_SCANCODE_BACKSPACE, 0x0E, {{{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}}}},
    {SDL_SCANCODE_TAB, 0x0F, {{{0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}}}},
    {SDL_SCANCODE_RETURN, 0x1C, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}}}},
    {SDL_SCANCODE_KP_ENTER, 0x1C, {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0xA6}}}},
    {SDL_SCANCODE_F1, 0x3B, {{{0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}}}},
    {SDL_SCANCODE_F2, 0x3C, {{{0, 0x3C}, {0, 0x55}, {0, 0x5F}, {0, 0x69}}}},
    {SDL_SCANCODE_F3, 0x3D, {{{0, 0x3D}, {0, 0x56}, {0, 0x60}, {0, 0x6A}}}},
    {SDL_SCANCODE_F4, 0x3E, {{{0, 0x3E}, {0, 0x57}, {0, 0x61}, {0, 0x6B}}}},
    {SDL_SCANCODE_F5, 0x3F, {{{0, 0x3F}, {0, 0x58}, {0, 0x62}, {0, 0x6C}}}},
    {SDL_SCANCODE_F6, 0x40, {{{0, 0x40}, {0, 0x59}, {0, 0x63}, {0, 0x6D}}}},
    {SDL_SCANCODE_F7, 0x41, {{{0, 0x41}, {0, 0x5A}, {0, 0x64}, {0, 0x6E}}}},
    {SDL_SCANCODE_F8, 0x42, {{{0, 0x42}, {0, 0x5B}, {0, 0x65}, {0, 0x6F}}}},
    {SDL_SCANCODE_F9, 0x43, {{{0, 0x43}, {0, 0x5C}, {0, 0x66}, {0, 0x70}}}},
    {SDL_SCANCODE_F10, 0x44, {{{0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}}}},
    {SDL_SCANCODE_F11, 0x57, {{{0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}}}},
    {SDL_SCANCODE_F12, 0x58, {{{0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}}}},
    // The grey cursor block.
    {SDL_SCANCODE_HOME, 0x47, {{{kE0, 0x47}, {kE0, 0x47}, {kE0, 0x77}, {0, 0x97}}}},
    {SDL_SCANCODE_UP, 0x48, {{{kE0, 0x48}, {kE0, 0x48}, {kE0, 0x8D}, {0, 0x98}}}},
    {SDL_SCANCODE_PAGEUP, 0x49, {{{kE0, 0x49}, {kE0, 0x49}, {kE0, 0x84}, {0, 0x99}}}},
    {SDL_SCANCODE_LEFT, 0x4B, {{{kE0, 0x4B}, {kE0, 0x4B}, {kE0, 0x73}, {0, 0x9B}}}},
    {SDL_SCANCODE_RIGHT, 0x4D, {{{kE0, 0x4D}, {kE0, 0x4D}, {kE0, 0x74}, {0, 0x9D}}}},
    {SDL_SCANCODE_END, 0x4F, {{{kE0, 0x4F}, {kE0, 0x4F}, {kE0, 0x75}, {0, 0x9F}}}},
    {SDL_SCANCODE_DOWN, 0x50, {{{kE0, 0x50}, {kE0, 0x50}, {kE0, 0x91}, {0, 0xA0}}}},
    {SDL_SCANCODE_PAGEDOWN, 0x51, {{{kE0, 0x51}, {kE0, 0x51}, {kE0, 0x76}, {0, 0xA1}}}},
    {SDL_SCANCODE_INSERT, 0x52, {{{kE0, 0x52}, {kE0, 0x52}, {kE0, 0x92}, {0, 0xA2}}}},
    {SDL_SCANCODE_DELETE, 0x53, {{{kE0, 0x53}, {kE0, 0x53}, {kE0, 0x93}, {0, 0xA3}}}},
    // The keypad's operators: the layout gives their characters; these are the combinations.
    {SDL_SCANCODE_KP_DIVIDE, 0x35, {{{'/', 0x35}, {'/', 0x35}, {0, 0x95}, {0, 0xA4}}}},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, {{{'*', 0x37}, {'*', 0x37}, {0, 0x96}, {0, 0x37}}}},
    {SDL_SCANCODE_KP_MINUS, 0x4A, {{{'-', 0x4A}, {'-', 0x4A}, {0, 0x8E}, {0, 0x4A}}}},
    {SDL_SCANCODE_KP_PLUS, 0x4E, {{{'+', 0x4E}, {'+', 0x4E}, {0, 0x90}, {0, 0x4E}}}},
    {SDL_SCANCODE_SPACE, 0x39, {{{' ', 0x39}, {' ', 0x39}, {' ', 0x39}, {' ', 0x39}}}},
}};

// The keypad's digit keys: the cursor key a key is without Num Lock, and its Ctrl code.
struct KeypadKey {
  SDL_Scancode code;
  uint8_t scan;
  uint8_t ctrl_scan;  // 0: Ctrl with it stores nothing
};

constexpr std::array<KeypadKey, 11> kKeypadKeys = {{
    {SDL_SCANCODE_KP_7, 0x47, 0x77}, {SDL_SCANCODE_KP_8, 0x48, 0x8D},
    {SDL_SCANCODE_KP_9, 0x49, 0x84}, {SDL_SCANCODE_KP_4, 0x4B, 0x73},
    {SDL_SCANCODE_KP_5, 0x4C, 0x8F}, {SDL_SCANCODE_KP_6, 0x4D, 0x74},
    {SDL_SCANCODE_KP_1, 0x4F, 0x75}, {SDL_SCANCODE_KP_2, 0x50, 0x91},
    {SDL_SCANCODE_KP_3, 0x51, 0x76}, {SDL_SCANCODE_KP_0, 0x52, 0x92},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x93},
}};

struct FlagKey {
  SDL_Scancode code;
  uint8_t scan;
  uint8_t toggles;
};

constexpr std::array<FlagKey, 9> kFlagKeys = {{
    {SDL_SCANCODE_LSHIFT, 0x2A, 0},        {SDL_SCANCODE_RSHIFT, 0x36, 0},
    {SDL_SCANCODE_LCTRL, 0x1D, 0},         {SDL_SCANCODE_RCTRL, 0x1D, 0},
    {SDL_SCANCODE_LALT, 0x38, 0},          {SDL_SCANCODE_RALT, 0x38, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, kFlagCapsLock},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, kFlagNumLock},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, kFlagScrollLock},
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
int ModifierColumn(uint16_t mods) {
  if (mods & KMOD_LALT) return 3;
  if (mods & KMOD_CTRL) return 2;
  if (mods & KMOD_SHIFT) return 1;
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

// Alt with a key of the digit row stores 78h..83h instead of its make code.
uint8_t AltScan(uint8_t scan) {
  return scan >= 0x02 && scan <= 0x0D ? static_cast<uint8_t>(scan - 0x02 + 0x78) : scan;
}

// Ctrl with a character key: the control characters of the US keyboard; letters as the layout
// names them.
uint8_t CtrlCharacter(uint8_t scan, SDL_Keycode sym) {
  if (sym >= 'a' && sym <= 'z') return static_cast<uint8_t>(sym - 'a' + 1);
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

HostKey TranslateKey(SDL_Scancode code, SDL_Keycode sym, uint16_t mods) {
  const int column = ModifierColumn(mods);
  for (const FlagKey& k : kFlagKeys) {
    if (k.code != code) continue;
    HostKey key;
    key.kind = HostKey::Kind::kFlags;
    key.scan_code = k.scan;
    key.toggles = k.toggles;
    return key;
  }
  for (const KeyPosition& k : kCharacterKeys) {
    if (k.code != code) continue;
    if (column == 3) return Direct(k.scan, 0, AltScan(k.scan));
    if (column == 2) {
      // Ctrl+2 stores the NUL character with its own scan code.
      if (k.scan == 0x03) return Direct(k.scan, 0, 0x03);
      uint8_t c = CtrlCharacter(k.scan, sym);
      return Direct(k.scan, c, c ? k.scan : 0);
    }
    HostKey key;
    key.kind = HostKey::Kind::kText;
    key.scan_code = k.scan;
    key.buffer_scan_code = k.scan;
    return key;
  }
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.code != code) continue;
    if (column == 3) return Direct(k.scan, 0, 0);
    if (column == 2) return Direct(k.scan, 0, k.ctrl_scan);
    // Num Lock, inverted by Shift, makes it a digit, which the layout supplies; without, a
    // cursor key (the middle one has none).
    bool digits = ((mods & KMOD_NUM) != 0) != ((mods & KMOD_SHIFT) != 0);
    if (digits) {
      HostKey key;
      key.kind = HostKey::Kind::kText;
      key.scan_code = k.scan;
      key.buffer_scan_code = k.scan;
      return key;
    }
    return Direct(k.scan, 0, k.scan == 0x4C ? 0 : k.scan);
  }
  for (const FixedKey& k : kFixedKeys) {
    if (k.code != code) continue;
    const auto& word = k.words[column];
    HostKey key = Direct(k.scan, word[0], word[1]);
    // Printable keys without Ctrl or Alt take the layout's character when it sends one.
    bool printable = word[0] >= 0x20 && word[0] < 0x7F;
    if (printable && column < 2) {
      key.kind = HostKey::Kind::kText;
      key.buffer_scan_code = k.scan;
    }
    return key;
  }
  return HostKey{};
}

uint8_t HeldFlags(uint16_t mods) {
  uint8_t flags = 0;
  if (mods & KMOD_RSHIFT) flags |= kFlagRightShift;
  if (mods & KMOD_LSHIFT) flags |= kFlagLeftShift;
  if (mods & KMOD_CTRL) flags |= kFlagCtrl;
  if (mods & KMOD_ALT) flags |= kFlagAlt;
  return flags;
}

uint8_t LockFlags(uint16_t mods) {
  uint8_t flags = 0;
  if (mods & KMOD_SCROLL) flags |= kFlagScrollLock;
  if (mods & KMOD_NUM) flags |= kFlagNumLock;
  if (mods & KMOD_CAPS) flags |= kFlagCapsLock;
  return flags;
}

std::vector<uint8_t> TextToCodePage437(std::string_view utf8) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<uint8_t>(utf8[i]);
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
    if (i + length > utf8.size()) break;
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      ++i;
      continue;
    }
    i += length;
    if (cp >= 0x20 && cp < 0x7F) {
      out.push_back(static_cast<uint8_t>(cp));
      continue;
    }
    for (size_t k = 0; k < kCodePage437High.size(); ++k) {
      if (kCodePage437High[k] == cp) {
        out.push_back(static_cast<uint8_t>(0x80 + k));
        break;
      }
    }
  }
  return out;
}

}  // namespace platform
