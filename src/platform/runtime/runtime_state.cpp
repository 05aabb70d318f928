#include "platform/runtime/runtime_state.h"

namespace platform {

// The program's file buffers are its memory and its handles DOS's: both go when it ends.
RuntimeState& Runtime() { return CurrentMachine().Record<RuntimeState>(); }

}  // namespace platform
