// The host cost of the machine's dispatch, in time per operation (no figures): a window switch
// through INT 10h 4F05h, a read of the input status port 3DAh, a colour into the DAC, the wait
// for the retrace start as a page flip makes it, the look-up of a library's record, and what a
// picture loader asks for every row: a DOS seek and a read of 640 bytes, and a 640-pixel span put
// (bench/README.md bounds the loaders' figures with them).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "svga/svga.h"
#include "video/video.h"

namespace {

// A directory of its own for the DOS drive, removed at the end.
struct DosDir {
  DosDir() {
    std::filesystem::create_directories(path);
    std::ofstream(path / "ROWS.BIN", std::ios::binary)
        .write(std::string(640 * 480, '\x07').data(), 640 * 480);
  }
  ~DosDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("maze-bench-dos-" + std::to_string(::getpid()));
};

platform::MachineConfig InDir(const DosDir& dir) {
  platform::MachineConfig config;
  config.dos_dir = dir.path;
  return config;
}

class Screen {
 public:
  explicit Screen(platform::MachineConfig config = {}) : pc_(std::move(config)) {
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

// A loader's row: the file position set (INT 21h 4200h) and 640 bytes read into program memory
// (3Fh), from a file the drive has open.
void BM_DosSeekAndRead640(benchmark::State& state) {
  DosDir dir;
  Screen screen(InDir(dir));
  const platform::FarPtr name = *screen.machine().Allocate(16);
  screen.machine().memory().CopyIn(name, "ROWS.BIN", 9);
  const platform::FarPtr buffer = *screen.machine().Allocate(640);
  platform::Regs open{.ax = 0x3D00, .dx = name.offset, .ds = name.segment};
  platform::Interrupt(0x21, open);
  const uint16_t handle = open.ax;
  uint32_t row = 0;
  for (auto _ : state) {
    const uint32_t at = row * 640;
    platform::Regs seek{.ax = 0x4200,
                        .bx = handle,
                        .cx = static_cast<uint16_t>(at >> 16),
                        .dx = static_cast<uint16_t>(at)};
    platform::Interrupt(0x21, seek);
    platform::Regs read{
        .ax = 0x3F00, .bx = handle, .cx = 640, .dx = buffer.offset, .ds = buffer.segment};
    platform::Interrupt(0x21, read);
    row = (row + 1) % 480;
  }
}
BENCHMARK(BM_DosSeekAndRead640);

// A loader's row put: a 640-pixel span from program memory onto page 1.
void BM_PutSpan640(benchmark::State& state) {
  Screen screen;
  video::SetActivePage(1);
  const platform::FarPtr row = *screen.machine().Allocate(640);
  int16_t y = 0;
  for (auto _ : state) {
    video::PutSpan(y, 0, 639, row);
    y = static_cast<int16_t>((y + 1) % 480);
  }
}
BENCHMARK(BM_PutSpan640);

}  // namespace
