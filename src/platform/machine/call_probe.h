#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/machine/far_ptr.h"

namespace platform {

// Counts what the program asked of the machine: each interrupt by function (AX), the far calls
// by target, each port's reads and writes, and what nobody served. A machine counts only once
// one is attached (Machine::AttachProbe); the programs run without.
class CallProbe {
 public:
  void Interrupt(uint8_t n, uint16_t ax) {
    std::unique_ptr<std::array<uint32_t, 0x10000>>& counts = calls_[n];
    if (!counts) counts = std::make_unique<std::array<uint32_t, 0x10000>>();
    ++(*counts)[ax];
  }
  void UnservedInterrupt(uint8_t n) { ++unserved_calls_[n]; }
  void FarCall(FarPtr target) { ++far_calls_[target.Packed()]; }
  void PortRead(uint16_t port) { ++ports_[port].reads; }
  void PortWrite(uint16_t port) { ++ports_[port].writes; }
  void UnservedPort(uint16_t port) { ++ports_[port].unserved; }

  // By interrupt and function (AX, or AH summed over AL).
  uint64_t Calls(uint8_t n) const;
  uint64_t CallsAx(uint8_t n, uint16_t ax) const;
  uint64_t CallsAh(uint8_t n, uint8_t ah) const;
  uint64_t UnservedCalls(uint8_t n) const { return unserved_calls_[n]; }
  uint64_t FarCalls(FarPtr target) const;
  uint64_t PortReads(uint16_t port) const;
  uint64_t PortWrites(uint16_t port) const;
  uint64_t UnservedPortAccesses(uint16_t port) const;

 private:
  std::array<std::unique_ptr<std::array<uint32_t, 0x10000>>, 256> calls_{};
  std::array<uint64_t, 256> unserved_calls_{};
  std::unordered_map<uint32_t, uint64_t> far_calls_;
  struct PortCounts {
    uint64_t reads = 0, writes = 0, unserved = 0;
  };
  std::unordered_map<uint16_t, PortCounts> ports_;
};

}  // namespace platform
