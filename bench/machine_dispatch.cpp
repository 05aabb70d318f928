// The host cost of the machine's dispatch, in time per operation (no figures): a window switch
// through INT 10h 4F05h, a read of the input status port 3DAh, a colour into the DAC, the wait
// for the retrace start as a page flip makes it, and the look-up of a library's record.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "svga/svga.h"
#include "video/video.h"

namespace {

class Screen {
 public:
  Screen() {
    video::ResetVideoState();
    svga::SetMode640x480();
  }
  ~Screen() { video::ResetVideoState(); }
  platform::Machine& machine() { return *pc_; }

 private:
  platform::ScopedPc pc_;
};

void BM_WindowSwitch(benchmark::State& state) {
  Screen screen;
  uint16_t position = 0;
  for (auto _ : state) {
    platform::Regs regs{.ax = 0x4F05, .dx = position};
    platform::Interrupt(0x10, regs);
    position ^= 1;
  }
}
BENCHMARK(BM_WindowSwitch);

void BM_InputStatusRead(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) benchmark::DoNotOptimize(platform::PortIn(0x3DA));
}
BENCHMARK(BM_InputStatusRead);

// As ShowPage waits: out of the retrace, then into the next one.
void BM_RetraceWait(benchmark::State& state) {
  Screen screen;
  uint64_t reads = 0;
  for (auto _ : state) {
    while (platform::PortIn(0x3DA) & 8) ++reads;
    while (!(platform::PortIn(0x3DA) & 8)) ++reads;
  }
  state.counters["reads"] = benchmark::Counter(static_cast<double>(reads) / state.iterations());
}
BENCHMARK(BM_RetraceWait);

// One colour into the DAC as the loaders set it: the register, then red, green and blue.
void BM_DacColour(benchmark::State& state) {
  Screen screen;
  uint8_t index = 0;
  for (auto _ : state) {
    platform::PortOut(0x3C8, index);
    platform::PortOut(0x3C9, 1);
    platform::PortOut(0x3C9, 2);
    platform::PortOut(0x3C9, 3);
    ++index;
  }
}
BENCHMARK(BM_DacColour);

void BM_RecordLookUp(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) benchmark::DoNotOptimize(&svga::State());
}
BENCHMARK(BM_RecordLookUp);

}  // namespace
