// --record: a run's input written as an input script that gives the same game when replayed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e.h"

namespace {

using ::testing::HasSubstr;

// Keys of every kind the script knows, a shifted one, the mouse in the forward zone, the
// screenshot key, a level of detail change, and the way out.
constexpr char kPlay[] =
    "key space\nwait 2500\nkey up 3\nkey right 2\nmouse 320 240 1\nwait 300\nmouse 320 240 0\n"
    "key S\ntype Mm\nkey .\nkey left\nkey esc\n";

TEST(RecordE2e, ARecordedRunReplaysFrameForFrame) {
  e2e::Sandbox box;
  box.Write("play.txt", kPlay);
  e2e::RunResult run = box.Run(e2e::Program("mazegame"),
                               {"--headless", "--input", "play.txt", "--record", "rec.txt",
                                "--trace", "first.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string recording = box.Read("rec.txt");
  // Plain text a person can read: the pace, the clock, named keys, the mouse, waits in
  // milliseconds.
  for (const char* line : {"pace 1\n", "clock 12:00:00\n", "press space\n", "release up\n", "shift 02\n",
                           "press S\n", "mouse 320 240 1\n", "press esc\n", "\nwait "}) {
    EXPECT_THAT(recording, HasSubstr(line));
  }
  run = box.Run(e2e::Program("mazegame"),
                {"--headless", "--input", "rec.txt", "--record", "again.txt", "--trace",
                 "replayed.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string first = box.Read("first.jsonl");
  EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 8);
  EXPECT_EQ(box.Read("replayed.jsonl"), first);
  // And a recording of the replay is the recording itself.
  EXPECT_EQ(box.Read("again.txt"), recording);
}

// A recording made by an earlier build (fixtures/recorded_run.txt, of kPlay) replays to the
// trace that build wrote: recordings sent with bug reports stay good from one version to the next.
TEST(RecordE2e, AnEarlierBuildsRecordingReplaysToItsTrace) {
  const char* source = std::getenv("MAZE_SOURCE_DIR");
  const std::filesystem::path fixtures =
      std::filesystem::path(source ? source : ".") / "tests" / "e2e" / "fixtures";
  e2e::Sandbox box;
  e2e::RunResult run =
      box.Run(e2e::Program("mazegame"), {"--headless", "--input",
                                         (fixtures / "recorded_run.txt").string(), "--trace",
                                         "replayed.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream expected(fixtures / "recorded_run.jsonl", std::ios::binary);
  ASSERT_TRUE(expected) << fixtures;
  const std::string trace((std::istreambuf_iterator<char>(expected)), {});
  EXPECT_EQ(box.Read("replayed.jsonl"), trace);
}

// A run at today's pace is recorded so; a script of a pace this build does not know is refused
// before anything is played.
TEST(RecordE2e, ARecordingNamesItsPaceAndAnUnknownPaceIsRefused) {
  e2e::Sandbox box;
  box.Write("today.txt", std::string("pace 2\n") + kPlay);
  e2e::RunResult run = box.Run(e2e::Program("mazegame"), {"--headless", "--input", "today.txt",
                                                          "--record", "rec.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(box.Read("rec.txt"), HasSubstr("\npace 2\n"));
  box.Write("later.txt", "pace 999\nkey space\n");
  run = box.Run(e2e::Program("mazegame"), {"--headless", "--input", "later.txt", "--trace",
                                           "t.jsonl"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("later.txt: made at pace 999, which this build does not know"));
  EXPECT_FALSE(box.Exists("t.jsonl"));
}

TEST(RecordE2e, ARecordingThatCannotBeWrittenEndsTheRun) {
  e2e::Sandbox box;
  box.Write("play.txt", kPlay);
  // Before the run: status 2 and nothing played.
  e2e::RunResult run = box.Run(e2e::Program("mazegame"),
                               {"--headless", "--input", "play.txt", "--record", "no/such/dir/r.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("cannot write the recording no/such/dir/r.txt"));
  EXPECT_EQ(run.out, "");
  // During it (a full disk): said at once, at the first event written, status 1. The same
  // script plays more than 8 frames when recorded (above); the demo's key is its first event.
  run = box.Run(e2e::Program("mazegame"),
                {"--headless", "--input", "play.txt", "--record", "/dev/full", "--trace",
                 "full.jsonl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write the recording /dev/full: No space left on device"));
  const std::string frames = box.Read("full.jsonl");
  EXPECT_LE(std::count(frames.begin(), frames.end(), '\n'), 1) << frames;
}

}  // namespace
