#include "platform/devices/vga_card.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/screen_probe.h"

namespace platform {
namespace {

using support::Dac;
using support::Rgb;
using support::SetMode;

TEST(VgaDacTest, KeepsSixBitsAndAutoIncrements) {
  ScopedPc m;
  PortOut(0x3C8, 199);
  for (uint8_t v : {0, 196, 255, 1, 2, 3}) PortOut(0x3C9, v);  // entries 199 and 200
  EXPECT_EQ(PortIn(0x3C8), 201);                               // the write index moved on
  PortOut(0x3C7, 199);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(PortIn(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{0, 4, 63, 1, 2, 3}));

  // An entry changes only when its blue arrives, and the index wraps after 255.
  PortOut(0x3C8, 255);
  PortOut(0x3C9, 10);
  PortOut(0x3C9, 20);
  EXPECT_EQ(Dac(255), (Rgb{0, 0, 0}));
  PortOut(0x3C9, 30);
  PortOut(0x3C9, 40);
  PortOut(0x3C9, 41);
  PortOut(0x3C9, 42);
  EXPECT_EQ(Dac(255), (Rgb{10, 20, 30}));
  EXPECT_EQ(Dac(0), (Rgb{40, 41, 42}));
}

TEST(VgaDacTest, ReadAndWriteIndicesAreSeparate) {
  ScopedPc m;
  PortOut(0x3C8, 20);
  PortOut(0x3C7, 1);  // the default blue (0, 0, 42) and green (0, 42, 0)
  PortOut(0x3C9, 5);
  EXPECT_EQ(PortIn(0x3C9), 0);
  PortOut(0x3C9, 6);
  EXPECT_EQ(PortIn(0x3C9), 0);
  PortOut(0x3C9, 7);
  EXPECT_EQ(PortIn(0x3C9), 42);
  EXPECT_EQ(PortIn(0x3C9), 0);
  EXPECT_EQ(PortIn(0x3C9), 42);
  EXPECT_EQ(PortIn(0x3C7) & 3, 3);  // DAC state: reading
  EXPECT_EQ(Dac(20), (Rgb{5, 6, 7}));
  PortOut(0x3C8, 0);
  EXPECT_EQ(PortIn(0x3C7) & 3, 0);
}

TEST(VgaDacTest, EveryModeSetLoadsTheDefaultPalette) {
  struct Entry {
    uint8_t index;
    Rgb rgb;
  };
  // The 16 colours, the grey ramp, the first hue circle and its darker copies, the blacks.
  const Entry kDefault[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},    {6, {42, 21, 0}},    {7, {42, 42, 42}},
      {8, {21, 21, 21}},   {12, {63, 21, 21}}, {14, {63, 63, 21}},  {15, {63, 63, 63}},
      {16, {0, 0, 0}},     {23, {24, 24, 24}}, {31, {63, 63, 63}},  {32, {0, 0, 63}},
      {34, {31, 0, 63}},   {36, {63, 0, 63}},  {40, {63, 0, 0}},    {44, {63, 63, 0}},
      {48, {0, 63, 0}},    {52, {0, 63, 63}},  {55, {0, 16, 63}},   {56, {31, 31, 63}},
      {80, {45, 45, 63}},  {104, {0, 0, 28}},  {152, {20, 20, 28}}, {176, {0, 0, 16}},
      {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
  };
  struct ModeSet {
    uint16_t ax, bx;
  };
  for (ModeSet set :
       {ModeSet{0x0013, 0}, ModeSet{0x0003, 0}, ModeSet{0x0012, 0}, ModeSet{0x4F02, 0x101}}) {
    ScopedPc m;
    PortOut(0x3C8, 0);
    for (int i = 0; i < 768; ++i) PortOut(0x3C9, 33);
    PortOut(0x3C6, 0x0F);
    Regs r;
    r.ax = set.ax;
    r.bx = set.bx;
    Interrupt(0x10, r, r);
    for (const Entry& e : kDefault) {
      EXPECT_EQ(Dac(e.index), e.rgb)
          << "entry " << int(e.index) << " after AX=" << std::hex << set.ax;
    }
    EXPECT_EQ(PortIn(0x3C6), 0xFF);
  }
}

TEST(VgaMemoryTest, TheModeSelectsWhichRangeIsDecoded) {
  ScopedPc m;
  VgaCard& card = *m->Find<VgaCard>();
  PokeByte({0, 0xB800}, 'T');
  EXPECT_EQ(card.text()[0], 'T');
  EXPECT_EQ(PeekByte({0, 0xA000}), 0xFF);
  SetMode(0x13);
  PokeByte({0, 0xA000}, 5);
  EXPECT_EQ(card.vram()[0], 5);
  // A write running past the 64 KB of mode 13h does not reach the text memory.
  PokeByte({0, 0xB800}, 6);
  EXPECT_EQ(PeekByte({0, 0xB800}), 0xFF);
  EXPECT_EQ(card.text()[0], 0);
  SetMode(0x04);
  PokeByte({0x2000, 0xB800}, 0xC0);  // the first pixel of line 1
  EXPECT_EQ(card.GetPixel(0, 1), 3);
}

// Samples the input status at every microsecond of the clock.
struct StatusTrace {
  std::vector<uint64_t> retrace_rises, retrace_falls;
  uint64_t longest_display_run = 0;
  bool retrace_without_blank = false;
};

StatusTrace Trace(VgaCard& card, uint64_t from_us, uint64_t to_us) {
  StatusTrace t;
  uint8_t last = card.InputStatusAt(from_us);
  uint64_t display_since = from_us;
  for (uint64_t now = from_us; now < to_us; ++now) {
    uint8_t s = card.InputStatusAt(now);
    if ((s & 8) && !(s & 1)) t.retrace_without_blank = true;
    if ((s & 8) && !(last & 8)) t.retrace_rises.push_back(now);
    if (!(s & 8) && (last & 8)) t.retrace_falls.push_back(now);
    if (s & 1) {
      t.longest_display_run = std::max(t.longest_display_run, now - display_since);
      display_since = now;
    }
    last = s;
  }
  return t;
}

TEST(VgaStatusTest, RetraceAndBlankingFollowTheModeOnTheVirtualClock) {
  struct Case {
    uint16_t ax, bx;
    double frame_us;
  };
  // 70 Hz for 320 x 200 and text, 60 Hz for 640 x 480 and the VESA modes.
  for (Case c : {Case{0x0013, 0, 14268}, Case{0x0003, 0, 14268}, Case{0x0012, 0, 16683},
                 Case{0x4F02, 0x101, 16683}}) {
    ScopedPc m;
    Regs r;
    r.ax = c.ax;
    r.bx = c.bx;
    Interrupt(0x10, r, r);
    VgaCard& card = *m->Find<VgaCard>();
    uint64_t start = m->NowUs();
    StatusTrace t = Trace(card, start, start + 3 * 17000);
    ASSERT_GE(t.retrace_rises.size(), 3u) << std::hex << c.ax;
    for (size_t i = 1; i < t.retrace_rises.size(); ++i) {
      EXPECT_NEAR(double(t.retrace_rises[i] - t.retrace_rises[i - 1]), c.frame_us, 1.5);
    }
    ASSERT_FALSE(t.retrace_falls.empty());
    uint64_t fall = t.retrace_falls.back() > t.retrace_rises.back()
                        ? t.retrace_falls.back()
                        : t.retrace_falls[t.retrace_falls.size() - 2];
    uint64_t rise =
        *std::prev(std::upper_bound(t.retrace_rises.begin(), t.retrace_rises.end(), fall));
    EXPECT_NEAR(double(fall - rise), 2 * 31.8, 3) << "two lines of retrace";
    EXPECT_FALSE(t.retrace_without_blank) << "the retrace lies inside the blanking";
    // Horizontal blanking sets bit 0 on every line of the picture: no visible run beyond a line.
    EXPECT_LE(t.longest_display_run, 27u);
  }
}

TEST(VgaStatusTest, PollingLoopJumpsToTheNextChange) {
  ScopedPc m;
  SetMode(0x13);
  uint64_t reads_before = m->PortReads(0x3DA);
  uint64_t start = m->NowUs();
  // Two frames' worth of "wait for the retrace to end, then to begin".
  for (int frame = 0; frame < 2; ++frame) {
    while (PortIn(0x3DA) & 8) {
    }
    while (!(PortIn(0x3DA) & 8)) {
    }
  }
  uint64_t elapsed = m->NowUs() - start;
  EXPECT_GT(elapsed, 14268u);
  EXPECT_LT(elapsed, 2 * 14268u + 100);
  // One read per microsecond would be 14000 a frame; the card lets the clock jump between edges.
  EXPECT_LT(m->PortReads(0x3DA) - reads_before, 2 * 2500u);
  EXPECT_TRUE(PortIn(0x3DA) & 8);
}

}  // namespace
}  // namespace platform
