#include "platform/machine/scheduler.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine/machine.h"

namespace platform {
namespace {

TEST(Scheduler, ServicePointsDoNotNest) {
  MachineConfig config;
  config.costs = CostTable{.isa_port = 3 * kPsPerUs};
  ScopedMachine m(config);
  int depth = 0, max_depth = 0, runs = 0;
  m->scheduler().AddServiceHook([&] {
    ++runs;
    max_depth = std::max(max_depth, ++depth);
    PortIn(0x2F2);  // a hook's own I/O is not a new service point
    --depth;
    return uint64_t{0};
  });
  uint64_t before = m->NowUs();
  PortIn(0x2F3);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(max_depth, 1);
  EXPECT_EQ(m->NowUs() - before, 6u);  // the hook's access still costs its time
}

// A clock that says whether its waits slept (host input may have come then).
class SleepingClock final : public Clock {
 public:
  bool WaitLong(uint64_t us) override {
    now_ = std::max(now_, us);
    return sleeps;
  }
  bool sleeps = false;
};

// A front end whose Service has work every `every` microseconds.
class DueFrontEnd final : public FrontEnd {
 public:
  Clock& clock() override { return clock_; }
  void Service(Machine&) override { ++services; }
  uint64_t NextServiceUs() const override {
    return every == kNever ? kNever : (clock_.NowUs() / every + 1) * every;
  }
  uint64_t every = 25;
  int services = 0;
  SleepingClock clock_;
};

TEST(Scheduler, ServicePointsServeOnlyWhenAHookOrTheFrontEndSaidItHasWork) {
  MachineConfig config;
  config.costs = CostTable{.isa_port = 1 * kPsPerUs};
  DueFrontEnd front_end;
  ScopedMachine m(config, &front_end);
  std::vector<uint64_t> serves;
  uint64_t hook_every = 10;
  m->scheduler().AddServiceHook([&] {
    serves.push_back(m->NowUs());
    return hook_every == kNever ? kNever : (m->NowUs() / hook_every + 1) * hook_every;
  });
  for (int i = 0; i < 30; ++i) PortIn(0x2F0);  // service points at 1 .. 30 us
  // The first, then wherever one of them said: the hooks and the front end together.
  EXPECT_EQ(serves, (std::vector<uint64_t>{1, 10, 20, 25, 30}));
  EXPECT_EQ(front_end.services, 5);
  // A wait that slept may have brought host input: the front end looks at the service point
  // after it. One that did not changes nothing.
  front_end.every = kNever;
  hook_every = kNever;
  PortIn(0x2F0);
  const int before = front_end.services;
  PortIn(0x2F0);
  m->scheduler().Idle(m->NowUs() + 5);
  EXPECT_EQ(front_end.services, before);
  front_end.clock_.sleeps = true;
  m->scheduler().Idle(m->NowUs() + 5);
  EXPECT_EQ(front_end.services, before + 1);
  PortIn(0x2F0);
  EXPECT_EQ(front_end.services, before + 1);
}

// A front end on a real-time clock whose sleeps the host cuts short now and then: by input for
// the program, or by the window system's own events, which must not show in the program's time.
class WokenFrontEnd final : public FrontEnd {
 public:
  class WokenClock final : public Clock {
   public:
    bool WaitLong(uint64_t us) override {
      // A sleep ends 100 us in, or at its end.
      now_ = std::min(us, now_ + 100);
      return true;
    }
  };
  Clock& clock() override { return clock_; }
  void Service(Machine& machine) override {
    ++services;
    if (key_at != kNever && clock_.NowUs() >= key_at) {
      machine.scheduler().NoteHostInput(HostInput{});
      key_at = kNever;
    }
  }
  WokenClock clock_;
  uint64_t key_at = kNever;
  int services = 0;
};

TEST(Scheduler, AWaitEndsForHostInputButNotForTheHostsOtherWakeUps) {
  WokenFrontEnd front_end;
  ScopedMachine m(MachineConfig{}, &front_end);
  // Woken six times by nothing for the program: the wait goes on to its end, with a look each time.
  m->scheduler().Idle(550);
  EXPECT_EQ(m->NowUs(), 550u);
  EXPECT_EQ(front_end.services, 6);
  // A key that comes at 800 us ends it at the look that finds it.
  front_end.key_at = 800;
  m->scheduler().Idle(2000);
  EXPECT_EQ(m->NowUs(), 850u);
}

TEST(Scheduler, IdleJumpsToTheEarliestWakeUp) {
  ScopedMachine m;
  uint64_t wake = m->NowUs() + 40;
  m->scheduler().AddWakeSource([&] { return wake; });
  m->scheduler().Idle();
  EXPECT_EQ(m->NowUs(), wake);
  wake = kNever;
  uint64_t start = m->NowUs();
  m->scheduler().Idle(start + 3);
  EXPECT_EQ(m->NowUs(), start + 3);
  start = m->NowUs();
  m->scheduler().Idle();  // nothing known to come: time still passes
  EXPECT_GT(m->NowUs(), start);
}

}  // namespace
}  // namespace platform
