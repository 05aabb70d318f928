// The host as a user meets it: options, scripts and exit statuses of the built programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "e2e.h"

namespace {

using ::testing::HasSubstr;

// Drives the built programs from outside and judges them by exit status, stdout, stderr and the
// files they leave in a sandbox directory. The first test asks mazegame about its command line;
// the others run this small echo program, which prints its command tail and then one line per key
// with the time and two hex bytes, so the effect of a script can be read from stdout. Status 2
// means an unusable option or script, 3 a script that ran out while the program still waited for a
// key, and other values come from the program itself.
const std::filesystem::path kKeyEcho =
    std::filesystem::path(MAZE_E2E_PROGRAMS_DIR) / "e2e_key_echo";

TEST(HostE2e, HelpVersionAndUnusableOptions) {
  e2e::Sandbox box;
  e2e::RunResult help = box.Run(e2e::Program("mazegame"), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: mazegame [HOST OPTIONS] [--] [COMMAND TAIL]"));
  EXPECT_THAT(help.out, HasSubstr("--granularity-kb"));

  e2e::RunResult version = box.Run(e2e::Program("mazegame"), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("mazegame ") + MAZE_VERSION + "\n");

  e2e::RunResult bad = box.Run(e2e::Program("mazegame"), {"--headless", "--vram-kb", "lots"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("--vram-kb"));
  EXPECT_EQ(bad.out, "");
}

TEST(HostE2e, ABadScriptLineStopsTheRunBeforeItStarts) {
  e2e::Sandbox box;
  // The reported number counts comment and blank lines too: "# walk" is 1, the empty line is 3, so
  // the bad command is on 4.
  box.Write("play.txt", "# walk\nkey up 3\n\njump 2\nkey esc\n");
  e2e::RunResult run = box.Run(kKeyEcho, {"--headless", "--input", "play.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("play.txt:4: unknown command 'jump'"));
  EXPECT_EQ(run.out, "");  // the program never ran

  e2e::RunResult missing = box.Run(kKeyEcho, {"--headless", "--input", "nothere.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.err, HasSubstr("nothere.txt"));
}

TEST(HostE2e, ScriptedKeysArriveEveryHundredMillisecondsFromTheFirstRead) {
  e2e::Sandbox box;
  box.Write("play.txt", "key up 2\nwait 250\ntype sS,\nkey esc\n");
  // "--" ends the host's options, so "-3" reaches the program as part of its tail.
  e2e::RunResult run = box.Run(kKeyEcho, {"--headless", "--input", "play.txt", "--", "-3", "x"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Keys are 100 ms apart and a wait adds to that gap: after the key at 100 ms the next would come
  // at 200, and "wait 250" moves it to 450.
  EXPECT_EQ(run.out,
            "tail [-3 x]\r\n"
            "0 ms: 48 00\r\n"
            "100 ms: 48 00\r\n"
            "450 ms: 1F 73\r\n"
            "550 ms: 1F 53\r\n"
            "650 ms: 33 2C\r\n"
            "750 ms: 01 1B\r\n");
}

TEST(HostE2e, TheProgramsExitCodeIsTheStatus) {
  e2e::Sandbox box;
  box.Write("play.txt", "key x\n");
  EXPECT_EQ(box.Run(kKeyEcho, {"--headless", "--input", "play.txt"}).status, 7);
}

TEST(HostE2e, IdenticalScriptsGiveIdenticalOutputAndScreens) {
  std::string script = "wait 33\nsnap first.png\n";
  for (int i = 0; i < 40; ++i)
    script += "type a1\nwait " + std::to_string(i * 7) + "\nkey left 2\n";
  script += "snap last.png\nkey esc\n";
  e2e::Sandbox one, two;
  one.Write("play.txt", script);
  two.Write("play.txt", script);
  e2e::RunResult first = one.Run(kKeyEcho, {"--headless", "--input", "play.txt"});
  e2e::RunResult second = two.Run(kKeyEcho, {"--headless", "--input", "play.txt"});
  EXPECT_EQ(first.status, 0) << first.err;
  // One tail line, four keys in each of the 40 rounds (a, 1 and left twice), and the final Escape:
  // 162 lines.
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 1 + 40 * 4 + 1);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, second.err);

  // The screens: real PNGs, the same bytes in both runs, and the console text reached them.
  for (const char* name : {"first.png", "last.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(one.Exists(name) && two.Exists(name));
    EXPECT_EQ(one.Read(name), two.Read(name));
    png_image png;
    // libpng's simplified reader needs a zeroed struct with its version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, (one / name).c_str()));
    EXPECT_GT(png.width, 0u);
    EXPECT_GT(png.height, 0u);
    png_image_free(&png);
  }
  // Guards against a snap that shows the same picture whatever the program prints, which the
  // equality checks above would accept.
  EXPECT_NE(one.Read("first.png"), one.Read("last.png"));
}

TEST(HostE2e, AWaitingProgramEndsWithStatusThreeWhenTheScriptRunsOut) {
  e2e::Sandbox box;
  box.Write("play.txt", "key a\n");
  e2e::RunResult run = box.Run(kKeyEcho, {"--headless", "--input", "play.txt"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "input script ended\n");
  EXPECT_EQ(run.out, "tail []\r\n0 ms: 1E 61\r\n");

  // No script at all is an empty one.
  e2e::RunResult none = box.Run(kKeyEcho, {"--headless"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err, "input script ended\n");
}

}  // namespace
