#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "game/game_internal.h"
#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {

// Captures the console and the bell. A program that waits for input gets the next key of
// `keys`, or Enter once `keys` is spent and more than `quiet_waits` waits have passed.
class GameFrontEnd : public platform::FrontEnd {
 public:
  struct Key {
    uint8_t scan_code;
    uint8_t character;
  };
  platform::Clock& clock() override { return clock_; }
  void Service(platform::Machine&) override {}
  void WaitingForInput(platform::Machine& machine) override {
    ++waits;
    if (on_wait) on_wait(machine);
    auto* keyboard = machine.Find<platform::KeyboardBios>();
    if (!keys.empty()) {
      keyboard->PushKey(keys.front().scan_code, keys.front().character);
      keys.pop_front();
    } else if (waits > quiet_waits) {
      keyboard->PushKey(0x1C, '\r');
    }
  }
  void Bell() override { ++bells; }
  void ConsoleText(std::string_view text) override { console += text; }

  platform::VirtualClock clock_;
  std::deque<Key> keys;
  int quiet_waits = 0;
  std::function<void(platform::Machine&)> on_wait;
  std::string console;
  int bells = 0;
  int waits = 0;
};

// A fresh machine whose DOS directory is a temporary directory, and a fresh game.
class GameTest : public testing::Test {
 protected:
  explicit GameTest(bool ems = true) : dir_(MakeDir()), machine_(Config(dir_, ems), &front_end_) {
    video::ResetVideoState();
    ResetState();
    CreateArrays();
  }
  ~GameTest() override { std::filesystem::remove_all(dir_); }

  static std::filesystem::path MakeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "game_test_XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }
  static platform::MachineConfig Config(const std::filesystem::path& dir, bool ems) {
    platform::MachineConfig config;
    config.ems = ems;
    config.dos_dir = dir;
    config.program_dir = dir;
    return config;
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // A level file whose line k holds value(k), with the given line end.
  void WriteLevel(int16_t level, const std::function<int(int)>& value, int lines = -1,
                  const std::string& line_end = "\r\n") {
    int side = LevelSide(level);
    if (lines < 0) lines = side * side;
    std::string text;
    for (int k = 0; k < lines; ++k) text += std::to_string(value(k)) + line_end;
    WriteFile(LevelFileName(level), text);
  }
  // An open level: walls round the square, empty inside.
  void WriteOpenLevel(int16_t level, int border_code = 1) {
    int side = LevelSide(level);
    WriteLevel(level, [side, border_code](int k) {
      int x = k / side, y = k % side;
      return (x == 0 || y == 0 || x == side - 1 || y == side - 1) ? border_code : 0;
    });
  }

  // Runs step, which must end the program; returns the exit code (-1 if it did not end).
  int ExitCodeOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const platform::ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }

  void Command(const std::string& key) {
    State().LastKey = key;
    ApplyCommand();
  }

  std::filesystem::path dir_;
  GameFrontEnd front_end_;
  platform::ScopedPc machine_;
};

}  // namespace game
