#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/machine/far_ptr.h"

namespace platform {

// The DOS memory arena for the program's own arrays: blocks of whole paragraphs, first fit,
// zero-filled when handed out (the language clears a new array). Blocks begin at offset 0.
class ConventionalMemory {
 public:
  ConventionalMemory(uint16_t first_segment, uint16_t end_segment)
      : first_(first_segment), end_(end_segment) {}

  // A block for the program running at `owner` (0 the first, 1 its child, ...).
  std::optional<FarPtr> Allocate(uint32_t bytes, int owner = 0);
  // Frees the block that begins at p; anything else is ignored, as DOS refuses it.
  bool Free(FarPtr p);
  // A program has ended: DOS takes back every block it still held (and those of its children).
  void FreeOwnedFrom(int owner);
  uint32_t LargestFreeBytes() const;
  size_t BlockCount() const { return blocks_.size(); }

 private:
  uint16_t first_;
  uint16_t end_;
  struct Block {
    uint32_t paragraphs;
    int owner;
  };
  std::map<uint16_t, Block> blocks_;  // by first segment
};

}  // namespace platform
