#include "platform/machine/port_bus.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/machine/machine.h"

namespace platform {
namespace {

TEST(PortBus, PortsDispatchAndUnservedPortsFloat) {
  ScopedMachine m;
  m->AttachProbe();
  uint8_t latch = 0;
  m->ports().Map(0x2F0, [&](uint16_t) { return latch; }, [&](uint16_t, uint8_t v) { latch = v; });
  PortOut(0x2F0, 0x5A);
  EXPECT_EQ(PortIn(0x2F0), 0x5A);
  EXPECT_EQ(PortIn(0x2F1), 0xFF);
  PortOut(0x2F1, 1);
  EXPECT_EQ(m->UnservedPortAccesses(0x2F1), 2u);
  EXPECT_EQ(m->PortReads(0x2F0), 1u);
  EXPECT_EQ(m->PortWrites(0x2F0), 1u);
}

// A status register: its reads follow the steps its device said, asking the device again only
// when they have run out; a repeated value is a poll, whose time runs to the end of its step, but
// never past a moment a wake source knows of, also one it learnt of since the last poll.
TEST(PortBus, PollingAStatusRegisterWaitsForItsNextStepAndNoLonger) {
  MachineConfig config;
  config.costs = CostTable{.isa_port = 1 * kPsPerUs};
  ScopedMachine m(config);
  constexpr uint16_t kPort = 0x2F8;
  int asked = 0;
  std::vector<PortBus::Step> next = {{100, 1}, {200, 2}};
  m->ports().Map(
      kPort,
      [&](uint16_t) {
        ++asked;
        m->ports().HoldValues(kPort, next);
        return next.front().value;
      },
      [](uint16_t, uint8_t) {});
  uint64_t wake = kNever;
  m->scheduler().AddWakeSource([&] { return wake; });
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

}  // namespace
}  // namespace platform
