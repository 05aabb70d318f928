// The cost of one frame of the maze game: the ray-cast view, and the HUD with the flip and the
// next page's background, on a shipped-size level.

#include <benchmark/benchmark.h>

#include "game/game.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "video/video.h"

namespace {

// A 26-cell maze of long corridors: walls on every other row.
void Corridors() {
  game::MazeGrid& grid = game::Grid();
  grid = game::MazeGrid{};
  for (int x = 0; x <= 25; ++x) {
    for (int y = 0; y <= 25; ++y) {
      if (x == 0 || y == 0 || x == 25 || y == 25 || (y % 2 == 1 && x % 6 != 3)) grid.Set(x, y, 2 + x % 5);
    }
  }
  game::GameState& s = game::State();
  s.PlayerX = 2;
  s.PlayerY = 2;
  s.Heading = 90;
}

void BM_RenderView(benchmark::State& state) {
  platform::ScopedPc machine;
  video::ResetVideoState();
  game::ResetState();
  game::CreateArrays();
  svga::SetMode640x480();
  Corridors();
  game::SetColumnWidth(static_cast<int16_t>(state.range(0)));
  game::State().ShadingOn = 1;
  for (auto _ : state) game::RenderView();
  state.SetLabel("column width " + std::to_string(state.range(0)));
}
BENCHMARK(BM_RenderView)->Arg(16)->Arg(4)->Arg(1);

}  // namespace
