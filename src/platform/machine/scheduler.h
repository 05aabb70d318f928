#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/front_end.h"
#include "platform/machine/host_input.h"

namespace platform {

class Machine;

// When things happen on the machine: the service points where the devices' timed work and the
// front end run, the program's waits (time passes at once to the next moment something can
// change), and the host's input as the devices receive it.
//
// A service point charges the memory traffic since the last one, runs the devices' hooks that
// are due (between steps of the program, never inside one) and lets the front end deliver input
// and present. Until the earliest time a hook or the front end said it has work, a service point
// is a comparison.
class Scheduler {
 public:
  Scheduler(Machine& machine, Clock& clock, FrontEnd* front_end);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // A service point with no memory traffic to charge.
  void ServeIfDue() {
    if (clock_.NowUs() >= service_due_us_) Serve();
  }
  // The program waits for something that will not happen before `until_us`: time passes to the
  // earliest of that, the next event a device or the front end knows of, then a service point
  // runs. Waiting is the same as polling all that time: nothing the program sees changes before.
  void Idle(uint64_t until_us = kNever);
  // Idle(until_us), with no memory traffic to charge, for a wait that ends before anything else
  // could happen (a polled status register's step): a jump of the clock and a service point.
  // What could happen is known from the last look at the wake sources and the front end, taken
  // again after anything Changed.
  void IdleBriefly(uint64_t until_us) {
    if (until_us > IdleBound() || until_us > clock_.NowUs() + kLongestWaitUs) {
      Idle(until_us);
      return;
    }
    if (clock_.NowUs() < until_us && clock_.WaitUntil(until_us)) {
      AfterSleep(until_us);
      return;
    }
    ServeIfDue();
  }
  // The program polled for input and found none: the poll's own cost has passed; with the cost
  // table's idle_poll, that much more time passes.
  void IdleForInput();
  // The program waits for input (a BIOS key wait): time passes to the next event.
  void WaitForInput();
  void NoteKeyboardRead();
  // When the program first read the keyboard (time 0 of input scripts); kNever until then.
  uint64_t FirstKeyboardReadUs() const { return first_keyboard_read_us_; }

  // The devices report the host's input here; one observer (a recording) may watch it.
  void NoteHostInput(const HostInput& input) {
    ++host_inputs_;
    Changed();
    if (input_observer_) input_observer_(input);
  }
  void ObserveHostInput(std::function<void(const HostInput&)> observer) {
    input_observer_ = std::move(observer);
  }

  // Work a device does at service points (the timer updating the tick count, ...): the hook
  // returns the next time it has work (kNever: none it knows of), and is not called before.
  // Whatever makes it due sooner between two calls must come through a service of its own.
  void AddServiceHook(std::function<uint64_t()> hook);
  // The next time at which some device's state changes by itself (retrace edge, timer event).
  void AddWakeSource(std::function<uint64_t()> next_us);
  // Devices or the front end may have changed: the next brief wait looks at them again.
  void Changed() { idle_bound_known_ = false; }

 private:
  // How far an idle wait goes when no device and no front end knows of anything to come.
  static constexpr uint64_t kLongestWaitUs = 10'000;

  // Runs the hooks and the front end's Service, and notes when they are next due.
  void Serve();
  // The clock slept in a brief wait: host input may have come, which the front end looks at now.
  void AfterSleep(uint64_t until_us);
  // The earliest time a wake source or the front end has something (kNever: nothing known).
  uint64_t IdleBound() {
    if (!idle_bound_known_) {
      idle_bound_us_ = LookForWakes();
      idle_bound_known_ = true;
    }
    return idle_bound_us_;
  }
  uint64_t LookForWakes() const;
  // The earliest time a wake source or the front end's input has something (kNever: none).
  uint64_t NextWakeUs() const;
  Machine& machine_;
  Clock& clock_;
  FrontEnd* front_end_;
  uint64_t idle_bound_us_ = 0;
  bool idle_bound_known_ = false;
  std::vector<std::function<uint64_t()>> service_hooks_;
  uint64_t service_due_us_ = 0;
  uint64_t host_inputs_ = 0;  // what NoteHostInput has seen
  std::vector<std::function<uint64_t()>> wake_sources_;
  bool in_service_ = false;
  bool keyboard_read_seen_ = false;
  uint64_t first_keyboard_read_us_ = kNever;
  std::function<void(const HostInput&)> input_observer_;
};

}  // namespace platform
