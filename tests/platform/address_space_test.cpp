/*
 * Checks how real-mode far pointers, written offset first and then segment, reach host buffers
 * mapped at linear addresses. Each test starts with a fresh AddressSpace and compares bytes after
 * the access.
 */
#include "platform/machine/address_space.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(AddressSpace, UnbackedPagesReadFFAndDropWrites) {
  AddressSpace space;
  space.WriteByte({0x10, 0x2000}, 5);
  EXPECT_EQ(space.ReadByte({0x10, 0x2000}), 0xFF);
}

TEST(AddressSpace, OffsetWrapsInsideTheSegment) {
  AddressSpace space;
  std::vector<uint8_t> ram(0x20000, 0);
  space.Map(0x10000, 0x20000, ram.data(), true);
  // AA lands on linear 1FFFFh, the segment's last byte; a carry past it would put BB in
  // ram[0x10000].
  space.WriteWord({0xFFFF, 0x1000}, 0xBBAA);
  EXPECT_EQ(ram[0xFFFF], 0xAA);
  EXPECT_EQ(ram[0x0000], 0xBB);  // wrapped to offset 0 of segment 1000h
  EXPECT_EQ(ram[0x10000], 0x00);
}

TEST(AddressSpace, BlockOperationsCrossPagesAndStores) {
  AddressSpace space;
  std::vector<uint8_t> a(0x1000, 0), b(0x1000, 0);
  space.Map(0x5000, 0x1000, a.data(), true);
  space.Map(0x6000, 0x1000, b.data(), true);
  std::vector<uint8_t> src(32);
  for (int i = 0; i < 32; ++i) src[i] = static_cast<uint8_t>(i + 1);
  // Linear 5000h + FF0h = 5FF0h, so 16 bytes fill the end of a and 16 start b.
  space.CopyIn({0x0FF0, 0x0500}, src.data(), 32);
  EXPECT_EQ(a[0xFF0], 1);
  EXPECT_EQ(a[0xFFF], 16);
  EXPECT_EQ(b[0], 17);
  EXPECT_EQ(b[15], 32);
  std::vector<uint8_t> back(32);
  space.CopyOut({0x0FF0, 0x0500}, back.data(), 32);
  EXPECT_EQ(back, src);
  space.Fill({0x0FF8, 0x0500}, 0xEE, 16);
  EXPECT_EQ(a[0xFF7], 8);
  EXPECT_EQ(a[0xFF8], 0xEE);
  EXPECT_EQ(b[7], 0xEE);
  EXPECT_EQ(b[8], 25);
}

TEST(AddressSpace, ReadOnlyStoreKeepsItsBytes) {
  AddressSpace space;
  std::vector<uint8_t> rom(0x1000, 0x42);
  space.Map(0xF0000, 0x1000, rom.data(), false);
  space.Fill({0, 0xF000}, 0, 16);
  EXPECT_EQ(space.ReadByte({0, 0xF000}), 0x42);
}

TEST(AddressSpace, ForwardMoveOverlappingItsDestinationRepeatsBytes) {
  AddressSpace space;
  std::vector<uint8_t> ram(0x1000, 0);
  space.Map(0, 0x1000, ram.data(), true);
  ram[0] = 7;
  ram[1] = 9;
  // The destination comes first. Copying must run upwards and reread its own output: offset 4
  // takes the 7 just stored at offset 2, where memmove would leave zeros from offset 4.
  space.Copy({2, 0}, {0, 0}, 6);
  EXPECT_EQ((std::vector<uint8_t>(ram.begin(), ram.begin() + 8)),
            (std::vector<uint8_t>{7, 9, 7, 9, 7, 9, 7, 9}));
}

}  // namespace
}  // namespace platform
