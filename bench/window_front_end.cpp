// The window front end's costs: how precisely the wall clock sleeps an idle pace, what a frame
// costs to take from the card and to present, and the processor share of an idle windowed game.
// The window needs a display: $DISPLAY, or an Xvfb started here when there is none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/host/host_options.h"
#include "platform/host/sdl/sdl_clock.h"
#include "platform/host/sdl/sdl_front_end.h"
#include "platform/machine/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An Xvfb of our own for the run, when no display is set.
struct VirtualDisplay {
  pid_t pid = 0;
  ~VirtualDisplay() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool EnsureDisplay() {
  static VirtualDisplay xvfb;
  static bool ready = [] {
    if (std::getenv("DISPLAY")) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> words{"Xvfb", "-displayfd", fd, "-screen", "0", "1600x1200x24",
                                   "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&xvfb.pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
      xvfb.pid = 0;
      return false;
    }
    close(fds[1]);
    char buffer[16] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) return false;
    std::string display = ":" + std::string(buffer, static_cast<size_t>(n));
    while (!display.empty() && (display.back() == '\n')) display.pop_back();
    setenv("DISPLAY", display.c_str(), 1);
    return true;
  }();
  return ready;
}

void SetVesaMode(uint16_t mode) {
  platform::Regs in, out;
  in.ax = 0x4F02;
  in.bx = mode;
  platform::Interrupt(0x10, in, out);
}

void SetDacEntry(uint8_t index, uint8_t grey) {
  platform::PortOut(0x3C8, index);
  for (int i = 0; i < 3; ++i) platform::PortOut(0x3C9, grey);
}

// A 640 x 480 screen of 256 colours with something on every line.
void FillScreen(platform::Machine& machine) {
  std::vector<uint8_t>& vram = machine.Find<platform::VgaCard>()->vram();
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) vram[y * 640 + x] = static_cast<uint8_t>((x / 8) ^ y);
  }
}

// How late the wall clock wakes from a wait of one idle pace.
void BM_WallClockIdlePace(benchmark::State& state) {
  platform::WallClock clock;
  uint64_t late = 0;
  for (auto _ : state) {
    uint64_t until = clock.NowUs() + platform::kHostSpeed.idle_poll / platform::kPsPerUs;
    clock.WaitUntil(until);
    late += clock.NowUs() - until;
  }
  state.counters["late_us"] = benchmark::Counter(static_cast<double>(late) / state.iterations());
}
BENCHMARK(BM_WallClockIdlePace)->UseRealTime();

// The card's picture of a 640 x 480 x 256 screen, as every present takes it.
void BM_RenderScreen640x480(benchmark::State& state) {
  platform::ScopedPc machine;
  SetVesaMode(0x101);
  FillScreen(*machine);
  const platform::Display* display = machine->display();
  platform::ScreenImage image;
  for (auto _ : state) {
    display->RenderInto(image);
    benchmark::DoNotOptimize(image.rgb.data());
  }
}
BENCHMARK(BM_RenderScreen640x480);

// What the front end does for one changed frame: the palette changes (as the game's pulse does),
// the screen is taken into the texture and presented.
void BM_WindowPresent(benchmark::State& state) {
  if (!EnsureDisplay()) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
  platform::HostOptions options;
  options.scale = static_cast<int>(state.range(0));
  std::string error;
  auto front_end = platform::SdlFrontEnd::Create(options, {}, &error);
  if (!front_end) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::ScopedPc machine({}, front_end.get());
  SetVesaMode(0x101);
  FillScreen(*machine);
  front_end->PresentNow(*machine);
  uint8_t grey = 0;
  for (auto _ : state) {
    SetDacEntry(255, grey++ & 63);
    front_end->PresentNow(*machine);
  }
  state.counters["presents"] = benchmark::Counter(static_cast<double>(front_end->presents()));
}
BENCHMARK(BM_WindowPresent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The processor time a process has used so far, in seconds.
double ProcessSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool HasChildren(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  std::string text;
  return static_cast<bool>(children >> text);
}

// The share of one core that the windowed game takes while it waits on its start screen (the
// palette pulse changes the picture all the time, so it presents at 60 Hz). Measured once the
// demo it starts first has ended, over `seconds` of waiting.
void BM_IdleWindowedGame(benchmark::State& state) {
  if (!EnsureDisplay()) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
  fs::path game = fs::read_symlink("/proc/self/exe").parent_path() / "mazegame";
  if (!fs::exists(game)) {
    state.SkipWithError("mazegame is not built beside the benchmark");
    return;
  }
  fs::path dir = fs::temp_directory_path() / ("maze-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const int seconds = static_cast<int>(state.range(0));
  {
    std::ofstream script(dir / "idle.txt");
    script << "wait " << (seconds + 3) * 1000 << "\nkey esc\n";
  }
  double share = 0;
  for (auto _ : state) {
    std::vector<std::string> words{game.string(), "--input", (dir / "idle.txt").string(),
                                   "--scale", "1", "--dir", dir.string()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, game.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      state.SkipWithError("cannot start mazegame");
      break;
    }
    // The demo first, then a second for the start screen to settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < 200 && HasChildren(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double cpu_before = ProcessSeconds(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double cpu = ProcessSeconds(pid) - cpu_before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share = cpu / wall;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("mazegame did not end cleanly");
      break;
    }
  }
  state.counters["cpu_share_percent"] = benchmark::Counter(share * 100);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_IdleWindowedGame)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
