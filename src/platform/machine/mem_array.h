#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"

namespace platform {

// A typed view of a program array in emulated memory, little-endian like the machine. Element i
// lies at linear address base + i * sizeof(T); the array may be larger than one segment.
template <typename T>
class MemArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MemArray() = default;
  MemArray(FarPtr base, uint32_t count) : base_(base.Linear()), count_(count) {}

  uint32_t size() const { return count_; }
  uint32_t bytes() const { return count_ * sizeof(T); }
  // The address of element i, normalised so that a whole element lies in its segment.
  FarPtr At(uint32_t i) const { return FarPtr::FromLinear(base_ + i * sizeof(T)); }
  FarPtr base() const { return At(0); }

  T Get(uint32_t i) const {
    uint8_t bytes[sizeof(T)];
    CurrentMachine().memory().CopyOut(At(i), bytes, sizeof(T));
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
  }
  void Set(uint32_t i, T v) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    CurrentMachine().memory().CopyIn(At(i), bytes, sizeof(T));
  }

 private:
  uint32_t base_ = 0;
  uint32_t count_ = 0;
};

}  // namespace platform
