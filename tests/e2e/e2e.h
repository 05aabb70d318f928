#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

// What a finished run left: its exit status (128 + signal when killed, as a shell reports it),
// and everything it wrote to standard output and standard error.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  bool timed_out = false;
};

// A PNG a program wrote, as 8-bit RGB; width and height 0 when it cannot be read.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};
Picture ReadPng(const std::filesystem::path& path);

// A fresh temporary directory for one test, removed with everything in it at the end, in which
// the programs run.
class Sandbox : public support::TempDir {
 public:
  const std::filesystem::path& dir() const { return path(); }

  // Runs program with args (never through a shell) in this directory, standard input empty.
  // A run that takes longer than timeout_s is killed.
  RunResult Run(const std::filesystem::path& program, const std::vector<std::string>& args,
                int timeout_s = 120) const;
};

// The game's first keyboard read is its demo's (the demo runs on the same machine): a script for
// the game begins with a key that ends the demo and is used up by it, then waits while the game
// makes its star sky (about 1.6 s at the period PC's pace), so that its keys reach the start screen.
inline constexpr char kEndTheDemo[] = "key space\nwait 2500\n";

// Where CTest says the built programs are ($MAZE_BIN_DIR); the programs' own folder otherwise.
std::filesystem::path BinDir();
std::filesystem::path Program(const std::string& name);

}  // namespace e2e
