/*
 * Runs the expanded-memory requests against an emulated PC and checks their answers, the
 * interrupts they issue and the way they fail. Tests that need only a machine build a ScopedPc;
 * those where a request gives up build a PcRig, whose ExpectEnd runs the call that ends the
 * program while its front end gathers the console text. The machine and its counters outlive such
 * an end, so a test can go on making requests and compare counts taken before and after.
 */
#include "ems/ems.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/devices/ems_driver.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "support/pc_rig.h"

namespace ems {
namespace {

using platform::EmsDriver;

// Pages are 16 KB, so 64 gives 4 pages and 1024 gives 64.
platform::MachineConfig EmsKb(uint32_t kb) {
  platform::MachineConfig config;
  config.ems_kb = kb;
  return config;
}

// AX 0003h on interrupt 10h sets 80-column text mode. The count runs for the machine's whole life,
// so tests compare it with an earlier reading.
uint64_t TextModeSets(platform::Machine& m) { return m.CallsAx(0x10, 0x0003); }

// A driver of another version answering in front of the real one, in the driver's own segment
// so that its device header is still found.
void InterposeDriver(platform::Machine& m, std::function<bool(platform::Regs&)> answer) {
  // Taken before the vector is replaced: requests that answer() turns down by returning false go
  // on to this address with their registers.
  platform::FarPtr real = m.interrupts().GetVector(0x67);
  platform::FarPtr entry{0x0100, EmsDriver::kSegment};
  m.interrupts().AddEntryPoint(entry, [&m, real, answer](platform::Regs& r) {
    if (!answer(r)) m.FarCall(real, r);
  });
  m.interrupts().SetVector(0x67, entry);
}

TEST(EmsPresent, FindsTheDeviceHeader) {
  platform::ScopedPc m;
  m->AttachProbe();
  EXPECT_EQ(EmsPresent(), -1);
  // The check only reads memory; interrupt 67h may be called only once a driver is known to be
  // there.
  EXPECT_EQ(m->Calls(0x67), 0u);
}

TEST(EmsPresent, OtherBytesAtTheVectorsSegmentAreNoDriver) {
  platform::MachineConfig no_ems;
  no_ems.ems = false;
  {
    platform::ScopedPc m(no_ems);
    EXPECT_EQ(m->interrupts().GetVector(0x67), (platform::FarPtr{}));
    EXPECT_EQ(EmsPresent(), 0);  // reads the interrupt table at 0000:000A
  }
  {
    platform::ScopedPc m;
    m->interrupts().SetVector(0x67, {0x0020, 0x2000});
    // The name is looked for at offset 10 of the vector's segment, whatever the vector's own
    // offset (20h here). Only the last of the eight characters differs, so a shorter comparison
    // would fail here.
    m->memory().CopyIn({10, 0x2000}, "EMMXXXX1", 8);
    EXPECT_EQ(EmsPresent(), 0);
    m->memory().CopyIn({10, 0x2000}, "EMMXXXX0", 8);
    EXPECT_EQ(EmsPresent(), -1);
  }
}

TEST(EmsAllocate, RequestsOnePageMoreThanTheWholePages) {
  platform::ScopedPc m;
  EmsDriver* driver = m->Find<EmsDriver>();
  struct Case {
    int32_t bytes;
    uint16_t pages;
  };
  // Pages are bytes / 16384 rounded down, plus one: 153600 gives 9 + 1 = 10, and an exact 16384
  // still gives 1 + 1 = 2. The handles are kept, so the free count is read anew for each case.
  for (Case c : {Case{153600, 10}, Case{16384, 2}, Case{16383, 1}, Case{0, 1}}) {
    uint16_t free_before = driver->FreePages();
    int16_t handle = EmsAllocate(c.bytes);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(free_before - driver->FreePages(), c.pages) << c.bytes;
  }
}

TEST(EmsAllocate, MoreThanTheSystemHasIsFatal) {
  support::PcRig rig(EmsKb(64));  // 4 pages in all
  uint64_t text_modes = TextModeSets(*rig.machine);
  std::string console = rig.ExpectEnd([] { EmsAllocate(153600); });
  EXPECT_EQ(console, "Error:Out of expanded memory\r\n");
  EXPECT_GT(TextModeSets(*rig.machine), text_modes);
  EXPECT_EQ(svga::ModeInfoWord(svga::kXResolution), 0);
}

TEST(EmsAllocate, FewerFreeThanAskedRestoresTextAndReturnsZero) {
  support::PcRig rig(EmsKb(64));
  // 49151 / 16384 is 2, plus one makes 3 pages, which leaves one free.
  ASSERT_GT(EmsAllocate(3 * 16384 - 1), 0);  // 3 of the 4 pages
  uint64_t text_modes = TextModeSets(*rig.machine);
  // Two pages are within the system's four, so this is not the fatal case: the caller gets 0 with
  // no message and has to check for it.
  EXPECT_EQ(EmsAllocate(16384), 0);  // 2 pages: status 88h
  EXPECT_GT(TextModeSets(*rig.machine), text_modes);
  EXPECT_EQ(rig.front_end.console, "");
}

TEST(EmsRequests, WithoutADriverNoRequestIsMade) {
  platform::MachineConfig config;
  config.ems = false;
  support::PcRig rig(config);
  std::string console = rig.ExpectEnd([] { EmsAllocate(153600); });
  EXPECT_EQ(console, "EMM:Critical Error\r\n");
  EXPECT_EQ(rig.machine->Calls(0x67), 0u);

  rig.front_end.console.clear();
  rig.ExpectEnd([] { EmsPageFrame(); });
  rig.ExpectEnd([] { EmsVersion(); });
  rig.ExpectEnd([] { EmsMappableTable({0, 0x2000}); });
  EXPECT_EQ(rig.front_end.console,
            "EMM:Critical Error\r\nEMM:Critical Error\r\nEMM:Critical Error\r\n");
  EXPECT_EQ(rig.machine->Calls(0x67), 0u);
}

// The characters of the text screen's top row, blanks at the end dropped.
std::string TopTextRow() {
  std::string row;
  for (uint16_t column = 0; column < 80; ++column) {
    // A text cell is two bytes, the character at the even offset and its attribute after it.
    row += static_cast<char>(platform::PeekByte({static_cast<uint16_t>(2 * column), 0xB800}));
  }
  // The length 2 keeps the zero byte in the set of blanks. On an empty row the search gives npos,
  // and npos + 1 wraps to 0, so the result is an empty string.
  return row.substr(0, row.find_last_not_of(std::string(" \0", 2)) + 1);
}

TEST(EmsRequests, FatalMessagesComeOnTheTextScreenWithoutAKeyWait) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* line;
  } cases[] = {
      {"too few pages in the system", [] { EmsAllocate(153600); }, "Error:Out of expanded memory"},
      {"a refused request", [] { EmsRelease(77); }, "EMM:Critical Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::PcRig rig(EmsKb(64));
    rig.PushKey();  // a wait would take it
    rig.ExpectEnd(c.call);
    EXPECT_EQ(rig.front_end.console, std::string(c.line) + "\r\n");
    // Setting the mode clears the screen, so a line printed before it would be gone from the top
    // row.
    EXPECT_EQ(TopTextRow(), c.line) << "the text screen comes back before the line";
    EXPECT_EQ(rig.machine->CallsAh(0x16, 0x00), 0u);
  }
}

TEST(EmsRequests, AnswerFromTheDriver) {
  platform::ScopedPc m(EmsKb(1024));
  // As a signed 16-bit number D000h would be negative, hence the cast.
  EXPECT_EQ(static_cast<uint16_t>(EmsPageFrame()), 0xD000);
  EXPECT_EQ(EmsTotalPages(), 64);
  EXPECT_EQ(EmsFreePages(), 64);
  EXPECT_EQ(EmsMappableCount(), 4);
  EXPECT_FLOAT_EQ(EmsVersion(), 4.0f);

  platform::FarPtr table = *m->Allocate(16);
  EmsMappableTable(table);
  EXPECT_EQ(m->memory().ReadWord(table), 0xD000);
  // Each entry is two words, segment then physical page number. The fourth starts at byte 12:
  // D000h + 3 * 400h = DC00h, page 3.
  EXPECT_EQ(m->memory().ReadWord(table + 12), 0xDC00);
  EXPECT_EQ(m->memory().ReadWord(table + 14), 3);

  int16_t handle = EmsAllocate(40000);  // 3 pages
  EXPECT_EQ(EmsFreePages(), 61);
  // The arguments are handle, physical page, logical page. The last logical page is written
  // through physical page 1, at offset 4000h, then mapped to physical page 0, where the same byte
  // must show at offset 0.
  EmsMapHandlePage(handle, 1, 2);
  m->memory().WriteByte({0x4000, 0xD000}, 0x5A);
  EmsMapHandlePage(handle, 0, 2);
  EXPECT_EQ(m->memory().ReadByte({0x0000, 0xD000}), 0x5A);
  EmsRelease(handle);
  EXPECT_EQ(EmsFreePages(), 64);
}

TEST(EmsRequests, DriverRefusalsAreCritical) {
  support::PcRig rig;
  uint64_t text_modes = TextModeSets(*rig.machine);
  rig.ExpectEnd([] { EmsRelease(77); });
  EXPECT_GT(TextModeSets(*rig.machine), text_modes);
  int16_t handle = EmsAllocate(100);
  rig.ExpectEnd([&] { EmsMapHandlePage(handle, 0, 1); });  // one page only
  rig.ExpectEnd([&] { EmsMapHandlePage(handle, 4, 0); });  // four physical pages
  EXPECT_EQ(rig.front_end.console,
            "EMM:Critical Error\r\nEMM:Critical Error\r\nEMM:Critical Error\r\n");
}

TEST(EmsRequests, APhysicalPageOutsideTheFrameIsNoOtherRequest) {
  // Added to 4400h, -1 would be 43h (allocate) and 256 would be 45h (release the handle).
  for (int16_t page : {int16_t{-1}, int16_t{256}, int16_t{4}, int16_t{255}}) {
    SCOPED_TRACE(page);
    support::PcRig rig;
    int16_t handle = EmsAllocate(100);
    // Read after the allocation, so a stray allocate or release would change it.
    const int16_t free_pages = EmsFreePages();
    rig.ExpectEnd([&] { EmsMapHandlePage(handle, page, 0); });
    EXPECT_EQ(rig.front_end.console, "EMM:Critical Error\r\n");
    EXPECT_EQ(rig.machine->CallsAh(0x67, 0x43), 1u);  // the allocation above only
    EXPECT_EQ(rig.machine->CallsAh(0x67, 0x45), 0u);
    EXPECT_EQ(EmsFreePages(), free_pages);
    EmsRelease(handle);  // still this program's
  }
}

TEST(EmsRequests, AVersionThreeTwoDriver) {
  support::PcRig rig;
  platform::Machine& m = *rig.machine;
  InterposeDriver(m, [](platform::Regs& r) {
    if (r.ah() == 0x46) {
      // AH 0 reports success, and AL holds the version as two decimal digits, 32h for 3.2.
      r.ax = 0x0032;
      return true;
    }
    if (r.ah() == 0x58) {
      r.set_ah(0x84);  // function not defined in 3.2
      return true;
    }
    return false;
  });
  EXPECT_FLOAT_EQ(EmsVersion(), 3.2f);
  EXPECT_GT(EmsAllocate(1), 0);  // the rest still reaches the driver
  uint64_t text_modes = TextModeSets(m);
  rig.ExpectEnd([] { EmsMappableTable({0, 0x2000}); });
  EXPECT_EQ(rig.front_end.console, "EMM:Critical Error\r\n");
  EXPECT_EQ(TextModeSets(m), text_modes);  // the screen is left as it is
}

}  // namespace
}  // namespace ems
