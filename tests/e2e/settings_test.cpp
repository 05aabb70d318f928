// The settings file as a player meets it: written by --write-config, read at start, the command
// line over it, a typo told and passed over, --config and --no-config.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The game prints this to standard output when it runs with ems off, so the tests tell from it
// whether the ems setting took effect.
constexpr char kNoSky[] = "Error:No expanded memory (EMS) for the star sky";

// A player's settings directory in the sandbox for the test's runs.
class SettingsE2e : public testing::Test {
 protected:
  SettingsE2e() {
    const char* before = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv below, as the pointer from getenv may not outlive the change.
    if (before) saved_ = before;
    setenv("XDG_CONFIG_HOME", (box_.dir() / "config").c_str(), 1);
    box_.Write("play.txt", std::string(e2e::kEndTheDemo) + "key esc\n");
  }
  ~SettingsE2e() override {
    // An empty optional means the variable was not set before; it is then removed, since an empty
    // value is not the same as none.
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  e2e::RunResult Game(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--input", "play.txt"});
    return box_.Run(e2e::Program("mazegame"), args);
  }
  std::filesystem::path Settings() const { return box_.dir() / "config/mazegame/mazegame.conf"; }

  e2e::Sandbox box_;
  std::optional<std::string> saved_;
};

TEST_F(SettingsE2e, WriteConfigWritesThePlayersFileOnceAndForceReplacesIt) {
  e2e::RunResult run = box_.Run(e2e::Program("mazegame"), {"--write-config"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("wrote the settings file " + Settings().string()));
  // The newlines on both sides make this match a whole line, so a commented-out "# ems = yes"
  // would not pass.
  EXPECT_THAT(box_.Read("config/mazegame/mazegame.conf"), HasSubstr("\nems = yes\n"));
  // The defaults, read back: the game plays.
  EXPECT_EQ(Game({}).status, 0);
  run = box_.Run(e2e::Program("mazegame"), {"--write-config", "--no-ems"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("is there already; --force replaces it"));
  run = box_.Run(e2e::Program("mazegame"), {"--write-config", "--no-ems", "--force"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(box_.Read("config/mazegame/mazegame.conf"), HasSubstr("\nems = no\n"));
  // --no-ems is not given to this run, so the missing sky can only come from the file just
  // written.
  EXPECT_THAT(Game({}).out, HasSubstr(kNoSky));
}

TEST_F(SettingsE2e, TheFileIsReadAtStartTheCommandLineWinsAndATypoIsOnlyTold) {
  std::filesystem::create_directories(Settings().parent_path());
  box_.Write("config/mazegame/mazegame.conf", "ems = no\nscale = lots\n");
  e2e::RunResult run = Game({});
  // The status 1 belongs to ems = no, not to the typo: the --ems run below has the same file in
  // place and ends with 0.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr(kNoSky));
  EXPECT_THAT(run.err, HasSubstr(Settings().string() +
                                 ":2: scale: 'lots' is not a whole number from 1 to 16"));
  for (const char* over : {"--ems", "--no-config"}) {
    run = Game({over});
    EXPECT_EQ(run.status, 0) << over << ": " << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr(kNoSky))) << over;
  }
  // Another file instead.
  box_.Write("other.conf", "ems = yes\n");
  // The default file still says ems = no, which ended the first run with 1, so status 0 shows that
  // other.conf was read in its place.
  EXPECT_EQ(Game({"--config", "other.conf"}).status, 0);
}

}  // namespace
