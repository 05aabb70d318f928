// The window front end on SDL's offscreen video driver: host events pushed into SDL's queue reach
// the BIOS keyboard and the mouse driver, the window opens at the first graphics mode, presents
// only what changed, and closing it ends the run.
#include "platform/devices/pc.h"
#include "platform/host/sdl/sdl_front_end.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/host/sdl/sdl_keys.h"
#include "platform/machine/machine.h"
#include "support/screen_probe.h"

namespace platform {
namespace {

class SdlFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL's own renderer: a GL tried and given up is unloaded with memory the leak checker sees.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    HostOptions options;
    options.scale = 1;
    Start(options);
  }
  // A front end and machine anew, with these options.
  void Start(const HostOptions& options) {
    machine_.reset();
    front_end_.reset();
    std::string error;
    front_end_ = SdlFrontEnd::Create(options, {}, &error);
    ASSERT_TRUE(front_end_) << error;
    machine_ = std::make_unique<ScopedPc>(MachineConfig{}, front_end_.get());
  }
  void TearDown() override {
    machine_.reset();
    front_end_.reset();
    for (const char* name :
         {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"}) {
      unsetenv(name);
    }
  }

  Machine& machine() { return **machine_; }

  // Long enough for the front end to look at host events and for a frame to be due.
  void Step() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    machine().ServicePoint();
  }

  void SetBiosMode(uint8_t mode) {
    Regs in, out;
    in.ax = mode;
    Interrupt(0x10, in, out);
  }

  uint32_t WindowId() { return SDL_GetWindowID(front_end_->window()); }

  void PushKey(Uint32 type, SDL_Scancode code, SDL_Keycode sym, uint16_t mods,
               bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = WindowId();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mods;
    SDL_PushEvent(&e);
  }

  void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowId();
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }

  void PushMouse(Uint32 type, int x, int y, uint8_t button = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = WindowId();
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.windowID = WindowId();
      e.button.button = button;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }

  void PushWindowEvent(uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowId();
    e.window.event = what;
    SDL_PushEvent(&e);
  }

  // The keys in the BIOS buffer, as INT 16h 00h reads them (AH scan code, AL character).
  std::vector<uint16_t> BiosKeys() {
    std::vector<uint16_t> keys;
    while (true) {
      Regs in, out;
      in.ax = 0x0100;
      Interrupt(0x16, in, out);
      if (out.zero()) break;
      in.ax = 0x0000;
      Interrupt(0x16, in, out);
      keys.push_back(out.ax);
    }
    return keys;
  }

  uint8_t Flags() {
    return machine().memory().ReadByte({KeyboardBios::kShiftFlags, Machine::kBiosDataSegment});
  }

  std::unique_ptr<SdlFrontEnd> front_end_;
  std::unique_ptr<ScopedPc> machine_;
};

TEST_F(SdlFrontEndTest, TheWindowOpensAtTheFirstGraphicsModeAndPresentsOnlyChanges) {
  Step();
  Step();
  EXPECT_FALSE(front_end_->window_open());  // the text screen of the start is not a reason
  SetBiosMode(0x13);
  Step();
  ASSERT_TRUE(front_end_->window_open());
  int w = 0, h = 0;
  SDL_GetWindowSize(front_end_->window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_GE(front_end_->presents(), 1u);
  Step();  // the window's own first events (shown, exposed) show the frame again
  uint64_t presents = front_end_->presents();
  uint64_t renders = front_end_->renders();
  Step();
  Step();
  EXPECT_EQ(front_end_->presents(), presents);  // nothing changed
  support::SetDac(1, 63, 63, 63);
  Step();
  EXPECT_EQ(front_end_->presents(), presents + 1);
  EXPECT_EQ(front_end_->renders(), renders + 1);
  // Exposed again: the last frame is shown again without taking it anew.
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  Step();
  EXPECT_EQ(front_end_->presents(), presents + 2);
  EXPECT_EQ(front_end_->renders(), renders + 1);
}

TEST_F(SdlFrontEndTest, KeysReachTheBiosWithTheLayoutsCharacters) {
  SetBiosMode(0x13);
  Step();
  ASSERT_TRUE(front_end_->window_open());
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, true);  // the host's key repeat
  PushKey(SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE);
  // The key where a US keyboard has Q types "a" on this layout; the text decides.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a, KMOD_NONE);
  PushText("a");
  // A dead key gives no text of its own; the next key's text is the composed character.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e, KMOD_NONE);
  PushText("\xC3\xA9");
  // Alt with a letter: character 0 and the scan code; the text SDL still sends is not typed.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
  PushText("x");
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE);  // no text: its own character
  Step();
  EXPECT_EQ(PortIn(0x60), 0x39);
  EXPECT_EQ(BiosKeys(),
            (std::vector<uint16_t>{0x4800, 0x4800, 0x1061, 0x1282, 0x2D00, 0x011B, 0x3920}));
}

TEST_F(SdlFrontEndTest, ShiftCtrlAltAndTheLockKeysLiveInTheFlagByte) {
  SetBiosMode(0x13);
  Step();
  uint8_t locks = Flags() & (kFlagScrollLock | kFlagNumLock | kFlagCapsLock);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_LSHIFT | KMOD_RCTRL);
  Step();
  EXPECT_EQ(Flags() & kHeldFlags, kFlagLeftShift | kFlagCtrl);
  EXPECT_EQ(PortIn(0x60), 0x1D);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_LSHIFT);
  Step();
  EXPECT_EQ(Flags() & kHeldFlags, kFlagLeftShift);
  EXPECT_EQ(PortIn(0x60), 0x9D);  // the break code
  PushKey(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, true);  // held: once
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE);
  Step();
  EXPECT_EQ(Flags() & kHeldFlags, 0);
  EXPECT_EQ(Flags() & kFlagCapsLock, (locks & kFlagCapsLock) ^ kFlagCapsLock);
  EXPECT_EQ(Flags() & kFlagInsert, kFlagInsert);
  // Focus lost while a key is held: no release will come, so the held bits are let go.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Step();
  EXPECT_EQ(Flags() & kHeldFlags, 0);
}

TEST_F(SdlFrontEndTest, TheMouseIsInScreenPixelsWhateverTheWindowSize) {
  SetBiosMode(0x13);  // 320 x 200 on a 4:3 logical area of 320 x 240
  Step();
  ASSERT_TRUE(front_end_->window_open());
  const MouseDriver& mouse = *machine().Find<MouseDriver>();
  // The 640 x 480 window: two window pixels across and 2.4 down per screen pixel.
  PushMouse(SDL_MOUSEMOTION, 200, 240);
  Step();
  EXPECT_EQ(mouse.state().x, 100);
  EXPECT_EQ(mouse.state().y, 100);
  // A wider window letterboxes the picture: 180 pixels of bar on each side.
  SDL_SetWindowSize(front_end_->window(), 1000, 480);
  Step();
  PushMouse(SDL_MOUSEBUTTONDOWN, 180 + 400, 240 + 48, SDL_BUTTON_LEFT);
  PushMouse(SDL_MOUSEBUTTONUP, 180 + 400, 240 + 48, SDL_BUTTON_LEFT);
  PushMouse(SDL_MOUSEBUTTONDOWN, 180 + 400, 240 + 48, SDL_BUTTON_RIGHT);
  Step();
  EXPECT_EQ(mouse.state().x, 200);
  EXPECT_EQ(mouse.state().y, 120);
  EXPECT_EQ(mouse.state().buttons, MouseDriver::kRightButton);
  PushMouse(SDL_MOUSEMOTION, 10, 479);  // in the bar: the screen's edge
  Step();
  EXPECT_EQ(mouse.state().x, 0);
  EXPECT_EQ(mouse.state().y, 199);
}

TEST_F(SdlFrontEndTest, WithIntegerScaleThePictureAndMouseKeepToAWholeMultiple) {
  // A 1000 x 700 window: the 320 x 200 screen on its 320 x 240 tube at 2 x, bars all round, or
  // stretched to 933 x 700 with bars left and right.
  struct Case {
    bool integer_scale;
    int window_x, window_y;
    int16_t x, y;
  } cases[] = {
      {true, 340, 230, 80, 50},    {true, 819, 589, 319, 199}, {true, 999, 699, 319, 199},
      {false, 340, 230, 105, 65},  {false, 965, 699, 319, 199},
  };
  for (const Case& c : cases) {
    HostOptions options;
    options.scale = 1;
    options.integer_scale = c.integer_scale;
    Start(options);
    SetBiosMode(0x13);
    Step();
    ASSERT_TRUE(front_end_->window_open());
    SDL_SetWindowSize(front_end_->window(), 1000, 700);
    Step();
    PushMouse(SDL_MOUSEMOTION, c.window_x, c.window_y);
    Step();
    const MouseDriver& mouse = *machine().Find<MouseDriver>();
    EXPECT_EQ(mouse.state().x, c.x) << c.integer_scale << " " << c.window_x;
    EXPECT_EQ(mouse.state().y, c.y) << c.integer_scale << " " << c.window_y;
  }
}

TEST_F(SdlFrontEndTest, AScaleTooLargeForTheDesktopIsReducedWithANote) {
  // SDL's offscreen display is 1024 x 768: only 1 x fits.
  HostOptions options;
  options.scale = 16;
  Start(options);
  testing::internal::CaptureStderr();
  SetBiosMode(0x13);
  Step();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(front_end_->window_open());
  int w = 0, h = 0;
  SDL_GetWindowSize(front_end_->window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_THAT(err,
              testing::EndsWith(": --scale 16 does not fit the 1024 x 768 desktop; using 1\n"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(SdlFrontEndTest, ClosingTheWindowEndsTheRunWithStatusZero) {
  SetBiosMode(0x13);
  Step();
  for (uint8_t what : {uint8_t{SDL_WINDOWEVENT_CLOSE}, uint8_t{0}}) {
    if (what) {
      PushWindowEvent(what);
    } else {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
      // A program waiting for a key: the wait ends with the window.
      Regs in, out;
      in.ax = 0x0000;
      Interrupt(0x16, in, out);
      ADD_FAILURE() << "the key wait went on";
    } catch (const HostEnd& end) {
      EXPECT_EQ(end.status, 0);
    }
  }
}

TEST_F(SdlFrontEndTest, TheBellOpensTheAudioDeviceAtItsFirstRing) {
  EXPECT_FALSE(front_end_->bell().available());  // a run that never beeps never opens it
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int i = 0; i < 5; ++i) front_end_->Bell();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(front_end_->bell().rings(), 5u);
  EXPECT_TRUE(front_end_->bell().available());
}

TEST(SdlFrontEnd, WithoutAnAudioDeviceTheBellIsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlBell bell;
  bell.Ring();
  bell.Ring();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(bell.available());
  EXPECT_EQ(bell.rings(), 2u);
}

}  // namespace
}  // namespace platform
