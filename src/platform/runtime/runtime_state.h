#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"

namespace platform {

enum class FileMode { kInput, kOutput, kBinary };

// One of the program's numbered files: its DOS handle and the buffer that text reading fills.
struct RuntimeFile {
  static constexpr uint16_t kBufferSize = 512;
  bool open = false;
  FileMode mode = FileMode::kInput;
  uint16_t handle = 0;
  FarPtr buffer;          // kBufferSize bytes of conventional memory, the DOS transfer area
  uint16_t buffered = 0;  // bytes read ahead into the buffer
  uint16_t next = 0;      // the next of them to hand out
};

// The language library's own state for the program that runs on this machine: a record of that
// program's, so every program starts with a fresh one.
struct RuntimeState final : ProgramRecord {
  static constexpr int16_t kMaxFiles = 255;
  static constexpr uint32_t kInitialSeed = 0x2545F491;

  uint32_t rnd_state = kInitialSeed;
  std::array<RuntimeFile, kMaxFiles + 1> files{};  // by file number; 0 is never used
};

// The current machine's runtime state, created at first use.
RuntimeState& Runtime();

// A runtime service's time on the current machine (RND, a number's text, ...), from its cost
// table; nothing without a machine.
void ChargeService(uint64_t CostTable::*cost);

}  // namespace platform
