// The web page's front end without a browser: the test plays the page, writing events into the
// link's ring and reading the frames, bells and offers the program publishes, on a timer of its
// own. And the browser's names of the keys.
#include "platform/host/web/web_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/pc.h"
#include "platform/host/host_loop.h"
#include "platform/host/web/page_link.h"
#include "platform/machine/machine.h"
#include "support/keyboard_probe.h"
#include "support/screen_probe.h"
#include "support/temp_dir.h"

namespace platform::web {
namespace {

// Real time that moves only when the clock sleeps; a sleep ends early when the page has sent
// something, as the browser's wait on the input word does.
struct FakeTimer final : HostTimer {
  explicit FakeTimer(const PageLink& link) : link(link) {}
  uint64_t NowUs() const override { return now; }
  bool SleepUntil(uint64_t until_us) override {
    if (on_sleep) on_sleep();
    // Cut short by the page's input, as real time goes on meanwhile.
    if (link.EventsWaiting()) {
      ++now;
      return true;
    }
    now = std::max(now, until_us);
    return false;
  }
  bool InputArrived() const override { return link.EventsWaiting(); }
  bool InputMayWait() override { return link.EventsWaiting(); }
  bool InputQueued() const override { return link.EventsWaiting(); }
  const PageLink& link;
  uint64_t now = 1'000'000;
  std::function<void()> on_sleep;  // before each sleep, for a test to act meanwhile
};

class WebFrontEndTest : public ::testing::Test {
 protected:
  WebFrontEndTest() { Start(HostOptions{}); }

  void Start(const HostOptions& options) {
    machine_.reset();
    link_ = std::make_unique<PageLink>();
    timer_ = std::make_unique<FakeTimer>(*link_);
    front_end_ = std::make_unique<HostLoop>(std::make_unique<WebWindow>(*link_, *timer_, options),
                                            options, InputScript{});
    MachineConfig config;
    config.dos_dir = dir_.path();
    machine_ = std::make_unique<ScopedPc>(config, front_end_.get());
    // The program's first keyboard read: the page's input goes in from here on.
    machine().scheduler().NoteKeyboardRead();
  }

  Machine& machine() { return **machine_; }
  WebWindow& page() { return static_cast<WebWindow&>(front_end_->window()); }

  // The program idles for 20 ms: a frame is due and the page's events are taken.
  void Step() {
    const uint64_t until = machine().NowUs() + 20'000;
    while (machine().NowUs() < until) machine().scheduler().Idle(until);
  }

  void Send(PageEvent event) { ASSERT_TRUE(link_->SendEvent(event)); }
  void Key(PageEvent::Kind kind, const std::string& code, int32_t text = 0, int32_t modifiers = 0,
           bool repeat = false) {
    PageEvent e;
    e.kind = kind;
    std::memcpy(e.code.data(), code.data(), std::min(code.size(), e.code.size() - 1));
    e.text = text;
    e.modifiers = modifiers;
    e.repeat = repeat;
    Send(e);
  }
  void Down(const std::string& code, int32_t text = 0, int32_t modifiers = 0, bool repeat = false) {
    Key(PageEvent::Kind::kKeyDown, code, text, modifiers, repeat);
  }
  void Up(const std::string& code, int32_t modifiers = 0) {
    Key(PageEvent::Kind::kKeyUp, code, 0, modifiers);
  }
  void Mouse(int x, int y, int buttons) {
    PageEvent e;
    e.kind = PageEvent::Kind::kMouse;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    Send(e);
  }


  support::TempDir dir_;
  std::unique_ptr<PageLink> link_;
  std::unique_ptr<FakeTimer> timer_;
  std::unique_ptr<HostLoop> front_end_;
  std::unique_ptr<ScopedPc> machine_;
};

TEST_F(WebFrontEndTest, FramesCarryWhatChangedAndWaitForThePageToTakeTheLast) {
  // The page's side: the rectangles of the frame as it reads them, and the frame handed back.
  auto rects = [&] {
    const std::vector<int32_t>& words = page().published().rects();
    EXPECT_EQ(link_->rects_address.load(), PageAddress(words.data()));
    EXPECT_EQ(link_->frame_rects.load() * 4, words.size());
    std::vector<ScreenRect> out;
    for (size_t i = 0; i + 3 < words.size(); i += 4) {
      out.push_back({words[i], words[i + 1], words[i + 2], words[i + 3]});
    }
    return out;
  };
  auto take = [&] { link_->frame_taken.store(link_->frame_seq.load()); };
  auto rgba = [&](int x) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(front_end_->picture().pixels() + x);
    return std::vector<uint8_t>(bytes, bytes + 4);
  };
  Step();
  EXPECT_EQ(link_->frame_seq.load(), 0u);  // the text screen of the start shows nothing yet
  support::SetMode(0x13);
  Step();
  ASSERT_EQ(link_->frame_seq.load(), 1u);
  EXPECT_EQ(link_->frame_width.load(), 320u);
  EXPECT_EQ(link_->frame_height.load(), 200u);
  EXPECT_EQ(link_->frame_address.load(), PageAddress(front_end_->picture().pixels()));
  EXPECT_EQ(rects(), (std::vector<ScreenRect>{{0, 0, 320, 200}}));  // the first one whole
  EXPECT_THAT(rgba(5), testing::ElementsAre(0, 0, 0, 255));
  take();
  support::SetDac(1, 63, 0, 0);
  machine().memory().WriteByte({5, 0xA000}, 1);  // pixel (5, 0) in colour 1
  Step();
  ASSERT_EQ(link_->frame_seq.load(), 2u);
  EXPECT_EQ(rects(), (std::vector<ScreenRect>{{5, 0, 1, 1}}));
  EXPECT_THAT(rgba(5), testing::ElementsAre(255, 0, 0, 255));
  // Until the page has copied it, the picture stays as it is; then the next frame has what
  // changed meanwhile, and only that.
  machine().memory().WriteByte({6, 0xA000}, 1);
  Step();
  Step();
  EXPECT_EQ(link_->frame_seq.load(), 2u);
  EXPECT_THAT(rgba(6), testing::ElementsAre(0, 0, 0, 255));
  take();
  Step();
  ASSERT_EQ(link_->frame_seq.load(), 3u);
  EXPECT_EQ(rects(), (std::vector<ScreenRect>{{6, 0, 1, 1}}));
  EXPECT_THAT(rgba(6), testing::ElementsAre(255, 0, 0, 255));
  take();
  Step();
  Step();
  EXPECT_EQ(link_->frame_seq.load(), 3u);  // nothing changed
  // A new colour: the pixels that show it.
  support::SetDac(1, 0, 63, 0);
  Step();
  ASSERT_EQ(link_->frame_seq.load(), 4u);
  EXPECT_EQ(rects(), (std::vector<ScreenRect>{{5, 0, 2, 1}}));
  EXPECT_THAT(rgba(5), testing::ElementsAre(0, 255, 0, 255));
}

TEST_F(WebFrontEndTest, KeysReachTheBiosWithTheLayoutsCharacters) {
  Down("ArrowUp");
  Down("ArrowUp", 0, 0, true);  // the browser's key repeat
  Up("ArrowUp");
  // The key where a US keyboard has Q types "a" on this layout; the text decides.
  Down("KeyQ", 'a');
  // A dead key types nothing; the next key's text is the composed character.
  Down("BracketLeft");
  Down("KeyE", 0xE9);
  // Alt with a letter: character 0 and the scan code, whatever the browser says it types.
  Down("AltLeft", 0, PageEvent::kAlt);
  Down("KeyX", 'x', PageEvent::kAlt);
  Up("AltLeft");
  Down("Escape");
  Down("Space");  // no text: its own character
  Down("KeyS", 'S', PageEvent::kShift);
  Step();
  EXPECT_EQ(PortIn(0x60), 0x1F);
  EXPECT_EQ(support::BiosKeys(), (std::vector<uint16_t>{0x4800, 0x4800, 0x1061, 0x1282, 0x2D00, 0x011B,
                                               0x3920, 0x1F53}));
}

TEST_F(WebFrontEndTest, APageEventEndsAWaitAndReachesTheBiosAtTheNextServicePoint) {
  // The next frame comes on the way of a blocked wait.
  Step();
  EXPECT_LE(front_end_->NextServiceUs(), machine().NowUs() + HostLoop::kFrameUs);
  Down("ArrowDown");
  const uint64_t start = machine().NowUs();
  machine().scheduler().Idle(start + 60'000'000);
  EXPECT_LT(machine().NowUs(), start + 60'000'000);  // the key cut it short
  EXPECT_EQ(support::BiosKeys(), std::vector<uint16_t>{0x5000});
}

TEST_F(WebFrontEndTest, WhileTheProgramRunsThePagesInputIsTakenAtTheClocksNextLook) {
  Step();
  // Service points in between call nothing: the next frame or look at real time comes first.
  const uint64_t now = machine().NowUs();
  EXPECT_GT(front_end_->NextServiceUs(), now);
  EXPECT_LE(front_end_->NextServiceUs(), now + PacedClock::kLookUs);
  Down("ArrowUp");
  EXPECT_LE(front_end_->NextServiceUs(), now + 1);  // at the next microsecond's service
  // The machine asked before the key came, and serves at that look.
  front_end_->clock().Charge(PacedClock::kLookUs);
  machine().ServicePoint();
  EXPECT_EQ(support::BiosKeys(), std::vector<uint16_t>{0x4800});
}

TEST_F(WebFrontEndTest, ShiftCtrlAltAndTheLockKeysLiveInTheFlagByte) {
  Down("ShiftRight", 0, PageEvent::kShift);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, kFlagRightShift);
  Down("ControlLeft", 0, PageEvent::kShift | PageEvent::kCtrl);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, kFlagRightShift | kFlagCtrl);
  Up("ShiftRight", PageEvent::kCtrl);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, kFlagCtrl);
  // AltGr is neither Ctrl nor Alt to the BIOS, though the browser may report both with it.
  Down("AltRight", 0, PageEvent::kCtrl | PageEvent::kAlt | PageEvent::kAltGraph);
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, 0);
  // Keys let go while the page had no focus: nothing stays held.
  Down("ShiftLeft", 0, PageEvent::kShift);
  Send(PageEvent{.kind = PageEvent::Kind::kBlur});
  Step();
  EXPECT_EQ(support::BiosFlags() & kHeldFlags, 0);
  // The locks: the first key tells their state, a press of a lock key toggles it.
  Start(HostOptions{});
  Down("KeyA", 'A', PageEvent::kCapsLock);
  Step();
  EXPECT_EQ(support::BiosFlags() & kLockFlags, kFlagCapsLock);
  Down("CapsLock");
  Down("CapsLock", 0, 0, true);  // a held lock key toggles once
  Down("NumLock", 0, PageEvent::kNumLock);
  Step();
  EXPECT_EQ(support::BiosFlags() & kLockFlags, kFlagNumLock);
  Down("Numpad8", '8', PageEvent::kNumLock);  // with Num Lock a digit
  Step();
  EXPECT_EQ(support::BiosKeys(), (std::vector<uint16_t>{0x1E41, 0x4838}));
}

TEST_F(WebFrontEndTest, TheMouseReachesTheDriverAndEachButtonChangeIsSeen) {
  support::SetMode(0x13);
  Regs in, out;
  in.ax = 0x0000;  // reset the driver
  Interrupt(0x33, in, out);
  Mouse(100, 50, 0);
  Mouse(120, 60, 0);  // moves between button changes are taken together
  Step();
  const MouseDriver::State& state = machine().Find<MouseDriver>()->state();
  EXPECT_EQ(state.host_x, 120);
  EXPECT_EQ(state.host_y, 60);
  // A quick click: the press and the release both reach the program's handler, in one step.
  std::vector<uint16_t> events;
  const FarPtr handler =
      machine().interrupts().AddProgramEntryPoint([&](Regs& r) { events.push_back(r.ax); });
  in.ax = 0x000C;
  in.cx = MouseDriver::kLeftPressed | MouseDriver::kLeftReleased;
  in.es = handler.segment;
  in.dx = handler.offset;
  Interrupt(0x33, in, out);
  Mouse(120, 60, 1);
  Mouse(120, 60, 0);
  Step();
  EXPECT_EQ(events, (std::vector<uint16_t>{MouseDriver::kLeftPressed, MouseDriver::kLeftReleased}));
  EXPECT_EQ(state.buttons, 0);
}

TEST_F(WebFrontEndTest, TheBellAndTheFilesTheProgramWritesAreForThePage) {
  front_end_->Bell();
  front_end_->Bell();
  EXPECT_EQ(link_->bells.load(), 2u);
  // Through DOS: a file written and closed is offered, one only read is not.
  auto dos_file = [&](const char* name, uint16_t open_ax, bool write) {
    const std::string text = name;
    FarPtr at = *machine().Allocate(64);
    machine().memory().CopyIn(at, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    Regs in, out;
    in.ax = open_ax;
    in.ds = at.segment;
    in.dx = at.offset;
    Interrupt(0x21, in, out);
    ASSERT_FALSE(out.carry());
    const uint16_t handle = out.ax;
    if (write) {
      in = Regs{};
      in.set_ah(0x40);
      in.bx = handle;
      in.cx = 2;
      in.ds = at.segment;
      in.dx = at.offset;
      Interrupt(0x21, in, out);
    }
    in = Regs{};
    in.set_ah(0x3E);
    in.bx = handle;
    Interrupt(0x21, in, out);
  };
  dos_file("SHOT.BMP", 0x3C00, true);
  EXPECT_EQ(link_->offers.load(), 1u);
  EXPECT_EQ(page().offered(), (dir_.path() / "SHOT.BMP").string());
  EXPECT_EQ(link_->offer_address.load(), PageAddress(page().offered().c_str()));
  dos_file("SHOT.BMP", 0x3D00, false);
  EXPECT_EQ(link_->offers.load(), 1u);
}

// The tab shows the program's name from the start, and whatever the host says later.
TEST_F(WebFrontEndTest, TheTitleIsThePagesToShow) {
  const auto title = [this] {
    EXPECT_EQ(link_->title_address.load(), PageAddress(page().title().c_str()));
    return page().title();
  };
  HostOptions options;
  options.program = "mazegame";
  Start(options);
  EXPECT_EQ(link_->titles.load(), 1u);
  EXPECT_EQ(title(), "mazegame");
  const uint32_t wakes = link_->page_wake.load();
  page().SetTitle("mazegame: paused");
  EXPECT_EQ(link_->titles.load(), 2u);
  EXPECT_EQ(title(), "mazegame: paused");
  EXPECT_NE(link_->page_wake.load(), wakes);
}

// The Pause key stops emulated time however long the host waits, the PC sees nothing of it, and
// the key that ends it is the host's too; the tab says so meanwhile.
TEST_F(WebFrontEndTest, ThePauseKeyStopsTheClockUntilAKeyThatThePcNeverSees) {
  for (const Speed speed : {Speed::kPeriod, Speed::kHost}) {
    SCOPED_TRACE(speed == Speed::kHost ? "host speed" : "period speed");
    HostOptions options;
    options.program = "mazegame";
    options.speed = speed;
    Start(options);
    Step();
    std::string title_while_paused;
    int sleeps = 0;
    timer_->on_sleep = [&] {
      // Ten looks at the host while paused, then a key.
      if (page().title() == "mazegame: paused" && ++sleeps == 10) {
        title_while_paused = page().title();
        Down("KeyS", 's');
        Up("KeyS");
      }
    };
    const uint64_t real_before = timer_->now;
    const uint64_t emulated_before = machine().NowUs();
    Down("Pause");
    Up("Pause");
    Step();
    timer_->on_sleep = nullptr;
    EXPECT_EQ(title_while_paused, "mazegame: paused");
    EXPECT_EQ(page().title(), "mazegame");
    EXPECT_GE(timer_->now - real_before, 9 * HostLoop::kPausedLookUs);  // the host waited
    EXPECT_LT(machine().NowUs() - emulated_before, 40'000u);            // the PC did not
    EXPECT_TRUE(support::BiosKeys().empty());
    const uint8_t port = PortIn(0x60);  // nor at port 60h: S makes 1Fh, breaks 9Fh
    EXPECT_NE(port, 0x1F);
    EXPECT_NE(port, 0x9F);
    // Keys go to the PC again.
    Down("KeyA", 'a');
    Step();
    EXPECT_EQ(support::BiosKeys(), std::vector<uint16_t>{0x1E61});
  }
}

// With pause-when-inactive, the page losing the keyboard pauses as the Pause key does; without
// it, nothing pauses.
TEST_F(WebFrontEndTest, LosingTheKeyboardPausesWhenTheSettingSaysSo) {
  for (const bool setting : {true, false}) {
    SCOPED_TRACE(setting ? "pause-when-inactive" : "by default");
    HostOptions options;
    options.program = "mazegame";
    options.pause_when_inactive = setting;
    Start(options);
    Step();
    bool paused = false;
    timer_->on_sleep = [&] {
      if (page().title() == "mazegame: paused" && !paused) {
        paused = true;
        Down("KeyS", 's');
      }
    };
    PageEvent blur;
    blur.kind = PageEvent::Kind::kBlur;
    Send(blur);
    Step();
    timer_->on_sleep = nullptr;
    EXPECT_EQ(paused, setting);
    EXPECT_EQ(page().title(), "mazegame");
    EXPECT_TRUE(support::BiosKeys().empty());
  }
}

TEST_F(WebFrontEndTest, IntegerScaleIsThePagesToKnow) {
  EXPECT_EQ(link_->options.load() & PageLink::kIntegerScale, 0u);
  HostOptions options;
  options.integer_scale = true;
  Start(options);
  EXPECT_EQ(link_->options.load() & PageLink::kIntegerScale, PageLink::kIntegerScale);
}

TEST(PageLink, TheRingHoldsWhatThePageSentInOrderAndRefusesWhenFull) {
  auto link = std::make_unique<PageLink>();
  auto event = [](int32_t n) { return PageEvent{.x = n}; };
  for (int32_t i = 0; i < static_cast<int32_t>(PageLink::kRingEvents); ++i) {
    ASSERT_TRUE(link->SendEvent(event(i)));
  }
  EXPECT_FALSE(link->SendEvent(event(-1)));
  EXPECT_EQ(link->input.load(), PageLink::kRingEvents);  // each event woke the program
  // Taking makes room; the next events go round the ring.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(link->TakeEvent()->x, i);
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(link->SendEvent(event(1000 + i)));
  std::vector<int32_t> taken;
  while (std::optional<PageEvent> e = link->TakeEvent()) taken.push_back(e->x);
  ASSERT_EQ(taken.size(), PageLink::kRingEvents);
  EXPECT_EQ(taken.front(), 3);
  EXPECT_EQ(taken[PageLink::kRingEvents - 4], static_cast<int32_t>(PageLink::kRingEvents) - 1);
  EXPECT_THAT(std::vector<int32_t>(taken.end() - 3, taken.end()),
              testing::ElementsAre(1000, 1001, 1002));
  EXPECT_FALSE(link->EventsWaiting());
}

// The browser's names of the keys' places, spread over its table (key_translation_test.cpp has
// what the keys mean to the BIOS).
TEST(WebKeys, TheBrowsersKeyNamesAreThePhysicalKeys) {
  using P = PhysicalKey;
  const struct {
    const char* code;
    PhysicalKey key;
  } cases[] = {
      {"KeyA", P::kKeyA},
      {"KeyZ", P::kKeyZ},
      {"Digit1", P::kDigit1},
      {"Digit0", P::kDigit0},
      {"Enter", P::kEnter},
      {"Backslash", P::kBackslash},  // also the ISO keyboard's key beside Enter
      {"Semicolon", P::kSemicolon},
      {"Slash", P::kSlash},
      {"F1", P::kF1},
      {"F12", P::kF12},
      {"Insert", P::kInsert},
      {"ArrowUp", P::kArrowUp},
      {"NumLock", P::kNumLock},
      {"NumpadEnter", P::kNumpadEnter},
      {"Numpad1", P::kNumpad1},
      {"Numpad0", P::kNumpad0},
      {"NumpadDecimal", P::kNumpadDecimal},
      {"IntlBackslash", P::kIntlBackslash},
      {"ControlLeft", P::kControlLeft},
      {"AltLeft", P::kAltLeft},
      {"ShiftRight", P::kShiftRight},
      {"AltRight", P::kAltRight},
      {"MetaRight", P::kMetaRight},
      {"ContextMenu", P::kNone},
      {"keya", P::kNone},
      {"", P::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(PhysicalKeyByName(c.code), c.key) << c.code;
}

}  // namespace
}  // namespace platform::web
