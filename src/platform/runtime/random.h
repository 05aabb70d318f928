#pragma once

#include <cstdint>

namespace platform {

// RND: the next number of the program's uniform generator, in [0, 1), single precision. Every
// value is a multiple of 2^-24, so it is exact as a float and never rounds up to 1.
float Rnd();

// RANDOMIZE: restarts the generator from a seed (the 32-bit value of TimeSeed, or the time of
// day in seconds). The sequence after a reseed depends on the seed alone. A program that never
// reseeds gets the same sequence on every run.
void Randomize(double seed);

}  // namespace platform
