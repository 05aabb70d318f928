#include <optional>

#include "game/game.h"
#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"

namespace game {
namespace {

// The running program's: another program the game starts has none of the game's state.
struct Module : platform::ProgramRecord {
  GameState state;
  MazeGrid grid;
  platform::FarPtr map_image{};
};

// Read all through a frame, so reached through the one pointer the machine keeps at it.
platform::CurrentRecord<Module> g_module;

Module& TheModule() { return *g_module; }

}  // namespace

GameState& State() { return TheModule().state; }
MazeGrid& Grid() { return TheModule().grid; }
platform::FarPtr MapImage() { return TheModule().map_image; }

void ResetState() {
  if (Module* m = g_module.get()) {
    m->state = GameState{};
    m->grid = MazeGrid{};
    m->map_image = {};
  }
}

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
