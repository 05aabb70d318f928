#include "platform/devices/vga_dac.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

std::array<std::array<uint8_t, 3>, 256> Colours(const VgaDac& dac) {
  std::array<std::array<uint8_t, 3>, 256> c;
  for (int i = 0; i < 256; ++i) c[i] = dac.Rgb(static_cast<uint8_t>(i));
  return c;
}

// The card's Generation counts on this: whatever a port access does to the colours an index
// shows is counted, and what only reads or selects changes neither the colours nor the count.
TEST(VgaDacTest, EveryChangeOfAColourIsCounted) {
  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
  };
  const std::vector<Access> accesses = {
      {true, VgaDac::kWriteIndexPort, 254}, {true, VgaDac::kDataPort, 63},
      {true, VgaDac::kDataPort, 0},         {false, VgaDac::kDataPort, 0},
      {true, VgaDac::kDataPort, 7},  // entry 254 taken
      {true, VgaDac::kDataPort, 1},         {true, VgaDac::kDataPort, 2},
      {true, VgaDac::kDataPort, 3},  // 255
      {true, VgaDac::kDataPort, 9},         {true, VgaDac::kDataPort, 9},
      {true, VgaDac::kDataPort, 9},  // wrapped round to 0
      {true, VgaDac::kReadIndexPort, 254},  {false, VgaDac::kDataPort, 0},
      {false, VgaDac::kDataPort, 0},        {false, VgaDac::kDataPort, 0},
      {false, VgaDac::kReadIndexPort, 0},   {false, VgaDac::kPixelMaskPort, 0},
      {true, VgaDac::kPixelMaskPort, 0x0F}, {true, VgaDac::kPixelMaskPort, 0xF0},
      {true, VgaDac::kWriteIndexPort, 16},  {true, VgaDac::kDataPort, 5},
      {true, VgaDac::kDataPort, 5},         {true, VgaDac::kDataPort, 5},  // 16..31 under the mask
  };
  VgaDac dac;
  int changed = 0;
  for (size_t i = 0; i < accesses.size(); ++i) {
    const Access& a = accesses[i];
    const auto before = Colours(dac);
    const uint64_t count = dac.changes();
    if (a.write) {
      dac.WritePort(a.port, a.value);
    } else {
      dac.ReadPort(a.port);
    }
    if (Colours(dac) != before) {
      ++changed;
      EXPECT_GT(dac.changes(), count) << "access " << i;
    }
    if (!a.write) {
      EXPECT_EQ(dac.changes(), count) << "access " << i;
      EXPECT_EQ(Colours(dac), before) << "access " << i;
    }
  }
  // Entries 254, 255 and 0, the mask twice and entry 16 changed what indices show.
  EXPECT_EQ(changed, 6);
  const uint64_t count = dac.changes();
  dac.Reset();
  EXPECT_GT(dac.changes(), count);
  EXPECT_EQ(dac.pixel_mask(), 0xFF);
}

// An index shows the entry its masked bits select, each 6-bit component as the nearest of the
// 256 levels.
TEST(VgaDacTest, AnIndexShowsItsMaskedEntryInEightBits) {
  struct Case {
    uint8_t component;
    uint8_t shown;
  } cases[] = {{0, 0}, {1, 4}, {21, 85}, {31, 125}, {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  VgaDac dac;
  dac.WritePort(VgaDac::kWriteIndexPort, 0x05);
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) dac.WritePort(VgaDac::kDataPort, c.component);
  }
  // Entries 5..12 now hold the table; 0x45 and 0xC5 fold onto 5 under a mask of 0x0F.
  const std::array<uint8_t, 3> own = dac.Rgb(0x45);
  ASSERT_NE(own, dac.Rgb(0x05));
  dac.WritePort(VgaDac::kPixelMaskPort, 0x0F);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint8_t v = cases[i].shown;
    const std::array<uint8_t, 3> want{v, v, v};
    EXPECT_EQ(dac.Rgb(static_cast<uint8_t>(5 + i)), want) << int{cases[i].component};
  }
  EXPECT_EQ(dac.Rgb(0x45), dac.Rgb(0x05));
  EXPECT_EQ(dac.Rgb(0xC5), dac.Rgb(0x05));
  // The mask picks the entry; the entries themselves stay as they were.
  dac.WritePort(VgaDac::kPixelMaskPort, 0xFF);
  EXPECT_EQ(dac.Rgb(0x45), own);
}

}  // namespace
}  // namespace platform
