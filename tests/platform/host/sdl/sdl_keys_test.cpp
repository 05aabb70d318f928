// SDL's keys to BIOS keys and the window's geometry: the parts of the window front end that need
// no display.
#include "platform/host/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include "platform/host/sdl/sdl_window.h"

namespace platform {
namespace {

// Table-driven checks of the pure functions TranslateKey, HeldFlags, LockFlags and
// FittingWindowScale. A row pairs one SDL key press and its modifier mask with the HostKey it must
// become, and a loop compares four fields of the result. The toggles field and the two flag
// functions have their own test, and the scale has a table of desktop and frame sizes. The tests
// share no state, so rows can be added or reordered freely.
struct KeyCase {
  const char* what;
  SDL_Scancode code;
  SDL_Keycode sym;
  uint16_t mods;
  HostKey::Kind kind;
  uint8_t scan_code;         // port 60h
  uint8_t character;         // the buffer word, or the fallback of a text key
  uint8_t buffer_scan_code;  // the buffer word
};

constexpr uint16_t kNone = KMOD_NONE;

// SDL's scan codes are the physical keys of the shared translation (key_translation_test.cpp has
// its cases), and its modifiers pick the column: either Shift or Ctrl, only the left Alt, Num
// Lock for the keypad; the layout's key code gives the letter for Ctrl.
TEST(SdlKeys, SdlsScanCodesAndModifiersPickTheBiosWords) {
  // In the buffer word the scan code is the high byte and the character the low one, so right Ctrl
  // with Right is 74E0h. Text rows carry character 0 because the typed text supplies it, which is
  // why "a" and "caps a" expect the same result. Ctrl follows the layout: the key at Q's place
  // labelled a gives character 1 but keeps scan code 10h. The arrow key and keypad 8 share scan
  // code 48h and differ only in the character, E0h against 0.
  const KeyCase cases[] = {
      {"f1", SDL_SCANCODE_F1, SDLK_F1, kNone, HostKey::Kind::kDirect, 0x3B, 0, 0x3B},
      {"shift f1", SDL_SCANCODE_F1, SDLK_F1, KMOD_RSHIFT, HostKey::Kind::kDirect, 0x3B, 0, 0x54},
      {"ctrl f10", SDL_SCANCODE_F10, SDLK_F10, KMOD_RCTRL, HostKey::Kind::kDirect, 0x44, 0, 0x67},
      {"alt f12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LALT, HostKey::Kind::kDirect, 0x58, 0, 0x8C},
      {"ctrl enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, HostKey::Kind::kDirect, 0x1C, 10,
       0x1C},
      {"a", SDL_SCANCODE_A, SDLK_a, kNone, HostKey::Kind::kText, 0x1E, 0, 0x1E},
      {"caps a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, HostKey::Kind::kText, 0x1E, 0, 0x1E},
      {"alt a", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, HostKey::Kind::kDirect, 0x1E, 0, 0x1E},
      {"altgr q", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, HostKey::Kind::kText, 0x10, 0, 0x10},
      {"ctrl a", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, HostKey::Kind::kDirect, 0x1E, 1, 0x1E},
      {"ctrl on a key the layout calls a", SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL,
       HostKey::Kind::kDirect, 0x10, 1, 0x10},
      {"ctrl on a key the layout calls e acute", SDL_SCANCODE_A, 0xE9, KMOD_RCTRL,
       HostKey::Kind::kNone, 0x1E, 0, 0},
      {"iso hash", SDL_SCANCODE_NONUSHASH, SDLK_HASH, kNone, HostKey::Kind::kText, 0x2B, 0, 0x2B},
      {"iso backslash", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, kNone, HostKey::Kind::kText, 0x56,
       0, 0x56},
      {"up", SDL_SCANCODE_UP, SDLK_UP, kNone, HostKey::Kind::kDirect, 0x48, 0xE0, 0x48},
      {"right ctrl right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_RCTRL, HostKey::Kind::kDirect,
       0x4D, 0xE0, 0x74},
      {"keypad 8 num lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, HostKey::Kind::kText, 0x48, 0,
       0x48},
      {"keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, kNone, HostKey::Kind::kDirect, 0x48, 0, 0x48},
      {"keypad 8 shift num lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT,
       HostKey::Kind::kDirect, 0x48, 0, 0x48},
      {"keypad period", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNone, HostKey::Kind::kDirect,
       0x53, 0, 0x53},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNone, HostKey::Kind::kDirect, 0x1C,
       13, 0x1C},
      {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, HostKey::Kind::kFlags, 0x2A, 0,
       0},
      {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT, HostKey::Kind::kFlags, 0x38, 0, 0},
      {"a media key", SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, kNone, HostKey::Kind::kNone, 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    const HostKey key = TranslateKey(c.code, c.sym, c.mods);
    EXPECT_EQ(key.kind, c.kind) << c.what;
    // Checked for kNone too: Ctrl with e acute puts nothing in the buffer, yet its scan code stays
    // 1Eh.
    EXPECT_EQ(key.scan_code, c.scan_code) << c.what;
    EXPECT_EQ(key.character, c.character) << c.what;
    // Separate from the port's code because modifiers can change it: F1 is 3Bh in both, but with
    // Shift the buffer gets 54h while the port keeps 3Bh.
    EXPECT_EQ(key.buffer_scan_code, c.buffer_scan_code) << c.what;
  }
}

TEST(SdlKeys, LockKeysToggleTheirBitAndModifiersMapToTheFlagByte) {
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, kNone).toggles, kFlagCapsLock);
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, kNone).toggles,
            kFlagNumLock);
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, kNone).toggles, kFlagScrollLock);
  // Ctrl is held, not locked, so its press toggles no bit.
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_RCTRL, SDLK_RCTRL, kNone).toggles, 0);
  // Shift keeps its side in the flags, while the right Ctrl gives the one Ctrl bit.
  EXPECT_EQ(HeldFlags(KMOD_LSHIFT | KMOD_RCTRL), kFlagLeftShift | kFlagCtrl);
  // The right Alt counts as held Alt here, although TranslateKey leaves a key pressed with it as
  // text. Num Lock in the mask adds nothing to the held flags.
  EXPECT_EQ(HeldFlags(KMOD_RSHIFT | KMOD_RALT | KMOD_NUM), kFlagRightShift | kFlagAlt);
  // The reverse split: a held Shift must not leak into the lock bits.
  EXPECT_EQ(LockFlags(KMOD_NUM | KMOD_CAPS | KMOD_LSHIFT), kFlagNumLock | kFlagCapsLock);
  EXPECT_EQ(LockFlags(KMOD_SCROLL), kFlagScrollLock);
}

// The rows fit a 640x480 picture per scale step, with up to 8 pixels of shortfall allowed on
// either axis. At scale 2 the picture is 960 high: a frame of 72 leaves 952 of 1024 and passes, 73
// leaves 951 and drops to 1.
TEST(SdlWindowGeometry, TheWindowScaleIsTheLargestThatFitsTheDesktopWithItsFrame) {
  struct Case {
    int usable_w, usable_h, frame_w, frame_h, scale;
  } cases[] = {
      {1280, 1024, 0, 0, 2},   {1280, 1024, 2, 25, 2},  // a title bar and thin borders
      {1280, 1024, 0, 72, 2},  {1280, 1024, 0, 73, 1},  {1280, 1024, 9, 0, 1},
      {1600, 1200, 0, 0, 2},   {1920, 1080, 0, 0, 2},
      {1920, 1050, 4, 30, 2},  {1920, 1440, 0, 0, 3},   {2560, 1440, 0, 0, 3},
      {2560, 1440, 0, 30, 2},  {3840, 2160, 0, 0, 4},   {1366, 768, 0, 0, 1},
      {640, 480, 0, 0, 1},     {800, 480, 4, 30, 1},    // never below 1
      {20000, 20000, 0, 0, 16},                         // nor above 16
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FittingWindowScale(c.usable_w, c.usable_h, c.frame_w, c.frame_h), c.scale)
        << c.usable_w << "x" << c.usable_h << " with a frame of " << c.frame_w << "x" << c.frame_h;
  }
}

}  // namespace
}  // namespace platform
