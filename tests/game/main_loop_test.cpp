// The main loop as RunGame runs it: the idle poll pulses entry 255 and draws nothing, a key without
// a meaning still draws one frame, and a mouse button held in a zone draws one frame per poll while
// the keys struck during those frames are emptied out by the renderer.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game_fixture.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/vga_card.h"

namespace game {
namespace {

class MainLoop : public GameTest {
 protected:
  MainLoop() { WriteOpenLevel(0); }

  // What the program left behind at one empty poll: each wait comes from the keyboard read of a
  // poll, after the frame (if any) and the pulse of the poll before it.
  struct Seen {
    float pulse;
    uint8_t dac_red;
    int16_t page_flag;
    int16_t move_count;
    double player_x;
    int16_t heading;
    int16_t shading_on;
  };

  // Runs the game; at wait n (from 1) `at_wait` may act; Escape is pushed at wait `last`.
  void Run(int last, const std::function<void(int, platform::Machine&)>& at_wait) {
    front_end_.quiet_waits = 1 << 20;
    int n = 0;
    front_end_.on_wait = [&, last](platform::Machine& m) {
      ++n;
      const GameState& s = State();
      seen.push_back({s.PulseLevel, m.Find<platform::VgaCard>()->DacComponent(255, 0), s.PageFlag,
                      s.MoveCount, s.PlayerX, s.Heading, s.ShadingOn});
      if (at_wait) at_wait(n, m);
      if (n == last) front_end_.keys.push_back({0x01, 27});
    };
    EXPECT_EQ(ExitCodeOf([] { RunGame(""); }), 0);
  }

  std::vector<Seen> seen;
};

TEST_F(MainLoop, IdlePollsPulseEntry255AndDrawNothing) {
  Run(6, [](int n, platform::Machine&) {
    if (n == 2) State().PulseLevel = 254.995f;  // the next poll passes 255 and wraps
    if (n == 4) State().PulseLevel = 40.5f;
  });
  ASSERT_EQ(seen.size(), 6u);  // the Escape poll finds its key without waiting
  // The start value is a whole number 0..254 and the first poll adds 0.01 to it.
  EXPECT_EQ(seen[1].pulse, seen[0].pulse + 0.01f);
  EXPECT_EQ(seen[2].pulse, 0);
  EXPECT_EQ(seen[2].dac_red, 0);
  EXPECT_EQ(seen[3].pulse, 0.01f);
  EXPECT_EQ(seen[4].pulse, 40.5f + 0.01f);
  EXPECT_EQ(seen[4].dac_red, 40);  // the whole part
  for (const Seen& s : seen) EXPECT_EQ(s.page_flag, 0);  // no frame while idle
}

TEST_F(MainLoop, AKeyWithoutMeaningDrawsOneFrameAndChangesNothing) {
  Run(3, [this](int n, platform::Machine&) {
    if (n == 1) front_end_.keys.push_back({0x1E, 'a'});
  });
  // The key comes during the first poll's read; the second poll finds it without waiting.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].page_flag, 0);
  EXPECT_EQ(seen[1].page_flag, 1);
  EXPECT_EQ(seen[2].page_flag, 1);
  EXPECT_EQ(seen[1].move_count, 0);
  EXPECT_EQ(seen[1].player_x, 2);
  EXPECT_EQ(seen[1].heading, 90);
}

TEST_F(MainLoop, AButtonHeldInAZoneDrawsOneFramePerPollAndKeysDoNotPileUp) {
  constexpr int kHeld = 8;
  Run(kHeld + 2, [this](int n, platform::Machine& m) {
    auto* mouse = m.Find<platform::MouseDriver>();
    if (n == 1) {
      mouse->HostUpdate(300, 240, 1);  // forward
      front_end_.keys.push_back({0x32, 'm'});
    }
    if (n == kHeld + 1) mouse->HostUpdate(300, 240, 0);
  });
  ASSERT_EQ(seen.size(), static_cast<size_t>(kHeld + 2));
  // M came while the first frame was drawn: the renderer emptied the buffer, so it never counts.
  for (const Seen& s : seen) EXPECT_EQ(s.shading_on, 0);
  // Each poll with the button down is one frame and one step east along row 2.
  EXPECT_EQ(seen[0].move_count, 0);
  for (int i = 0; i < kHeld; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i + 1].move_count, seen[i].move_count + 1);
    EXPECT_NE(seen[i + 1].page_flag, seen[i].page_flag);
    EXPECT_GT(seen[i + 1].player_x, seen[i].player_x);
  }
  // Released: the poll draws nothing more.
  EXPECT_EQ(seen[kHeld + 1].move_count, seen[kHeld].move_count);
  EXPECT_EQ(seen[kHeld + 1].page_flag, seen[kHeld].page_flag);
}

}  // namespace
}  // namespace game
