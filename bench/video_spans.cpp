// The video layer's hot spans on a 640 x 480 page of the emulated card: whole-row fills, boxes,
// page clears, image rows with and without the colour key, the game's sky from EMS and its floor.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "video/video.h"

namespace {

// A machine in 640 x 480 with 256 colours, drawing on page 1 (which crosses five 64 KB blocks).
class Screen {
 public:
  Screen() {
    video::ResetVideoState();
    video::VesaDetect();
    video::SetVesaMode(0x101);
    video::SetActivePage(1);
  }
  ~Screen() { video::ResetVideoState(); }
  platform::Machine& machine() { return *machine_; }

 private:
  platform::ScopedPc machine_;
};

void BM_HLineFullRow(benchmark::State& state) {
  Screen screen;
  int16_t y = 0;
  for (auto _ : state) {
    video::HLine(y, 0, 639, 7);
    y = static_cast<int16_t>((y + 1) % 480);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640);
}
BENCHMARK(BM_HLineFullRow);

void BM_HLineShort(benchmark::State& state) {
  Screen screen;
  int16_t y = 0;
  for (auto _ : state) {
    video::HLine(y, 100, 115, 7);
    y = static_cast<int16_t>((y + 1) % 480);
  }
}
BENCHMARK(BM_HLineShort);

// A wall bar of the renderer: 16 columns, most of the page high.
void BM_FillBoxWallBar(benchmark::State& state) {
  Screen screen;
  int16_t x = 0;
  for (auto _ : state) {
    video::FillBox(x, 40, static_cast<int16_t>(x + 15), 440, 9);
    x = static_cast<int16_t>((x + 16) % 640);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16 * 401);
}
BENCHMARK(BM_FillBoxWallBar);

void BM_ClearPage(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) video::ClearPage(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_ClearPage);

// PutImage of a 640 x 100 image: whole-row copies with no key, the key test with one.
void BM_PutImageRows(benchmark::State& state) {
  Screen screen;
  platform::FarPtr image = *screen.machine().Allocate(4 + 640 * 100);
  screen.machine().memory().WriteWord(image, 639);
  screen.machine().memory().WriteWord(image + 2, 99);
  for (uint32_t i = 0; i < 640 * 100; ++i) {
    screen.machine().memory().Write8(image.Linear() + 4 + i, static_cast<uint8_t>(i % 7));
  }
  video::SetTransparentColor(static_cast<int16_t>(state.range(0)));
  for (auto _ : state) video::PutImage(0, 190, image);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 100);
}
BENCHMARK(BM_PutImageRows)->Arg(-1)->Arg(0);

// The game's frame background: the 641 x 241 star sky from EMS, then the two floor triangles.
void BM_SkyAndFloor(benchmark::State& state) {
  Screen screen;
  platform::Regs in, out;
  in.ax = 0x4300;
  in.bx = 10;  // 641 x 241 bytes in 16 KB pages
  platform::Interrupt(0x67, in, out);
  int16_t handle = static_cast<int16_t>(out.dx);
  video::GetEmsBlock(0, 0, handle, 0, 0, 640, 240, 640, 240);
  for (auto _ : state) {
    video::PutEmsBlock(0, 0, handle, 0, 0, 640, 240, 640, 240);
    video::FillShadedTriangle(0, 240, 0, 480, 640, 480, 65, 254, 254);
    video::FillShadedTriangle(640, 240, 0, 240, 640, 480, 65, 65, 254);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_SkyAndFloor);

}  // namespace
