#pragma once

// A fresh machine per input, its DOS directory holding the input as one file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/devices/keyboard_bios.h"
#include "platform/machine/machine.h"

namespace fuzz {

inline const std::filesystem::path& Directory() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("maze_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return dir;
}

inline void WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(Directory() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline platform::MachineConfig Config() {
  platform::MachineConfig config;
  config.dos_dir = Directory();
  config.vram_kb = 256;
  return config;
}

// The fatal run-time error report waits for a key.
inline void PushKey(platform::Machine& m) { m.Find<platform::KeyboardBios>()->PushKey(0x1C, '\r'); }

}  // namespace fuzz
