#pragma once

#include <functional>

namespace platform {

// ON TIMER(1) GOSUB: the handler of the program's one-second timer event. It runs between two
// steps of the program, never inside one.
void SetTimerEvent(std::function<void()> handler);
// TIMER ON / TIMER OFF. The first event comes one second after the event is enabled.
void EnableTimerEvent(bool on);

}  // namespace platform
