#include "platform/runtime/runtime_state.h"

namespace platform {

// The program's file buffers are its memory and its handles DOS's: both go when it ends.
RuntimeState& Runtime() { return CurrentMachine().programs().Record<RuntimeState>(); }

void ChargeService(uint64_t CostTable::*cost) {
  if (!HasCurrentMachine()) return;
  Machine& machine = CurrentMachine();
  machine.Charge(machine.costs().*cost);
}

}  // namespace platform
