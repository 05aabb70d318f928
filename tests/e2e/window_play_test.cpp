// The game in its window, on a virtual X display: the window shows what the program's own snap
// shows, the real mouse and keyboard steer it, and stopping it ends the run cleanly.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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
#include "virtual_display.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::Capture;
using e2e::OnPath;
using e2e::VirtualDisplay;
using e2e::WaitFor;
using ::testing::HasSubstr;
using ::testing::Not;

struct Rect {
  int x, y, width, height;
};

constexpr std::array<uint8_t, 3> kBlack{0, 0, 0};

// The 640 x 480 screen as `at` on the display shows it, each screen pixel looked at in the middle
// of its block.
e2e::Picture ScreenIn(const e2e::Picture& display, Rect at) {
  e2e::Picture picture;
  if (display.width == 0) return picture;
  picture.width = 640;
  picture.height = 480;
  picture.rgb.resize(640 * 480 * 3);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      int dx = at.x + (2 * x + 1) * at.width / (2 * 640);
      int dy = at.y + (2 * y + 1) * at.height / (2 * 480);
      std::array<uint8_t, 3> c = kBlack;
      if (dx >= 0 && dy >= 0 && dx < display.width && dy < display.height) c = display.At(dx, dy);
      std::copy(c.begin(), c.end(), &picture.rgb[(size_t(y) * 640 + x) * 3]);
    }
  }
  return picture;
}

int Differences(const e2e::Picture& a, const e2e::Picture& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return -1;
  int differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) differing += a.At(x, y) != b.At(x, y);
  }
  return differing;
}

// The game's start screen is done when both halves of its floor are there (the stars come first,
// the pointer a moment after).
bool StartScreenDone(const e2e::Picture& screen) {
  return screen.width == 640 && screen.At(1, 479) != kBlack && screen.At(639, 470) != kBlack;
}

// How many pixels of the screen outside `picture` are not black.
int LitOutside(const e2e::Picture& screen, Rect picture) {
  int lit = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                    y < picture.y + picture.height;
      if (!inside && screen.At(x, y) != kBlack) ++lit;
    }
  }
  return lit;
}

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
    UseDisplay("1600x1200");
    // Rendering on the processor into the window's surface, as the game does on a display without
    // a GPU, but without trying GL first: a GL tried and given up is unloaded with memory the
    // leak checker of the sanitizer runs would report.
    renderer_ = std::make_unique<ScopedEnv>("SDL_RENDER_DRIVER", "software");
    acceleration_ = std::make_unique<ScopedEnv>("SDL_FRAMEBUFFER_ACCELERATION", "0");
  }

  // An X server of this size in place of the one before.
  void UseDisplay(const std::string& size) {
    env_.reset();
    display_.reset();  // first, as the new one may take its number
    display_ = std::make_unique<VirtualDisplay>(size);
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    env_ = std::make_unique<ScopedEnv>("DISPLAY", display_->name());
  }

  // Runs the game with a script that ends the demo and puts the mouse in the top-left corner;
  // once its window is up, calls while_open with it, then presses Escape in it and waits for the
  // end of the run.
  e2e::RunResult PlayAtTheStartScreen(const e2e::Sandbox& box, std::vector<std::string> args,
                                      const std::function<void(const std::string&)>& while_open) {
    box.Write("start.txt", std::string(e2e::kEndTheDemo) + "mouse 0 0\n");
    args.insert(args.begin(), {"--input", "start.txt"});
    // The host's pointer away from where the window opens; where a fullscreen window covers it,
    // it stands where the script put the game's own.
    Xdotool({"mousemove", "0", "0"});
    e2e::RunResult run;
    std::atomic<bool> done = false;
    std::thread game([&] {
      run = box.Run(e2e::Program("mazegame"), args, 120);
      done = true;
    });
    std::string window = GameWindow();
    if (!window.empty()) {
      while_open(window);
      // Again while the game goes on: an Escape that comes while the demo is still ending can go
      // with it.
      for (int i = 0; i < 30 && !done; ++i) {
        Capture({"xdotool", "windowfocus", "--sync", window});
        Capture({"xdotool", "key", "Escape"});
        WaitFor([&] { return done.load(); }, 2);
      }
    }
    game.join();
    EXPECT_FALSE(window.empty()) << "no window named mazegame: " << run.err;
    return run;
  }

  // The display once the start screen is done in `at` and nothing has changed for half a second
  // (the start screen takes its time in a slow build); the last look after 30 s.
  e2e::Picture SettledStartScreen(Rect at) {
    std::vector<e2e::Picture> looks;
    WaitFor(
        [&] {
          looks.push_back(display_->Screen());
          if (looks.size() > 3) looks.erase(looks.begin());
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
          return looks.size() == 3 && StartScreenDone(ScreenIn(looks.back(), at)) &&
                 looks[0].rgb == looks[1].rgb && looks[1].rgb == looks[2].rgb;
        },
        30);
    return looks.empty() ? e2e::Picture{} : looks.back();
  }

  std::string Geometry(const std::string& window) {
    return Capture({"xdotool", "getwindowgeometry", window});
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

// There is no window manager on the test's X server, so nobody answers SDL's request for
// fullscreen: the window itself must cover the display, show all of the picture, and come back.
TEST_F(WindowE2e, AltEnterShowsTheWholePictureLetterboxedAndAgainGivesTheWindowBack) {
  UseDisplay("1920x1080");
  e2e::Sandbox box;
  const Rect windowed{640, 300, 640, 480};  // centred, 1 x
  const Rect full{240, 0, 1440, 1080};      // 4:3 across the whole height, bars left and right
  std::string before, after;
  e2e::Picture first, fullscreen, back;
  e2e::RunResult run =
      PlayAtTheStartScreen(box, {"--scale", "1"}, [&](const std::string& window) {
        first = SettledStartScreen(windowed);
        before = Geometry(window);
        Xdotool({"windowfocus", "--sync", window});
        Xdotool({"key", "alt+Return"});
        fullscreen = SettledStartScreen(full);
        Xdotool({"key", "alt+Return"});
        WaitFor([&] { return (after = Geometry(window)) == before; }, 20);
        back = SettledStartScreen(windowed);
      });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  e2e::Picture shown = ScreenIn(first, windowed);
  ASSERT_TRUE(StartScreenDone(shown)) << "the window never showed the start screen";
  EXPECT_THAT(before, HasSubstr("Position: 640,300"));
  EXPECT_THAT(before, HasSubstr("Geometry: 640x480"));
  EXPECT_EQ(Differences(ScreenIn(fullscreen, full), shown), 0)
      << "pixels of the fullscreen picture that differ from the window's";
  EXPECT_EQ(LitOutside(fullscreen, full), 0) << "pixels of the bars that are not black";
  EXPECT_EQ(after, before);
  EXPECT_EQ(Differences(ScreenIn(back, windowed), shown), 0)
      << "pixels of the window given back that differ from the window before";
}

TEST_F(WindowE2e, FullscreenWithIntegerScaleShowsTheLargestWholeMultiple) {
  UseDisplay("1920x1080");
  e2e::Sandbox box;
  const Rect twice{320, 60, 1280, 960};  // 2 x, not the 2.25 x that would fill the height
  const Rect windowed{640, 300, 640, 480};
  e2e::Picture fullscreen, window_shows;
  std::string geometry;
  e2e::RunResult run = PlayAtTheStartScreen(
      box, {"--fullscreen", "--integer-scale", "--scale", "1"}, [&](const std::string& window) {
        fullscreen = SettledStartScreen(twice);
        Xdotool({"windowfocus", "--sync", window});
        Xdotool({"key", "alt+Return"});
        WaitFor([&] { return (geometry = Geometry(window)).find("640x480") != std::string::npos; },
                20);
        window_shows = SettledStartScreen(windowed);
      });
  EXPECT_EQ(run.status, 0) << run.err;
  e2e::Picture shown = ScreenIn(window_shows, windowed);
  ASSERT_TRUE(StartScreenDone(shown)) << "the window never showed the start screen";
  EXPECT_THAT(geometry, HasSubstr("Position: 640,300"));
  EXPECT_EQ(Differences(ScreenIn(fullscreen, twice), shown), 0)
      << "pixels of the fullscreen picture that differ from the window's";
  EXPECT_EQ(LitOutside(fullscreen, twice), 0) << "pixels of the borders that are not black";
}

TEST_F(WindowE2e, TheWindowIsTheLargestMultipleThatFitsTheDesktop) {
  struct Case {
    const char* desktop;
    std::vector<std::string> args;
    const char* size;
    const char* err;
  } cases[] = {
      {"1280x1024", {}, "Geometry: 1280x960", ""},
      {"1024x768", {}, "Geometry: 640x480", ""},
      {"1600x1200", {"--scale", "16"}, "Geometry: 1280x960",
       "mazegame: --scale 16 does not fit the 1600 x 1200 desktop; using 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + testing::PrintToString(c.args));
    UseDisplay(c.desktop);
    e2e::Sandbox box;
    std::string geometry;
    e2e::RunResult run = PlayAtTheStartScreen(
        box, c.args, [&](const std::string& window) { geometry = Geometry(window); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(geometry, HasSubstr(c.size));
    EXPECT_EQ(run.err, c.err);
  }
}

// The bell opens the sound device at its first ring. Without one the bell is silent and nothing
// is said about it: ALSA, which SDL falls back to, would print what it cannot find.
TEST_F(WindowE2e, TheBellRingsWhereThereIsASoundDeviceAndIsQuietWhereThereIsNone) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> env;
    bool device;
  } cases[] = {
      {"this machine's sound as it is", {}, false},
      {"ALSA without the device", {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "no_such_pcm"}}, false},
      {"SDL's file device", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "bell.raw"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Sandbox box;
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : c.env) {
      env.push_back(std::make_unique<ScopedEnv>(
          name, std::string(name) == "SDL_DISKAUDIOFILE" ? (box / value).string() : value));
    }
    // Level 0 starts facing east below the wall row y = 1: turned north, the fourth step bumps.
    box.Write("bump.txt",
              std::string(e2e::kEndTheDemo) + "key left 9\nkey up 4\nwait 300\nkey esc\n");
    e2e::RunResult run = box.Run(e2e::Program("mazegame"), {"--input", "bump.txt"}, 60);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("ALSA")));
    if (!c.device) {
      EXPECT_EQ(run.err, "");
      continue;
    }
    // The device got the tone: 16-bit samples at the bell's amplitude.
    std::string samples = box.Read("bell.raw");
    int loud = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      int16_t v = static_cast<int16_t>(static_cast<uint8_t>(samples[i]) |
                                       (static_cast<uint8_t>(samples[i + 1]) << 8));
      if (v == 6000 || v == -6000) ++loud;
    }
    EXPECT_GT(loud, 1000) << samples.size() << " bytes of sound";
  }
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

// A game played in the window with the real keyboard and mouse, recorded, is the same game when
// its recording is replayed headless: the window runs on the period PC's time line too.
TEST_F(WindowE2e, AGameRecordedInTheWindowReplaysHeadlessFrameForFrame) {
  e2e::Sandbox box;
  e2e::RunResult run;
  std::thread game([&] {
    run = box.Run(e2e::Program("mazegame"),
                  {"--scale", "1", "--record", "rec.txt", "--trace", "window.jsonl"}, 90);
  });
  std::string window = GameWindow();
  if (!window.empty()) {
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"key", "space"});  // ends the demo
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the stars come out
    for (const char* key : {"Up", "Up", "Right", "m", "Up", "S"}) {
      Xdotool({"key", key});
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // A press in the forward zone, held a moment.
    Xdotool({"mousemove", "--window", window, "320", "240"});
    Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdotool({"mouseup", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"key", "Escape"});
  }
  game.join();
  ASSERT_FALSE(window.empty()) << run.out << run.err;
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string played = box.Read("window.jsonl");
  ASSERT_GE(Lines(played).size(), 7u) << played;

  e2e::RunResult replay = box.Run(e2e::Program("mazegame"),
                                  {"--headless", "--input", "rec.txt", "--trace", "replay.jsonl"});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(box.Read("replay.jsonl"), played) << box.Read("rec.txt") << "WINDOW:" << run.err << "REPLAY:" << replay.err;
}

// A host key bound in the settings file gives its PC key: W walks forward, and the recording has
// what the PC saw, the up key.
TEST_F(WindowE2e, AKeyBoundInTheSettingsFileGivesItsPcKey) {
  e2e::Sandbox box;
  box.Write("keys.conf", "key.w = up\n");
  e2e::RunResult run;
  std::thread game([&] {
    run = box.Run(e2e::Program("mazegame"), {"--scale", "1", "--config", "keys.conf", "--record",
                                             "rec.txt", "--trace", "window.jsonl"},
                  90);
  });
  std::string window = GameWindow();
  if (!window.empty()) {
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"key", "space"});  // ends the demo
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the stars come out
    for (int i = 0; i < 2; ++i) {
      Xdotool({"key", "w"});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    Xdotool({"key", "Escape"});
  }
  game.join();
  ASSERT_FALSE(window.empty()) << run.out << run.err;
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> frames = Lines(box.Read("window.jsonl"));
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(KeyOf(frames[0]), "up");
  EXPECT_NE(Field(frames.back(), "PlayerY"), 2.0);  // it moved from the start
  const std::string recording = box.Read("rec.txt");
  EXPECT_NE(recording.find("press up"), std::string::npos) << recording;
  EXPECT_EQ(recording.find("press w"), std::string::npos) << recording;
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
