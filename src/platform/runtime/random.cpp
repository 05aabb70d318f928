#include "platform/runtime/random.h"

#include <cstring>

#include "platform/runtime/runtime_state.h"

namespace platform {
namespace {

// A full-period 32-bit congruential step; only its top 24 bits are used, the well-mixed ones.
constexpr uint32_t kMultiplier = 1664525u;
constexpr uint32_t kIncrement = 1013904223u;

// Spreads every bit of the seed over the state, so that seeds one apart start far apart.
uint32_t MixSeed(uint64_t bits) {
  bits += 0x9E3779B97F4A7C15ull;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
  bits ^= bits >> 31;
  return static_cast<uint32_t>(bits ^ (bits >> 32));
}

}  // namespace

float Rnd() {
  ChargeService(&CostTable::rnd);
  uint32_t& state = Runtime().rnd_state;
  state = state * kMultiplier + kIncrement;
  return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

void Randomize(double seed) {
  ChargeService(&CostTable::randomize);
  if (seed == 0) seed = 0;  // -0 and 0 are the same seed
  uint64_t bits;
  std::memcpy(&bits, &seed, sizeof bits);
  Runtime().rnd_state = MixSeed(bits);
}

}  // namespace platform
