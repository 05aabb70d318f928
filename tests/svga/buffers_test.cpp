/*
 * Checks saving, restoring and drawing into off-screen buffers, and the XMS block that keeps their
 * sizes, their keys and the loaded font. Pixels live in EMS, while the tests read the size and key
 * tables back from XMS. Each fixture test starts with a patterned 640x480 screen; most then save
 * or define a buffer, clear the page and compare what returns. The later tests call the XMS
 * wrappers directly and repeat the buffer work on machines where the store cannot be had.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/xms_driver.h"
#include "platform/machine/machine.h"
#include "support/pc_rig.h"
#include "svga/svga.h"
#include "svga/svga_fixture.h"
#include "video/video.h"

namespace svga {
namespace {

// One column changes the value by 3 and one row by 5, modulo 251, so a copy shifted by either
// shows up.
uint8_t Pattern(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 251); }

// EMS straight from the driver, as the expanded memory manager would ask for it.
int16_t AllocateEms(int32_t bytes) {
  platform::Regs in, out;
  in.ax = 0x4300;
  // One page more than the whole pages in `bytes`: 153600 gives 9 + 1 = 10 pages, or 163840 bytes.
  // That also covers the 641 x 241 = 154481 bytes the sky test saves.
  in.bx = static_cast<uint16_t>(bytes / 16384 + 1);
  platform::Interrupt(0x67, in, out);
  EXPECT_EQ(out.ah(), 0);
  return static_cast<int16_t>(out.dx);
}

// The EMS and XMS readers go to the drivers' memory, so a test can check what was stored without
// relying on the restore functions.
class Buffers : public svga_test::SvgaTest {
 protected:
  explicit Buffers(platform::MachineConfig config = {}) : SvgaTest(std::move(config)) {}

  void SetUp() override {
    SetMode640x480();
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) Pixel(x, y) = Pattern(x, y);
    }
  }

  // A byte of an EMS handle's memory, read through physical page 3.
  uint8_t EmsByte(int16_t handle, uint32_t offset) {
    // Function 44h maps the 16 KB page holding `offset` at D000:C000, 3 x 16384 bytes into the
    // page frame. Offset 154479 is byte 7023 of logical page 9.
    platform::Regs in, out;
    in.ax = 0x4403;
    in.bx = static_cast<uint16_t>(offset / 16384);
    in.dx = static_cast<uint16_t>(handle);
    platform::Interrupt(0x67, in, out);
    return platform::PeekByte({static_cast<uint16_t>(0xC000 + offset % 16384), 0xD000});
  }
  // A size or key entry of the XMS block.
  int16_t Entry(uint32_t offset) {
    // An XMS move needs a conventional destination, so each call allocates a fresh word for it.
    // Entries are 16 bits wide, hence the doubled handles and keys in the callers' offsets.
    platform::FarPtr word = *machine().Allocate(2);
    XmsGet(State().XmsHandle, word.Packed(), 2, offset);
    return static_cast<int16_t>(platform::PeekWord(word));
  }
};

TEST_F(Buffers, SaveAndRestoreTheSky) {
  int16_t handle = AllocateEms(153600);
  SaveScreenRect(0, 0, 640, 240, handle);
  // The tables hold the largest x and y, not the width and height: 640 and 240 stand for 641
  // columns and 241 rows.
  EXPECT_EQ(Entry(kLargestXTable + 2 * handle), 640);
  EXPECT_EQ(Entry(kLargestYTable + 2 * handle), 240);
  // 641 bytes a row; the off-screen last column is not copied.
  EXPECT_EQ(EmsByte(handle, 0), Pattern(0, 0));
  EXPECT_EQ(EmsByte(handle, 641 + 5), Pattern(5, 1));
  EXPECT_EQ(EmsByte(handle, 240 * 641 + 639), Pattern(639, 240));

  video::ClearPage(0);
  RestoreScreenRect(0, 0, handle);
  for (int y = 0; y < 241; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Pixel(x, y), Pattern(x, y)) << x << "," << y;
  }
  EXPECT_EQ(Pixel(0, 241), 0);
}

// The size is the distance between the corners plus one, |50 - 100| + 1 = 51 by |80 - 100| + 1 =
// 21, but the copy runs right and down from the first corner, so it ends at (150, 120).
TEST_F(Buffers, SaveStartsAtTheFirstCornerWhicheverComesFirst) {
  int16_t handle = AllocateEms(100 * 100);
  SaveScreenRect(100, 100, 50, 80, handle);  // 51 x 21 from (100, 100)
  EXPECT_EQ(EmsByte(handle, 0), Pattern(100, 100));
  EXPECT_EQ(EmsByte(handle, 20 * 51 + 50), Pattern(150, 120));
}

TEST_F(Buffers, HandlesAPartApartBy256ShareTheirSizes) {
  int16_t h = 0;
  while (h < 3) h = AllocateEms(16384);
  ASSERT_EQ(h, 3);
  SaveScreenRect(0, 0, 7, 3, 3);
  // 259 is 256 + 3, so this overwrites the entries of handle 3: a width of 20 is stored as 19, at
  // offset 2 x 3.
  DefineBuffer(259, 20, 10, 1);
  EXPECT_EQ(Entry(kLargestXTable + 6), 19);
  video::ClearPage(200);
  RestoreScreenRect(100, 100, 3);  // 20 x 10 now, not 8 x 4
  EXPECT_NE(Pixel(119, 109), 200);
  EXPECT_EQ(Pixel(120, 100), 200);
  EXPECT_EQ(Pixel(100, 110), 200);
}

TEST_F(Buffers, SaveIntoAndRestoreAPart) {
  int16_t handle = AllocateEms(64 * 64);
  DefineBuffer(handle, 64, 64, 9);
  SaveScreenRectInto(10, 20, handle, 300, 200, 303, 201);  // 4 x 2 stored at (10, 20)
  // Rows are 64 bytes apart, the defined width, whatever the width of the part saved.
  EXPECT_EQ(EmsByte(handle, 20 * 64 + 10), Pattern(300, 200));
  EXPECT_EQ(EmsByte(handle, 21 * 64 + 13), Pattern(303, 201));
  EXPECT_EQ(EmsByte(handle, 21 * 64 + 14), 0);

  video::ClearPage(0);
  // Beyond the buffer's largest x and y the part is cut.
  RestoreScreenRectPart(0, 0, handle, 10, 20, 100, 100);
  EXPECT_EQ(Pixel(0, 0), Pattern(300, 200));
  EXPECT_EQ(Pixel(3, 1), Pattern(303, 201));
  // Columns 10 to 63 and rows 20 to 63 remain after the cut, 54 x 44, so (53, 43) is the part's
  // last pixel.
  EXPECT_EQ(Pixel(53, 43), 0);
  EXPECT_EQ(Pixel(54, 0), 0);
  EXPECT_EQ(Pixel(0, 44), 0);
}

TEST_F(Buffers, DrawIntoBufferRedirectsUntilSetActivePage) {
  int16_t handle = AllocateEms(32 * 16);
  DefineBuffer(handle, 32, 16, 4);
  // Drawing is redirected by key, the last argument of DefineBuffer, not by EMS handle.
  DrawIntoBuffer(4);
  video::PutPixel(31, 15, 77);
  // Ends the redirection; the pixel must be in the buffer, at 15 x 32 + 31 = 511, and not on the
  // screen.
  video::SetActivePage(0);
  EXPECT_EQ(EmsByte(handle, 15 * 32 + 31), 77);
  EXPECT_EQ(Pixel(31, 15), Pattern(31, 15));
  // A key never bound reads handle 0: nothing changes.
  DrawIntoBuffer(5);
  video::PutPixel(1, 1, 66);
  EXPECT_EQ(Pixel(1, 1), 66);
}

TEST_F(Buffers, HandleZeroIsNeverDrawnThrough) {
  // Counts the EMS map calls (AH = 44h); the number staying put shows that none of the four
  // functions mapped a page.
  uint64_t maps = machine().CallsAh(0x67, 0x44);
  SaveScreenRect(0, 0, 10, 10, 0);
  RestoreScreenRect(0, 0, 0);
  SaveScreenRectInto(0, 0, 0, 0, 0, 5, 5);
  RestoreScreenRectPart(0, 0, 0, 0, 0, 5, 5);
  EXPECT_EQ(machine().CallsAh(0x67, 0x44), maps);
}

TEST_F(Buffers, TheStoreIsOneBlockForTheRun) {
  auto* xms = machine().Find<platform::XmsDriver>();
  DefineBuffer(7, 8, 8, 7);
  EXPECT_EQ(xms->OpenHandles(), 1);
  // A second call must neither take another block nor clear the tables: key 7 still gives handle 7
  // at offset 14.
  XmsInit();
  EXPECT_EQ(xms->OpenHandles(), 1);
  EXPECT_EQ(Entry(kKeyTable + 14), 7);
}

TEST_F(Buffers, AShortFontFileLeavesTheRestOfTheRecordZero) {
  // Fills the record with FFh first, so bytes the short file fails to replace would show.
  dir().Write("full.fnt", std::string(5000, '\xFF'));
  LoadFont("full.fnt");
  // The length is given because the data contains zero bytes, which would end a C string early.
  dir().Write("short.fnt", std::string("\x08\x00\x0E\x00\x7E", 5));
  LoadFont("short.fnt");
  EXPECT_EQ(Entry(0), 8);
  EXPECT_EQ(Entry(2), 14);
  // Read as a word, so this also shows that the byte after the file's last one is 0 and no longer
  // FFh.
  EXPECT_EQ(Entry(4), 0x7E);
  EXPECT_EQ(Entry(4098), 0);
  // The record ends at 4100: the tables behind it are untouched.
  EXPECT_EQ(Entry(4100), 0);
  // A missing font file is created empty.
  LoadFont("new.fnt");
  EXPECT_EQ(dir().Read("new.fnt").size(), 0u);
  EXPECT_EQ(Entry(0), 0);
}

TEST(XmsInterface, DetectAllocateQueryFree) {
  support::PcRig rig;
  EXPECT_EQ(XmsDetect(), -1);
  // The result is in bytes: 256 x 65536 is 16 MB.
  EXPECT_EQ(XmsQuery(), 16384 / 64 * 65536);
  uint16_t handle = XmsAlloc(65536 + 1023);  // whole KB, rounded down
  ASSERT_NE(handle, 0);
  EXPECT_EQ(XmsQuery(), (16384 - 64) / 64 * 65536);
  platform::FarPtr data = *rig.machine->Allocate(8);
  rig.machine->memory().CopyIn(data, "ABCDEFGH", 8);
  // Offset 65528 puts the eight bytes at the very end of the 64 KB block.
  EXPECT_EQ(XmsPut(handle, data.Packed(), 8, 65528), 1);
  platform::FarPtr back = *rig.machine->Allocate(8);
  EXPECT_EQ(XmsGet(handle, back.Packed(), 4, 65532), 4);
  EXPECT_EQ(rig.machine->memory().ReadDword(back), 0x48474645u);  // "EFGH"
  EXPECT_EQ(XmsFree(handle), 1);
  EXPECT_EQ(XmsQuery(), 16384 / 64 * 65536);
}

struct NoStoreCase {
  const char* name;
  bool xms;
  uint32_t xms_kb;
};

class WithoutTheStore : public Buffers, public ::testing::WithParamInterface<NoStoreCase> {
 protected:
  // The machine is configured while the base class is built, so the parameter has to be read here
  // and not in SetUp. GetParam is static, so it can be used before the WithParamInterface base
  // exists.
  WithoutTheStore() : Buffers(ConfigFor(GetParam())) {}
  static platform::MachineConfig ConfigFor(const NoStoreCase& c) {
    platform::MachineConfig config;
    config.xms = c.xms;
    config.xms_kb = c.xms_kb;
    return config;
  }
};

TEST_P(WithoutTheStore, BuffersStillWorkButNoFontIsLoaded) {
  int16_t handle = AllocateEms(153600);
  SaveScreenRect(0, 0, 640, 240, handle);
  video::ClearPage(0);
  RestoreScreenRect(0, 0, handle);
  EXPECT_EQ(Pixel(639, 240), Pattern(639, 240));
  EXPECT_EQ(Pixel(0, 241), 0);
  DefineBuffer(handle, 32, 16, 4);
  DrawIntoBuffer(4);
  // The key still leads to its buffer although no XMS block holds the tables.
  EXPECT_NE(video::VideoState.TargetSegment, video::kVideoSegment);
  video::SetActivePage(0);

  // A full 4100-byte record, so the font is refused for lack of a store and not for a short file.
  dir().Write("font.fnt", std::string(4100, '\x10'));
  LoadFont("font.fnt");
  EXPECT_EQ(State().CustomFontLoaded, 0);
  EXPECT_EQ(State().XmsHandle, 0);
  DrawText(0, 300, "A", 15, 0);  // the ROM font
  EXPECT_EQ(video::VideoState.FontHeight, 16);
}

// Two ways to have no store: no driver at all, and a driver with only 32 KB.
INSTANTIATE_TEST_SUITE_P(Cases, WithoutTheStore,
                         ::testing::Values(NoStoreCase{"NoDriver", false, 16384},
                                           NoStoreCase{"TooLittle", true, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace svga
