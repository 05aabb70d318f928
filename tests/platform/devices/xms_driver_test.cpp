/*
 * Exercises the XMS driver the way a DOS program meets it: INT 2Fh tells whether it is there and
 * where its entry point lies, and far calls to that address do the rest, with the function in AH
 * and results in AX, BL and DX. The fixture finds the entry point and keeps a small block of
 * conventional memory in which Move builds its parameters. What a test allocates stays taken from
 * the 16384 KB pool, so the order of its calls matters.
 */
#include "platform/devices/xms_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

// A program's view of the driver: found through INT 2Fh, called far.
class XmsDriverTest : public ::testing::Test {
 protected:
  XmsDriverTest() {
    Regs in, out;
    in.ax = 0x4300;
    Interrupt(0x2F, in, out);
    EXPECT_EQ(out.al(), 0x80);
    in.ax = 0x4310;
    Interrupt(0x2F, in, out);
    entry = {out.bx, out.es};
    auto block = m->Allocate(16);
    EXPECT_TRUE(block);
    move = *block;
  }

  // BX goes in as 5A5Ah, so a BL of 0 or an error code afterwards must have been set by the
  // driver.
  Regs Call(uint8_t function, uint16_t dx = 0) {
    Regs r;
    r.set_ah(function);
    r.dx = dx;
    r.bx = 0x5A5A;
    m->FarCall(entry, r);
    return r;
  }
  uint16_t Allocate(uint16_t kb) {
    Regs r = Call(0x09, kb);
    EXPECT_EQ(r.ax, 1) << "allocating " << kb << " KB";
    return r.dx;
  }
  // With handle 0 the structure's offset field is a segment:offset pointer, not a byte offset into
  // a block.
  static uint32_t Real(FarPtr p) { return p.Packed(); }
  // Function 0Bh with the move structure in conventional memory.
  Regs Move(uint32_t length, uint16_t src_handle, uint32_t src, uint16_t dst_handle,
            uint32_t dst) {
    AddressSpace& mem = m->memory();
    // Length at 0, source handle at 4, source offset at 6, destination handle at 10 and
    // destination offset at 12: 16 bytes, just what the constructor allocated.
    mem.WriteDword(move, length);
    mem.WriteWord(move + 4, src_handle);
    mem.WriteDword(move + 6, src);
    mem.WriteWord(move + 10, dst_handle);
    mem.WriteDword(move + 12, dst);
    Regs r;
    r.ax = 0x0B00;
    r.ds = move.segment;
    r.si = move.offset;
    m->FarCall(entry, r);
    return r;
  }

  ScopedPc m;
  FarPtr entry;
  FarPtr move;
};

TEST_F(XmsDriverTest, EntryPointLiesInTheDriverSegment) {
  EXPECT_EQ(entry, m->Find<XmsDriver>()->entry());
  EXPECT_EQ(entry.segment, XmsDriver::kSegment);
  Regs r = Call(0x00);
  EXPECT_EQ(r.ax, 0x0300);
}

TEST_F(XmsDriverTest, MovesBetweenConventionalAndExtendedMemory) {
  uint16_t a = Allocate(64);
  uint16_t b = Allocate(1);
  ASSERT_NE(a, b);
  // Of the 64 bytes from offset FFF0h, 16 lie below the segment's end and 48 beyond it, so the
  // buffer has to be larger than 64 KB.
  auto buffer = m->Allocate(0x20000);
  ASSERT_TRUE(buffer);
  // The source runs across a segment's end: moves address memory linearly, without wrap.
  FarPtr src{0xFFF0, static_cast<uint16_t>(buffer->segment)};
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    m->memory().Write8(src.Linear() + static_cast<uint32_t>(i), bytes[i]);
  }

  Regs r = Move(64, 0, Real(src), a, 0xFF00);
  EXPECT_EQ(r.ax, 1);
  r = Move(64, a, 0xFF00, b, 0x100);  // extended to extended
  EXPECT_EQ(r.ax, 1);
  r = Move(64, b, 0x100, 0, Real(*buffer));
  EXPECT_EQ(r.ax, 1);
  std::vector<uint8_t> back(64);
  m->memory().CopyOut(*buffer, back.data(), 64);
  EXPECT_EQ(back, bytes);

  // Overlapping inside one block: the bytes arrive as they were before the move.
  r = Move(62, a, 0xFF00, a, 0xFF02);
  EXPECT_EQ(r.ax, 1);
  r = Move(64, a, 0xFF00, 0, Real(*buffer + 0x100));
  EXPECT_EQ(r.ax, 1);
  m->memory().CopyOut(*buffer + 0x100, back.data(), 64);
  EXPECT_EQ(back[0], bytes[0]);
  EXPECT_EQ(back[1], bytes[1]);
  // A plain ascending copy would read bytes it had already overwritten and repeat the first two
  // all the way through.
  for (size_t i = 2; i < 64; ++i) EXPECT_EQ(back[i], bytes[i - 2]) << i;
}

TEST_F(XmsDriverTest, ReportsErrorsInBlAndMovesNothing) {
  uint16_t a = Allocate(4);
  auto buffer = m->Allocate(16);
  ASSERT_TRUE(buffer);
  PokeWord(*buffer, 0x1234);
  struct Case {
    const char* what;
    uint32_t length;
    uint16_t src_handle;
    uint32_t src;
    uint16_t dst_handle;
    uint32_t dst;
    uint8_t error;
  };
  const uint32_t conv = Real(*buffer);
  // Block a has 4096 bytes: offset 4096 is the first outside it, and 2 bytes at 4095 end one past
  // it. FFFF:FFF0 is linear 10FFE0h, so 20h bytes from there pass FFFF:FFFF, which is 10FFEFh.
  const Case cases[] = {
      {"odd length", 3, 0, conv, a, 0, 0xA7},
      {"source handle never allocated", 2, 9, 0, 0, conv, 0xA3},
      {"destination handle never allocated", 2, 0, conv, 9, 0, 0xA5},
      {"source offset past the block", 2, a, 4096, 0, conv, 0xA4},
      {"destination offset past the block", 2, 0, conv, a, 4095, 0xA6},
      {"longer than the block", 4098, a, 0, 0, conv, 0xA7},
      {"conventional source beyond FFFF:FFFF", 0x20, 0, 0xFFFFFFF0, a, 0, 0xA4},
  };
  for (const Case& c : cases) {
    Regs r = Move(c.length, c.src_handle, c.src, c.dst_handle, c.dst);
    EXPECT_EQ(r.ax, 0) << c.what;
    EXPECT_EQ(r.bl(), c.error) << c.what;
  }
  EXPECT_EQ(PeekWord(*buffer), 0x1234);
  EXPECT_EQ(Move(2, a, 0, 0, conv).ax, 1);
  EXPECT_EQ(PeekWord(*buffer), 0);  // the block is still as fresh as it came

  Regs r = Call(0x0A, 77);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bl(), 0xA2);
  // Block a already holds 4 KB, so the full 16384 KB cannot be had.
  r = Call(0x09, 16384);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bl(), 0xA0);
  r = Call(0x42);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bl(), 0x80);
  // Starts at 1 because a holds one handle; empty blocks use up the rest, and the next call fails
  // for want of a handle, not of memory.
  for (int i = 1; i < XmsDriver::kHandleCount; ++i) Allocate(0);
  r = Call(0x09, 1);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bl(), 0xA1);
}

TEST_F(XmsDriverTest, QueryReportsLargestAndTotalFree) {
  Regs r = Call(0x08);
  EXPECT_EQ(r.ax, 16384);
  EXPECT_EQ(r.dx, 16384);
  EXPECT_EQ(r.bl(), 0);
  // 1000 + 8000 + 7000 KB leave 384 at the end; freeing the middle block adds a hole of 8000, 8384
  // in total.
  Allocate(1000);
  uint16_t middle = Allocate(8000);
  Allocate(7000);
  EXPECT_EQ(Call(0x0A, middle).ax, 1);
  r = Call(0x08);
  EXPECT_EQ(r.ax, 8000);  // the hole is larger than the 384 KB at the end
  EXPECT_EQ(r.dx, 8384);
  Allocate(8000);  // first fit: back into the hole
  Allocate(384);
  r = Call(0x08);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.bl(), 0xA0);
}

TEST_F(XmsDriverTest, ProgramEndFreesEveryBlock) {
  XmsDriver& xms = *m->Find<XmsDriver>();
  uint16_t a = Allocate(64);
  Allocate(100);
  EXPECT_EQ(xms.FreeKb(), 16384u - 164);
  m->ReleaseProgramResources();
  EXPECT_EQ(xms.FreeKb(), 16384u);
  EXPECT_EQ(xms.OpenHandles(), 0);
  EXPECT_EQ(Call(0x0A, a).bl(), 0xA2);
}

TEST(XmsDriver, AbsentDriverIsNotFound) {
  MachineConfig config;
  config.xms = false;
  ScopedPc m(config);
  EXPECT_EQ(m->Find<XmsDriver>(), nullptr);
  Regs in, out;
  in.ax = 0x4300;
  Interrupt(0x2F, in, out);
  EXPECT_NE(out.al(), 0x80);
  // ES:BX go in with marker values; finding them unchanged shows that no entry point was returned.
  in.ax = 0x4310;
  in.es = 0x1234;
  in.bx = 0x5678;
  Interrupt(0x2F, in, out);
  EXPECT_EQ(out.es, 0x1234);
  EXPECT_EQ(out.bx, 0x5678);
}

}  // namespace
}  // namespace platform
