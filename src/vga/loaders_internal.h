#pragma once

// Shared by the picture loaders (BMP, PCX, GIF) and the screen dumps: the 320 x 200 screen at
// A000h, the file's bytes, the error endings, DAC colours.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/files.h"

namespace vga::loaders {

inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr int32_t kScreenWidth = 320;
inline constexpr int32_t kScreenHeight = 200;
inline constexpr uint32_t kScreenBytes = 64000;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;

uint16_t Word(std::span<const uint8_t> b, size_t at);

// The name without any "." gets the extension, as each loader has it.
std::string WithExtension(std::string name, std::string_view extension);

// BMP and PCX: the message at the cursor of the screen as it is, the file closed, a key, the end.
[[noreturn]] void EndAfterKey(int16_t file, std::string_view message);

// GIF: the message and the end, without waiting.
[[noreturn]] void EndAtOnce(int16_t file, std::string_view message);

// v / 4.05, the divisor held in single precision and the quotient not rounded to single, as the
// SVGA module scales its components; rounded down, 81 gives 19 (docs/QUIRKS.md).
double DacQuotient(uint8_t v);

void DacData(uint8_t v);

// The bytes of a file from some position on, read ahead a block at a time. Past the end of the
// file they read as 0.
struct ByteReader {
  static constexpr uint32_t kBlock = 4096;

  ByteReader(int16_t file, uint32_t position)
      : file(file), length(platform::FileLength(file)), position(position) {}

  bool AtEnd() const { return position >= length; }

  uint8_t Next() {
    if (AtEnd()) {
      ++position;
      return 0;
    }
    if (position < block_start || position >= block_start + block.size()) {
      block.resize(std::min<uint32_t>(kBlock, length - position));
      platform::SeekFile(file, position);
      block.resize(platform::ReadBytes(file, block));
      block_start = position;
      if (block.empty()) {
        ++position;
        return 0;
      }
    }
    return block[position++ - block_start];
  }

  int16_t file;
  uint32_t length;
  uint32_t position;
  std::vector<uint8_t> block;
  uint32_t block_start = 0;
};

}  // namespace vga::loaders
