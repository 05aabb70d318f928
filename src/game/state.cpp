/*
 * Keeps the game state, the maze grid and the map image's address in one static object;
 * CreateArrays must run before MapImage is used, since only it allocates that block.
 */
#include <optional>

#include "game/game.h"
#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"

namespace game {
namespace {

struct Module {
  GameState state;
  MazeGrid grid;
  platform::FarPtr map_image{};
};

Module& TheModule() {
  static Module module;
  // Another program the game starts has none of the game's state.
  static platform::ProgramGlobal<Module> keep_with_program(module);
  return module;
}

}  // namespace

GameState& State() { return TheModule().state; }
MazeGrid& Grid() { return TheModule().grid; }
platform::FarPtr MapImage() { return TheModule().map_image; }

// The map image's address is reset too, so CreateArrays has to run again before the next grab.
void ResetState() { TheModule() = Module{}; }

void CreateArrays() {
  Module& m = TheModule();
  m.grid = MazeGrid{};
  std::optional<platform::FarPtr> block =
      platform::CurrentMachine().Allocate(kMapImageWords * sizeof(int16_t));
  if (!block) platform::FatalRuntimeError(platform::RuntimeError::kOutOfMemory);
  m.map_image = *block;
}

// The rays span 60 degrees over 640 pixels: width 16 gives an AngleStep of 1.5 degrees.
void SetColumnWidth(int16_t width) {
  GameState& s = State();
  s.ColumnWidth = width;
  // Single-precision arithmetic, stored as double.
  s.AngleStep = static_cast<float>(width) * 60.0f / 640.0f;
}

}  // namespace game
