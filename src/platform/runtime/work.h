#pragma once

#include <cstdint>

#include "platform/machine/cost_table.h"
#include "platform/machine/machine.h"

namespace platform {

// The processor's own work in one step of a program's loop, by what the compiled code takes for
// it: its floating-point instructions by kind, and the rest (integer arithmetic, loads, stores,
// branches, calls) in clocks. docs/SPEED.md gives each loop's steps and the reasoning.
struct Work {
  uint32_t add = 0;          // FADD or FSUB, an operand from memory and the result stored
  uint32_t multiply = 0;     // FMUL
  uint32_t divide = 0;       // FDIV
  uint32_t square_root = 0;  // FSQRT
  uint32_t sine = 0;         // FSIN or FCOS
  uint32_t arctangent = 0;   // FPATAN
  uint32_t compare = 0;      // a comparison of reals for a branch
  uint32_t round = 0;        // a real to an integer (CINT, INT, an integer variable set)
  uint32_t clocks = 0;       // everything else
};

// What one `work` costs at `costs`, in picoseconds (nothing at host speed or pace 1).
constexpr uint64_t WorkPs(const Work& work, const CostTable& costs) {
  return work.add * costs.float_add + work.multiply * costs.float_multiply +
         work.divide * costs.float_divide + work.square_root * costs.float_square_root +
         work.sine * costs.float_sine + work.arctangent * costs.float_arctangent +
         work.compare * costs.float_compare + work.round * costs.float_round +
         work.clocks * costs.clock;
}

// A loop's work priced once at the current machine's costs, and charged there by the count of
// its steps. A loop counts its steps in a local and charges them once a pass (a column, a row),
// so that what the period PC spent costs the host next to nothing.
class WorkPrice {
 public:
  explicit WorkPrice(const Work& work) : ps_(WorkPs(work, CurrentMachine().costs())) {}
  uint64_t ps() const { return ps_; }
  void Charge(uint64_t steps = 1) const { CurrentMachine().Charge(steps * ps_); }

 private:
  uint64_t ps_;
};

}  // namespace platform
