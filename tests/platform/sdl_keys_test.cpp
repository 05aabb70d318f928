// SDL's keys to BIOS keys and the window's geometry: the parts of the window front end that need
// no display.
#include "platform/host/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include "platform/host/sdl/sdl_front_end.h"

namespace platform {
namespace {

// Checks the functions that turn SDL input and window sizes into what the emulated PC uses,
// passing plain values so that neither a window nor SDL start-up is needed. The key tests cover
// the translation of one key press and, separately, the conversion of a modifier mask into held
// and lock flags. The geometry tests follow the picture from its 4:3 logical size through its
// place in the output, the mapping of output pixels back to screen pixels, and the choice of
// window scale. The tests share no state, and a failed expectation leaves the remaining rows
// running.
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

// The empty modifier mask, not to be confused with HostKey::Kind::kNone in the kind column.
constexpr uint16_t kNone = KMOD_NONE;

// SDL's scan codes are the physical keys of the shared translation (key_translation_test.cpp has
// its cases), and its modifiers pick the column: either Shift or Ctrl, only the left Alt, Num
// Lock for the keypad; the layout's key code gives the letter for Ctrl.
TEST(SdlKeys, SdlsScanCodesAndModifiersPickTheBiosWords) {
  // The port's scan code and the buffer's can differ: Shift+F1 keeps 0x3B at the port but puts
  // 0x54 in the buffer. Ctrl takes its character from the layout, so the physical Q key labelled a
  // gives 1 with scan code 0x10. Kind kNone can still carry a port code: Ctrl with e acute reports
  // 0x1E and leaves the buffer word zero, while the media key has no code at all. Shift cancels
  // Num Lock on the keypad, and the separate arrows differ from keypad ones by character 0xE0.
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
    EXPECT_EQ(key.scan_code, c.scan_code) << c.what;
    EXPECT_EQ(key.character, c.character) << c.what;
    EXPECT_EQ(key.buffer_scan_code, c.buffer_scan_code) << c.what;
  }
}

TEST(SdlKeys, LockKeysToggleTheirBitAndModifiersMapToTheFlagByte) {
  // No modifier is passed for the lock keys, so the toggled bit must come from the key itself.
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, kNone).toggles, kFlagCapsLock);
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, kNone).toggles,
            kFlagNumLock);
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, kNone).toggles, kFlagScrollLock);
  // Ctrl acts only while held, so pressing it must not flip a lock bit.
  EXPECT_EQ(TranslateKey(SDL_SCANCODE_RCTRL, SDLK_RCTRL, kNone).toggles, 0);
  // Each Shift has its own bit, whereas the right Ctrl reports the general Ctrl bit.
  EXPECT_EQ(HeldFlags(KMOD_LSHIFT | KMOD_RCTRL), kFlagLeftShift | kFlagCtrl);
  // Num Lock in the mask must not leak into the held flags. The right Alt counts as held Alt here,
  // although TranslateKey does not let it pick the Alt column.
  EXPECT_EQ(HeldFlags(KMOD_RSHIFT | KMOD_RALT | KMOD_NUM), kFlagRightShift | kFlagAlt);
  // The reverse separation: a held Shift adds nothing to the lock flags.
  EXPECT_EQ(LockFlags(KMOD_NUM | KMOD_CAPS | KMOD_LSHIFT), kFlagNumLock | kFlagCapsLock);
  EXPECT_EQ(LockFlags(KMOD_SCROLL), kFlagScrollLock);
}

// The width stays and the height becomes three quarters of it, whether that stretches or squeezes
// the mode: 320 x 200 gives 240 lines, 1280 x 1024 gives 960.
TEST(SdlWindowGeometry, EveryModeFillsAFourByThreeTube) {
  struct Case {
    int w, h, logical_w, logical_h;
  } cases[] = {{320, 200, 320, 240}, {640, 350, 640, 480},   {640, 400, 640, 480},
               {640, 480, 640, 480}, {1024, 768, 1024, 768}, {1280, 1024, 1280, 960}};
  for (const Case& c : cases) {
    LogicalSize logical = LogicalSizeFor(c.w, c.h);
    EXPECT_EQ(logical.width, c.logical_w) << c.w << "x" << c.h;
    EXPECT_EQ(logical.height, c.logical_h) << c.w << "x" << c.h;
  }
}

TEST(SdlWindowGeometry, ThePictureIsTheLargestFourByThreeAreaOrWholeMultipleThatFits) {
  struct Case {
    int output_w, output_h, screen_w, screen_h;
    // True limits the picture to whole multiples of the mode's 4:3 logical size, not of its raw
    // pixel size.
    bool whole;
    // Left, top, width and height in output pixels; the space left over is split between opposite
    // sides. For 1366 x 768 the height allows a width of 1024, leaving (1366 - 1024) / 2 = 171 on
    // the left.
    PictureRect picture;
  } cases[] = {
      {1280, 960, 640, 480, false, {0, 0, 1280, 960}},
      {1600, 1200, 640, 480, false, {0, 0, 1600, 1200}},
      {1920, 1080, 640, 480, false, {240, 0, 1440, 1080}},  // fullscreen on a wide display
      {1366, 768, 640, 480, false, {171, 0, 1024, 768}},
      {1280, 1024, 640, 480, false, {0, 32, 1280, 960}},   // bars above and below
      {1000, 480, 320, 200, false, {180, 0, 640, 480}},
      {641, 479, 640, 350, false, {1, 0, 639, 479}},       // rounded to the nearest pixel
      {1920, 1080, 640, 480, true, {320, 60, 1280, 960}},  // 2 x, not 2.25 x
      {1600, 1200, 640, 480, true, {160, 120, 1280, 960}},
      {1600, 1200, 320, 200, true, {0, 0, 1600, 1200}},    // 5 x its 320 x 240 tube
      {1920, 1200, 640, 350, true, {320, 120, 1280, 960}},
      {1000, 700, 640, 480, true, {180, 110, 640, 480}},
      {640, 480, 640, 480, true, {0, 0, 640, 480}},
      {400, 300, 640, 480, true, {0, 0, 400, 300}},        // not even 1 x fits: shrunk
      {0, 0, 640, 480, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // In the 641 x 479 row, 479 * 4 / 3 = 638.67 rounds to 639, and half of the 2 spare pixels
    // gives x = 1. An empty output must yield an empty rectangle.
    PictureRect p = PlacePicture(c.output_w, c.output_h, c.screen_w, c.screen_h, c.whole);
    EXPECT_EQ(p, c.picture) << c.screen_w << "x" << c.screen_h << " in " << c.output_w << "x"
                            << c.output_h << (c.whole ? " whole" : "") << ": " << p.x << ","
                            << p.y << " " << p.width << "x" << p.height;
  }
}

TEST(SdlWindowGeometry, OutputPixelsBecomeScreenPixelsInsideTheScreen) {
  struct Case {
    int ox, oy;
    PictureRect picture;
    // The screen's size in its own pixels, then the expected point, which stays within 0 to w - 1
    // and 0 to h - 1.
    int w, h, x, y;
  } cases[] = {
      {200, 240, {0, 0, 640, 480}, 320, 200, 100, 100},
      {639, 479, {0, 0, 640, 480}, 320, 200, 319, 199},
      {-5, -7, {0, 0, 640, 480}, 320, 200, 0, 0},
      {580, 288, {180, 0, 640, 480}, 320, 200, 200, 120},  // beside the bars
      {10, 479, {180, 0, 640, 480}, 320, 200, 0, 199},     // in a bar: the nearest edge
      {999, 0, {180, 0, 640, 480}, 320, 200, 319, 0},
      {601, 481, {0, 0, 1280, 960}, 640, 480, 300, 240},
      {320, 60, {320, 60, 1280, 960}, 640, 480, 0, 0},
      {1599, 1019, {320, 60, 1280, 960}, 640, 480, 639, 479},
      {300, 240, {0, 0, 640, 480}, 640, 350, 300, 175},
      {0, 479, {0, 0, 640, 480}, 640, 350, 0, 349},
  };
  for (const Case& c : cases) {
    // The picture's offset comes off first, then the axes scale separately, rounding down. Output
    // (580, 288) gives (580 - 180) * 320 / 640 = 200 and 288 * 200 / 480 = 120. Points outside the
    // picture are clamped per axis, so x = 10 in the left bar becomes 0 while y = 479 still maps
    // to 199.
    ScreenPoint p = OutputToScreen(c.ox, c.oy, c.picture, c.w, c.h);
    EXPECT_EQ(p.x, c.x) << c.ox << "," << c.oy << " on " << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.y) << c.ox << "," << c.oy << " on " << c.w << "x" << c.h;
  }
}

TEST(SdlWindowGeometry, TheWindowScaleIsTheLargestThatFitsTheDesktopWithItsFrame) {
  struct Case {
    // The scale counts multiples of 640 x 480, and the frame is added once, unscaled.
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
    // The rows allow a slight overhang: at scale 2 on 1024 lines, 960 + 72 is 8 pixels too tall
    // and still passes, while a frame of 73 drops to 1. Across, 1280 + 2 passes on 1280 and 1280 +
    // 9 does not.
    EXPECT_EQ(FittingWindowScale(c.usable_w, c.usable_h, c.frame_w, c.frame_h), c.scale)
        << c.usable_w << "x" << c.usable_h << " with a frame of " << c.frame_w << "x" << c.frame_h;
  }
}

}  // namespace
}  // namespace platform
