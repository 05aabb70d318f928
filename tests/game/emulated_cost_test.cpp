// The host's fast paths through the video layer, the loaders and the machine's dispatch move the
// same bytes at the same emulated cost as the plain paths they replaced: after each step of a
// fixed sequence of spans, row copies, EMS rows, text, pictures and game frames, the clock, the
// call counters and the picture are those measured with the plain paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_internal.h"
#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "support/pc_rig.h"
#include "svga/fixtures/picture_files.h"
#include "svga/svga.h"
#include "video/video.h"

namespace game {
namespace {

namespace pf = picture_files;

// What a step leaves behind that the emulated PC or the program can see.
struct Probe {
  uint64_t now_us;
  uint64_t int10, windows, ems_maps, dos_reads, dos_seeks, status_reads, dac_writes;
  uint64_t picture;  // a hash of the first megabyte of video memory

  bool operator==(const Probe&) const = default;
};

std::string Text(const std::vector<Probe>& probes) {
  std::ostringstream out;
  for (const Probe& p : probes) {
    out << "{" << p.now_us << ", " << p.int10 << ", " << p.windows << ", " << p.ems_maps << ", "
        << p.dos_reads << ", " << p.dos_seeks << ", " << p.status_reads << ", " << p.dac_writes
        << ", 0x" << std::hex << p.picture << std::dec << "ull},\n";
  }
  return out.str();
}

class EmulatedCostTest : public testing::TestWithParam<uint32_t> {
 protected:
  EmulatedCostTest() : rig_(Config(GetParam())) {
    video::ResetVideoState();
    ResetState();
    CreateArrays();
  }
  ~EmulatedCostTest() override { video::ResetVideoState(); }

  static platform::MachineConfig Config(uint32_t granularity_kb) {
    platform::MachineConfig config;
    config.granularity_kb = granularity_kb;
    // The figures the plain paths were measured at.
    config.costs = platform::kPeriodPcPace1;
    return config;
  }

  platform::Machine& machine() { return *rig_.machine; }

  void Step() {
    const std::vector<uint8_t>& vram = rig_.card().vram();
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < (1u << 20); ++i) hash = (hash ^ vram[i]) * 1099511628211ull;
    platform::Machine& m = machine();
    probes_.push_back({m.NowUs(), m.Calls(0x10), m.CallsAx(0x10, 0x4F05), m.CallsAh(0x67, 0x44),
                       m.CallsAh(0x21, 0x3F), m.CallsAh(0x21, 0x42), m.PortReads(0x3DA),
                       m.PortWrites(0x3C9), hash});
  }

  platform::FarPtr Image(uint16_t width, uint16_t height) {
    platform::FarPtr image = *machine().Allocate(4u + width * height);
    machine().memory().WriteWord(image, static_cast<uint16_t>(width - 1));
    machine().memory().WriteWord(image + 2, static_cast<uint16_t>(height - 1));
    for (uint32_t i = 0; i < uint32_t{width} * height; ++i) {
      machine().memory().Write8(image.Linear() + 4 + i, static_cast<uint8_t>(i * 7 % 11));
    }
    return image;
  }

  support::PcRig rig_;
  std::vector<Probe> probes_;
};

TEST_P(EmulatedCostTest, DrawingChargesWhatThePlainPathsCharged) {
  svga::SetMode640x480();
  video::SetActivePage(1);
  Step();
  // Spans: whole rows, short ones, clipped ones, rows across a block, boxes, page clears.
  for (int16_t y = 0; y < 480; ++y) video::HLine(y, 0, 639, static_cast<int16_t>(y & 255));
  for (int16_t y = -2; y < 482; y += 3) video::HLine(y, static_cast<int16_t>(y - 20), 15, 9);
  video::HLine(101, 700, -40, 3);
  for (int16_t x = 0; x < 640; x += 37) video::FillBox(x, 40, static_cast<int16_t>(x + 15), 440, 5);
  for (int16_t x = 3; x < 640; x += 53) video::FillBox(x, 470, x, -10, 6);
  Step();
  video::ClearPage(17);
  Step();
  // Rows from memory: whole rows, the colour key, reads back, single spans.
  platform::FarPtr wide = Image(640, 100);
  platform::FarPtr small = Image(100, 50);
  video::SetTransparentColor(-1);
  video::PutImage(0, 190, wide);
  video::PutImage(600, 450, small);
  video::SetTransparentColor(0);
  video::PutImage(-30, 95, wide);
  video::PutImage(270, 200, small);
  video::GetImage(590, 410, 689, 459, small);
  video::PutSpan(204, -5, 700, wide + 4);
  video::GetSpan(307, 10, 630, wide + 4);
  video::SetTransparentColor(-1);
  Step();
  // The sky through EMS, and the floor's shaded rows.
  platform::Regs in, out;
  in.ax = 0x4300;
  in.bx = 10;
  platform::Interrupt(0x67, in, out);
  const int16_t handle = static_cast<int16_t>(out.dx);
  video::GetEmsBlock(0, 100, handle, 0, 0, 640, 240, 640, 240);
  video::PutEmsBlock(0, 0, handle, 0, 0, 640, 240, 640, 240);
  video::PutEmsBlock(-7, 300, handle, 10, 5, 400, 100, 640, 240);
  video::FillShadedTriangle(0, 240, 0, 480, 640, 480, 65, 254, 254);
  video::FillShadedTriangle(640, 240, 0, 240, 640, 480, 65, 65, 254);
  video::ShadedHLine(5, 700, -3, 10, 200);
  Step();
  // Pixels: text, lines, circles, single pixels.
  svga::DrawText(0, 0, HudLine(42, 16), 4, 0);
  svga::DrawText(600, 470, "clipped text", 15, -1);
  video::DrawLine(0, 0, 639, 479, 255, -1);
  video::DrawLine(630, 5, 20, 400, 7, 0x0F0F);
  video::FillCircle(320, 240, 90, 12);
  video::DrawCircle(100, 400, 120, 13);
  for (int16_t i = 0; i < 640; i += 3) video::PutPixel(i, static_cast<int16_t>(i * 3 % 480), 200);
  Step();
  // The pictures, through DOS: 8- and 4-bit BMP, PCX, GIF in row order and interlaced, each
  // also with the colour key set, so that held-back pixels are put one by one.
  const pf::Pixel pattern = [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 23); };
  const std::vector<pf::Rgb> colours(256, pf::Rgb{40, 80, 120});
  rig_.dir.Write("A.BMP", pf::Bmp(300, 200, 8, pattern, colours));
  rig_.dir.Write("B.BMP", pf::Bmp(150, 90, 4, pattern, colours));
  rig_.dir.Write("C.PCX", pf::Pcx(0, 0, 299, 199, 300, pf::PcxRows(300, 200, pattern), colours));
  for (bool interlaced : {false, true}) {
    pf::GifImage image{10, 20, 300, 200, interlaced, 8, ""};
    const std::vector<uint8_t> pixels =
        interlaced ? pf::InterlacedOrder(300, 200, pattern) : pf::RowOrder(300, 200, pattern);
    image.data = pf::SubBlocks(pf::PackCodes(pf::LzwCodes(pixels, 8)));
    rig_.dir.Write(interlaced ? "E.GIF" : "D.GIF", pf::Gif(640, 480, 8, colours, 3, image));
  }
  for (int16_t key : {-1, 5}) {
    video::SetTransparentColor(key);
    for (const char* file : {"A.BMP", "B.BMP"}) {
      std::string name = file;
      svga::LoadBmp(name, static_cast<int16_t>(key * 40 - 20), 300);
    }
    std::string pcx = "C.PCX";
    svga::LoadPcx(pcx, 400, static_cast<int16_t>(-key * 30));
    for (const char* file : {"D.GIF", "E.GIF"}) {
      std::string name = file;
      svga::LoadGif(name, 500, 400);
    }
    Step();
  }
  video::SetTransparentColor(-1);
  // An EMS bitmap as the target: its blocks through the page frame.
  in.ax = 0x4300;
  in.bx = 12;
  platform::Interrupt(0x67, in, out);
  const int16_t bitmap = static_cast<int16_t>(out.dx);
  video::SetActiveEmsPage(bitmap, 640, 300);
  video::ClearPage(3);
  for (int16_t x = 0; x < 640; x += 45) video::FillBox(x, 10, static_cast<int16_t>(x + 20), 290, 8);
  video::PutImage(5, 100, wide);
  video::FillShadedTriangle(0, 0, 639, 150, 0, 299, 20, 90, 200);
  svga::DrawText(8, 280, "in a bitmap", 2, 1);
  video::GetImage(0, 95, 99, 144, small);
  video::SetActivePage(0);
  video::PutImage(400, 20, small);
  Step();

  // The layer moves its window in 64 KB steps at every granularity: the same figures for both.
  const std::vector<Probe> want = {
      {35425, 8, 0, 0, 0, 0, 0, 0, 0xa96777069d622325ull},
      {59722, 332, 324, 0, 0, 0, 0, 0, 0xb952f12d8429d8a9ull},
      {71245, 344, 336, 0, 0, 0, 0, 0, 0xbc828cff82e0d325ull},
      {92950, 364, 356, 0, 0, 0, 0, 0, 0x464e2821fa269004ull},
      {134311, 396, 388, 24, 0, 0, 0, 0, 0x503cedfc75daa5c7ull},
      {148246, 1084, 1076, 24, 0, 0, 0, 0, 0x78894d11ec6a306full},
      {381388, 1158, 1150, 24, 431, 317, 0, 3117, 0xe49c6cba65d9005cull},
      {627304, 1240, 1232, 24, 862, 634, 0, 6234, 0xd947d56403f4227full},
      {650657, 1242, 1234, 244, 862, 634, 0, 6234, 0x66c7a0e37058f781ull},
  };
  EXPECT_EQ(probes_, want) << Text(probes_);
}

TEST_P(EmulatedCostTest, GameFramesChargeWhatThePlainPathsCharged) {
  // An open level with a few walls inside, for near and far bars.
  std::string level;
  for (int k = 0; k < kSmallSide * kSmallSide; ++k) {
    const int x = k / kSmallSide, y = k % kSmallSide;
    const bool wall = x == 0 || y == 0 || x == kSmallSide - 1 || y == kSmallSide - 1 ||
                      (x % 5 == 0 && y % 3 != 0);
    level += std::to_string(wall ? 1 + (x + y) % 9 : 0) + "\r\n";
  }
  rig_.dir.Write(LevelFileName(0), level);
  PrepareStartScreen();
  GameState& s = State();
  s.PageFlag = 0;
  s.FineDivisor = 48;
  Step();
  for (int16_t width : {16, 1, 7}) {
    SetColumnWidth(width);
    for (int16_t heading : {0, 100, 190}) {
      s.Heading = heading;
      s.ShadingOn = heading == 100;
      RenderView();
      DrawHudAndFlip();
    }
    Step();
  }
  const std::vector<Probe> want = {
      {1732408, 6958, 6950, 20, 4, 0, 0, 570, 0x3a370348e998088full},
      {1847447, 7386, 7376, 50, 4, 0, 1562, 570, 0x65ec0a1641288842ull},
      {2047380, 12115, 12102, 80, 4, 0, 3953, 570, 0x3aab8ba79ce10338ull},
      {2181105, 12960, 12944, 110, 4, 0, 6832, 570, 0x902cfe4e3f1c215aull},
  };
  EXPECT_EQ(probes_, want) << Text(probes_);
}

INSTANTIATE_TEST_SUITE_P(Granularity, EmulatedCostTest, testing::Values(64u, 4u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return std::to_string(info.param) + "KB";
                         });

}  // namespace
}  // namespace game
