#pragma once

// The emulated PC a test case starts from, and the check that a step ended the program.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"

namespace support {

// Runs `step`; the exit code when it ended the program, nothing when it returned.
inline std::optional<int> ExitCodeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const platform::ProgramEnd& end) {
    return end.exit_code;
  }
  return std::nullopt;
}

// A fresh PC with every device, current while the rig lives. Its DOS directory is a TempDir of
// its own and a FakeFrontEnd keeps its console text; the rest of `config` is the test's.
struct PcRig {
  // Counts the calls the test makes the program make (Machine::Calls, PortReads, ...).
  explicit PcRig(platform::MachineConfig config = {})
      : machine(InDir(std::move(config), dir), &front_end) {
    machine->AttachProbe();
  }

  platform::VgaCard& card() { return *machine->Find<platform::VgaCard>(); }
  // A byte of video memory, where the card keeps it whatever the mode and window.
  uint8_t& Vram(uint32_t linear) { return card().vram().at(linear); }

  // Enter in the type-ahead buffer: the fatal reports wait for a key.
  void PushKey() { machine->Find<platform::KeyboardBios>()->PushKey(0x1C, '\r'); }

  // Runs `call`, which must end the program with the failure code; the console text so far.
  std::string ExpectEnd(const std::function<void()>& call) {
    std::optional<int> code = ExitCodeOf(call);
    if (code) {
      EXPECT_EQ(*code, 1);
    } else {
      ADD_FAILURE() << "the program went on";
    }
    return front_end.console;
  }

  TempDir dir;
  FakeFrontEnd front_end;
  platform::ScopedPc machine;

 private:
  static platform::MachineConfig InDir(platform::MachineConfig config, const TempDir& dir) {
    config.dos_dir = dir.path();
    return config;
  }
};

}  // namespace support
