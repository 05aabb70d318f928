/*
 * Drives the expanded-memory driver as a program would, through INT 67h, and checks the status in
 * AH, the page counts and the bytes visible through the page frame. Handles obtained by allocation
 * feed the later map and release calls, and peeks and pokes at the frame show which page is mapped
 * where. Each test builds its own machine, which must exist before the helpers are called because
 * they name no machine themselves.
 */
#include "platform/devices/ems_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

Regs Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Regs in, out;
  in.ax = ax;
  in.bx = bx;
  in.dx = dx;
  Interrupt(0x67, in, out);
  return out;
}

// A failed allocation is reported without ending the test, so the caller still gets whatever DX
// held.
uint16_t Allocate(uint16_t pages) {
  Regs r = Ems(0x4300, pages);
  EXPECT_EQ(r.ah(), 0) << "allocating " << pages << " pages";
  return r.dx;
}

// A FarPtr takes the offset first, then the segment.
constexpr FarPtr kFrame{0, EmsDriver::kFrameSegment};

TEST(EmsDriver, ReportsItsStatusesInAh) {
  MachineConfig config;
  config.ems_kb = 160;  // 10 pages
  ScopedPc m(config);

  Regs r = Ems(0x4200);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, 10);
  EXPECT_EQ(r.dx, 10);
  uint16_t h = Allocate(6);
  EXPECT_NE(h, 0);
  EXPECT_EQ(Ems(0x4200).bx, 4);

  struct Case {
    const char* what;
    uint16_t ax, bx, dx;
    uint8_t status;
  };
  // With 6 of 10 pages taken, 11 exceeds the total while 5 exceeds only the 4 still free, hence
  // two different statuses. The handle's logical pages run from 0 to 5, so 6 is the first one
  // beyond it.
  const Case cases[] = {
      {"more pages than the total", 0x4300, 11, 0, 0x87},
      {"more pages than are free", 0x4300, 5, 0, 0x88},
      {"zero pages", 0x4300, 0, 0, 0x89},
      {"map with a handle never allocated", 0x4400, 0, 7, 0x83},
      {"map a logical page beyond the handle", 0x4400, 6, h, 0x8A},
      {"map into physical page 4", 0x4404, 0, h, 0x8B},
      {"release a handle never allocated", 0x4500, 0, 99, 0x83},
      {"mappable array subfunction 2", 0x5802, 0, 0, 0x8F},
      {"a function the driver lacks", 0x5A00, 0, 0, 0x84},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ems(c.ax, c.bx, c.dx).ah(), c.status) << c.what;
  }
  EXPECT_EQ(Ems(0x4200).bx, 4);  // failed calls took nothing

  EXPECT_EQ(Ems(0x4500, 0, h).ax, 0);
  EXPECT_EQ(Ems(0x4500, 0, h).ah(), 0x83);  // released once only
  EXPECT_EQ(Ems(0x4200).bx, 10);
  EXPECT_EQ(Ems(0x4500, 0, 0).ah(), 0);  // the system handle is emptied, never closed

  r = Ems(0x4600);
  EXPECT_EQ(r.ah(), 0);
  // The version is packed as two decimal digits, 40h for 4.0.
  EXPECT_EQ(r.al(), 0x40);
  EXPECT_EQ(Ems(0x4000).ah(), 0);
}

TEST(EmsDriver, MappingIsLiveThroughThePageFrame) {
  ScopedPc m;
  Regs r = Ems(0x4100);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, 0xD000);
  EXPECT_EQ(PeekByte(kFrame), 0xFF);  // nothing mapped yet

  uint16_t a = Allocate(2);
  uint16_t b = Allocate(1);
  // For function 44h, AL is the physical page, BX the logical page and DX the handle.
  EXPECT_EQ(Ems(0x4400, 0, a).ax, 0);
  PokeByte(kFrame + 0x10, 0x11);
  // The low byte goes first: 22h lands at 3FFFh, inside the mapped page, and 33h at 4000h, where
  // no page is mapped yet.
  PokeWord(kFrame + 0x3FFF, 0x3322);  // the last byte of physical page 0 and the first of page 1
  // Each page mapped here in turn gets a different byte at offset 10h, so a later peek there tells
  // which one is showing.
  EXPECT_EQ(Ems(0x4400, 1, a).ah(), 0);
  PokeByte(kFrame + 0x10, 0x44);
  EXPECT_EQ(Ems(0x4400, 0, b).ah(), 0);
  PokeByte(kFrame + 0x10, 0x55);

  // The same logical page in two physical pages: one page, seen twice.
  EXPECT_EQ(Ems(0x4403, 0, a).ah(), 0);
  // C00h paragraphs are C000h bytes, three pages of 16 KB.
  FarPtr page3{0, EmsDriver::kFrameSegment + 0xC00};
  EXPECT_EQ(PeekByte(page3 + 0x10), 0x11);
  EXPECT_EQ(PeekByte(page3 + 0x3FFF), 0x22);
  PokeByte(page3 + 0x20, 0x66);
  EXPECT_EQ(Ems(0x4400, 0, a).ah(), 0);
  EXPECT_EQ(PeekByte(kFrame + 0x20), 0x66);
  EXPECT_EQ(Ems(0x4401, 1, a).ah(), 0);
  EXPECT_EQ(PeekByte(kFrame + 0x4010), 0x44);
  EXPECT_EQ(Ems(0x4401, 0, b).ah(), 0);
  EXPECT_EQ(PeekByte(kFrame + 0x4010), 0x55);
  // The byte written across into physical page 1 went to whatever page 1 showed then: nothing.
  EXPECT_EQ(Ems(0x4400, 1, a).ah(), 0);
  EXPECT_EQ(PeekByte(kFrame), 0);

  // Logical page FFFFh unmaps: the physical page shows nothing.
  EXPECT_EQ(Ems(0x4403, 0xFFFF, a).ah(), 0);
  EXPECT_EQ(PeekByte(page3 + 0x10), 0xFF);

  // Releasing a handle takes its pages out of the frame.
  EXPECT_EQ(Ems(0x4400, 0, a).ah(), 0);
  EXPECT_EQ(Ems(0x4500, 0, a).ah(), 0);
  EXPECT_EQ(PeekByte(kFrame + 0x10), 0xFF);
  EXPECT_EQ(PeekByte(kFrame + 0x4010), 0x55);  // b's page stays
}

TEST(EmsDriver, ListsTheMappablePagesInSegmentOrder) {
  ScopedPc m;
  // Four entries of 4 bytes: a segment word, then the physical page number.
  auto buffer = m->Allocate(16);
  ASSERT_TRUE(buffer);
  Regs in, out;
  // Subfunction 1 returns just the count in CX; subfunction 0 also fills the table at ES:DI.
  in.ax = 0x5801;
  Interrupt(0x67, in, out);
  EXPECT_EQ(out.ah(), 0);
  EXPECT_EQ(out.cx, 4);
  in.ax = 0x5800;
  in.es = buffer->segment;
  in.di = buffer->offset;
  Interrupt(0x67, in, out);
  EXPECT_EQ(out.ax, 0);
  EXPECT_EQ(out.cx, 4);
  for (uint16_t p = 0; p < 4; ++p) {
    EXPECT_EQ(PeekWord(*buffer + 4 * p), 0xD000 + 0x400 * p);
    EXPECT_EQ(PeekWord(*buffer + 4 * p + 2), p);
  }
}

TEST(EmsDriver, VectorSegmentCarriesTheDeviceName) {
  {
    ScopedPc m;
    m->AttachProbe();
    FarPtr vector = m->interrupts().GetVector(0x67);
    EXPECT_EQ(vector.segment, EmsDriver::kSegment);
    std::string name(8, ' ');
    // Offset 10 is the name field of a DOS device header, where programs look to detect the
    // driver.
    m->memory().CopyOut({10, vector.segment}, name.data(), 8);
    EXPECT_EQ(name, "EMMXXXX0");
  }
  {
    MachineConfig config;
    config.ems = false;
    ScopedPc m(config);
    m->AttachProbe();
    EXPECT_EQ(m->interrupts().GetVector(0x67), FarPtr{});
    EXPECT_EQ(m->Find<EmsDriver>(), nullptr);
    Regs r = Ems(0x4300, 1);
    EXPECT_EQ(r.ax, 0x4300);  // nobody answers
    EXPECT_EQ(m->UnservedCalls(0x67), 1u);
  }
}

TEST(EmsDriver, ProgramEndReleasesEveryHandle) {
  ScopedPc m;
  EmsDriver& ems = *m->Find<EmsDriver>();
  uint16_t total = ems.TotalPages();
  EXPECT_EQ(total, 256);
  uint16_t h = Allocate(10);
  Allocate(3);
  Allocate(1);
  // A page is left mapped so that the program's end has to clear the frame as well as free the
  // handles.
  EXPECT_EQ(Ems(0x4400, 0, h).ah(), 0);
  PokeByte(kFrame, 1);
  // 10 + 3 + 1 pages are in use.
  EXPECT_EQ(Ems(0x4200).bx, total - 14);

  m->ReleaseProgramResources();
  EXPECT_EQ(Ems(0x4200).bx, total);
  EXPECT_EQ(ems.OpenHandles(), 1);  // the system handle
  EXPECT_EQ(PeekByte(kFrame), 0xFF);
  EXPECT_EQ(Ems(0x4400, 0, h).ah(), 0x83);
}

}  // namespace
}  // namespace platform
