// The intro runs the demo as a DOS child on the game's machine: the child's game and video
// state are its own, and the game's come back when it ends.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "game_fixture.h"
#include "platform/devices/dos.h"
#include "video/video.h"

namespace game {
namespace {

using ProgramRecords = GameTest;

TEST_F(ProgramRecords, TheDemoChildHasStateOfItsOwnAndTheGamesComesBack) {
  State().Level = 4;
  State().PlayerX = 2.5;
  Grid().Set(3, 5, 9);
  const platform::FarPtr map = MapImage();
  ASSERT_NE(map, platform::FarPtr{});
  ASSERT_EQ(video::VesaDetect(), -1);
  video::SetVesaMode(0x101);
  video::SetActivePage(1);
  video::SetTransparentColor(12);
  const platform::FarPtr handler = video::VideoState.MouseHandlerEntry;

  int runs = 0;
  machine_->Find<platform::Dos>()->SetProgramRunner(
      [&](std::string_view name, std::string_view) -> std::optional<int> {
        if (name != "ripplex") return std::nullopt;
        ++runs;
        EXPECT_EQ(State().Level, GameState{}.Level);
        EXPECT_EQ(State().PlayerX, GameState{}.PlayerX);
        EXPECT_EQ(Grid().Get(3, 5), 0);
        EXPECT_EQ(MapImage(), platform::FarPtr{});
        EXPECT_EQ(video::VideoState.PageWidth, 0);
        EXPECT_EQ(video::VideoState.ActivePage, 0);
        EXPECT_EQ(video::VideoState.TransparentColor, -1);
        // The demo's own use of them.
        State().Level = 9;
        Grid().Set(3, 5, 1);
        video::VesaDetect();
        video::SetVesaMode(0x13);
        video::SetTransparentColor(3);
        video::FillBox(0, 0, 319, 199, 2);
        return 0;
      });
  RunIntro();

  EXPECT_EQ(runs, 1);
  EXPECT_EQ(State().Level, 4);
  EXPECT_EQ(State().PlayerX, 2.5);
  EXPECT_EQ(Grid().Get(3, 5), 9);
  EXPECT_EQ(MapImage(), map);
  EXPECT_EQ(video::VideoState.PageWidth, 640);
  EXPECT_EQ(video::VideoState.ActivePage, 1);
  EXPECT_EQ(video::VideoState.TransparentColor, 12);
  EXPECT_EQ(video::VideoState.MouseHandlerEntry, handler);
}

}  // namespace
}  // namespace game
