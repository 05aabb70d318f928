#pragma once

// The port's JSON trace of the game: one line per frame into the file SetTraceFile names.

namespace game {

// One line with the state of the frame just drawn, when a trace file is set.
void WriteTraceLine();

}  // namespace game
