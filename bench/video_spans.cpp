// The video layer's hot spans on a 640 x 480 page of the emulated card (page 1, which crosses
// five 64 KB blocks), each set against the plainest host code that stores the same bytes in a
// host page: memset of the same rows, one memcpy of image rows that lie end to end and a memcpy a
// row of rows that do not, a merge loop for the colour key, the layer's shading loop for the
// floor. Whole rows, short rows, a wall bar, the page clear, image rows with and without the
// colour key, the game's sky from EMS and its floor's shaded rows; with 64 KB and with 4 KB window
// granularity. Before it is timed, each side's first step is drawn on a page of its own and
// the two pages are checked equal.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "support/figures.h"
#include "support/native_shading.h"
#include "video/video.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The colour of the pictures' pixel (x, y): images, the sky. Colour 0 is among them, for the key.
uint8_t Pattern(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 7); }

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

  // A `width` x `height` image array of the pattern in conventional memory.
  platform::FarPtr Image(uint16_t width, uint16_t height) {
    platform::AddressSpace& memory = machine().memory();
    platform::FarPtr image = *machine().Allocate(4u + uint32_t{width} * height);
    memory.WriteWord(image, static_cast<uint16_t>(width - 1));
    memory.WriteWord(image + 2, static_cast<uint16_t>(height - 1));
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        memory.Write8(image.Linear() + 4 + y * width + x, Pattern(int(x), int(y)));
      }
    }
    return image;
  }
  // An EMS bitmap of 641 x 241 holding the pattern, as the game keeps its sky (taken from the
  // page's first rows, the page clipping the last column); the page is cleared after.
  int16_t Sky() {
    platform::FarPtr rows = Image(kWidth, 241);
    video::PutImage(0, 0, rows);
    platform::Regs in, out;
    in.ax = 0x4300;
    in.bx = 10;
    platform::Interrupt(0x67, in, out);
    int16_t handle = static_cast<int16_t>(out.dx);
    video::GetEmsBlock(0, 0, handle, 0, 0, 640, 240, 640, 240);
    video::ClearPage(0);
    return handle;
  }

  // The page drawn on, as the card holds it.
  std::vector<uint8_t> Page() {
    const platform::VgaCard& card = *machine_->Find<platform::VgaCard>();
    const uint32_t at = uint32_t{video::VideoState.OriginLine} * kWidth;
    return {card.vram().begin() + at, card.vram().begin() + at + kWidth * kHeight};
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

// The pattern as a host image of `width` x `height`, rows `stride` apart.
std::vector<uint8_t> HostImage(int width, int height, int stride) {
  std::vector<uint8_t> image(size_t(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image[size_t(y) * stride + x] = Pattern(x, y);
  }
  return image;
}

// A length or a coordinate hidden from the compiler, so that neither side's moves are compiled
// for one known size: the game's are not.
template <typename T>
T Opaque(T n) {
  benchmark::DoNotOptimize(n);
  return n;
}

// The pixels of `from` that are not `key` over those at `to`, sixteen at a time where the vector
// unit is known (the build's -O2 leaves a plain loop of bytes unvectorised).
void MergeKeyed(uint8_t* to, const uint8_t* from, size_t n, uint8_t key) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi8(static_cast<char>(key));
  for (; i + 16 <= n; i += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i page = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i keep = _mm_cmpeq_epi8(p, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_and_si128(keep, page), _mm_andnot_si128(keep, p)));
  }
#endif
  for (; i < n; ++i) {
    if (from[i] != key) to[i] = from[i];
  }
}

int16_t RowOf(uint32_t step) { return static_cast<int16_t>(step % kHeight); }

// One span benchmark pair: `layer(screen)` and `host(page)` prepare their side and give the step
// (of the step's number) that the timed loop repeats. The layer's benchmark first draws step 0
// of both sides, each on a page of its own, and checks the pages equal.
template <typename Layer, typename Host>
void Register(const char* op, bool figure, Layer layer, Host host) {
  for (uint32_t granularity : {64u, 4u}) {
    const std::string name =
        std::string("Spans/") + op + "/granularity" + std::to_string(granularity) + "k";
    bench::RegisterPair(
        name, figure ? bench::Figure::kSpeedAtLeast : bench::Figure::kSpeedInfo, 0.8,
        [layer, host, granularity](benchmark::State& state) {
          Screen screen(granularity);
          auto step = layer(screen);
          step(0);
          HostPage page;
          auto host_step = host(page);
          host_step(0);
          if (screen.Page() != page.bytes) {
            state.SkipWithError("the layer's page differs from the host's");
            return;
          }
          uint32_t i = 1;
          for (auto _ : state) step(i++);
        },
        [host](benchmark::State& state) {
          HostPage page;
          auto step = host(page);
          uint32_t i = 0;
          for (auto _ : state) {
            step(i++);
            benchmark::ClobberMemory();
          }
        });
  }
}

// PutImage of a `width` x 100 image at (x, 190), without the colour key.
auto ImageRows(int16_t x, uint16_t width) {
  return [x, width](Screen& screen) {
    platform::FarPtr image = screen.Image(width, 100);
    video::SetTransparentColor(-1);
    return [x, image](uint32_t) { video::PutImage(x, 190, image); };
  };
}

const bool kRegistered = [] {
  Register(
      "HLine640", true,
      [](Screen&) {
        return [](uint32_t i) {
          video::HLine(RowOf(i), Opaque<int16_t>(0), Opaque<int16_t>(639), 7);
        };
      },
      [](HostPage& page) {
        return [&page](uint32_t i) { std::memset(page.Row(RowOf(i)), 7, Opaque<size_t>(640)); };
      });
  Register(
      "HLine16", false,
      [](Screen&) {
        return [](uint32_t i) {
          video::HLine(RowOf(i), Opaque<int16_t>(100), Opaque<int16_t>(115), 7);
        };
      },
      [](HostPage& page) {
        return [&page](uint32_t i) {
          std::memset(page.Row(RowOf(i)) + 100, 7, Opaque<size_t>(16));
        };
      });
  // A wall bar of the renderer: 16 columns, most of the page high.
  Register(
      "WallBar16x401", false,
      [](Screen&) {
        return [](uint32_t i) {
          const int16_t x = static_cast<int16_t>(i * 16 % kWidth);
          video::FillBox(x, 40, static_cast<int16_t>(x + Opaque(15)), 440, 9);
        };
      },
      [](HostPage& page) {
        return [&page](uint32_t i) {
          const int x = static_cast<int>(i * 16 % kWidth);
          for (int y = 40; y <= 440; ++y) std::memset(page.Row(y) + x, 9, Opaque<size_t>(16));
        };
      });
  Register(
      "ClearPage", true,
      [](Screen&) { return [](uint32_t) { video::ClearPage(Opaque<int16_t>(5)); }; },
      [](HostPage& page) {
        return [&page](uint32_t) {
          for (int y = 0; y < kHeight; ++y) std::memset(page.Row(y), 5, Opaque<size_t>(kWidth));
        };
      });
  // PutImage of a 640 x 100 image: its rows lie end to end on both sides, one block of 64,000
  // bytes, which the plain code copies with one memcpy.
  Register("RowCopies", true, ImageRows(0, kWidth), [](HostPage& page) {
    return [&page, image = HostImage(kWidth, 100, kWidth)](uint32_t) {
      std::memcpy(page.Row(190), image.data(), Opaque<size_t>(image.size()));
    };
  });
  // PutImage of a 320 x 100 image in the middle of the rows: a memcpy a row.
  Register("NarrowRowCopies", false, ImageRows(160, kWidth / 2), [](HostPage& page) {
    return [&page, image = HostImage(kWidth / 2, 100, kWidth / 2)](uint32_t) {
      for (int r = 0; r < 100; ++r) {
        std::memcpy(page.Row(190 + r) + 160, &image[r * kWidth / 2], Opaque<size_t>(kWidth / 2));
      }
    };
  });
  // The same 640 x 100 image with colour 0 as the key, on a page of colour 3 that the held-back
  // pixels keep.
  Register(
      "KeyedRows", false,
      [](Screen& screen) {
        platform::FarPtr image = screen.Image(kWidth, 100);
        video::ClearPage(3);
        video::SetTransparentColor(0);
        return [image](uint32_t) { video::PutImage(0, 190, image); };
      },
      [](HostPage& page) {
        std::memset(page.bytes.data(), 3, page.bytes.size());
        return [&page, image = HostImage(kWidth, 100, kWidth)](uint32_t) {
          MergeKeyed(page.Row(190), image.data(), Opaque<size_t>(image.size()), 0);
        };
      });
  // The game's sky: 641 x 241 from EMS, the page clipping the last column.
  Register(
      "SkyRestore", true,
      [](Screen& screen) {
        const int16_t handle = screen.Sky();
        return [handle](uint32_t) {
          video::PutEmsBlock(0, 0, handle, 0, 0, 640, 240, 640, 240);
        };
      },
      [](HostPage& page) {
        return [&page, sky = HostImage(kWidth, 241, 641)](uint32_t) {
          for (int r = 0; r <= 240; ++r) {
            std::memcpy(page.Row(r), &sky[r * 641], Opaque<size_t>(kWidth));
          }
        };
      });
  // The floor: the two shaded triangles of every frame, against the layer's shading loop on the
  // same rows.
  Register(
      "FloorShaded", false,
      [](Screen&) {
        return [](uint32_t) {
          video::FillShadedTriangle(0, 240, 0, 480, 640, 480, 65, 254, 254);
          video::FillShadedTriangle(640, 240, 0, 240, 640, 480, 65, 65, 254);
        };
      },
      [](HostPage& page) {
        return [&page](uint32_t) {
          auto stored = [](uint8_t*, uint32_t) {};
          bench::NativeShadedTriangle(page.bytes.data(), kWidth, kHeight, 0, 240, 0, 480, 640,
                                      480, 65, 254, 254, stored);
          bench::NativeShadedTriangle(page.bytes.data(), kWidth, kHeight, 640, 240, 0, 240, 640,
                                      480, 65, 65, 254, stored);
        };
      });
  return true;
}();

}  // namespace
