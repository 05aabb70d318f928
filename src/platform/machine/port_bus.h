#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/machine/clock.h"

namespace platform {

using PortReader = std::function<uint8_t(uint16_t port)>;
using PortWriter = std::function<void(uint16_t port, uint8_t value)>;

// The I/O ports: each one's device (a reader and a writer), what an access costs (its bus's
// speed, said by the device), and a status register's values known ahead. The machine's IN and
// OUT go through it.
class PortBus {
 public:
  // A status register's value until a step's end.
  struct Step {
    uint64_t until_us;
    uint8_t value;
  };
  static constexpr size_t kStatusSteps = 32;

  struct Port {
    PortReader reader;
    PortWriter writer;
    uint64_t cost = 0;  // of an IN or OUT
    // A status register (HoldValues): its value until held_until_us, and the steps after.
    uint64_t held_until_us = 0;
    uint8_t held = 0;
    uint16_t last_read = 0x100;  // none yet
    struct Steps {
      std::array<Step, kStatusSteps> steps;
      size_t at = 0, end = 0;
    };
    std::unique_ptr<Steps> status;  // nullptr for other ports

    // The step of a status register that holds at `now_us`, made its held value; false when the
    // known ones have run out.
    bool NextStep(uint64_t now_us) {
      Steps& s = *status;
      while (s.at < s.end && s.steps[s.at].until_us <= now_us) ++s.at;
      if (s.at == s.end) return false;
      held = s.steps[s.at].value;
      held_until_us = s.steps[s.at].until_us;
      return true;
    }
  };

  // Every port costs `isa_cost` until a device says otherwise (SetCost).
  PortBus(const Clock& clock, uint64_t isa_cost);
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  void Map(uint16_t port, PortReader reader, PortWriter writer);
  // What an IN or OUT of the ports first..last costs: the speed of the bus they sit on.
  void SetCost(uint16_t first, uint16_t last, uint64_t ps);
  // A status register: its reads change nothing in the device, and what it reads from now on is
  // known: each step's value until the step's end, in order (at most kStatusSteps are kept).
  // Its reader is asked again once they have run out, and may say the next ones. A program
  // that reads the same value twice in a row is polling for the change: time runs to the end of
  // the step (Scheduler::IdleBriefly), as if it had polled all that time.
  void HoldValues(uint16_t port, std::span<const Step> steps);

  // Ports in blocks of 256, each made when one of its ports is first used.
  Port& At(uint16_t port) {
    std::unique_ptr<std::array<Port, kBlock>>& block = blocks_[port / kBlock];
    if (!block) NewBlock(block);
    return (*block)[port % kBlock];
  }

 private:
  static constexpr uint32_t kBlock = 256;
  void NewBlock(std::unique_ptr<std::array<Port, kBlock>>& block) const;

  const Clock& clock_;
  uint64_t isa_cost_;
  std::array<std::unique_ptr<std::array<Port, kBlock>>, 0x10000 / kBlock> blocks_{};
};

}  // namespace platform
