#pragma once

#include <cstdint>

namespace platform {

// A real-mode address. Arithmetic on the offset wraps inside the segment, as on the real machine.
struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;

  constexpr uint32_t Linear() const { return (uint32_t{segment} << 4) + offset; }
  // Segment in the high word, offset in the low word: the layout of a vector in the IVT.
  constexpr uint32_t Packed() const { return (uint32_t{segment} << 16) | offset; }
  constexpr static FarPtr FromPacked(uint32_t v) {
    return {static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)};
  }
  // The address with the smallest offset (0..15); valid for linear addresses below 1 MB.
  constexpr static FarPtr FromLinear(uint32_t linear) {
    return {static_cast<uint16_t>(linear & 15), static_cast<uint16_t>(linear >> 4)};
  }
  constexpr FarPtr Normalized() const { return FromLinear(Linear()); }

  constexpr FarPtr operator+(uint32_t delta) const {
    return {static_cast<uint16_t>(offset + delta), segment};
  }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace platform
