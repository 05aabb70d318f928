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
#include "virtual_display.h"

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
  if (!e2e::OnPath("Xvfb") || !e2e::OnPath("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh --test)";
  }
  e2e::VirtualDisplay x("1280x1024");
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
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
