// The window front end's costs: how precisely the window's timer sleeps a millisecond, what a frame
// costs to take from the card and to present, the processor share of the windowed game where it
// waits, and how soon a key pressed on the X server reaches the program. The window needs a
// display: $DISPLAY, or an Xvfb started here when there is none; the windowed game gets an Xvfb
// of its own.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/host/sdl/sdl_window.h"
#include "platform/machine/machine.h"

// Last: Xlib's macros (Bool, Status, None) would otherwise reach the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An Xvfb of our own, at `size` ("1280x1024"); name() is empty when it could not start.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& size) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server writes its display number into the pipe's end, which it alone keeps open.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words{"Xvfb",     "-displayfd", "3",   "-screen", "0",
                                   size + "x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    char buffer[16] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) return;
    name_ = ":" + std::string(buffer, static_cast<size_t>(n));
    while (!name_.empty() && name_.back() == '\n') name_.pop_back();
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

bool EnsureDisplay() {
  static std::unique_ptr<VirtualDisplay> xvfb;
  static bool ready = [] {
    if (std::getenv("DISPLAY")) return true;
    xvfb = std::make_unique<VirtualDisplay>("1600x1200");
    if (xvfb->name().empty()) return false;
    setenv("DISPLAY", xvfb->name().c_str(), 1);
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

// How late the window's timer wakes from a sleep of one millisecond, the pace's step.
void BM_TimerSleep(benchmark::State& state) {
  platform::SdlTimer timer;
  uint64_t late = 0;
  for (auto _ : state) {
    uint64_t until = timer.NowUs() + platform::PacedClock::kLeadUs;
    timer.SleepUntil(until);
    late += timer.NowUs() - until;
  }
  state.counters["late_us"] = benchmark::Counter(static_cast<double>(late) / state.iterations());
}
BENCHMARK(BM_TimerSleep)->UseRealTime();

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

// What the front end does for a frame of the game's pulse: one palette entry changes, and the
// pixels that show it are taken from the display and presented.
void BM_WindowPresent(benchmark::State& state) {
  if (!EnsureDisplay()) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
  platform::HostOptions options;
  options.scale = static_cast<int>(state.range(0));
  std::string error;
  auto front_end = platform::CreateSdlFrontEnd(options, {}, &error);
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
  state.counters["presents"] = benchmark::Counter(static_cast<double>(static_cast<platform::SdlWindow&>(front_end->window()).presents()));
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

int64_t MonotonicUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

// The keys of an input script ("key NAME [COUNT]" lines) up to its first other command, in order;
// the routes of the golden scripts.
std::vector<std::string> ScriptKeys(const fs::path& script) {
  std::vector<std::string> keys;
  std::ifstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string command, name;
    int count = 1;
    words >> command >> name;
    if (command == "wait") continue;  // the keys go in as the program takes them
    if (command != "key") break;
    if (!(words >> count)) count = 1;
    for (int i = 0; i < count; ++i) keys.push_back(name);
  }
  return keys;
}

KeySym KeySymOf(const std::string& name) {
  if (name == "up") return XK_Up;
  if (name == "down") return XK_Down;
  if (name == "left") return XK_Left;
  if (name == "right") return XK_Right;
  if (name == "space") return XK_space;
  if (name == "enter") return XK_Return;
  if (name == "esc") return XK_Escape;
  return NoSymbol;
}

// The lines the window front end writes to MAZE_WINDOW_INPUT_LOG: "US key CODE" when a host key
// enters the BIOS buffer, "US wait" at the first poll after it that finds none (US: the host's
// monotonic clock in microseconds).
class InputLog {
 public:
  explicit InputLog(fs::path path) : path_(std::move(path)) {}
  const fs::path& path() const { return path_; }

  // The time of the first line of `kind` at or after `since_us`; -1 after timeout_s.
  int64_t WaitFor(const std::string& kind, int64_t since_us, double timeout_s) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    do {
      Read();
      for (; seen_ < lines_.size(); ++seen_) {
        const auto& [us, what] = lines_[seen_];
        if (us >= since_us && what.rfind(kind, 0) == 0) return us;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
  }

 private:
  void Read() {
    std::ifstream in(path_);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      offset_ += line.size() + 1;
      size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      lines_.emplace_back(std::stoll(line.substr(0, blank)), line.substr(blank + 1));
    }
  }

  fs::path path_;
  size_t offset_ = 0;
  std::vector<std::pair<int64_t, std::string>> lines_;
  size_t seen_ = 0;
};

// mazegame in its window on an X server of its own, with keys pressed through the XTest
// extension as a keyboard on that server would press them.
class WindowedGame {
 public:
  WindowedGame(const std::string& display, fs::path dir)
      : display_name_(display), dir_(std::move(dir)), log_(dir_ / "input.log") {}
  ~WindowedGame() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (x_) XCloseDisplay(x_);
  }

  // Starts the game and waits for its window and its demo's first poll of the keyboard. Empty, or
  // what went wrong.
  std::string Start(const fs::path& game) {
    x_ = XOpenDisplay(display_name_.c_str());
    if (!x_) return "cannot open display " + display_name_;
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst) fake_key_ = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    if (!fake_key_) return "no XTest (libXtst.so.6, which xdotool brings)";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("MAZE_WINDOW_INPUT_LOG=", 0) != 0) {
        env.push_back(entry);
      }
    }
    env.push_back("DISPLAY=" + display_name_);
    env.push_back("MAZE_WINDOW_INPUT_LOG=" + log_.path().string());
    std::vector<std::string> words{game.string(), "--dir", dir_.string()};
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, game.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = 0;
      return "cannot start " + game.string();
    }
    for (int i = 0; i < 600 && !window_; ++i) {
      window_ = FindWindow("mazegame");
      if (!window_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!window_) return "no window named mazegame";
    XSetInputFocus(x_, window_, RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
    if (log_.WaitFor("wait", 0, 60) < 0) return "the demo never read the keyboard";
    return "";
  }

  // Presses and releases a key; returns once it has reached the BIOS buffer and, with
  // then_poll, once the program polls for the next; false when that does not happen in time.
  bool Press(const std::string& name, bool then_poll = true) {
    KeyCode code = XKeysymToKeycode(x_, KeySymOf(name));
    if (code == 0) return false;
    const int64_t sent = MonotonicUs();
    fake_key_(x_, code, True, 0);
    XFlush(x_);
    const int64_t arrived = log_.WaitFor("key", sent, 10);
    fake_key_(x_, code, False, 0);
    XFlush(x_);
    if (arrived < 0) return false;
    latencies_us_.push_back(arrived - sent);
    return !then_poll || log_.WaitFor("wait", arrived, 60) >= 0;
  }

  // The share of one core the game takes over the next `seconds`.
  double CpuShare(int seconds) const {
    const double before = ProcessSeconds(pid_);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = ProcessSeconds(pid_) - before;
    return cpu / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // The most memory the game has held so far (its peak resident set), in MB; -1 when unknown.
  double PeakMegabytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return -1;
  }

  // Waits for the end of the run; true when it ended with status 0.
  bool EndedCleanly(int timeout_s) {
    for (int i = 0; i < timeout_s * 20; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  const std::vector<int64_t>& latencies_us() const { return latencies_us_; }

 private:
  using FakeKey = int (*)(::Display*, unsigned, int, unsigned long);

  Window FindWindow(const char* name) {
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      char* title = nullptr;
      if (XGetWindowAttributes(x_, children[i], &attributes) &&
          attributes.map_state == IsViewable && XFetchName(x_, children[i], &title) && title) {
        if (std::string(title) == name) found = children[i];
      }
      if (title) XFree(title);
    }
    if (children) XFree(children);
    return found;
  }

  std::string display_name_;
  fs::path dir_;
  InputLog log_;
  ::Display* x_ = nullptr;
  FakeKey fake_key_ = nullptr;
  Window window_ = 0;
  pid_t pid_ = 0;
  std::vector<int64_t> latencies_us_;
};

// Walls round each square and nothing inside, as the champion's golden case plays on: its route
// walks them straight.
void WriteOpenLevels(const fs::path& dir) {
  for (int level = 0; level < 10; ++level) {
    const int side = level >= 8 ? 51 : 26;
    std::ofstream out(dir / ("Maze" + std::to_string(level) + ".VAD"), std::ios::binary);
    for (int x = 0; x < side; ++x) {
      for (int y = 0; y < side; ++y) {
        out << ((x == 0 || y == 0 || x == side - 1 || y == side - 1) ? "1\r\n" : "0\r\n");
      }
    }
  }
}

double Percentile(std::vector<int64_t> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return static_cast<double>(values[at]);
}

// The windowed game at its default size on a 1280 x 1024 desktop (1280 x 960), each screen
// measured for `seconds` while it waits: the start screen, play on level 0 after two keys, the
// failure ending (a text screen waiting for a key), and the champion screen (its rotating
// pictures and flashing colours). Keys go in through XTest one at a time, each once the program
// polls for the next, and each one's way from the X server to the BIOS buffer is timed.
void BM_IdleWindowedGame(benchmark::State& state) {
  fs::path game = fs::read_symlink("/proc/self/exe").parent_path() / "mazegame";
  if (!fs::exists(game)) {
    state.SkipWithError("mazegame is not built beside the benchmark");
    return;
  }
  const fs::path golden = fs::path(MAZE_GOLDEN_DIR);
  const std::vector<std::string> failure_route = ScriptKeys(golden / "failure.txt");
  const std::vector<std::string> champion_route = ScriptKeys(golden / "champion.txt");
  if (failure_route.size() < 3 || champion_route.size() < 3) {
    state.SkipWithError("the golden scripts' routes cannot be read");
    return;
  }
  const int seconds = static_cast<int>(state.range(0));
  struct Screen {
    const char* name;
    double target_percent;
    double share = -1;
  };
  Screen screens[] = {{"start screen", 2}, {"in play", 2}, {"failure ending", 2},
                      {"champion screen", 10}};
  std::vector<int64_t> latencies;
  std::string error;
  double peak_mb = -1;
  for (auto _ : state) {
    VirtualDisplay xvfb("1280x1024");
    if (xvfb.name().empty()) {
      error = "no Xvfb";
      break;
    }
    fs::path base = fs::temp_directory_path() / ("maze-bench-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(base, ec);
    // The shipped levels: the start screen, play, and the failure route.
    {
      fs::create_directories(base / "shipped");
      WindowedGame run(xvfb.name(), base / "shipped");
      error = run.Start(game);
      auto press = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && error.empty(); ++i) {
          if (!run.Press(failure_route[i])) error = "key " + failure_route[i] + " not taken";
        }
      };
      press(0, 1);  // the demo ends
      if (error.empty()) screens[0].share = run.CpuShare(seconds);
      if (error.empty()) peak_mb = run.PeakMegabytes();
      press(1, 3);
      if (error.empty()) screens[1].share = run.CpuShare(seconds);
      press(3, failure_route.size());
      if (error.empty()) screens[2].share = run.CpuShare(seconds);
      // The ending takes a key and the game ends; no poll follows.
      if (error.empty() && !run.Press("space", false)) error = "the failure ending took no key";
      if (error.empty() && !run.EndedCleanly(20)) error = "the game did not end cleanly";
      latencies.insert(latencies.end(), run.latencies_us().begin(), run.latencies_us().end());
    }
    if (!error.empty()) break;
    // Open levels walked to the champion screen.
    {
      fs::create_directories(base / "open");
      WriteOpenLevels(base / "open");
      WindowedGame run(xvfb.name(), base / "open");
      error = run.Start(game);
      for (size_t i = 0; i < champion_route.size() && error.empty(); ++i) {
        if (!run.Press(champion_route[i])) error = "key " + champion_route[i] + " not taken";
      }
      if (error.empty()) screens[3].share = run.CpuShare(seconds);
      if (error.empty() && !run.Press("space", false)) error = "the champion screen took no key";
      if (error.empty() && !run.EndedCleanly(20)) error = "the game did not end cleanly";
      latencies.insert(latencies.end(), run.latencies_us().begin(), run.latencies_us().end());
    }
    fs::remove_all(base, ec);
  }
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::printf("\nThe windowed game at 1280 x 960, %d s a screen, in %% of one core:\n", seconds);
  for (const Screen& screen : screens) {
    const bool met = screen.share * 100 < screen.target_percent;
    std::printf("  %-16s %5.1f %%   target under %g %%%s\n", screen.name, screen.share * 100,
                screen.target_percent, met ? "" : "  MISSED");
    std::string counter = screen.name;
    std::replace(counter.begin(), counter.end(), ' ', '_');
    state.counters[counter + "_cpu_percent"] = benchmark::Counter(screen.share * 100);
  }
  std::printf("Peak memory, idle at the start screen: %.1f MB   target under 40 MB%s\n", peak_mb,
              peak_mb >= 0 && peak_mb < 40 ? "" : "  MISSED");
  state.counters["start_screen_peak_mb"] = benchmark::Counter(peak_mb);
  const double median = Percentile(latencies, 0.5) / 1000;
  const double p99 = Percentile(latencies, 0.99) / 1000;
  const double worst = Percentile(latencies, 1) / 1000;
  std::printf("Key press, X server to BIOS buffer, %zu keys: median %.3f ms, "
              "99th percentile %.3f ms, worst %.3f ms   target within 1 ms%s\n\n",
              latencies.size(), median, p99, worst, p99 <= 1 ? "" : "  MISSED");
  state.counters["key_latency_median_ms"] = benchmark::Counter(median);
  state.counters["key_latency_p99_ms"] = benchmark::Counter(p99);
  state.counters["key_latency_worst_ms"] = benchmark::Counter(worst);
}
BENCHMARK(BM_IdleWindowedGame)->Arg(20)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
