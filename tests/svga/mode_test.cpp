/*
 * Checks how a graphics mode is searched for in the VESA BIOS and set, how the program ends when
 * none fits, and how the text-mode, mouse and interrupt calls beside it behave. The fixtures
 * differ only in the machine they build: the default one, a card with little memory, or one
 * without VESA. A test calls a wrapper and then reads back the card's mode number, the mode info
 * record, the video layer's state or the console text. Some tests put a handler of their own in
 * front of interrupt 10h; it has to be there before the mode is set, because the search questions
 * the BIOS during that call.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/devices/mouse_driver.h"
#include "platform/devices/vesa_bios.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "support/pc_rig.h"
#include "svga/svga_fixture.h"
#include "video/video.h"

namespace svga {
namespace {

using namespace std::string_literals;

using svga_test::SvgaTest;

platform::MachineConfig Config(uint32_t vram_kb, bool vesa = true) {
  platform::MachineConfig config;
  config.vram_kb = vram_kb;
  config.vesa = vesa;
  return config;
}

class Mode : public SvgaTest {};

TEST_F(Mode, SetMode640x480FindsTheEightBitModeAndTheWideFont) {
  SetMode640x480();
  EXPECT_EQ(CurrentMode(), 0x101);
  EXPECT_EQ(ModeInfoWord(kXResolution), 640);
  EXPECT_EQ(ModeInfoWord(kYResolution), 480);
  // One byte per pixel, so a scan line is as many bytes long as the picture is wide.
  EXPECT_EQ(ModeInfoWord(kBytesPerScanLine), 640);
  EXPECT_EQ(ModeInfoByte(kBitsPerPixel), 8);
  EXPECT_EQ(video::VideoState.FontHeight, 16);
  // The video layer set the mode up: mouse handler installed, pages of the mode.
  EXPECT_NE(machine().Find<platform::MouseDriver>()->state().event_mask, 0);
  EXPECT_EQ(video::VideoState.PageWidth, 640);
}

TEST_F(Mode, TheSmallWrappersKeepTheNarrowFont) {
  struct Case {
    void (*wrapper)();
    uint16_t width, height, font_height;
  };
  // Neither width nor height alone decides the font: 320 x 400 expects 8 rows, while 320 x 480 and
  // the lower 640 x 350 expect 16.
  const Case cases[] = {
      {SetMode320x200, 320, 200, 8},    {SetMode320x240, 320, 240, 8},
      {SetMode320x400, 320, 400, 8},    {SetMode320x480, 320, 480, 16},
      {SetMode400x300, 400, 300, 16},   {SetMode512x384, 512, 384, 16},
      {SetMode640x350, 640, 350, 16},   {SetMode640x400, 640, 400, 16},
      {SetMode800x600, 800, 600, 16},   {SetMode1024x768, 1024, 768, 16},
      {SetMode1152x864, 1152, 864, 16}, {SetMode1280x1024, 1280, 1024, 16},
      {SetMode1600x1200, 1600, 1200, 16},
  };
  for (const Case& c : cases) {
    // The modes are set one after another on the same machine, so values left over from the
    // previous mode would show up here.
    c.wrapper();
    EXPECT_EQ(ModeInfoWord(kXResolution), c.width);
    EXPECT_EQ(ModeInfoWord(kYResolution), c.height);
    EXPECT_EQ(ModeInfoByte(kBitsPerPixel), 8);
    EXPECT_EQ(video::VideoState.FontHeight, c.font_height) << c.width << "x" << c.height;
  }
}

TEST_F(Mode, ColourDepthSelectsTheMasks) {
  struct Case {
    int16_t depth;
    uint16_t mode;
  };
  // 320 x 200: 15 bits at 10Dh, 16 at 10Eh, 24 at 10Fh, 32 at 150h.
  for (Case c : {Case{1, 0x10D}, Case{2, 0x10E}, Case{3, 0x150}, Case{7, 0x140}, Case{0, 0x140}}) {
    // The depth has to be chosen before the mode, since SetScreenMode picks by it. Depth 3 expects
    // the 32-bit mode 150h and not 10Fh; 7 ends up at the same eight-bit mode as 0.
    SetColorDepth(c.depth);
    SetScreenMode(320, 200);
    EXPECT_EQ(CurrentMode(), c.mode) << c.depth;
  }
  SetColorDepth(-1);
  EXPECT_EQ(State().ColorDepth, 0);
}

// A BIOS that reports other colour fields for one mode than the card's own.
void PatchMasks(platform::Machine& m, uint16_t mode, uint8_t red, uint8_t green, uint8_t blue) {
  // The old vector is fetched before the new one is set. Fetched later, it would point at the
  // handler itself, which would then call itself without end.
  platform::FarPtr real = m.interrupts().GetVector(0x10);
  // A FarPtr takes the offset first, so the entry point lies at C000:0100.
  m.interrupts().AddEntryPoint({0x0100, 0xC000},
                               [&m, real, mode, red, green, blue](platform::Regs& r) {
                                 // Both the test and the record's address are taken before the
                                 // BIOS runs, because it gets the same registers and returns its
                                 // status in AX, where 4F01h stood.
                                 bool patch = r.ax == 0x4F01 && r.cx == mode;
                                 platform::FarPtr record{r.di, r.es};
                                 m.FarCall(real, r);
                                 if (!patch) return;
                                 // The sizes go in after the real BIOS has filled the record;
                                 // written earlier, they would be overwritten.
                                 m.memory().WriteByte(record + kRedMaskSize, red);
                                 m.memory().WriteByte(record + kGreenMaskSize, green);
                                 m.memory().WriteByte(record + kBlueMaskSize, blue);
                               });
  m.interrupts().SetVector(0x10, {0x0100, 0xC000});
}

TEST_F(Mode, DepthsOneToThreeCompareTheMasks) {
  PatchMasks(machine(), 0x150, 10, 10, 10);  // 320 x 200 x 32 with 10-bit fields
  SetColorDepth(3);
  // 150h has the right size and depth, but its 10-bit fields rule it out, and no other mode takes
  // its place.
  ExpectEnd([] { SetMode320x200(); });
  EXPECT_EQ(console(), "VESA Mode not supported\r\n");
}

TEST_F(Mode, DepthZeroIgnoresTheMasks) {
  // The same trick on the eight-bit mode: with depth 0 it is still chosen, whatever field sizes it
  // reports.
  PatchMasks(machine(), 0x140, 3, 3, 2);
  SetMode320x200();
  EXPECT_EQ(CurrentMode(), 0x140);
}

class SmallCard : public SvgaTest {
 protected:
  SmallCard() : SvgaTest(Config(1024)) {}
};

TEST_F(SmallCard, DepthThreeRefusesATwentyFourBitMode) {
  // 1 MB holds 640 x 480 in 24 bits (112h) but not in 32.
  SetColorDepth(3);
  // In 24 bits the picture takes 640 x 480 x 3 = 921,600 bytes of the 1,048,576; in 32 bits it
  // would take 1,228,800. The 24-bit mode that fits must not stand in for depth 3.
  ExpectEnd([] { SetMode640x480(); });
  EXPECT_EQ(console(), "VESA Mode not supported\r\n");
  // A failed search leaves no half-set mode: the record's width is 0 and the card shows text.
  EXPECT_EQ(ModeInfoWord(kXResolution), 0);
  EXPECT_EQ(card().mode().scanout, platform::Scanout::kText);
}

class TinyCard : public SvgaTest {
 protected:
  TinyCard() : SvgaTest(Config(256)) {}
};

TEST_F(TinyCard, AModeThatDoesNotFitIsNotSupported) {
  // Even with eight bits the mode needs 640 x 480 = 307,200 bytes, and 256 KB is 262,144.
  ExpectEnd([] { SetMode640x480(); });
  EXPECT_EQ(console(), "VESA Mode not supported\r\n");
}

TEST_F(TinyCard, NoFallbackForMoreThanEightBits) {
  SetColorDepth(2);
  // 320 x 200 in 16 bits fits in 256 KB: take it away to see that 13h is not used instead.
  platform::Machine& m = machine();
  platform::FarPtr real = m.interrupts().GetVector(0x10);
  m.interrupts().AddEntryPoint({0x0100, 0xC000}, [&m, real](platform::Regs& r) {
    // Returning without the real BIOS leaves AX at 4F01h instead of the success value 004Fh, and
    // the record unfilled.
    if (r.ax == 0x4F01 && r.cx == 0x10E) return;
    m.FarCall(real, r);
  });
  m.interrupts().SetVector(0x10, {0x0100, 0xC000});
  ExpectEnd([] { SetMode320x200(); });
  EXPECT_EQ(console(), "VESA Mode not supported\r\n");
}

TEST_F(Mode, WithoutItsVesaModeThreeTwentyByTwoHundredIsModeThirteen) {
  // A BIOS that leaves the record of 320 x 200 x 8 (140h) untouched: the search passes it over.
  platform::Machine& m = machine();
  platform::FarPtr real = m.interrupts().GetVector(0x10);
  m.interrupts().AddEntryPoint({0x0100, 0xC000}, [&m, real](platform::Regs& r) {
    if (r.ax == 0x4F01 && r.cx == 0x140) return;
    m.FarCall(real, r);
  });
  m.interrupts().SetVector(0x10, {0x0100, 0xC000});
  SetMode320x200();
  // The record describes mode 13h as well, so code that reads the size or line length from it
  // works the same after the fallback.
  EXPECT_EQ(ModeInfoWord(kXResolution), 320);
  EXPECT_EQ(ModeInfoWord(kYResolution), 200);
  EXPECT_EQ(ModeInfoWord(kBytesPerScanLine), 320);
  EXPECT_EQ(CurrentMode(), 0x13);
  EXPECT_EQ(video::VideoState.FontHeight, 8);
  // 301h is 769, which is 400h - 100h + 1: both ends of the range are asked, and no number twice.
  EXPECT_EQ(m.CallsAx(0x10, 0x4F01), 0x301u);  // 100h..400h; the layer asks nothing for 13h
}

class NoVesa : public SvgaTest {
 protected:
  // 4 MB would be plenty for the modes tried, so the missing VESA support alone makes the calls
  // fail.
  NoVesa() : SvgaTest(Config(4096, false)) {}
};

TEST_F(NoVesa, SettingAModeEndsAfterAKey) {
  // The key is queued first because the report reads one before the program ends.
  PushKey();
  ExpectEnd([] { SetMode640x480(); });
  EXPECT_EQ(console(), "VESA not supported\r\n");
  EXPECT_EQ(machine().CallsAh(0x16, 0x00), 1u);
  // Not one mode was asked for: the missing VESA support is noticed before the search starts.
  EXPECT_EQ(machine().CallsAx(0x10, 0x4F01), 0u);
}

TEST_F(NoVesa, DescribingAModeEndsToo) {
  PushKey();
  ExpectEnd([] { ModeDescription(0); });
  EXPECT_EQ(console(), "VESA not supported\r\n");
}

// The characters of the text screen's top row, blanks at the end dropped.
std::string TopTextRow() {
  std::string row;
  for (uint16_t column = 0; column < 80; ++column) {
    // A text cell is a character byte followed by an attribute byte, so column 3 is read at offset
    // 6.
    row += static_cast<char>(platform::PeekByte({static_cast<uint16_t>(2 * column), 0xB800}));
  }
  // The s suffix keeps the zero byte in the set of blanks; a plain literal would end at it. On a
  // blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
  return row.substr(0, row.find_last_not_of(" \0"s) + 1);
}

TEST(ModeEndings, TheTextScreenComesBackBeforeTheLineAndOnlyNoVesaWaitsForAKey) {
  struct Case {
    const char* line;
    platform::MachineConfig config;
    bool waits;
  } cases[] = {{"VESA not supported", Config(4096, false), true},
               {"VESA Mode not supported", Config(256), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    support::PcRig rig(c.config);
    // The video state outlives the rig, so it is reset before and after each case, as the fixture
    // does for the other tests.
    video::ResetVideoState();
    std::string shown_at_wait;
    int waits = 0;
    rig.machine->interrupts().InstallInterrupt(0x16, [&](platform::Regs& regs) {
      // Only function 0, the read that waits, counts as a wait.
      if (regs.ah() != 0x00) return;
      ++waits;
      // The row is copied at the moment of the wait, which proves that the line is on the screen
      // before the key is asked for and not just at the end.
      shown_at_wait = TopTextRow();
      // Scan code 1Ch with character 0Dh is the Enter key.
      regs.ax = 0x1C0D;
    });
    rig.ExpectEnd([] { SetMode640x480(); });
    EXPECT_EQ(rig.front_end.console, std::string(c.line) + "\r\n");
    EXPECT_EQ(TopTextRow(), c.line);
    EXPECT_EQ(waits, c.waits ? 1 : 0);
    if (c.waits) {
      EXPECT_EQ(shown_at_wait, c.line);
    }
    video::ResetVideoState();
  }
}

TEST_F(Mode, RestoreTextModeLeavesAnEightyColumnScreenAndNoMouseEvents) {
  SetMode640x480();
  RestoreTextMode();
  EXPECT_EQ(ModeInfoWord(kXResolution), 0);
  EXPECT_EQ(card().mode().scanout, platform::Scanout::kText);
  EXPECT_EQ(card().mode().width, 640);  // 80 columns of 8 pixels
  // The BIOS keeps the number of text columns in the word at 0040:004A, the same address as
  // 0000:044A.
  EXPECT_EQ(platform::PeekWord({0x044A, 0}), 80);
  EXPECT_EQ(machine().Find<platform::MouseDriver>()->state().event_mask, 0);
  // Safe with no graphics mode set.
  RestoreTextMode();
  EXPECT_EQ(ModeInfoWord(kXResolution), 0);
}

TEST_F(Mode, ModeDescriptionCountsTheReportedModes) {
  EXPECT_EQ(ModeDescription(0), "640x400 8 Bits (100h)");
  EXPECT_EQ(ModeDescription(1), "640x480 8 Bits (101h)");
  EXPECT_EQ(ModeDescription(5), "320x200 15 Bits (10Dh)");
  // 33 modes fit on a 4 MB card (not 1280 x 1024 in 32 bits): index 32 is the last.
  ASSERT_EQ(platform::VesaModes(4096 * 1024).size(), 33u);
  EXPECT_EQ(ModeDescription(32), "1024x768 32 Bits (153h)");
  EXPECT_EQ(ModeDescription(33), "");
  EXPECT_EQ(ModeDescription(-1), "");
  EXPECT_EQ(ModeDescription(1000), "");
}

TEST_F(Mode, ModeDescriptionLeavesModeInfoAlone) {
  SetMode640x480();
  // Index 3 is another mode than the one set (index 1), so a lookup through the shared record
  // would change the size read below.
  ModeDescription(3);
  EXPECT_EQ(ModeInfoWord(kXResolution), 640);
  EXPECT_EQ(ModeInfoWord(kYResolution), 480);
}

TEST_F(Mode, MouseRangeIsPutInOrderAndWrittenBack) {
  int16_t x1 = 100, y1 = 50, x2 = 10, y2 = 5;
  // The x pair and the y pair are sorted separately. The arguments are variables because the
  // sorted values come back in them.
  SetMouseRange(x1, y1, x2, y2);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y1, 5);
  EXPECT_EQ(x2, 100);
  EXPECT_EQ(y2, 50);
  const auto& mouse = machine().Find<platform::MouseDriver>()->state();
  EXPECT_EQ(mouse.min_x, 10);
  EXPECT_EQ(mouse.max_x, 100);
  EXPECT_EQ(mouse.min_y, 5);
  EXPECT_EQ(mouse.max_y, 50);
  // Pairs already in order stay.
  int16_t a = 1, b = 2, c = 3, d = 4;
  SetMouseRange(a, b, c, d);
  EXPECT_EQ((std::array<int16_t, 4>{a, b, c, d}), (std::array<int16_t, 4>{1, 2, 3, 4}));
}

TEST_F(Mode, MousePositionAndSpeed) {
  int16_t x1 = 0, y1 = 0, x2 = 639, y2 = 479;
  SetMouseRange(x1, y1, x2, y2);
  SetMousePosition(123, 45);
  SetMouseSpeed(30, 70);
  const auto& mouse = machine().Find<platform::MouseDriver>()->state();
  EXPECT_EQ(mouse.x, 123);
  EXPECT_EQ(mouse.y, 45);
  EXPECT_EQ(mouse.sensitivity_x, 30);
  EXPECT_EQ(mouse.sensitivity_y, 70);
  EXPECT_EQ(mouse.double_speed_threshold, 64);
}

TEST_F(Mode, MouseEventsOffEmptiesTheMask) {
  SetMode640x480();
  // Shows that the mask was filled before, so that the zero below is the work of MouseEventsOff.
  ASSERT_NE(machine().Find<platform::MouseDriver>()->state().event_mask, 0);
  MouseEventsOff();
  EXPECT_EQ(machine().Find<platform::MouseDriver>()->state().event_mask, 0);
}

TEST_F(Mode, LoadMouseCursorTakesTheFirst256Bytes) {
  SetMode640x480();
  std::string shape(300, '\x07');
  shape[0] = 1;
  shape[255] = 2;
  LoadMouseCursor(shape);
  // Byte i of the shape lands at element 4 + i, so the last one used, 255, is at 259; the 44 bytes
  // after it are left out.
  EXPECT_EQ(video::VideoState.CursorImage[4], 1);
  EXPECT_EQ(video::VideoState.CursorImage[4 + 100], 7);
  EXPECT_EQ(video::VideoState.CursorImage[4 + 255], 2);
  EXPECT_EQ(video::VideoState.CursorVisible, 1);
}

TEST_F(Mode, TheGeneralInterruptCallFillsTheResultRecord) {
  State().InRegs = platform::Regs{};
  // DOS function 35h returns the vector whose number is in AL, here 67h, in ES:BX.
  State().InRegs.ax = 0x3567;
  CallInterrupt(0x21);
  EXPECT_EQ(State().OutRegs.es, machine().interrupts().GetVector(0x67).segment);
  EXPECT_EQ(State().OutRegs.bx, machine().interrupts().GetVector(0x67).offset);
}

}  // namespace
}  // namespace svga
