#pragma once

// Test helpers for the SVGA, EMS and VGA modules: a front end that keeps the console text, a
// DOS directory of the test's own, and a key waiting for the fatal reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"
#include "platform/machine/clock.h"
#include "platform/machine/front_end.h"
#include "platform/machine/machine.h"

namespace svga_test {

class CaptureFrontEnd final : public platform::FrontEnd {
 public:
  platform::Clock& clock() override { return clock_; }
  void Service(platform::Machine&) override {}
  void ConsoleText(std::string_view text) override { console.append(text); }

  std::string console;

 private:
  platform::VirtualClock clock_;
};

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("maze_svga_test_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

// A machine whose DOS directory is a TempDir and whose console text is kept.
struct Rig {
  explicit Rig(platform::MachineConfig config = {})
      : machine(WithDir(std::move(config), dir), &front_end) {}

  static platform::MachineConfig WithDir(platform::MachineConfig config, const TempDir& dir) {
    config.dos_dir = dir.path();
    return config;
  }
  // The fatal reports wait for a key.
  void PushKey() { machine->Find<platform::KeyboardBios>()->PushKey(0x1C, '\r'); }
  // Runs `call`, which must end the program with the failure code; the console text so far.
  std::string ExpectEnd(const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "the program went on";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, 1);
    }
    return front_end.console;
  }

  TempDir dir;
  CaptureFrontEnd front_end;
  platform::ScopedPc machine;
};

}  // namespace svga_test
