#include "platform/runtime/runtime_state.h"

#include <memory>

namespace platform {

void RuntimeState::ReleaseProgramResources() {
  for (RuntimeFile& file : files) {
    if (file.open) CurrentMachine().Free(file.buffer);
    file = RuntimeFile{};
  }
}

RuntimeState& Runtime() {
  Machine& machine = CurrentMachine();
  if (RuntimeState* state = machine.Find<RuntimeState>()) return *state;
  return machine.Install(std::make_unique<RuntimeState>());
}

}  // namespace platform
