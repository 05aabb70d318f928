#include "platform/devices/vga_card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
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
  m->AttachProbe();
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

// The first microsecond after `us` at which the scan shows another status.
uint64_t NextChange(const VgaCard& card, uint64_t us) {
  const uint8_t now = card.InputStatusAt(us);
  while (card.InputStatusAt(++us) == now) {
  }
  return us;
}

// The port's reads, wherever they start and however far apart, read what the scan shows at
// their microsecond, and a read that finds the last value again lets time run to the next change.
TEST(VgaStatusTest, ThePortReadsTheScanAtEveryTimeAndJumpsToItsNextChange) {
  MachineConfig config;
  config.costs = CostTable{};  // reads that take no time: each sees the clock as the test does
  for (uint16_t mode : {0x0013, 0x0012, 0x0010}) {
    for (uint64_t start : {0u, 7u, 14'268u, 16'683u, 1'000'003u}) {
      ScopedPc m(config);
      SetMode(mode);
      VgaCard& card = *m->Find<VgaCard>();
      while (m->NowUs() < start) m->scheduler().Idle(start);
      uint8_t last = 0xFF;
      for (int read = 0; read < 3000; ++read) {
        const uint64_t before = m->NowUs();
        const uint8_t want = card.InputStatusAt(before);
        const uint8_t got = PortIn(0x3DA);
        ASSERT_EQ(got, want) << std::hex << mode << std::dec << " at " << before;
        const uint64_t after = got == last ? NextChange(card, before) : before;
        ASSERT_EQ(m->NowUs(), after) << std::hex << mode << std::dec << " at " << before;
        last = got;
        // Now and then the program does something else for a while.
        if (read % 500 == 499) m->scheduler().Idle(m->NowUs() + 40'000 + read);
      }
    }
  }
}

// The indexed screen through its colours, as Render gives a picture.
std::vector<uint8_t> Shown(const IndexedScreen& screen) {
  std::vector<uint8_t> rgb;
  rgb.reserve(screen.pixels.size() * 3);
  for (uint8_t index : screen.pixels) {
    const uint32_t c = screen.colours[index];
    rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  }
  return rgb;
}

void Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  Interrupt(0x10, r, r);
}

TEST(VgaIndexedScreenTest, IsWhatRenderShowsInEveryIndexedModeAfterEveryKindOfChange) {
  struct ModeSet {
    const char* name;
    uint16_t ax, bx;
  } sets[] = {
      {"80 x 25 text", 0x0003, 0}, {"40 x 25 text", 0x0001, 0},  {"CGA 4 colours", 0x0004, 0},
      {"640 x 350 x 16", 0x0010, 0}, {"640 x 480 x 16", 0x0012, 0}, {"320 x 200 x 256", 0x0013, 0},
      {"VESA 640 x 480 x 256", 0x4F02, 0x101},
  };
  struct Change {
    const char* what;
    std::function<void()> make;
  } changes[] = {
      {"nothing", [] {}},
      {"pixels drawn by the BIOS",
       [] {
         for (int i = 0; i < 40; ++i) support::PutPixel(3 + 7 * i, 2 + 3 * i, uint8_t(i * 37));
       }},
      {"characters typed", [] {
         for (char c : std::string("Well done")) Int10(0x0E00 | uint8_t(c), 0x000E);
       }},
      {"memory written directly",
       [] {
         for (uint16_t i = 0; i < 3000; i += 7) PokeByte({i, 0xA000}, uint8_t(i));
         for (uint16_t i = 0; i < 3000; i += 5) PokeByte({i, 0xB800}, uint8_t(i * 3));
       }},
      {"DAC entries", [] {
         support::SetDac(7, 1, 2, 3);
         support::SetDac(14, 63, 0, 9);
         support::SetDac(200, 9, 9, 9);
       }},
      {"the pixel mask", [] { PortOut(0x3C6, 0x0F); }},
      {"the display start", [] { Int10(0x4F07, 0, 3, 17); }},
      {"a display start that wraps round video memory", [] {
         Int10(0x4F07, 0, 0, 6550);  // 4 MB of video memory is 6553.6 lines of 640
       }},
  };
  for (const ModeSet& set : sets) {
    ScopedPc m;
    Int10(set.ax, set.bx);
    Display& display = *m->display();
    IndexedScreen screen;
    ScreenChanges found;
    ASSERT_TRUE(display.UpdateIndexed(screen, found)) << set.name;
    EXPECT_TRUE(found.everything) << set.name;
    for (const Change& change : changes) {
      change.make();
      ASSERT_TRUE(display.UpdateIndexed(screen, found));
      const ScreenImage image = display.Render();
      ASSERT_EQ(screen.width, image.width) << set.name;
      ASSERT_EQ(screen.height, image.height) << set.name;
      EXPECT_EQ(Shown(screen), image.rgb) << set.name << " after " << change.what;
      EXPECT_FALSE(found.everything) << set.name << " after " << change.what;
    }
    // Nothing changed since the last look: nothing found.
    ASSERT_TRUE(display.UpdateIndexed(screen, found));
    EXPECT_TRUE(found.spans.empty() && found.colours.none()) << set.name;
  }
}

// The card compares only video memory that may have been written since a copy's last look:
// every way a program or a device writes must still be found, by every copy.
TEST(VgaIndexedScreenTest, FindsEveryWayVideoMemoryIsWrittenByEveryCopy) {
  constexpr uint32_t kPage1 = 640 * 480;
  struct Case {
    const char* what;
    std::function<void(Machine&)> before_look;  // between the copy's first and second look
    std::function<void(Machine&)> after_look;   // before the third look
    uint32_t granularity_kb = 64;
  } cases[] = {
      {"written through a view kept across a look",
       [](Machine& m) { m.memory().ViewOf({0, 0xA000}, 0x10000); },
       [](Machine& m) {
         // The view of the first call is still valid: take it again the way a mover keeps it.
         AddressSpace::View view = m.memory().ViewOf({0, 0xA000}, 0x10000);
         std::memset(view.data + 5 * 640, 77, 100);
       }},
      {"written, then the window moved away", [](Machine&) {},
       [](Machine&) {
         PokeByte({7 * 640 + 3, 0xA000}, 99);
         Int10(0x4F05, 0, 0, 3);
       }},
      {"written off the shown page, then that page shown",
       [](Machine&) {
         Int10(0x4F05, 0, 0, kPage1 >> 16);
         PokeByte({static_cast<uint16_t>(kPage1 + 2 * 640), 0xA000}, 55);
       },
       [](Machine&) { Int10(0x4F07, 0, 0, 480); }},
      {"written by a device into the store", [](Machine&) {},
       [](Machine& m) { m.Find<VgaCard>()->vram()[100 * 640 + 9] = 33; }},
      {"drawn by the BIOS", [](Machine&) {}, [](Machine&) { support::PutPixel(17, 400, 250); }},
      // At 1 KB the window at position 1 begins 1 KB into a page of video memory: its first
      // page ends 1 KB into the next one.
      {"written through a window that straddles pages of the store",
       [](Machine&) { Int10(0x4F05, 0, 0, 1); },
       [](Machine&) { PokeByte({0x0F80, 0xA000}, 66); }, 1},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.granularity_kb = c.granularity_kb;
    ScopedPc m(config);
    Int10(0x4F02, 0x101);
    Display& display = *m->display();
    IndexedScreen copy, other;
    ScreenChanges found;
    display.UpdateIndexed(copy, found);
    display.UpdateIndexed(other, found);
    c.before_look(*m);
    display.UpdateIndexed(copy, found);
    EXPECT_EQ(Shown(copy), display.Render().rgb) << c.what;
    c.after_look(*m);
    ASSERT_TRUE(display.UpdateIndexed(copy, found));
    EXPECT_FALSE(found.spans.empty()) << c.what;
    EXPECT_EQ(Shown(copy), display.Render().rgb) << c.what;
    // The other copy, last brought up to date before any of it, finds all of it too.
    display.UpdateIndexed(other, found);
    EXPECT_EQ(Shown(other), display.Render().rgb) << c.what;
  }
}

TEST(VgaIndexedScreenTest, SaysWhichPixelsAndColoursChanged) {
  ScopedPc m;
  SetMode(0x13);
  Display& display = *m->display();
  IndexedScreen screen;
  ScreenChanges found;
  display.UpdateIndexed(screen, found);
  PokeByte({10 * 320 + 3, 0xA000}, 9);
  PokeByte({10 * 320 + 7, 0xA000}, 9);
  PokeByte({199 * 320 + 319, 0xA000}, 1);
  support::SetDac(200, 1, 2, 3);
  support::SetDac(251, 0, 0, 0);  // what it was: no change
  display.UpdateIndexed(screen, found);
  EXPECT_EQ(found.spans, (std::vector<RowSpan>{{10, 3, 8}, {199, 319, 320}}));
  EXPECT_EQ(found.colours.count(), 1u);
  EXPECT_TRUE(found.colours[200]);
  // A pixel written with what it already held is no change.
  PokeByte({10 * 320 + 3, 0xA000}, 9);
  display.UpdateIndexed(screen, found);
  EXPECT_TRUE(found.spans.empty());
  // The mask changes the colour of every index it folds onto another.
  PortOut(0x3C6, 0xFE);
  display.UpdateIndexed(screen, found);
  EXPECT_TRUE(found.spans.empty());
  EXPECT_TRUE(found.colours[201]);  // shows 200's colour now
  EXPECT_FALSE(found.colours[200]);
  // A mode of another size: everything.
  SetMode(0x12);
  display.UpdateIndexed(screen, found);
  EXPECT_TRUE(found.everything);
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 480);
}

// The 16-colour modes keep their pixels in the card's own store and a copy notes what it last
// saw of it; a copy made in another mode of the same size holds no such note, whatever its bytes.
TEST(VgaIndexedScreenTest, AModeOfTheSameSizeComparesTheCopyAfresh) {
  struct ModeSet {
    uint16_t ax, bx;
  };
  // Every mode set clears the store, but one that keeps memory.
  constexpr ModeSet k16Colours{0x0012, 0}, k16ColoursKept{0x0092, 0}, k256Colours{0x4F02, 0x101},
      k256ColoursKept{0x4F02, 0x8101};
  const struct {
    const char* what;
    std::vector<ModeSet> sets;  // pixels drawn after each but the last, and a look
  } cases[] = {
      {"256 colours, then 16 colours cleared", {k256Colours, k16Colours}},
      {"16 colours, then 256 colours and 16 colours again, memory kept",
       {k16Colours, k256ColoursKept, k16ColoursKept}},
      {"16 colours, then 256 colours", {k16Colours, k256Colours}},
  };
  for (const auto& c : cases) {
    ScopedPc m;
    Display& display = *m->display();
    IndexedScreen copy;
    ScreenChanges found;
    for (size_t i = 0; i < c.sets.size(); ++i) {
      Int10(c.sets[i].ax, c.sets[i].bx);
      const bool last = i + 1 == c.sets.size();
      if (!last) {
        for (int p = 0; p < 40; ++p) support::PutPixel(13 * p, 11 * p, uint8_t(1 + (p + i) % 15));
      }
      const std::vector<uint8_t> before = copy.pixels;
      ASSERT_TRUE(display.UpdateIndexed(copy, found));
      if (!last) continue;
      EXPECT_FALSE(found.everything) << c.what;
      EXPECT_EQ(Shown(copy), display.Render().rgb) << c.what;
      // Every pixel the copy changed is in a span the front end is told of.
      std::vector<bool> told(before.size());
      for (const RowSpan& s : found.spans) {
        for (int x = s.x_begin; x < s.x_end; ++x) told[size_t(s.y) * copy.width + x] = true;
      }
      size_t changed = 0;
      for (size_t p = 0; p < before.size(); ++p) {
        if (before[p] == copy.pixels[p]) continue;
        ++changed;
        EXPECT_TRUE(told[p]) << c.what << ": pixel " << p;
      }
      EXPECT_EQ(changed, 40u) << c.what;
    }
  }
}

TEST(VgaIndexedScreenTest, DirectColourModesHaveNoIndices) {
  ScopedPc m;
  Int10(0x4F02, 0x112);  // 640 x 480, 24 bits
  IndexedScreen screen;
  ScreenChanges found;
  EXPECT_FALSE(m->display()->UpdateIndexed(screen, found));
  EXPECT_EQ(screen.width, 0);
}

}  // namespace
}  // namespace platform
