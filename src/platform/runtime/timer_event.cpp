#include "platform/runtime/timer_event.h"

#include "platform/devices/timer.h"
#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"

namespace platform {
namespace {

// Every machine has its timer; one without it cannot run the program's event.
Timer& TheTimer() {
  Timer* timer = CurrentMachine().Find<Timer>();
  if (!timer) FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
  return *timer;
}

}  // namespace

void SetTimerEvent(std::function<void()> handler) { TheTimer().SetSecondHandler(std::move(handler)); }

void EnableTimerEvent(bool on) { TheTimer().EnableSecondEvent(on); }

}  // namespace platform
