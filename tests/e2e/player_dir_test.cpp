// Where the player's files go: the S screenshot lands in the directory the game was started in
// when the player may write there, and in the player's ~/.local/share/mazegame when not (a
// desktop launcher starts the game in /).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kWalk = std::string(e2e::kEndTheDemo) + "key right\nkey S\nkey esc\n";

const char kCannotSwitch[] =
    "root cannot run the game as nobody here (no setpriv, or / closed to plain users)";

// Whether a plain user can start programs at all here: not where the root directory itself is
// closed to them (a chroot made with mktemp's mode 0700, for one).
bool NobodyCanRunPrograms() {
  static const bool can = std::system("/usr/bin/setpriv --reuid=65534 --regid=65534 "
                                      "--clear-groups /usr/bin/env true >/dev/null 2>&1") == 0;
  return can;
}

// Runs the game in `dir` with the given environment settings (NAME=VALUE, or -u NAME to unset),
// as a user who cannot write where the test says so: root runs it as nobody, anyone else as
// themselves in a directory without write permission.
struct Player {
  const e2e::Sandbox& box;
  bool as_nobody = geteuid() == 0;

  bool CanSwitch() const {
    return !as_nobody || (fs::exists("/usr/bin/setpriv") && NobodyCanRunPrograms());
  }

  // A directory the player can read but not write.
  fs::path Locked(const std::string& name) const {
    fs::path dir = box.Subdir(name);
    chmod(dir.c_str(), 0555);
    return dir;
  }
  // A directory the player can write.
  fs::path Open(const std::string& name) const {
    fs::path dir = box.Subdir(name);
    if (as_nobody) chmod(dir.c_str(), 0777);
    return dir;
  }

  // The game, its sibling and its levels where nobody can reach them: the build tree may lie
  // under a directory of root's own.
  fs::path Game() const {
    if (!as_nobody) return e2e::Program("mazegame");
    fs::path bin = box.Subdir("bin");
    chmod(bin.c_str(), 0755);
    for (const char* name : {"mazegame", "ripplex"}) {
      std::error_code ec;
      fs::create_hard_link(e2e::Program(name), bin / name, ec);
      if (ec) fs::copy_file(e2e::Program(name), bin / name);
    }
    fs::copy(e2e::BinDir() / "data", bin / "data");
    chmod((bin / "data").c_str(), 0755);
    return bin / "mazegame";
  }

  e2e::RunResult Play(const fs::path& dir, const std::vector<std::string>& env) const {
    if (as_nobody) chmod(box.dir().c_str(), 0755);  // mkdtemp's 0700 keeps nobody out
    box.Write("walk.txt", kWalk);
    std::vector<std::string> args;
    fs::path program = "/usr/bin/env";
    if (as_nobody) {
      program = "/usr/bin/setpriv";
      args = {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env"};
    }
    args.insert(args.end(), {"-C", dir.string()});
    args.insert(args.end(), env.begin(), env.end());
    args.insert(args.end(),
                {Game().string(), "--headless", "--input", (box.dir() / "walk.txt").string()});
    return box.Run(program, args);
  }
};

bool IsScreenshot(const fs::path& file) {
  std::error_code ec;
  return fs::file_size(file, ec) == 308278u;  // a 640 x 480 BMP of 256 colours
}

TEST(PlayerDirE2e, AScreenshotFromADirectoryThePlayerCannotWriteGoesToTheirDataDirectory) {
  struct Case {
    const char* name;
    bool xdg_data_home;  // else only HOME says where the player's directory is
  };
  for (const Case& c : {Case{"XDG_DATA_HOME", true}, Case{"HOME", false}}) {
    SCOPED_TRACE(c.name);
    e2e::Sandbox box;
    Player player{box};
    if (!player.CanSwitch()) GTEST_SKIP() << kCannotSwitch;
    fs::path start = player.Locked("start");
    fs::path home = player.Open("home");
    fs::path data_home = player.Open("xdg");
    fs::path expected = c.xdg_data_home ? data_home / "mazegame" : home / ".local/share/mazegame";
    std::vector<std::string> env = {"HOME=" + home.string()};
    if (c.xdg_data_home) {
      env.push_back("XDG_DATA_HOME=" + data_home.string());
    } else {
      env.insert(env.begin(), {"-u", "XDG_DATA_HOME"});
    }

    e2e::RunResult run = player.Play(start, env);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("Illegal function call")));
    EXPECT_TRUE(IsScreenshot(expected / "SShotQBL.bmp")) << "no screenshot in " << expected;
    EXPECT_TRUE(fs::is_empty(start));
  }
}

TEST(PlayerDirE2e, AWritableStartingDirectoryKeepsTheScreenshot) {
  e2e::Sandbox box;
  Player player{box};
  if (!player.CanSwitch()) GTEST_SKIP() << kCannotSwitch;
  fs::path start = player.Open("start");
  fs::path data_home = player.Open("xdg");
  e2e::RunResult run = player.Play(start, {"XDG_DATA_HOME=" + data_home.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(IsScreenshot(start / "SShotQBL.bmp"));
  EXPECT_FALSE(fs::exists(data_home / "mazegame"));  // nothing made that was not needed
}

TEST(PlayerDirE2e, WithNowhereToSaveTheGameSaysSoAndHowToNameADirectory) {
  e2e::Sandbox box;
  Player player{box};
  if (!player.CanSwitch()) GTEST_SKIP() << kCannotSwitch;
  fs::path start = player.Locked("start");
  fs::path home = player.Locked("home");
  e2e::RunResult run = player.Play(start, {"-u", "XDG_DATA_HOME", "HOME=" + home.string()});
  EXPECT_THAT(run.err, HasSubstr("cannot be written"));
  EXPECT_THAT(run.err, HasSubstr((home / ".local/share/mazegame").string()));
  EXPECT_THAT(run.err, HasSubstr("--dir"));
  // The game plays on and reports the failed save as its own error, as it would on DOS.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Illegal function call"));
}

// A run from a folder the player could not write saved its screenshot in their data directory;
// the next run, from a folder they can write, finds it there behind the current directory. The
// screenshot opens it for reading and writing, and its first write goes to a copy here.
TEST(PlayerDirE2e, AScreenshotFoundInTheDataDirectoryIsSavedHereAndLeftThere) {
  e2e::Sandbox box;
  fs::copy(e2e::BinDir() / "data", box / "data", fs::copy_options::recursive);
  box.Write("data/SShotQBL.bmp", "an older screenshot");
  box.Write("walk.txt", kWalk);
  e2e::RunResult run = box.Run(e2e::Program("mazegame"), {"--headless", "--input", "walk.txt",
                                                         "--data", (box / "data").string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, Not(HasSubstr("Illegal function call")));
  EXPECT_TRUE(IsScreenshot(box / "SShotQBL.bmp"));
  EXPECT_EQ(box.Read("data/SShotQBL.bmp"), "an older screenshot");
}

}  // namespace
