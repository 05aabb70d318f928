#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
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
  m->interrupts().InstallInterrupt(0x10, [](Regs&) {});
  // A handler's own work is its to charge.
  m->interrupts().InstallInterrupt(0x67, [](Regs&) { CurrentMachine().Charge(7 * kPsPerUs); });
  // Ports a device says are on a faster bus.
  m->ports().SetCost(0x3C0, 0x3CF, m->costs().card_port);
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
  m->interrupts().InstallInterrupt(0x10, [](Regs&) {});
  Regs r;
  Interrupt(0x10, r, r);
  PortIn(0x40);
  m->memory().Fill({0, 0xA000}, 1, 0x8000);
  EXPECT_EQ(m->NowUs(), 0u);
  m->scheduler().IdleForInput();
  EXPECT_EQ(m->NowUs(), kHostSpeed.idle_poll / kPsPerUs);
}

// The machine counts calls only for a probe attached; a reading without one is a mistake that
// says so, rather than a count of nought.
TEST(Machine, CallsAreCountedFromTheProbesAttachingOn) {
  ScopedMachine m;
  m->interrupts().InstallInterrupt(0x10, [](Regs&) {});
  Regs r;
  Interrupt(0x10, r, r);
  PortIn(0x40);
  EXPECT_THROW(m->Calls(0x10), std::logic_error);
  m->AttachProbe();
  r.ax = 0x0F00;
  Interrupt(0x10, r, r);
  Interrupt(0x11, r, r);
  PortIn(0x40);
  PortOut(0x40, 1);
  EXPECT_EQ(m->Calls(0x10), 1u);
  EXPECT_EQ(m->CallsAx(0x10, 0x0F00), 1u);
  EXPECT_EQ(m->CallsAh(0x10, 0x0F), 1u);
  EXPECT_EQ(m->UnservedCalls(0x11), 1u);
  EXPECT_EQ(m->PortReads(0x40), 1u);
  EXPECT_EQ(m->PortWrites(0x40), 1u);
  EXPECT_EQ(m->UnservedPortAccesses(0x40), 2u);
  EXPECT_EQ(&m->AttachProbe(), &m->AttachProbe());  // one probe, counting on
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

}  // namespace
}  // namespace platform
