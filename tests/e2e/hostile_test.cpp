// Files and inputs that an attacker or an unlucky user puts in the way: a link out of the
// directory, a pipe in place of a file, a trace that cannot be written, a script without end.
// Nothing is written outside, nothing hangs, and no failure ends with status 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(HostileE2e, NothingOutsideTheDirectoryIsWrittenAndNothingHangs) {
  e2e::Sandbox outside;
  outside.Write("bashrc", "keep");
  struct Case {
    const char* what;
    std::function<void(const e2e::Sandbox&)> set_up;
    std::string script;  // after the key that ends the demo
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const std::string screenshot = "key S\nwait 200\nkey enter\n";
  const std::vector<Case> cases = {
      {"the screenshot's name links out",
       [&](const e2e::Sandbox& box) {
         fs::create_symlink(outside / "bashrc", box / "sshotqbl.BMP");
       },
       screenshot,
       {},
       1,
       "Illegal function call",
       "\"SShotQBL.bmp\" cannot be opened for writing: it is a link that leads out"},
      {"the screenshot's name links nowhere",
       [&](const e2e::Sandbox& box) {
         fs::create_symlink(outside / "new.bmp", box / "SShotQBL.bmp");
       },
       screenshot,
       {},
       1,
       "Illegal function call",
       ""},
      {"a pipe in place of the level",
       [](const e2e::Sandbox& box) { ::mkfifo((box / "Maze0.VAD").c_str(), 0600); },
       "key enter\n",
       {},
       1,
       "Hit any key",
       ""},
      {"a trace on a full device",
       nullptr,
       "key up\nkey esc\n",
       {"--trace", "/dev/full"},
       1,
       "",
       "writing the trace file /dev/full failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Sandbox box;
    if (c.set_up) c.set_up(box);
    box.Write("play.txt", e2e::kEndTheDemo + c.script);
    std::vector<std::string> args = {"--headless", "--input", "play.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    e2e::RunResult run = box.Run(e2e::Program("mazegame"), args, 60);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.out));
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
  EXPECT_EQ(outside.Read("bashrc"), "keep");
  EXPECT_FALSE(outside.Exists("new.bmp"));
}

TEST(HostileE2e, APictureThatIsAPipeIsNotWaitedOn) {
  e2e::Sandbox box;
  ASSERT_EQ(::mkfifo((box / "p.gif").c_str(), 0600), 0);
  e2e::RunResult run = box.Run(e2e::Program("picview"), {"--headless", "p.gif"}, 30);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("picview: cannot open p.gif"));
}

}  // namespace
