// The window's start where SDL's Wayland driver crashes (wl_display_connect preloaded by one that
// does): the game names the driver on standard error, and where an X server is there too it
// starts on X11 and never touches Wayland.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Sets (or, with nullptr, removes) an environment variable for the programs this test runs.
void SetEnv(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

void PreloadTheCrash() {
  SetEnv("LD_PRELOAD", MAZE_E2E_WAYLAND_CRASH);
  // A sanitizer build wants its runtime first; the stand-in comes before it here.
  const char* asan = std::getenv("ASAN_OPTIONS");
  SetEnv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str());
}

// An X server of the test's own, on a display number no other server holds.
class Xvfb {
 public:
  Xvfb() {
    for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
      const int number = 700 + (static_cast<int>(getpid()) * 13 + attempt * 31) % 190;
      const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
      if (std::filesystem::exists(socket)) continue;
      std::string name = ":" + std::to_string(number);
      std::vector<std::string> words{"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"};
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (rc != 0) return;
      for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (std::filesystem::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0) {
        pid_ = pid;
        name_ = name;
      } else {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

TEST(WindowStartE2e, ACrashInSdlsVideoStartNamesTheDriver) {
  e2e::Sandbox box;
  PreloadTheCrash();
  SetEnv("DISPLAY", nullptr);
  SetEnv("WAYLAND_DISPLAY", "wayland-test");
  // Chosen by the game where only a compositor is named, and by the user where both are.
  for (const char* asked : {static_cast<const char*>(nullptr), "wayland"}) {
    SCOPED_TRACE(asked ? asked : "no SDL_VIDEODRIVER");
    SetEnv("SDL_VIDEODRIVER", asked);
    if (asked) SetEnv("DISPLAY", ":0");
    e2e::RunResult run = box.Run(e2e::Program("mazegame"), {}, 60);
    EXPECT_FALSE(run.timed_out);
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("mazegame: SDL crashed starting its video driver (wayland)"));
    EXPECT_THAT(run.err, HasSubstr("--headless"));
  }
}

TEST(WindowStartE2e, WhereAnXServerIsThereTooTheGameStartsOnX11) {
  Xvfb x;
  if (x.name().empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh --test)";
  e2e::Sandbox box;
  PreloadTheCrash();
  SetEnv("DISPLAY", x.name().c_str());
  SetEnv("WAYLAND_DISPLAY", "wayland-test");
  SetEnv("SDL_VIDEODRIVER", nullptr);
  // Rendering on the processor without trying GL first, as the window tests do: a GL tried and
  // given up is unloaded with memory the sanitizer runs' leak checker would report.
  SetEnv("SDL_RENDER_DRIVER", "software");
  SetEnv("SDL_FRAMEBUFFER_ACCELERATION", "0");
  box.Write("play.txt", std::string(e2e::kEndTheDemo) + "key esc\n");
  e2e::RunResult run = box.Run(e2e::Program("mazegame"), {"--input", "play.txt"}, 60);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("crashed")));
}

}  // namespace
