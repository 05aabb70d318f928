#include "platform/devices/game_port.h"
#include "platform/devices/pc.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(GamePort, ReadsAsAPortWithNothingPluggedIn) {
  ScopedPc m;
  m->AttachProbe();
  EXPECT_EQ(PortIn(GamePort::kPort), 0xF0);  // buttons up, timers idle
  PortOut(GamePort::kPort, 0);               // fire the axis timers
  // Open inputs never time out: however long a program counts, the axis bits stay high.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(PortIn(GamePort::kPort), 0xFF);
  m->scheduler().Idle(m->NowUs() + 1000000);
  EXPECT_EQ(PortIn(GamePort::kPort), 0xFF);
  EXPECT_EQ(m->UnservedPortAccesses(GamePort::kPort), 0u);
}

}  // namespace
}  // namespace platform
