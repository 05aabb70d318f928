#include "platform/machine/address_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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
  space.Copy({2, 0}, {0, 0}, 6);
  EXPECT_EQ((std::vector<uint8_t>(ram.begin(), ram.begin() + 8)),
            (std::vector<uint8_t>{7, 9, 7, 9, 7, 9, 7, 9}));
}

// Direct runs: one run of host memory at one speed, or nothing (and nothing charged).
TEST(AddressSpace, DirectRunsAreOneStoreAtOneSpeedChargedAsTheirBytes) {
  AddressSpace space;
  std::vector<uint8_t> ram(0x3000, 0), other(0x1000, 0), rom(0x1000, 0x42);
  space.Map(0x10000, 0x2000, ram.data(), true);       // 1000:0000, two pages of one store
  space.Map(0x12000, 0x1000, other.data(), true);     // a store of its own after them
  space.Map(0x13000, 0x1000, rom.data(), false);
  space.Map(0x14000, 0x1000, ram.data() + 0x2000, true);
  std::vector<uint8_t> big(0x4000, 0), inset(0x1000, 0);
  space.Map(0x40000, 0x4000, big.data(), true);       // 4000:0000, four pages of one store ...
  space.Map(0x41000, 0x1000, inset.data(), true);     // ... the second backed anew
  space.Map(0x50000, 0x1000, big.data(), true);       // 5000:0000, one store page by page
  space.Map(0x51000, 0x1000, big.data() + 0x1000, true);
  space.SetSpeed(0, AddressSpace::kSize, 3, 5);
  space.SetSpeed(0x14000, 0x1000, 7, 11);            // the same store, another bus
  space.SetSpeed(0x43000, 0x1000, 7, 11);
  struct Case {
    const char* what;
    FarPtr at;
    uint32_t count;
    const uint8_t* read;  // what ReadDirect gives, nullptr for none
    bool writable;
  };
  const Case cases[] = {
      {"inside a page", {0x0010, 0x1000}, 100, ram.data() + 0x10, true},
      {"across two pages of one store", {0x0F80, 0x1000}, 0x100, ram.data() + 0xF80, true},
      {"across two stores", {0x1F80, 0x1000}, 0x100, nullptr, false},
      {"read-only", {0x3000, 0x1000}, 16, rom.data(), false},
      {"the same store at another speed", {0x2F80, 0x1100}, 0x100, nullptr, false},
      {"unbacked", {0, 0x2000}, 16, nullptr, false},
      {"an offset that would wrap", {0xFFF0, 0x1000}, 0x20, nullptr, false},
      {"no bytes", {0x0010, 0x1000}, 0, nullptr, false},
      {"into a page backed anew", {0x0F80, 0x4000}, 0x100, nullptr, false},
      {"out of a page backed anew", {0x1F80, 0x4000}, 0x100, nullptr, false},
      {"into another bus", {0x2F80, 0x4000}, 0x100, nullptr, false},
      {"a store mapped page by page", {0x0F80, 0x5000}, 0x100, big.data() + 0xF80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    space.TakeTraffic();
    EXPECT_EQ(space.ReadDirect(c.at, c.count), c.read);
    EXPECT_EQ(space.TakeTraffic(), c.read ? uint64_t{c.count} * 3 : 0);
    EXPECT_EQ(space.WriteDirect(c.at, c.count) != nullptr, c.writable);
    EXPECT_EQ(space.TakeTraffic(), c.writable ? uint64_t{c.count} * 5 : 0);
    const AddressSpace::View view = space.ViewOf(c.at, c.count);
    EXPECT_EQ(view.data, c.read);
    EXPECT_EQ(view.writable, c.writable);
    EXPECT_EQ(space.TakeTraffic(), 0u);  // a view charges nothing
  }
}

TEST(AddressSpace, BlockMovesChargeEachByteAtItsBusWhicheverWayTheyGo) {
  AddressSpace space;
  std::vector<uint8_t> a(0x2000, 1), b(0x1000, 2);
  space.Map(0x20000, 0x2000, a.data(), true);
  space.Map(0x22000, 0x1000, b.data(), true);
  space.SetSpeed(0, AddressSpace::kSize, 3, 5);
  space.SetSpeed(0x22000, 0x1000, 7, 11);
  std::vector<uint8_t> bytes(0x1800, 9);
  // One run of one store, then the same length across two stores at two speeds.
  for (FarPtr at : {FarPtr{0x0400, 0x2000}, FarPtr{0x1400, 0x2000}}) {
    const uint64_t in_a = std::min<uint64_t>(0x2000 - at.offset, 0x1800);
    const uint64_t in_b = 0x1800 - in_a;
    space.TakeTraffic();
    space.Fill(at, 4, 0x1800);
    EXPECT_EQ(space.TakeTraffic(), in_a * 5 + in_b * 11);
    space.CopyIn(at, bytes.data(), 0x1800);
    EXPECT_EQ(space.TakeTraffic(), in_a * 5 + in_b * 11);
    space.CopyOut(at, bytes.data(), 0x1800);
    EXPECT_EQ(space.TakeTraffic(), in_a * 3 + in_b * 7);
  }
  // A forward move over its own bytes across two pages of one store repeats them, as byte by
  // byte.
  a[0x0FFE] = 6;
  a[0x0FFF] = 8;
  space.Copy({0x1000, 0x2000}, {0x0FFE, 0x2000}, 6);
  EXPECT_EQ((std::vector<uint8_t>(a.begin() + 0xFFE, a.begin() + 0x1006)),
            (std::vector<uint8_t>{6, 8, 6, 8, 6, 8, 6, 8}));
  EXPECT_EQ(space.TakeTraffic(), 6u * (3 + 5));
}

TEST(AddressSpace, EveryMapChangeIsANewGenerationOfTheAreasItTouches) {
  AddressSpace one;
  std::vector<uint8_t> ram(0x20000);
  one.Map(0, 0x1000, ram.data(), true);
  // A change within a range, or in a 64 KB area it shares, is a new generation of it; one in
  // other areas is not.
  struct Change {
    const char* what;
    std::function<void()> make;
    bool seen_at_d0000;  // by a view of D0000h..D3FFFh
    bool seen_at_c8000;  // by a view of C8000h..D7FFFh, across two areas
  };
  const std::vector<Change> changes = {
      {"a map at D4000h", [&] { one.Map(0xD4000, 0x4000, ram.data(), true); }, true, true},
      {"a map at E0000h", [&] { one.Map(0xE0000, 0x4000, ram.data(), true); }, false, false},
      {"a map at C0000h", [&] { one.Map(0xC0000, 0x1000, ram.data(), true); }, false, true},
      {"speeds of D3000h", [&] { one.SetSpeed(0xD3000, 0x1000, 1, 1); }, true, true},
      {"an unmap at A0000h", [&] { one.Unmap(0xA0000, 0x10000); }, false, false},
      {"an unmap of CF000h..D0FFFh", [&] { one.Unmap(0xCF000, 0x2000); }, true, true},
  };
  for (const Change& change : changes) {
    const uint64_t d0000 = one.MapGeneration(0xD0000, 0x4000);
    const uint64_t c8000 = one.MapGeneration(0xC8000, 0x10000);
    change.make();
    EXPECT_EQ(one.MapGeneration(0xD0000, 0x4000) != d0000, change.seen_at_d0000) << change.what;
    EXPECT_EQ(one.MapGeneration(0xC8000, 0x10000) != c8000, change.seen_at_c8000) << change.what;
  }
}

// Which pages a device keeping a copy of its store must look at again: those written since it
// last asked, by any way of writing, and those handed out in a writable view since mapped.
TEST(AddressSpace, TakeWrittenFindsEveryWriteOnceAndViewsUntilTheNextMap) {
  // 3F000h..42FFFh: pages 3Fh..42h, across a word of the page bits.
  constexpr uint32_t kBase = 0x3F000, kSize = 0x4000;
  struct Case {
    const char* what;
    std::function<void(AddressSpace&)> write;
    uint64_t pages;  // bit i: page kBase / 4096 + i
    bool sticky;     // still written at the next question
  } cases[] = {
      {"nothing", [](AddressSpace&) {}, 0, false},
      {"a byte", [](AddressSpace& s) { s.WriteByte({0x0010, 0x4000}, 1); }, 0b0010, false},
      {"a word across pages", [](AddressSpace& s) { s.WriteWord({0x0FFF, 0x3F00}, 1); }, 0b0011, false},
      {"a fill over the ROM page", [](AddressSpace& s) { s.Fill({0x0800, 0x3F00}, 7, 0x2000); },
       0b0011, false},
      {"bytes copied in", [](AddressSpace& s) {
         const uint8_t bytes[3] = {1, 2, 3};
         s.CopyIn({0x2FFF, 0x4000}, bytes, 3);
       }, 0b1000, false},
      {"a move inside", [](AddressSpace& s) { s.Copy({0, 0x4000}, {0, 0x3F00}, 16); }, 0b0010, false},
      {"a direct run", [](AddressSpace& s) { s.WriteDirect({0, 0x4200}, 4); }, 0b1000, false},
      {"a writable view", [](AddressSpace& s) { s.ViewOf({0, 0x4000}, 0x1000); }, 0b0010, true},
      {"a read", [](AddressSpace& s) { s.ReadByte({0, 0x4000}); }, 0, false},
      {"a write to ROM", [](AddressSpace& s) { s.WriteByte({0, 0x4100}, 1); }, 0, false},
  };
  for (const Case& c : cases) {
    AddressSpace space;
    std::vector<uint8_t> ram(kSize, 0);
    space.Map(kBase, kSize, ram.data(), true);
    space.Map(0x41000, 0x1000, ram.data() + 0x2000, false);  // page 41h read-only
    c.write(space);
    EXPECT_EQ(space.TakeWrittenPages(kBase, kSize), c.pages) << c.what;
    EXPECT_EQ(space.TakeWrittenPages(kBase, kSize), c.sticky ? c.pages : 0) << c.what;
    space.Map(kBase, kSize, ram.data(), true);
    EXPECT_EQ(space.TakeWrittenPages(kBase, kSize), 0u) << c.what << ", mapped again";
  }
}

}  // namespace
}  // namespace platform
