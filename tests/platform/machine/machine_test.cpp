#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine/mem_array.h"

namespace platform {
namespace {

TEST(ConventionalMemory, FirstFitReusesFreedBlocksAndRefusesWhenFull) {
  ConventionalMemory arena(0x1000, 0x1100);  // 4 KB
  auto a = arena.Allocate(1000);
  auto b = arena.Allocate(17);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->segment, 0x1000);
  EXPECT_EQ(b->segment, 0x1000 + 63);  // 1000 bytes take 63 paragraphs
  EXPECT_EQ(b->offset, 0);
  EXPECT_FALSE(arena.Allocate(4096));
  EXPECT_TRUE(arena.Free(*a));
  EXPECT_FALSE(arena.Free(*a));
  auto c = arena.Allocate(16);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->segment, 0x1000);
  EXPECT_EQ(arena.LargestFreeBytes(), (0x100 - 63 - 2) * 16u);
}

TEST(Machine, AllocatedArraysAreZeroedAndTypedViewsAreLittleEndian) {
  ScopedMachine m;
  auto block = m->Allocate(0x20000);  // larger than a segment
  ASSERT_TRUE(block);
  MemArray<int16_t> array(*block, 0x10000);
  EXPECT_EQ(array.Get(0x9000), 0);
  array.Set(0x9000, -2);
  EXPECT_EQ(array.Get(0x9000), -2);
  FarPtr at = array.At(0x9000);
  EXPECT_EQ(at.Linear(), block->Linear() + 0x12000);
  EXPECT_EQ(m->memory().ReadByte(at), 0xFE);
  EXPECT_EQ(m->memory().ReadByte(at + 1), 0xFF);
}

TEST(Machine, InterruptsDispatchThroughTheVectorTable) {
  ScopedMachine m;
  FarPtr entry = m->InstallInterrupt(0x60, [](Regs& r) { r.bx = static_cast<uint16_t>(r.ax + 1); });
  EXPECT_EQ(m->GetVector(0x60), entry);
  Regs in, out;
  in.ax = 0x1234;
  in.cx = 7;
  Interrupt(0x60, in, out);
  EXPECT_EQ(out.bx, 0x1235);
  EXPECT_EQ(out.cx, 7);  // registers the handler leaves alone come back as they went in
  EXPECT_EQ(m->CallsAx(0x60, 0x1234), 1u);
  EXPECT_EQ(m->CallsAh(0x60, 0x12), 1u);
  EXPECT_EQ(m->Calls(0x60), 1u);

  // Pointing the vector elsewhere takes the service away: the call changes nothing.
  m->SetVector(0x60, FarPtr{0, 0});
  Interrupt(0x60, in, out);
  EXPECT_EQ(out.bx, 0);
  EXPECT_EQ(m->UnservedCalls(0x60), 1u);
  EXPECT_EQ(m->Calls(0x60), 2u);
}

TEST(Machine, AHandlerThatReplacesItsEntryPointRunsToItsEndAndTheNextCallFindsTheNewOne) {
  ScopedMachine m;
  std::vector<std::string> calls;
  std::string name = "first";  // copied into the handler: used after the handler is replaced
  FarPtr entry{};
  entry = m->InstallInterrupt(0x61, [&, name](Regs& r) {
    m->AddEntryPoint(entry, [&](Regs& inner) {
      calls.push_back("second");
      inner.bx = 2;
    });
    calls.push_back(name);
    r.bx = 1;
  });
  Regs in, out;
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 1);
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

  // A vector led elsewhere, an entry point removed: each call looks where the vector leads now.
  FarPtr other = m->InstallInterrupt(0x62, [](Regs& r) { r.bx = 3; });
  m->SetVector(0x61, other);
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 3);
  m->RemoveEntryPoint(other);
  out.bx = 0;
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 0);
  EXPECT_EQ(m->UnservedCalls(0x61), 1u);
  // And a handler that removes its own entry point while it runs.
  FarPtr self{};
  self = m->InstallInterrupt(0x63, [&, name](Regs& r) {
    m->RemoveEntryPoint(self);
    r.bx = static_cast<uint16_t>(name.size());
  });
  Interrupt(0x63, in, out);
  EXPECT_EQ(out.bx, 5);
  Interrupt(0x63, in, out);
  EXPECT_EQ(m->UnservedCalls(0x63), 1u);
}

TEST(Machine, RegistersHaveByteHalves) {
  Regs r;
  r.ax = 0x1234;
  EXPECT_EQ(r.ah(), 0x12);
  EXPECT_EQ(r.al(), 0x34);
  r.set_ah(0xAB);
  r.set_dl(0xCD);
  EXPECT_EQ(r.ax, 0xAB34);
  EXPECT_EQ(r.dx, 0x00CD);
  r.set_carry(true);
  EXPECT_TRUE(r.carry());
  r.set_carry(false);
  EXPECT_EQ(r.flags, 0);
}

TEST(Machine, FarCallsReachRegisteredEntryPoints) {
  ScopedMachine m;
  FarPtr handler = m->AddProgramEntryPoint([](Regs& r) { r.ax = r.cx; });
  Regs r;
  r.cx = 99;
  m->FarCall(handler, r);
  EXPECT_EQ(r.ax, 99);
  EXPECT_EQ(m->FarCalls(handler), 1u);
  m->RemoveEntryPoint(handler);
  r.cx = 5;
  m->FarCall(handler, r);
  EXPECT_EQ(r.ax, 99);
}

TEST(Machine, PortsDispatchAndUnservedPortsFloat) {
  ScopedMachine m;
  uint8_t latch = 0;
  m->MapPort(0x2F0, [&](uint16_t) { return latch; }, [&](uint16_t, uint8_t v) { latch = v; });
  PortOut(0x2F0, 0x5A);
  EXPECT_EQ(PortIn(0x2F0), 0x5A);
  EXPECT_EQ(PortIn(0x2F1), 0xFF);
  PortOut(0x2F1, 1);
  EXPECT_EQ(m->UnservedPortAccesses(0x2F1), 2u);
  EXPECT_EQ(m->PortReads(0x2F0), 1u);
  EXPECT_EQ(m->PortWrites(0x2F0), 1u);
}

TEST(Machine, ServicePointsDoNotNest) {
  MachineConfig config;
  config.costs = CostTable{.isa_port = 3 * kPsPerUs};
  ScopedMachine m(config);
  int depth = 0, max_depth = 0, runs = 0;
  m->AddServiceHook([&] {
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

TEST(Machine, ServicePointsServeOnlyWhenAHookOrTheFrontEndSaidItHasWork) {
  MachineConfig config;
  config.costs = CostTable{.isa_port = 1 * kPsPerUs};
  DueFrontEnd front_end;
  ScopedMachine m(config, &front_end);
  std::vector<uint64_t> serves;
  uint64_t hook_every = 10;
  m->AddServiceHook([&] {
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
  m->Idle(m->NowUs() + 5);
  EXPECT_EQ(front_end.services, before);
  front_end.clock_.sleeps = true;
  m->Idle(m->NowUs() + 5);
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
      machine.NoteHostInput(HostInput{});
      key_at = kNever;
    }
  }
  WokenClock clock_;
  uint64_t key_at = kNever;
  int services = 0;
};

TEST(Machine, AWaitEndsForHostInputButNotForTheHostsOtherWakeUps) {
  WokenFrontEnd front_end;
  ScopedMachine m(MachineConfig{}, &front_end);
  // Woken six times by nothing for the program: the wait goes on to its end, with a look each time.
  m->Idle(550);
  EXPECT_EQ(m->NowUs(), 550u);
  EXPECT_EQ(front_end.services, 6);
  // A key that comes at 800 us ends it at the look that finds it.
  front_end.key_at = 800;
  m->Idle(2000);
  EXPECT_EQ(m->NowUs(), 850u);
}

// Each operation costs its figure from the machine's cost table; fractions of a microsecond add up.
TEST(Machine, OperationsChargeTheirCosts) {
  MachineConfig config;
  config.costs = CostTable{.interrupt = 10 * kPsPerUs,
                           .isa_port = 2 * kPsPerUs,
                           .card_port = 250 * kPsPerNs,
                           .ram_read = 1 * kPsPerNs,
                           .ram_write = 2 * kPsPerNs,
                           .video_read = 5 * kPsPerNs,
                           .video_write = 4 * kPsPerNs};
  ScopedMachine m(config);
  m->InstallInterrupt(0x10, [](Regs&) {});
  // A handler's own work is its to charge.
  m->InstallInterrupt(0x67, [](Regs&) { CurrentMachine().Charge(7 * kPsPerUs); });
  // Ports a device says are on a faster bus.
  m->SetPortCost(0x3C0, 0x3CF, m->costs().card_port);
  struct Case {
    const char* what;
    std::function<void()> run;
    uint64_t us;
  };
  const Case cases[] = {
      {"an interrupt", [] { Regs r; r.ax = 0x0F00; Interrupt(0x10, r, r); }, 10},
      {"an interrupt whose handler charges", [] { Regs r; Interrupt(0x67, r, r); }, 17},
      {"an interrupt nobody serves", [] { Regs r; Interrupt(0x60, r, r); }, 10},
      {"an unanswered port", [] { PortIn(0x2F8); }, 2},
      {"four ports on the fast bus", [] { for (int i = 0; i < 4; ++i) PortOut(0x3C9, 0); }, 1},
      {"a port just past them", [] { PortOut(0x3D0, 0); }, 2},
      // 1000 bytes of RAM written (2 us), then read (1 us): charged at the next operation.
      {"RAM traffic", [] {
         CurrentMachine().memory().Fill({0, 0x2000}, 7, 1000);
         uint8_t buffer[1000];
         CurrentMachine().memory().CopyOut({0, 0x2000}, buffer, 1000);
         PortIn(0x2F8);
       }, 3 + 2},
      // A copy from RAM into the video window pays both sides: 1000 x (1 + 4) ns.
      {"RAM to the video window", [] {
         CurrentMachine().memory().Copy({0, 0xA000}, {0, 0x2000}, 1000);
         PortIn(0x2F8);
       }, 5 + 2},
  };
  for (const Case& c : cases) {
    uint64_t before = m->NowUs();
    c.run();
    EXPECT_EQ(m->NowUs() - before, c.us) << c.what;
  }
}

TEST(Machine, HostSpeedChargesNothingAndAnEmptyPollLetsItsPacePass) {
  MachineConfig config;
  config.costs = kHostSpeed;
  ScopedMachine m(config);
  m->InstallInterrupt(0x10, [](Regs&) {});
  Regs r;
  Interrupt(0x10, r, r);
  PortIn(0x40);
  m->memory().Fill({0, 0xA000}, 1, 0x8000);
  EXPECT_EQ(m->NowUs(), 0u);
  m->IdleForInput();
  EXPECT_EQ(m->NowUs(), kHostSpeed.idle_poll / kPsPerUs);
}

TEST(Machine, IdleJumpsToTheEarliestWakeUp) {
  ScopedMachine m;
  uint64_t wake = m->NowUs() + 40;
  m->AddWakeSource([&] { return wake; });
  m->Idle();
  EXPECT_EQ(m->NowUs(), wake);
  wake = kNever;
  uint64_t start = m->NowUs();
  m->Idle(start + 3);
  EXPECT_EQ(m->NowUs(), start + 3);
  start = m->NowUs();
  m->Idle();  // nothing known to come: time still passes
  EXPECT_GT(m->NowUs(), start);
}

// A status register: its reads follow the steps its device said, asking the device again only
// when they have run out; a repeated value is a poll, whose time runs to the end of its step, but
// never past a moment a wake source knows of, also one it learnt of since the last poll.
TEST(Machine, PollingAStatusRegisterWaitsForItsNextStepAndNoLonger) {
  MachineConfig config;
  config.costs = CostTable{.isa_port = 1 * kPsPerUs};
  ScopedMachine m(config);
  constexpr uint16_t kPort = 0x2F8;
  int asked = 0;
  std::vector<Machine::PortStep> next = {{100, 1}, {200, 2}};
  m->MapPort(
      kPort,
      [&](uint16_t) {
        ++asked;
        m->HoldPortValues(kPort, next);
        return next.front().value;
      },
      [](uint16_t, uint8_t) {});
  uint64_t wake = kNever;
  m->AddWakeSource([&] { return wake; });
  // What a read gave: the value, the clock after it, the device's answers so far.
  using Read = std::tuple<uint8_t, uint64_t, int>;
  std::vector<Read> reads;
  auto read = [&] {
    const uint8_t value = PortIn(kPort);
    reads.emplace_back(value, m->NowUs(), asked);
  };
  for (int i = 0; i < 5; ++i) read();
  // 1 at 1 us; 1 again: a poll, to the step's end at 100; 2 from the step after, without asking;
  // its poll to 200; then the steps have run out and the device is asked.
  EXPECT_EQ(reads,
            (std::vector<Read>{{1, 1, 1}, {1, 100, 1}, {2, 101, 1}, {2, 200, 1}, {1, 201, 2}}));
  // The device says new steps when asked again. A poll stops where a wake source has something,
  // also a moment it learnt of through an operation of another kind since the last poll.
  next = {{300, 2}, {400, 1}};
  reads.clear();
  read();  // 2 at 202: the device asked again
  PortOut(0x2F9, 0);
  wake = 250;
  read();  // 2 again at 204: a poll, cut short at 250
  EXPECT_EQ(reads, (std::vector<Read>{{2, 202, 3}, {2, 250, 3}}));
}

TEST(Machine, MemoryMapHasRamRomAndTheHighArea) {
  ScopedMachine m;
  PokeWord({0x0010, 0xFFFF}, 0x4321);  // FFFF:0010 is the first byte above 1 MB
  EXPECT_EQ(PeekWord({0x0010, 0xFFFF}), 0x4321);
  EXPECT_EQ(PeekWord({0x0000, 0x0000}), 0);  // no wrap to 0 with the high area present
  uint8_t sig = 0x77;
  m->LoadSystemRom(0x1000, &sig, 1);
  PokeByte({0x1000, 0xF000}, 0);
  EXPECT_EQ(PeekByte({0x1000, 0xF000}), 0x77);
}

struct Counter : ProgramRecord {
  int value = 0;
};
struct Tally : ProgramRecord {
  int value = 7;
};
CurrentRecord<Tally> g_tally;

TEST(Machine, AChildProgramHasRecordsAndMemoryOfItsOwn) {
  ScopedMachine m;
  m->Record<Counter>().value = 3;
  g_tally->value = 9;
  auto parents = m->Allocate(0x100);
  const uint32_t free_before = m->arena().LargestFreeBytes();

  m->StartChildProgram();
  EXPECT_EQ(m->ProgramDepth(), 1);
  EXPECT_EQ(m->Record<Counter>().value, 0);
  EXPECT_EQ(g_tally->value, 7);
  m->Record<Counter>().value = 5;
  g_tally->value = 11;
  EXPECT_TRUE(m->Allocate(0x4000));
  m->EndChildProgram();

  EXPECT_EQ(m->ProgramDepth(), 0);
  EXPECT_EQ(m->Record<Counter>().value, 3);
  EXPECT_EQ(g_tally->value, 9);
  EXPECT_EQ(m->arena().LargestFreeBytes(), free_before);  // the child's block went with it
  EXPECT_TRUE(m->Free(*parents));                          // the parent's stayed
  m->EndChildProgram();                                    // no child: nothing happens
  EXPECT_EQ(m->ProgramDepth(), 0);
}

// The pointer a library reads its record through is the current machine's running program's,
// whichever machine that is: none's state is seen by another, nor outlives its program.
TEST(Machine, ARecordPointerFollowsTheCurrentMachineAndItsProgram) {
  EXPECT_EQ(g_tally.get(), nullptr);  // no machine
  {
    ScopedMachine first;
    EXPECT_EQ(g_tally.get(), &first->Record<Tally>());
    g_tally->value = 1;
    {
      ScopedMachine second;
      EXPECT_EQ(g_tally->value, 7);  // a new machine's own record
      g_tally->value = 2;
      // A child of a machine that is not the current one changes nothing here.
      first->StartChildProgram();
      EXPECT_EQ(g_tally->value, 2);
      first->EndChildProgram();
    }
    EXPECT_EQ(g_tally.get(), &first->Record<Tally>());
    EXPECT_EQ(g_tally->value, 1);
    // The program's end takes its records: the next program starts afresh.
    first->ReleaseProgramResources();
    EXPECT_EQ(g_tally->value, 7);
    EXPECT_EQ(g_tally.get(), &first->Record<Tally>());
  }
  EXPECT_EQ(g_tally.get(), nullptr);  // no pointer into a machine that is gone
}

}  // namespace
}  // namespace platform
