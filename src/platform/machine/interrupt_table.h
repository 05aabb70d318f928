#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/machine/address_space.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/regs.h"

namespace platform {

using Handler = std::function<void(Regs&)>;

// The interrupt vector table in low memory and the entry points behind it: an address that
// leads to a handler, which the devices and the program register. A vector that leads to no
// entry point is served by nobody.
class InterruptTable {
 public:
  // New entry points are given out from `rom_entries` (the BIOS ROM's, for interrupts) and
  // `program_entries` (the program's code segment, for its event handlers), 16 bytes apart.
  InterruptTable(AddressSpace& memory, FarPtr rom_entries, FarPtr program_entries);
  InterruptTable(const InterruptTable&) = delete;
  InterruptTable& operator=(const InterruptTable&) = delete;

  FarPtr GetVector(uint8_t n) const;
  void SetVector(uint8_t n, FarPtr target);
  void AddEntryPoint(FarPtr at, Handler handler);
  // An entry point at a fresh address in the BIOS ROM, with the vector pointing at it.
  FarPtr InstallInterrupt(uint8_t n, Handler handler);
  // An entry point at a fresh address in the program's code segment (event handlers).
  FarPtr AddProgramEntryPoint(Handler handler);
  void RemoveEntryPoint(FarPtr at);
  // The program has ended: the entry points in its code go, and the next program's are given
  // out from the start again.
  void RemoveProgramEntryPoints();

  // The handler vector n leads to now; nullptr: none. Each vector remembers the entry point it
  // led to last, so a call finds its handler without a look-up.
  const Handler* HandlerOf(uint8_t n) {
    const uint32_t target = GetVector(n).Packed();
    VectorEntry& entry = vector_entries_[n];
    if (!entry.known || entry.target != target) entry = {target, HandlerAt(target), true};
    return entry.handler;
  }
  const Handler* HandlerAt(uint32_t target) const;
  // Runs a handler on the record in place. A handler stays where it is while it runs, also when
  // it replaces its own entry point.
  void Run(const Handler& handler, Regs& regs);
  // True while a handler runs, that is inside one step of the program: events that call back
  // into the program wait until the step is over.
  bool InsideHandler() const { return depth_ > 0; }

 private:
  void Retire(uint32_t target);

  AddressSpace& memory_;
  FarPtr next_rom_entry_;
  const FarPtr first_program_entry_;
  FarPtr next_program_entry_;
  std::unordered_map<uint32_t, std::unique_ptr<Handler>> entries_;
  // A handler replaced while handlers run waits here until none does.
  std::vector<std::unique_ptr<Handler>> retired_;
  // The entry point each vector led to last and its handler; emptied whenever an entry point
  // changes.
  struct VectorEntry {
    uint32_t target = 0;
    const Handler* handler = nullptr;
    bool known = false;
  };
  std::array<VectorEntry, 256> vector_entries_{};
  int depth_ = 0;
};

}  // namespace platform
