// The game in its window, on a virtual X display: the window shows what the program's own snap
// shows, the real mouse and keyboard steer it, and stopping it ends the run cleanly.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a program to its end with the given arguments, standard output captured.
std::string Capture(const std::vector<std::string>& words, int* status = nullptr) {
  // Close-on-exec: a program started meanwhile by another thread must not hold the pipe open.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<size_t>(n));
    int s = 0;
    waitpid(pid, &s, 0);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  close(fds[0]);
  return out;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// An X server of the test's own. Its display number is chosen here, not by -displayfd, whose
// search races with other servers starting at the same moment (tests run in parallel); a number
// another server holds makes Xvfb exit, and the next one is tried. -noreset: the server must not
// restart when its last client leaves.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
      int number = 100 + (static_cast<int>(getpid()) * 7 + attempt * 37) % 800;
      std::string name = ":" + std::to_string(number);
      std::vector<std::string> words{"Xvfb",         name,        "-screen", "0",
                                     "1600x1200x24", "-nolisten", "tcp",     "-noreset"};
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (rc != 0) return;
      bool exited = false;
      bool ready = WaitFor(
          [&] {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
              exited = true;
              return true;
            }
            int status = -1;
            Capture({"env", "DISPLAY=" + name, "xdotool", "getdisplaygeometry"}, &status);
            return status == 0;
          },
          10);
      if (ready && !exited) {
        pid_ = pid;
        name_ = name;
      } else if (!exited) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// Sets an environment variable for the scope of a test; the programs it starts inherit it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A number field of one trace line.
double Field(const std::string& line, const std::string& name) {
  size_t at = line.find("\"" + name + "\":");
  if (at == std::string::npos) return -1e300;
  return std::strtod(line.c_str() + at + name.size() + 3, nullptr);
}

std::string KeyOf(const std::string& line) {
  size_t at = line.find("\"key\":\"");
  if (at == std::string::npos) return "";
  size_t end = line.find('"', at + 7);
  return line.substr(at + 7, end - at - 7);
}

class WindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
    ASSERT_TRUE(OnPath("xdotool")) << "xdotool is not installed (scripts/install-deps.sh)";
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    env_ = std::make_unique<ScopedEnv>("DISPLAY", display_->name());
    // SDL's own renderer, as the game picks on a display without a GPU: a GL tried and given up
    // is unloaded with memory the leak checker of the sanitizer runs would report.
    renderer_ = std::make_unique<ScopedEnv>("SDL_RENDER_DRIVER", "software");
    acceleration_ = std::make_unique<ScopedEnv>("SDL_FRAMEBUFFER_ACCELERATION", "0");
  }

  // The window of the running game, once it is mapped.
  std::string GameWindow() {
    std::string id;
    WaitFor(
        [&] {
          id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^mazegame$"});
          return !id.empty();
        },
        30);
    return id.substr(0, id.find('\n'));
  }

  void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    int status = -1;
    Capture(args, &status);
    EXPECT_EQ(status, 0) << "xdotool " << args[1];
  }

  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ScopedEnv> env_;
  std::unique_ptr<ScopedEnv> renderer_;
  std::unique_ptr<ScopedEnv> acceleration_;
};

TEST_F(WindowE2e, TheWindowShowsTheSnapAndTheRealMouseAndKeysSteer) {
  e2e::Sandbox box;
  fs::create_directory(box / "window");
  ScopedEnv capture("MAZE_WINDOW_SNAP", (box / "window").string());
  box.Write("play.txt",
            std::string(e2e::kEndTheDemo) + "wait 300\nkey up 2\nwait 300\nsnap shot.png\n");
  e2e::RunResult run;
  std::thread game([&] {
    run = box.Run(e2e::Program("mazegame"),
                  {"--input", "play.txt", "--trace", "trace.jsonl", "--scale", "2"}, 90);
  });

  bool snapped =
      WaitFor([&] { return box.Exists("shot.png") && box.Exists("window/shot.png"); }, 60);
  std::string window = snapped ? GameWindow() : "";
  if (snapped && !window.empty()) {
    // A press in the middle of the screen (window pixel 600, 480 is screen pixel 300, 240 at
    // scale 2), held for a moment: forward, frame after frame.
    Xdotool({"mousemove", "--window", window, "600", "480"});
    Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Xdotool({"mouseup", "1"});
    // Keys through the window: the layout's "m" (shading), then Escape ends the game.
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"key", "m"});
    WaitFor([&] { return box.Read("trace.jsonl").find("\"key\":\"m\"") != std::string::npos; }, 20);
    Xdotool({"key", "Escape"});
  }
  game.join();
  ASSERT_TRUE(snapped) << run.err;
  ASSERT_FALSE(window.empty()) << "no window named mazegame";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.timed_out);

  // The window's picture at the moment of the snap: each screen pixel is a 2 x 2 block.
  e2e::Picture snap = e2e::ReadPng(box / "shot.png");
  e2e::Picture shown = e2e::ReadPng(box / "window/shot.png");
  ASSERT_EQ(snap.width, 640);
  ASSERT_EQ(snap.height, 480);
  ASSERT_EQ(shown.width, 1280);
  ASSERT_EQ(shown.height, 960);
  int differing = 0;
  for (int y = 0; y < snap.height; ++y) {
    for (int x = 0; x < snap.width; ++x) {
      for (auto [dx, dy] : {std::pair{0, 0}, {1, 1}}) {
        if (snap.At(x, y) != shown.At(2 * x + dx, 2 * y + dy)) ++differing;
      }
    }
  }
  EXPECT_EQ(differing, 0);

  // Two scripted steps, then the mouse's: forward along the heading of 90 degrees (x grows).
  std::vector<std::string> trace = Lines(box.Read("trace.jsonl"));
  ASSERT_GE(trace.size(), 4u) << box.Read("trace.jsonl");
  EXPECT_EQ(KeyOf(trace[0]), "up");
  EXPECT_EQ(KeyOf(trace[1]), "up");
  // A step into a wall is taken back, so x never shrinks and grows at least once.
  const double before = Field(trace[1], "PlayerX");
  double x = before;
  size_t mouse_steps = 0;
  for (size_t i = 2; i < trace.size() && KeyOf(trace[i]) == "up"; ++i) {
    EXPECT_GE(Field(trace[i], "PlayerX"), x) << trace[i];
    x = Field(trace[i], "PlayerX");
    ++mouse_steps;
  }
  EXPECT_GE(mouse_steps, 1u) << box.Read("trace.jsonl");
  EXPECT_GT(x, before);
  EXPECT_EQ(KeyOf(trace.back()), "m");
  EXPECT_EQ(Field(trace.back(), "ShadingOn"), 1);
}

// Every window of the game or its demo on the display, by id.
std::vector<std::string> GameWindows(const std::string& names = "^(mazegame|ripplex)$") {
  return Lines(Capture({"xdotool", "search", "--onlyvisible", "--name", names}));
}

TEST_F(WindowE2e, OneWindowFromTheDemoToTheGameAtTheSizeAskedFor) {
  e2e::Sandbox box;
  fs::create_directory(box / "window");
  ScopedEnv capture("MAZE_WINDOW_SNAP", (box / "window").string());
  box.Write("play.txt",
            "wait 1500\nsnap demo.png\nkey space\nwait 500\nsnap game.png\nkey esc\n");
  e2e::RunResult run;
  std::atomic<bool> done = false;
  std::thread game([&] {
    run = box.Run(e2e::Program("mazegame"), {"--input", "play.txt", "--scale", "2"}, 60);
    done = true;
  });
  std::set<std::string> seen;
  std::string first_geometry;
  bool titled_in_demo = false;
  while (!done) {
    for (const std::string& id : GameWindows()) {
      if (seen.insert(id).second && first_geometry.empty()) {
        first_geometry = Capture({"xdotool", "getwindowgeometry", id});
      }
    }
    if (box.Exists("window/demo.png") && !box.Exists("window/game.png")) {
      titled_in_demo = titled_in_demo || !GameWindows("^mazegame$").empty();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  game.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_THAT(first_geometry, HasSubstr("1280x960"));
  EXPECT_TRUE(titled_in_demo) << "the demo's window is not titled as the game";
  // The demo and the game in the one window, each filling it.
  EXPECT_EQ(e2e::ReadPng(box / "demo.png").width, 320);
  EXPECT_EQ(e2e::ReadPng(box / "window/demo.png").width, 1280);
  EXPECT_EQ(e2e::ReadPng(box / "game.png").width, 640);
  EXPECT_EQ(e2e::ReadPng(box / "window/game.png").width, 1280);
}

TEST_F(WindowE2e, ClosingTheWindowDuringTheDemoEndsTheWholeRun) {
  e2e::Sandbox box;
  e2e::RunResult run;
  std::atomic<bool> done = false;
  std::thread game([&] {
    run = box.Run(e2e::Program("mazegame"), {"--scale", "1"}, 60);
    done = true;
  });
  std::string window = GameWindow();  // the demo's: it plays for about four seconds
  std::string pid = window.empty() ? "" : Capture({"xdotool", "getwindowpid", window});
  // SDL turns the interrupt into the same quit event as the window's close button.
  if (!pid.empty()) kill(static_cast<pid_t>(std::stol(pid)), SIGINT);
  std::set<std::string> others;
  while (!done) {
    for (const std::string& id : GameWindows()) {
      if (id != window) others.insert(id);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  game.join();
  ASSERT_FALSE(window.empty()) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(others.empty()) << "a second window opened";
}

TEST(WindowNoDisplayE2e, TheGameSaysSoAndSuggestsHeadless) {
  e2e::Sandbox box;
  ScopedEnv display("DISPLAY", "");
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  ScopedEnv driver("SDL_VIDEODRIVER", "");
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  e2e::RunResult run = box.Run(e2e::Program("mazegame"), {});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("no display"));
  EXPECT_THAT(run.err, HasSubstr("--headless"));
}

}  // namespace
