#pragma once

// A fresh machine per input, its DOS directory holding the input as one file, and the harness
// bodies the picture loaders share.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "video/video.h"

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

// Writes the input as `name` and runs `load` on a fresh machine with a key waiting. The load may
// end the program (with `exit_code`, when one is given), but a block of the program's memory
// allocated before it must keep its bytes.
template <typename Load>
void RunGuarded(const std::string& name, const uint8_t* data, size_t size,
                std::optional<int> exit_code, Load load) {
  constexpr uint32_t kCanaryBytes = 4096;
  WriteInput(name, data, size);
  platform::ScopedPc m(Config());
  PushKey(*m);
  platform::FarPtr canary = *m->Allocate(kCanaryBytes);
  for (uint32_t i = 0; i < kCanaryBytes; ++i) {
    m->memory().WriteByte(canary + i, static_cast<uint8_t>(i * 7));
  }
  try {
    load(*m);
  } catch (const platform::ProgramEnd& end) {
    if (exit_code && end.exit_code != *exit_code) std::abort();
  }
  for (uint32_t i = 0; i < kCanaryBytes; ++i) {
    if (m->memory().ReadByte(canary + i) != static_cast<uint8_t>(i * 7)) std::abort();
  }
}

// A VGA loader on the input in BIOS mode 13h.
inline void RunVgaLoader(const std::string& name, const uint8_t* data, size_t size,
                         void (*loader)(const std::string&)) {
  RunGuarded(name, data, size, std::nullopt, [&](platform::Machine& m) {
    platform::Regs r;
    r.ax = 0x0013;
    m.Interrupt(0x10, r, r);
    loader(name);
  });
}

// An SVGA loader on the input on a 320 x 200 screen with colour 0 as the key: a failure ends
// with exit code 1, and the name, which has its extension already, stays as given.
inline void RunSvgaLoader(const std::string& name, const uint8_t* data, size_t size,
                          void (*loader)(std::string&, int16_t, int16_t), int16_t a, int16_t b) {
  video::ResetVideoState();
  RunGuarded(name, data, size, 1, [&](platform::Machine&) {
    svga::SetMode320x200();
    video::SetTransparentColor(0);
    std::string given = name;
    loader(given, a, b);
    if (given != name) std::abort();
  });
  video::ResetVideoState();
}

}  // namespace fuzz
