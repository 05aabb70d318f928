// The host file system's own promises, beyond what the DOS drive's tests show through DOS:
// a replaced file survives a write that fails, an output never waits for a pipe's reader, and
// names in messages show their control bytes.
#include "platform/hostfs/host_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace platform::hostfs {
namespace {
namespace fs = std::filesystem;

const std::string kPng("\x89PNG\r\n\x1A\n", 8);

TEST(HostFs, AReplacedFileIsWholeOldOrWholeNew) {
  support::TempDir dir;
  dir.Write("shot.png", kPng + "old");
  std::string reason;
  EXPECT_EQ(ReplaceFile(dir / "shot.png", kPng + "new", kPng, &reason), Replaced::kDone) << reason;
  EXPECT_EQ(dir.Read("shot.png"), kPng + "new");

  // A directory nobody may write: the write fails, and the old file is as it was.
  if (geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(ReplaceFile(dir / "shot.png", kPng + "newer", kPng, &reason), Replaced::kFailed);
    EXPECT_FALSE(reason.empty());
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(dir.Read("shot.png"), kPng + "new");
  }
  EXPECT_EQ(ReplaceFile(dir / "missing" / "shot.png", kPng, kPng, &reason), Replaced::kFailed);
  EXPECT_EQ(ReplaceFile(dir.path(), kPng, kPng, &reason), Replaced::kRefused);
}

TEST(HostFs, AnOutputOpensWithoutWaitingAndEmptiesNothing) {
  support::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string reason;
  EXPECT_EQ(OpenOutput(dir / "pipe", &reason), -1);
  EXPECT_EQ(reason, "it is a pipe that nothing reads");

  dir.Write("trace.jsonl", "kept\n");
  const int fd = OpenOutput(dir / "trace.jsonl", &reason);
  ASSERT_GE(fd, 0) << reason;
  ::close(fd);
  EXPECT_EQ(dir.Read("trace.jsonl"), "kept\n");
  EXPECT_EQ(OpenOutput(dir / "no" / "trace.jsonl", &reason), -1);
}

TEST(HostFs, AWalkBeneathADirectoryMakesWhatItIsAskedTo) {
  support::TempDir dir;
  std::optional<Directory> root = Directory::Open(dir.path(), nullptr);
  ASSERT_TRUE(root);
  const std::vector<std::string> parts = {"Pics", "Cat.PCX"};
  Opened missing = root->OpenFile(parts, {.access = Access::kReadWrite, .create = true});
  EXPECT_EQ(missing.error, Error::kPathNotFound);
  Opened made = root->OpenFile(
      parts, {.access = Access::kReadWrite, .create = true, .truncate = true, .make_parents = true});
  ASSERT_EQ(made.error, Error::kNone) << made.reason;
  EXPECT_EQ(made.relative, fs::path("Pics") / "Cat.PCX");
  EXPECT_EQ(made.file.WriteAt(0, {reinterpret_cast<const uint8_t*>("cat"), 3}), 3u);
  EXPECT_EQ(made.file.Size(), 3);
  // The same name in other capitals finds it.
  const std::vector<std::string> other_capitals = {"PICS", "cat.pcx"};
  Opened again = root->OpenFile(other_capitals, {.access = Access::kRead});
  ASSERT_EQ(again.error, Error::kNone) << again.reason;
  EXPECT_EQ(again.relative, fs::path("Pics") / "Cat.PCX");
  const std::vector<std::string> folder = {"Pics"}, none = {"none"};
  EXPECT_EQ(root->OpenFile(folder, {}).error, Error::kRefused);  // a directory is no file
  EXPECT_EQ(root->OpenFile(none, {}).error, Error::kNotFound);
}

TEST(HostFs, MessagesShowControlBytes) {
  EXPECT_EQ(Printable(std::string("a\x1b[2Jb\n\x7f", 8)), "a\\x1b[2Jb\\x0a\\x7f");
}

}  // namespace
}  // namespace platform::hostfs
