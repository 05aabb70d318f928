// The window front end on SDL's offscreen video driver: host events pushed into SDL's queue reach
// the BIOS keyboard and the mouse driver, the window opens at the first graphics mode, presents
// only what changed, and closing it ends the run. And its clock, on a timer of the test's own.
#include "platform/devices/pc.h"
#include "platform/host/sdl/sdl_window.h"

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
#include "platform/devices/vga_card.h"
#include "platform/devices/mouse_driver.h"
#include "platform/host/paced_clock.h"
#include "platform/host/sdl/sdl_keys.h"
#include "platform/machine/machine.h"
#include "support/keyboard_probe.h"
#include "support/screen_probe.h"

namespace platform {
namespace {

class SdlFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Rendering on the processor, into the window's surface, without trying GL first: a GL tried
    // and given up is unloaded with memory the leak checker sees.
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
    front_end_ = CreateSdlFrontEnd(options, {}, &error);
    ASSERT_TRUE(front_end_) << error;
    machine_ = std::make_unique<ScopedPc>(MachineConfig{}, front_end_.get());
    // The program has read the keyboard: the host's input goes in from now on.
    if (reads_keyboard_) machine().scheduler().NoteKeyboardRead();
  }
  bool reads_keyboard_ = true;
  void TearDown() override {
    machine_.reset();
    front_end_.reset();
    for (const char* name :
         {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"}) {
      unsetenv(name);
    }
  }

  Machine& machine() { return **machine_; }
  SdlWindow& sdl() { return static_cast<SdlWindow&>(front_end_->window()); }

  // The program idles for 20 ms, long enough for the front end to look at host events and for a
  // frame to be due.
  void Step() {
    const uint64_t until = machine().NowUs() + 20'000;
    while (machine().NowUs() < until) machine().scheduler().Idle(until);
  }

  uint32_t WindowId() { return SDL_GetWindowID(sdl().window()); }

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


  std::unique_ptr<HostLoop> front_end_;
  std::unique_ptr<ScopedPc> machine_;
};

TEST_F(SdlFrontEndTest, TheWindowOpensAtTheFirstGraphicsModeAndPresentsOnlyChanges) {
  Step();
  Step();
  EXPECT_FALSE(front_end_->window_open());  // the text screen of the start is not a reason
  support::SetMode(0x13);
  Step();
  ASSERT_TRUE(front_end_->window_open());
  EXPECT_TRUE(sdl().presents_surface());  // SDL's software rendering was asked for
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl().window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_GE(sdl().presents(), 1u);
  Step();  // the window's own first events (shown, exposed) show the frame again
  uint64_t presents = sdl().presents();
  uint64_t renders = front_end_->renders();
  Step();
  Step();
  EXPECT_EQ(sdl().presents(), presents);  // nothing changed
  // A pixel of the 320 x 200 screen is 2 x 2.4 pixels of the window: rows 48 to 50 of it.
  support::PutPixel(10, 20, 15);
  Step();
  EXPECT_EQ(sdl().presents(), presents + 1);
  EXPECT_EQ(front_end_->renders(), renders + 1);
  EXPECT_EQ(sdl().presented(), (std::vector<PictureRect>{{20, 48, 2, 3}}));
  // Exposed again: the last frame is shown again without taking it anew.
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  Step();
  EXPECT_EQ(sdl().presents(), presents + 2);
  EXPECT_EQ(front_end_->renders(), renders + 1);
  EXPECT_EQ(sdl().presented(), (std::vector<PictureRect>{{0, 0, 640, 480}}));
}

// What the window's surface holds, a word a pixel.
std::vector<uint32_t> SurfaceWords(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  std::vector<uint32_t> words;
  if (!surface) return words;
  const auto* pixels = static_cast<const uint8_t*>(surface->pixels);
  for (int y = 0; y < surface->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * surface->pitch);
    words.insert(words.end(), row, row + surface->w);
  }
  return words;
}

// The window as a full render shows the screen: each output pixel the colour of its screen
// pixel, black round the picture.
std::vector<uint32_t> FullRender(const Display& display, int width, int height) {
  const ScreenImage image = display.Render();
  const PictureRect place = PlacePicture(width, height, image.width, image.height, false);
  std::vector<uint32_t> words(size_t(width) * height, 0);
  for (int y = place.y; y < place.y + place.height; ++y) {
    for (int x = place.x; x < place.x + place.width; ++x) {
      const ScreenPoint p = OutputToScreen(x, y, place, image.width, image.height);
      const uint8_t* c = &image.rgb[(size_t(p.y) * image.width + p.x) * 3];
      words[size_t(y) * width + x] = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    }
  }
  return words;
}

// The title bar shows the program's name from the start, and whatever the host says later.
TEST_F(SdlFrontEndTest, TheTitleIsTheProgramsNameUntilTheHostSaysOtherwise) {
  HostOptions options;
  options.program = "mazegame";
  Start(options);
  support::SetMode(0x13);
  Step();
  ASSERT_TRUE(front_end_->window_open());
  EXPECT_STREQ(SDL_GetWindowTitle(sdl().window()), "mazegame");
  sdl().SetTitle("mazegame: paused");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl().window()), "mazegame: paused");
}

TEST_F(SdlFrontEndTest, APaletteChangePresentsThePixelsThatShowItAndNothingElse) {
  // On the 320 x 200 screen: a box of colour 9, one pixel of colour 12 (drawn over by 4 before
  // the change in one case), the rest 0 and a line of 4.
  struct Case {
    const char* what;
    uint8_t entry;
    bool draw_over_12;
    std::vector<ScreenRect> changed;  // empty: no present
  } cases[] = {
      {"an entry no pixel shows", 200, false, {}},
      {"an entry whose only pixel was drawn over", 12, true, {}},
      {"an entry of one pixel", 12, false, {{300, 190, 1, 1}}},
      {"an entry of a box", 9, false, {{100, 50, 10, 10}}},
      {"the entry every pixel round them shows", 0, false, {{0, 0, 320, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostOptions options;
    options.scale = 1;
    Start(options);
    support::SetMode(0x13);
    for (int y = 50; y < 60; ++y) {
      for (int x = 100; x < 110; ++x) support::PutPixel(x, y, 9);
    }
    support::PutPixel(300, 190, 12);
    for (int x = 0; x < 320; ++x) support::PutPixel(x, 120, 4);
    Step();
    ASSERT_TRUE(front_end_->window_open());
    if (c.draw_over_12) support::PutPixel(300, 190, 4);
    Step();
    Step();
    const std::vector<uint32_t> before = SurfaceWords(sdl().window());
    const uint64_t presents = sdl().presents();
    support::SetDac(c.entry, 60, 30, 10);
    Step();
    const std::vector<uint32_t> after = SurfaceWords(sdl().window());
    EXPECT_EQ(after, FullRender(*machine().display(), 640, 480));
    if (c.changed.empty()) {
      EXPECT_EQ(sdl().presents(), presents);
      continue;
    }
    EXPECT_EQ(sdl().presents(), presents + 1);
    EXPECT_EQ(front_end_->picture().damage(), c.changed);
    // Exactly the window pixels of that entry's screen pixels changed.
    size_t differing = 0, expected = 0;
    const PictureRect all{0, 0, 640, 480};
    const VgaCard& card = *machine().Find<VgaCard>();
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const ScreenPoint p = OutputToScreen(x, y, all, 320, 200);
        const bool shows = card.GetPixel(p.x, p.y) == c.entry;
        expected += shows;
        differing += before[size_t(y) * 640 + x] != after[size_t(y) * 640 + x];
        if (before[size_t(y) * 640 + x] != after[size_t(y) * 640 + x] && !shows) {
          ADD_FAILURE() << "window pixel " << x << ", " << y << " changed";
          break;
        }
      }
    }
    EXPECT_EQ(differing, expected);
  }
}

TEST_F(SdlFrontEndTest, KeysReachTheBiosWithTheLayoutsCharacters) {
  support::SetMode(0x13);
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
  EXPECT_EQ(support::BiosKeys(),
            (std::vector<uint16_t>{0x4800, 0x4800, 0x1061, 0x1282, 0x2D00, 0x011B, 0x3920}));
}

// Time 0 of the host's input, in a recording as in a script, is the program's first keyboard read:
// what comes before waits for it and goes in there, in its order.
TEST_F(SdlFrontEndTest, InputBeforeTheFirstKeyboardReadGoesInAtThatRead) {
  reads_keyboard_ = false;
  HostOptions options;
  options.scale = 1;
  Start(options);
  support::SetMode(0x13);
  Step();
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE);
  Step();
  // The BIOS buffer's head and tail, looked at without reading the keyboard: empty.
  EXPECT_EQ(PeekWord({0x1A, 0x40}), PeekWord({0x1C, 0x40}));
  machine().scheduler().NoteKeyboardRead();
  EXPECT_EQ(support::BiosKeys(), (std::vector<uint16_t>{0x4800, 0x5000}));
}

TEST_F(SdlFrontEndTest, AHostKeyEndsAWaitAndReachesTheBiosAtTheNextServicePoint) {
  support::SetMode(0x13);
  Step();
  ASSERT_TRUE(front_end_->window_open());
  // The front end's next frame comes on the way of a blocked wait.
  EXPECT_LE(front_end_->NextServiceUs(), machine().NowUs() + HostLoop::kFrameUs);
  std::thread host([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE);
  });
  const uint64_t start = machine().NowUs();
  front_end_->clock().WaitUntil(start + 60'000'000);
  host.join();
  EXPECT_LT(machine().NowUs(), start + 60'000'000);  // the key cut it short
  machine().ServicePoint();
  EXPECT_EQ(support::BiosKeys(), std::vector<uint16_t>{0x4800});
}

TEST_F(SdlFrontEndTest, ShiftCtrlAltAndTheLockKeysLiveInTheFlagByte) {
  support::SetMode(0x13);
  Step();
  uint8_t locks = support::BiosFlags() & (kFlagScrollLock | kFlagNumLock | kFlagCapsLock);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_LSHIFT | KMOD_RCTRL);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, kFlagLeftShift | kFlagCtrl);
  EXPECT_EQ(PortIn(0x60), 0x1D);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_LSHIFT);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, kFlagLeftShift);
  EXPECT_EQ(PortIn(0x60), 0x9D);  // the break code
  PushKey(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, true);  // held: once
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, 0);
  EXPECT_EQ(support::BiosFlags() & kFlagCapsLock, (locks & kFlagCapsLock) ^ kFlagCapsLock);
  EXPECT_EQ(support::BiosFlags() & kFlagInsert, kFlagInsert);
  // Focus lost while a key is held: no release will come, so the held bits are let go.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, 0);
}

TEST_F(SdlFrontEndTest, TheMouseIsInScreenPixelsWhateverTheWindowSize) {
  support::SetMode(0x13);  // 320 x 200 on a 4:3 logical area of 320 x 240
  Step();
  ASSERT_TRUE(front_end_->window_open());
  const MouseDriver& mouse = *machine().Find<MouseDriver>();
  // The 640 x 480 window: two window pixels across and 2.4 down per screen pixel.
  PushMouse(SDL_MOUSEMOTION, 200, 240);
  Step();
  EXPECT_EQ(mouse.state().x, 100);
  EXPECT_EQ(mouse.state().y, 100);
  // A wider window letterboxes the picture: 180 pixels of bar on each side.
  SDL_SetWindowSize(sdl().window(), 1000, 480);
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
    support::SetMode(0x13);
    Step();
    ASSERT_TRUE(front_end_->window_open());
    SDL_SetWindowSize(sdl().window(), 1000, 700);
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
  support::SetMode(0x13);
  Step();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(front_end_->window_open());
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl().window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_THAT(err,
              testing::EndsWith(": --scale 16 does not fit the 1024 x 768 desktop; using 1\n"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(SdlFrontEndTest, ClosingTheWindowEndsTheRunWithStatusZero) {
  support::SetMode(0x13);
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
  EXPECT_FALSE(sdl().bell().available());  // a run that never beeps never opens it
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int i = 0; i < 5; ++i) front_end_->Bell();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(sdl().bell().rings(), 5u);
  EXPECT_TRUE(sdl().bell().available());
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

// Real time that passes only when the clock sleeps or the test says so; input may arrive at a
// set time, and ends the sleep it falls in.
class FakeTimer final : public HostTimer {
 public:
  uint64_t NowUs() const override {
    ++looks;
    return now;
  }
  bool SleepUntil(uint64_t until_us) override {
    sleeps.push_back(until_us > now ? until_us - now : 0);
    if (input_at >= now && input_at <= until_us) {
      now = input_at + late_us;
      input_at = kNever;
      return true;
    }
    now = std::max(now, until_us) + late_us;
    return false;
  }

  uint64_t now = 5'000'000;  // the clock's origin is wherever the timer stands
  uint64_t input_at = kNever;
  uint64_t late_us = 0;  // how long after its moment a sleep ends
  std::vector<uint64_t> sleeps;
  mutable uint64_t looks = 0;
};

// A program that charges `us` in steps of `step`, with a service point after each, while the
// host spends `host_us` of real time on each step.
void RunProgram(PacedClock& clock, FakeTimer& timer, uint64_t us, uint64_t step,
                uint64_t host_us = 0) {
  for (uint64_t done = 0; done < us; done += step) {
    clock.Charge(step);
    timer.now += host_us;
    while (clock.Pace()) {
    }
  }
}

uint64_t Sum(const std::vector<uint64_t>& values) {
  uint64_t sum = 0;
  for (uint64_t v : values) sum += v;
  return sum;
}

TEST(PacedClock, AProgramAheadOfRealTimeSleepsInWholeMillisecondsNotPerOperation) {
  FakeTimer timer;
  PacedClock clock(timer, Speed::kPeriod);
  const uint64_t start = timer.now;
  // 50 ms of 7 us operations, each taking the host 1 us.
  RunProgram(clock, timer, 50'000, 7, 1);
  EXPECT_EQ(clock.NowUs(), 50'001u);  // 7143 charges of 7 us
  ASSERT_FALSE(timer.sleeps.empty());
  for (uint64_t sleep : timer.sleeps) {
    EXPECT_GE(sleep, PacedClock::kLeadUs);
    EXPECT_EQ(sleep % PacedClock::kLeadUs, 0u);
  }
  // Real time kept to within a millisecond of emulated time, with far fewer looks at the wall
  // clock than operations.
  EXPECT_LE(clock.NowUs() - (timer.now - start), PacedClock::kLeadUs);
  EXPECT_LE(timer.looks, 7143u / 20);
}

TEST(PacedClock, WaitsOfAFewMicrosecondsNeedNoLookAtTheWallClockEach) {
  FakeTimer timer;
  PacedClock clock(timer, Speed::kPeriod);
  const uint64_t start = timer.now;
  // A retrace poll: 20 ms of waits for the next edge of the scan, 30 us apart.
  for (int i = 0; i < 666; ++i) {
    clock.WaitUntil(clock.NowUs() + 30);
    while (clock.Pace()) {
    }
  }
  EXPECT_LE(timer.looks, 666u / 5);
  EXPECT_LE(clock.NowUs() - (timer.now - start), PacedClock::kLeadUs);
  EXPECT_GE(clock.NowUs() + PacedClock::kLeadUs, timer.now - start);
}

TEST(PacedClock, ALagIsMadeUpButAStallIsLetGo) {
  struct Case {
    uint64_t stall_us;
    uint64_t slept_us;  // sleeping while the program then charges 30 ms
  } cases[] = {
      {0, 30'000},
      {5'000, 25'000},       // the 5 ms run on without sleeping
      {20'000, 10'000},
      {PacedClock::kMaxLagUs, 0},
      {500'000, 30'000},     // not half a second at full speed: the pace goes on from here
  };
  for (const Case& c : cases) {
    FakeTimer timer;
    PacedClock clock(timer, Speed::kPeriod);
    RunProgram(clock, timer, 10'000, 100);
    timer.now += c.stall_us;
    timer.sleeps.clear();
    RunProgram(clock, timer, 30'000, 100);
    // Sleeps come in steps of the lead, so up to one step may be left over from either run.
    EXPECT_LE(Sum(timer.sleeps), c.slept_us + PacedClock::kLeadUs) << c.stall_us;
    EXPECT_GE(Sum(timer.sleeps) + PacedClock::kLeadUs, c.slept_us) << c.stall_us;
  }
}

TEST(PacedClock, AWaitSleepsUntilItsEndOrUntilInputAndNeverRunsPastIt) {
  struct Case {
    const char* what;
    int64_t real_offset_us;  // where real time stands against emulated time when the wait starts
    uint64_t wait_us;
    uint64_t input_after_us;  // from the start of the wait; kNever: none
    uint64_t now_after_us;    // emulated time after the wait, from its start
    size_t sleeps;
    uint64_t late_us = 0;     // the timer's wake that much after its moment
  } cases[] = {
      {"a wait of 40 ms", 0, 40'000, kNever, 40'000, 1},
      {"input 3 ms into it", 0, 40'000, 3'000, 3'000, 1},
      {"input at once: a microsecond on", 0, 40'000, 0, 1, 1},
      {"real time already past its end", 45'000, 40'000, kNever, 40'000, 0},
      {"less than a lead to wait", 0, PacedClock::kLeadUs - 600, kNever, PacedClock::kLeadUs - 600,
       0},
      {"a wait of 2.5 leads", 0, PacedClock::kLeadUs * 5 / 2, kNever, PacedClock::kLeadUs * 5 / 2,
       1},
      // A late wake puts real time past the end: the wait still ends at its end.
      {"input near its end, the wake 5 ms late", 0, 40'000, 39'000, 40'000, 1, 5'000},
      {"input at once, the wake a stall late", 0, 40'000, 0, 40'000, 1, 300'000},
      {"no input, the wake 5 ms late", 0, 40'000, kNever, 40'000, 1, 5'000},
  };
  for (const Case& c : cases) {
    FakeTimer timer;
    PacedClock clock(timer, Speed::kPeriod);
    RunProgram(clock, timer, 4'000, 100);
    clock.HoldTo(clock.NowUs());  // a little time gone, real time where emulated time is
    timer.sleeps.clear();
    const uint64_t start = clock.NowUs();
    const uint64_t real_start = timer.now;  // the same time as `start`
    timer.now += static_cast<uint64_t>(c.real_offset_us);
    if (c.input_after_us != kNever) timer.input_at = timer.now + c.input_after_us;
    timer.late_us = c.late_us;
    clock.WaitUntil(start + c.wait_us);
    EXPECT_EQ(clock.NowUs() - start, c.now_after_us) << c.what;
    EXPECT_EQ(timer.sleeps.size(), c.sleeps) << c.what;
    // Never more than a lead of emulated time ahead of real time after the wait.
    EXPECT_LE(clock.NowUs() - start, timer.now - real_start + PacedClock::kLeadUs) << c.what;
  }
}

TEST(PacedClock, EachPresentIsHeldToItsMomentWithOneSleepAFrame) {
  FakeTimer timer;
  PacedClock clock(timer, Speed::kPeriod);
  const uint64_t origin = timer.now;
  constexpr uint64_t kFrameUs = 16'667;
  // 10 frames of a program far quicker than the period PC (7 us operations, no host time), the
  // front end holding each frame's present to its moment.
  uint64_t next_frame = kFrameUs;
  int presents = 0;
  while (presents < 10) {
    clock.Charge(7);
    while (clock.Pace()) {
    }
    if (clock.NowUs() >= next_frame) {
      EXPECT_FALSE(clock.HoldTo(clock.NowUs()));
      // The picture of emulated time t shows at real time t.
      EXPECT_EQ(timer.now - origin, clock.NowUs());
      next_frame = clock.NowUs() + kFrameUs;
      ++presents;
    }
  }
  EXPECT_EQ(timer.sleeps.size(), 10u);
  // Input cuts a hold short; a moment real time has passed needs none.
  const uint64_t input = timer.now + 2'000;
  timer.input_at = input;
  clock.Charge(10'000);
  EXPECT_TRUE(clock.HoldTo(clock.NowUs()));
  EXPECT_EQ(timer.now, input);
  timer.now += 20'000;
  EXPECT_FALSE(clock.HoldTo(clock.NowUs()));
  EXPECT_EQ(timer.sleeps.size(), 11u);
}

TEST(PacedClock, AtHostSpeedEmulatedTimeIsRealTime) {
  FakeTimer timer;
  PacedClock clock(timer, Speed::kHost);
  clock.Charge(5'000);
  EXPECT_EQ(clock.NowUs(), 0u);
  timer.now += 1'234;
  EXPECT_EQ(clock.NowUs(), 1'234u);
  EXPECT_FALSE(clock.Pace());
  clock.WaitUntil(2'000);
  EXPECT_EQ(clock.NowUs(), 2'000u);
  timer.input_at = timer.now + 300;
  clock.WaitUntil(10'000);
  EXPECT_EQ(clock.NowUs(), 2'300u);
  EXPECT_EQ(timer.sleeps, (std::vector<uint64_t>{766, 8'000}));
}

}  // namespace
}  // namespace platform
