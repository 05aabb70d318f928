// What the game draws: the view, the start screen, the HUD and page flip, the end screens, and
// what every way out gives back.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <filesystem>

#include "ems/ems.h"
#include "game_fixture.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/display.h"
#include "svga/svga.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {
namespace {

class Screens : public GameTest {
 protected:
  void Mode() {
    svga::SetMode640x480();
    video::ClearPage(0);
  }
  void ClearGrid() { Grid() = MazeGrid{}; }
  // A wall of `code` along x = wall_x, the player at (5, 5) facing it.
  void FacingWall(int wall_x, int16_t code) {
    ClearGrid();
    for (int y = 0; y <= 100; ++y) Grid().Set(wall_x, y, code);
    GameState& s = State();
    s.PlayerX = 5;
    s.PlayerY = 5;
    s.Heading = 90;
  }
  int16_t Palette(int16_t entry, int component) {
    vga::ReadPaletteEntry(entry);
    const vga::PaletteColor& c = vga::State().PaletteRecord;
    return component == 0 ? c.red : component == 1 ? c.green : c.blue;
  }
};

TEST_F(Screens, ViewBarsHaveTheirHeightAndColour) {
  Mode();
  FacingWall(7, 1);
  State().ShadingOn = 1;
  RenderView();
  // The middle column (x = 320..335) looks straight along the heading and hits at x = 6.5.
  const float h = BarHeight(static_cast<float>(6.5 - 5));
  const int16_t colour = BarColour(1, h, 1);
  EXPECT_NE(colour, 1);
  // The fine phase stops a little past the cell's face.
  const int16_t top = static_cast<int16_t>(std::nearbyint(240 - h));
  const int16_t drawn = video::GetPixel(327, 240);
  EXPECT_NEAR(drawn, colour, 1);
  EXPECT_EQ(video::GetPixel(320, top + 2), drawn);
  EXPECT_EQ(video::GetPixel(335, top + 2), drawn);
  EXPECT_EQ(video::GetPixel(320, 480 - top - 2), drawn);
  EXPECT_EQ(video::GetPixel(327, top - 3), 0);
  EXPECT_EQ(video::GetPixel(327, 480 - top + 3), 0);
  // Walls bow: the edge columns are farther away, so lower and darker.
  EXPECT_EQ(video::GetPixel(2, top + 1), 0);
  EXPECT_NE(video::GetPixel(2, 240), 0);
  EXPECT_LT(video::GetPixel(2, 240), drawn);

  State().ShadingOn = 0;
  RenderView();
  EXPECT_EQ(video::GetPixel(327, 240), 1);
}

TEST_F(Screens, EveryColumnIsDrawnForEachWidth) {
  Mode();
  // A closed box round the player.
  ClearGrid();
  for (int i = 0; i <= 10; ++i) {
    for (int16_t code : {int16_t{3}}) {
      Grid().Set(i, 0, code);
      Grid().Set(i, 10, code);
      Grid().Set(0, i, code);
      Grid().Set(10, i, code);
    }
  }
  State().PlayerX = 5;
  State().PlayerY = 5;
  for (int16_t width : {int16_t{16}, int16_t{7}, int16_t{1}, int16_t{320}}) {
    SCOPED_TRACE(width);
    video::ClearPage(0);
    SetColumnWidth(width);
    RenderView();
    int drawn = 0;
    for (int16_t x = 0; x < 640; ++x) drawn += video::GetPixel(x, 240) == 3;
    EXPECT_EQ(drawn, 640);
  }
}

TEST_F(Screens, NothingIsDrawnWhereTheRayLeavesTheGrid) {
  Mode();
  ClearGrid();
  State().PlayerX = 50;
  State().PlayerY = 50;
  RenderView();
  for (int16_t x = 0; x < 640; x += 37) EXPECT_EQ(video::GetPixel(x, 240), 0);
}

TEST_F(Screens, StandingInAWallFillsTheWholeHeight) {
  Mode();
  ClearGrid();
  Grid().Set(5, 5, 12);
  State().PlayerX = 5;
  State().PlayerY = 5;
  RenderView();
  for (int16_t x : {int16_t{0}, int16_t{320}, int16_t{639}}) {
    EXPECT_EQ(video::GetPixel(x, 0), 12);
    EXPECT_EQ(video::GetPixel(x, 479), 12);
  }
}

TEST_F(Screens, StartScreenRampSkyAndLevelZero) {
  WriteOpenLevel(0);
  PrepareStartScreen();
  const GameState& s = State();
  EXPECT_EQ(s.PlayerX, 2);
  EXPECT_EQ(s.Heading, 90);  // level 0's, not the 0 set first
  EXPECT_NE(s.StarHandle, 0);
  EXPECT_GE(s.PulseLevel, 0);
  EXPECT_LE(s.PulseLevel, 254);
  EXPECT_EQ(s.PulseLevel, std::floor(s.PulseLevel));
  const struct {
    int16_t entry, value;
  } ramp[] = {{65, 0}, {66, 0}, {67, 1}, {70, 2}, {80, 5}, {100, 11}, {150, 26}, {200, 41}, {254, 57}};
  for (const auto& r : ramp) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Palette(r.entry, c), r.value) << r.entry;
  }
  // Stars only in the upper half, grey; the floor below rises from 65 towards 254.
  int stars = 0;
  const int16_t mx = video::MouseX(), my = video::MouseY();
  for (int16_t y = 0; y < 240; ++y) {
    for (int16_t x = 0; x < 640; ++x) {
      if (x >= mx && x < mx + 16 && y >= my && y < my + 16) continue;  // the mouse cursor
      int16_t c = video::GetPixel(x, y);
      if (c != 0) {
        ++stars;
        EXPECT_TRUE(c >= 65 && c <= 254) << c;
      }
    }
  }
  EXPECT_GT(stars, 50);
  EXPECT_LT(video::GetPixel(10, 250), video::GetPixel(10, 470));
  EXPECT_EQ(video::GetPixel(10, 470), video::GetPixel(630, 470));  // one colour per row
}

// The sky is re-seeded from the timer after every star. At the period PC's pace the passes take
// seconds, so the timer gives a new seed nearly every time and the sky holds thousands of stars.
TEST_F(Screens, TheStarsTakeSecondsAndFillTheSky) {
  WriteOpenLevel(0);
  uint64_t started = 0, ended = 0;
  // From the sky's EMS block allocated to its first page mapped for saving it.
  front_end_.on_service = [&](platform::Machine& machine) {
    if (!started && machine.CallsAh(0x67, 0x43) > 0) started = machine.NowUs();
    if (!ended && machine.CallsAh(0x67, 0x44) > 0) ended = machine.NowUs();
  };
  PrepareStartScreen();
  ASSERT_GT(started, 0u);
  EXPECT_GE(ended - started, 1'000'000u);
  EXPECT_LE(ended - started, 4'000'000u);
  int stars = 0;
  const int16_t mx = video::MouseX(), my = video::MouseY();
  for (int16_t y = 0; y < 240; ++y) {
    for (int16_t x = 0; x < 640; ++x) {
      const bool cursor = x >= mx && x < mx + 16 && y >= my && y < my + 16;
      stars += !cursor && video::GetPixel(x, y) != 0;
    }
  }
  EXPECT_GE(stars, 3000);
}

TEST_F(Screens, HudMapDotAndPageFlip) {
  WriteOpenLevel(0, 6);
  PrepareStartScreen();
  GameState& s = State();
  s.FpsShown = 12;
  s.FrameCount = 5;
  DrawHudAndFlip();
  EXPECT_EQ(s.PageFlag, 1);
  EXPECT_EQ(s.FrameCount, 6);
  EXPECT_EQ(video::GetActivePage(), 1);
  // What was shown is page 0: look at it again.
  video::SetActivePage(0);
  EXPECT_EQ(video::GetPixel(54, 54), 255);  // the dot on the map pixel of cell (2, 2)
  EXPECT_EQ(video::GetPixel(50, 50), 6);    // the map: cell (0, 0) of the border
  EXPECT_EQ(video::GetPixel(100, 100), 6);  // cell (25, 25)
  EXPECT_EQ(video::GetPixel(130, 75), 255);  // the compass
  int hud = 0;
  for (int16_t y = 0; y < 16; ++y) {
    for (int16_t x = 0; x < 21 * 8; ++x) hud += video::GetPixel(x, y) == 4;
  }
  EXPECT_GT(hud, 50);
  // The next page was prepared at once: sky and floor, no HUD.
  video::SetActivePage(1);
  EXPECT_EQ(video::GetPixel(54, 54) == 255, false);
  EXPECT_GE(video::GetPixel(10, 470), 65);
  DrawHudAndFlip();
  EXPECT_EQ(s.PageFlag, 0);
  EXPECT_EQ(video::GetActivePage(), 0);
  FpsTick();
  EXPECT_EQ(s.FpsShown, 7);
  EXPECT_EQ(s.FrameCount, 0);
}

TEST_F(Screens, ALevelChangeShowsTheNewMapInTheSameFrame) {
  WriteOpenLevel(0, 6);
  WriteOpenLevel(1, 3);
  PrepareStartScreen();
  GameState& s = State();
  s.PlayerX = 21.5;  // one step west of level 0's exit (22, 3)
  s.PlayerY = 3;
  s.Heading = 90;
  s.LastKey = kKeyUp;
  ApplyCommand();
  ASSERT_EQ(s.Level, 1);
  RenderView();
  DrawHudAndFlip();
  video::SetActivePage(0);  // the page just shown
  EXPECT_EQ(video::GetPixel(50, 50), 3);
  EXPECT_EQ(video::GetPixel(100, 100), 3);
  EXPECT_EQ(video::GetPixel(54, 54), 255);  // the dot at level 1's start (2, 2)
}

TEST_F(Screens, ChampionScreenShowsTheMoveCountUntilAKey) {
  State().MoveCount = 123;
  State().Heading = 359;
  platform::ScreenImage shown;
  // Three flushes, one empty poll in the loop; the next poll finds Enter.
  front_end_.quiet_waits = 4;
  front_end_.on_wait = [&](platform::Machine& m) { shown = m.display()->Render(); };
  EXPECT_EQ(ExitCodeOf([] { ShowChampion(); }), 0);
  // 359 -> 0 on the first pass, then one more per pass.
  EXPECT_GE(State().Heading, 1);
  EXPECT_LT(State().Heading, 10);
  EXPECT_EQ(machine_->CallsAx(0x10, 0x0004), 1u);
  ASSERT_EQ(shown.width, 640);
  // The text line against the same text drawn alone.
  svga::SetMode640x480();
  video::ClearPage(0);
  svga::DrawText(0, 450, ChampionLine(123), 15, 0);
  platform::ScreenImage reference = machine_->display()->Render();
  for (int y = 450; y < 466; ++y) {
    for (int x = 0; x < 640; ++x) {
      size_t i = (static_cast<size_t>(y) * 640 + x) * 3;
      ASSERT_EQ(shown.rgb[i], reference.rgb[i]) << x << "," << y;
    }
  }
}

// At today's pace the rotation's texture mapping sets the pace: a pass's drawing outlasts four
// retraces, so it waits for the fifth, about 15 passes a second (docs/SPEED.md).
TEST_F(Screens, ChampionScreenTurnsAtThePeriodPcsPace) {
  ASSERT_EQ(machine_->costs().pace, platform::kPace);
  front_end_.enter_when_spent = false;
  State().Heading = 0;
  const uint64_t start = machine_->NowUs();
  front_end_.timed_keys.push_back({start + 2'000'000, {0x1C, '\r'}});
  EXPECT_EQ(ExitCodeOf([] { ShowChampion(); }), 0);
  const double passes_a_second = State().Heading / 2.0;
  EXPECT_NEAR(passes_a_second, 15, 15 / 4.0);
}

TEST_F(Screens, ChampionScreenIgnoresPendingKeysAndRunsOnPast360) {
  State().Heading = 360;
  auto entry14 = [this] {
    const auto* card = machine_->Find<platform::VgaCard>();
    return std::array<uint8_t, 3>{card->DacComponent(14, 0), card->DacComponent(14, 1),
                                  card->DacComponent(14, 2)};
  };
  // Entry 14 as the mode set leaves it; nothing on the screen is drawn in it, yet it flashes.
  svga::SetMode640x480();
  const std::array<uint8_t, 3> entry14_before = entry14();
  machine_->Find<platform::KeyboardBios>()->PushKey(0x1E, 'a');  // struck during the last frame
  front_end_.quiet_waits = 4;
  std::array<uint8_t, 3> entry14_in_loop{};
  front_end_.on_wait = [&](platform::Machine&) { entry14_in_loop = entry14(); };
  EXPECT_EQ(ExitCodeOf([] { ShowChampion(); }), 0);
  // The pending key was flushed, so more than one pass ran; 360 is never set back to 0.
  EXPECT_GE(State().Heading, 362);
  EXPECT_NE(entry14_in_loop, entry14_before);
}

TEST_F(Screens, FailureEndingDiscardsPendingKeysAndWaits) {
  machine_->Find<platform::KeyboardBios>()->PushKey(0x1E, 'a');
  EXPECT_EQ(ExitCodeOf([] { FailureEnding(); }), 0);
  EXPECT_EQ(front_end_.console,
            "Oh, yes hilarious. You failure\r\nPress owt to return to system\r\n");
  EXPECT_EQ(machine_->CallsAx(0x10, 0x0010), 1u);
  EXPECT_GE(front_end_.waits, 1);  // the pending 'a' did not end it
}

class WaysOut : public Screens {
 protected:
  WaysOut() { WriteOpenLevel(0); }
  void Keys(std::initializer_list<support::FakeFrontEnd::Key> keys) { front_end_.keys = keys; }
  void ExpectNothingLeft() {
    const auto& mouse = machine_->Find<platform::MouseDriver>()->state();
    EXPECT_EQ(mouse.event_mask, 0) << "the mouse event handler is still called";
    EXPECT_EQ(ems::EmsFreePages(), ems::EmsTotalPages()) << "the sky's EMS block is kept";
  }
};

TEST_F(WaysOut, EscapeGivesEverythingBack) {
  front_end_.quiet_waits = 1000;
  Keys({{0x48, 0}, {0x01, 27}});
  EXPECT_EQ(ExitCodeOf([] { RunGame(""); }), 0);
  EXPECT_EQ(machine_->CallsAx(0x10, 0x0004), 1u);
  EXPECT_EQ(State().MoveCount, 1);
  ExpectNothingLeft();
}

TEST_F(WaysOut, TheFailureEndingGivesEverythingBack) {
  WriteOpenLevel(0, 9);
  front_end_.quiet_waits = 1000;
  std::deque<support::FakeFrontEnd::Key> keys(18, {0x4B, 0});
  keys.push_back({0x39, ' '});
  for (int i = 0; i < 14; ++i) keys.push_back({0x48, 0});
  keys.push_back({0x1C, '\r'});
  front_end_.keys = keys;
  EXPECT_EQ(ExitCodeOf([] { RunGame(""); }), 0);
  EXPECT_NE(front_end_.console.find("You failure"), std::string::npos);
  ExpectNothingLeft();
}

TEST_F(WaysOut, AFatalErrorGivesEverythingBack) {
  std::filesystem::remove(rig_.dir / "Maze0.VAD");
  EXPECT_EQ(ExitCodeOf([] { RunGame(""); }), 1);
  EXPECT_NE(front_end_.console.find("File not found"), std::string::npos);
  const auto& mouse = machine_->Find<platform::MouseDriver>()->state();
  EXPECT_EQ(mouse.event_mask, 0);
}

class WithoutEms : public GameTest {
 protected:
  WithoutEms() : GameTest(false) { WriteOpenLevel(0); }
};

TEST_F(WithoutEms, TheGameEndsWithAMessageBeforeDrawingTheSky) {
  EXPECT_EQ(ExitCodeOf([] { PrepareStartScreen(); }), 1);
  EXPECT_EQ(front_end_.console, "Error:No expanded memory (EMS) for the star sky\r\n");
  EXPECT_EQ(machine_->UnservedCalls(0x67), 0u);
  EXPECT_EQ(machine_->Calls(0x67), 0u);
}

}  // namespace
}  // namespace game
