#pragma once

// The port's JSON trace of the game: one line per frame into the file SetTraceFile names.

#include <string>

namespace game {

// What std::to_chars writes for a finite value (the fewest significant digits that read back as
// it, plain or with an exponent, whichever is shorter; plain when they tie), made with printf for
// a library that lacks the floating-point to_chars (the web build's).
template <typename T>
std::string ShortestByPrintf(T v);

// One line with the state of the frame just drawn, when a trace file is set.
void WriteTraceLine();

}  // namespace game
