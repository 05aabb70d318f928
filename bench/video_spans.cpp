// The video layer's hot spans on a 640 x 480 page of the emulated card (page 1, which crosses
// five 64 KB blocks), each set against memset or memcpy of the same bytes in host memory: whole
// rows, short rows, a wall bar, the page clear, image rows with and without the colour key, the
// game's sky from EMS and its floor's shaded rows. With 64 KB and with 4 KB window granularity.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "support/figures.h"
#include "video/video.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A machine in 640 x 480 with 256 colours, drawing on page 1.
class Screen {
 public:
  explicit Screen(uint32_t granularity_kb) : machine_(Config(granularity_kb)) {
    video::ResetVideoState();
    video::VesaDetect();
    video::SetVesaMode(0x101);
    video::SetActivePage(1);
  }
  ~Screen() { video::ResetVideoState(); }
  platform::Machine& machine() { return *machine_; }

  // A 640 x 100 image array in conventional memory.
  platform::FarPtr Image() {
    platform::FarPtr image = *machine().Allocate(4 + kWidth * 100);
    machine().memory().WriteWord(image, kWidth - 1);
    machine().memory().WriteWord(image + 2, 99);
    for (uint32_t i = 0; i < kWidth * 100; ++i) {
      machine().memory().Write8(image.Linear() + 4 + i, static_cast<uint8_t>(i % 7));
    }
    return image;
  }
  // An EMS bitmap of 641 x 241 holding the page's first rows, as the game keeps its sky.
  int16_t Sky() {
    platform::Regs in, out;
    in.ax = 0x4300;
    in.bx = 10;
    platform::Interrupt(0x67, in, out);
    int16_t handle = static_cast<int16_t>(out.dx);
    video::GetEmsBlock(0, 0, handle, 0, 0, 640, 240, 640, 240);
    return handle;
  }

 private:
  static platform::MachineConfig Config(uint32_t granularity_kb) {
    platform::MachineConfig config;
    config.granularity_kb = granularity_kb;
    return config;
  }
  platform::ScopedPc machine_;
};

// The host page the references write to.
struct HostPage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kWidth * kHeight);
  uint8_t* Row(int y) { return bytes.data() + y * kWidth; }
};

// A length or a coordinate hidden from the compiler, so that neither side's moves are compiled
// for one known size: the game's are not.
template <typename T>
T Opaque(T n) {
  benchmark::DoNotOptimize(n);
  return n;
}

struct Op {
  const char* name;
  bool figure;  // with a target: at least 0.8 of memset or memcpy
  void (*measured)(benchmark::State&, Screen&);
  void (*reference)(benchmark::State&, HostPage&);
};

const Op kOps[] = {
    {"HLine640", true,
     [](benchmark::State& state, Screen&) {
       int16_t y = 0;
       for (auto _ : state) {
         video::HLine(y, Opaque<int16_t>(0), Opaque<int16_t>(639), 7);
         y = static_cast<int16_t>((y + 1) % kHeight);
       }
     },
     [](benchmark::State& state, HostPage& page) {
       int y = 0;
       for (auto _ : state) {
         std::memset(page.Row(y), 7, Opaque<size_t>(640));
         y = (y + 1) % kHeight;
         benchmark::ClobberMemory();
       }
     }},
    {"HLine16", false,
     [](benchmark::State& state, Screen&) {
       int16_t y = 0;
       for (auto _ : state) {
         video::HLine(y, Opaque<int16_t>(100), Opaque<int16_t>(115), 7);
         y = static_cast<int16_t>((y + 1) % kHeight);
       }
     },
     [](benchmark::State& state, HostPage& page) {
       int y = 0;
       for (auto _ : state) {
         std::memset(page.Row(y) + 100, 7, Opaque<size_t>(16));
         y = (y + 1) % kHeight;
         benchmark::ClobberMemory();
       }
     }},
    // A wall bar of the renderer: 16 columns, most of the page high.
    {"WallBar16x401", false,
     [](benchmark::State& state, Screen&) {
       int16_t x = 0;
       for (auto _ : state) {
         video::FillBox(x, 40, static_cast<int16_t>(x + Opaque(15)), 440, 9);
         x = static_cast<int16_t>((x + 16) % kWidth);
       }
     },
     [](benchmark::State& state, HostPage& page) {
       int x = 0;
       for (auto _ : state) {
         for (int y = 40; y <= 440; ++y) std::memset(page.Row(y) + x, 9, Opaque<size_t>(16));
         x = (x + 16) % kWidth;
         benchmark::ClobberMemory();
       }
     }},
    {"ClearPage", true, [](benchmark::State& state, Screen&) { for (auto _ : state) video::ClearPage(0); },
     [](benchmark::State& state, HostPage& page) {
       for (auto _ : state) {
         for (int y = 0; y < kHeight; ++y) std::memset(page.Row(y), 0, Opaque<size_t>(kWidth));
         benchmark::ClobberMemory();
       }
     }},
    // PutImage of a 640 x 100 image: whole-row copies without a key, the key test with one.
    {"RowCopies", true,
     [](benchmark::State& state, Screen& screen) {
       platform::FarPtr image = screen.Image();
       video::SetTransparentColor(-1);
       for (auto _ : state) video::PutImage(0, 190, image);
     },
     [](benchmark::State& state, HostPage& page) {
       std::vector<uint8_t> image(kWidth * 100);
       for (auto _ : state) {
         for (int r = 0; r < 100; ++r) std::memcpy(page.Row(190 + r), &image[r * kWidth], Opaque<size_t>(kWidth));
         benchmark::ClobberMemory();
       }
     }},
    {"KeyedRows", false,
     [](benchmark::State& state, Screen& screen) {
       platform::FarPtr image = screen.Image();
       video::SetTransparentColor(0);
       for (auto _ : state) video::PutImage(0, 190, image);
     },
     [](benchmark::State& state, HostPage& page) {
       std::vector<uint8_t> image(kWidth * 100);
       for (auto _ : state) {
         for (int r = 0; r < 100; ++r) std::memcpy(page.Row(190 + r), &image[r * kWidth], Opaque<size_t>(kWidth));
         benchmark::ClobberMemory();
       }
     }},
    // The game's sky: 641 x 241 from EMS, the page clipping the last column.
    {"SkyRestore", true,
     [](benchmark::State& state, Screen& screen) {
       int16_t handle = screen.Sky();
       for (auto _ : state) video::PutEmsBlock(0, 0, handle, 0, 0, 640, 240, 640, 240);
     },
     [](benchmark::State& state, HostPage& page) {
       std::vector<uint8_t> sky(641 * 241);
       for (auto _ : state) {
         for (int r = 0; r <= 240; ++r) std::memcpy(page.Row(r), &sky[r * 641], Opaque<size_t>(kWidth));
         benchmark::ClobberMemory();
       }
     }},
    // The floor: the two shaded triangles of every frame.
    {"FloorShaded", false,
     [](benchmark::State& state, Screen&) {
       for (auto _ : state) {
         video::FillShadedTriangle(0, 240, 0, 480, 640, 480, 65, 254, 254);
         video::FillShadedTriangle(640, 240, 0, 240, 640, 480, 65, 65, 254);
       }
     },
     [](benchmark::State& state, HostPage& page) {
       for (auto _ : state) {
         for (int y = 240; y < kHeight; ++y) std::memset(page.Row(y), 100, Opaque<size_t>(kWidth));
         benchmark::ClobberMemory();
       }
     }},
};

const bool kRegistered = [] {
  for (uint32_t granularity : {64u, 4u}) {
    for (const Op& op : kOps) {
      const std::string name =
          std::string("Spans/") + op.name + "/granularity" + std::to_string(granularity) + "k";
      bench::RegisterPair(
          name, op.figure ? bench::Figure::kSpeedAtLeast : bench::Figure::kSpeedInfo, 0.8,
          [op, granularity](benchmark::State& s) {
            Screen screen(granularity);
            op.measured(s, screen);
          },
          [op](benchmark::State& s) {
            HostPage page;
            op.reference(s, page);
          });
    }
  }
  return true;
}();

}  // namespace
