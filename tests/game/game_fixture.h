#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/game_internal.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/fake_front_end.h"
#include "support/pc_rig.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {

using support::ExitCodeOf;

// A fresh machine whose DOS directory is a temporary directory, and a fresh game. A program
// that waits for input gets the next of front_end_.keys, or Enter once they are spent and more
// than front_end_.quiet_waits waits have passed.
class GameTest : public testing::Test {
 protected:
  explicit GameTest(bool ems = true) : rig_(Config(ems)) {
    front_end_.enter_when_spent = true;
    CreateArrays();
  }

  static platform::MachineConfig Config(bool ems) {
    platform::MachineConfig config;
    config.ems = ems;
    return config;
  }

  void WriteFile(const std::string& name, const std::string& bytes) { rig_.dir.Write(name, bytes); }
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

  void Command(const std::string& key) {
    State().LastKey = key;
    ApplyCommand();
  }

  support::PcRig rig_;
  support::FakeFrontEnd& front_end_ = rig_.front_end;
  platform::ScopedPc& machine_ = rig_.machine;
};

}  // namespace game
