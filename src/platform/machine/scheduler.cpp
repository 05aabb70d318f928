#include "platform/machine/scheduler.h"

#include <algorithm>
#include <utility>

#include "platform/machine/machine.h"

namespace platform {

Scheduler::Scheduler(Machine& machine, Clock& clock, FrontEnd* front_end)
    : machine_(machine), clock_(clock), front_end_(front_end) {}

void Scheduler::Serve() {
  // Events do not nest: a handler's own I/O only passes time.
  if (in_service_) return;
  in_service_ = true;
  struct Reset {
    Scheduler& scheduler;
    ~Reset() {
      // What the timer's tick and the host's input do to memory is not the program's time.
      scheduler.machine_.memory().TakeTraffic();
      scheduler.in_service_ = false;
    }
  } reset{*this};
  uint64_t due = kNever;
  for (auto& hook : service_hooks_) due = std::min(due, hook());
  if (front_end_) {
    front_end_->Service(machine_);
    due = std::min(due, front_end_->NextServiceUs());
  }
  service_due_us_ = due;
  Changed();
}

void Scheduler::AfterSleep(uint64_t until_us) {
  const uint64_t inputs = host_inputs_;
  service_due_us_ = 0;
  machine_.ServicePoint();
  if (host_inputs_ == inputs && clock_.NowUs() < until_us) Idle(until_us);
}

uint64_t Scheduler::NextWakeUs() const {
  uint64_t next = kNever;
  for (auto& source : wake_sources_) next = std::min(next, source());
  return front_end_ ? std::min(next, front_end_->NextEventUs()) : next;
}

uint64_t Scheduler::LookForWakes() const {
  const uint64_t next = NextWakeUs();
  return front_end_ ? std::min(next, front_end_->NextServiceUs()) : next;
}

void Scheduler::Idle(uint64_t until_us) {
  machine_.ChargeTraffic();
  // Nothing known to come: time still passes, a wait at a time.
  const uint64_t longest = clock_.NowUs() + kLongestWaitUs;
  for (;;) {
    const uint64_t now = clock_.NowUs();
    // The wait ends where the program, a device or the front end's input has something: then the
    // program goes on.
    const uint64_t target = std::min({until_us, longest, NextWakeUs()});
    // The front end's own moments (its pictures, its looks at the host) come on the way; one that
    // is already here is the service after the wait's.
    uint64_t stop = target;
    if (front_end_) {
      const uint64_t service = front_end_->NextServiceUs();
      if (service > now) stop = std::min(stop, service);
    }
    if (stop <= now) break;
    if (!clock_.WaitUntil(stop) && stop == target) break;
    // The front end's moment, or the clock slept and host input may have come: the front end
    // looks at once. Input ends the wait; anything else (a picture, the window system's own
    // events) does not, so that the program's time line is the same in a window as without one,
    // and the one its recording replays.
    const uint64_t inputs = host_inputs_;
    service_due_us_ = 0;
    machine_.ServicePoint();
    if (host_inputs_ != inputs || clock_.NowUs() >= target) return;
  }
  machine_.ServicePoint();
}

void Scheduler::IdleForInput() {
  Changed();
  if (front_end_) front_end_->WaitingForInput(machine_);
  const uint64_t idle_poll = machine_.costs().idle_poll;
  if (idle_poll > 0) {
    Idle(clock_.NowUs() + std::max<uint64_t>(1, idle_poll / kPsPerUs));
  } else {
    machine_.ServicePoint();
  }
}

void Scheduler::WaitForInput() {
  Changed();
  if (front_end_) front_end_->WaitingForInput(machine_);
  Idle();
}

void Scheduler::NoteKeyboardRead() {
  if (keyboard_read_seen_) return;
  keyboard_read_seen_ = true;
  first_keyboard_read_us_ = clock_.NowUs();
  Changed();
  if (front_end_) front_end_->FirstKeyboardRead(machine_);
  // The input script's time has begun: its events are due from now.
  service_due_us_ = 0;
}

void Scheduler::AddServiceHook(std::function<uint64_t()> hook) {
  service_hooks_.push_back(std::move(hook));
  service_due_us_ = 0;
  Changed();
}

void Scheduler::AddWakeSource(std::function<uint64_t()> next_us) {
  wake_sources_.push_back(std::move(next_us));
  Changed();
}

}  // namespace platform
