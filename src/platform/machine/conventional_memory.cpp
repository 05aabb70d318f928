/*
 * Hands out paragraphs by walking the block map in segment order and measuring the gaps between
 * neighbours. Free space is not recorded, so erasing an entry is enough to join its paragraphs to
 * the gaps beside it.
 */
#include "platform/machine/conventional_memory.h"

#include <algorithm>

namespace platform {

std::optional<FarPtr> ConventionalMemory::Allocate(uint32_t bytes, int owner) {
  // Rounds up to whole paragraphs, so 17 bytes take 2; 0 bytes still take 1, which keeps each
  // block's segment key distinct.
  uint32_t paragraphs = std::max<uint32_t>(1, (bytes + 15) / 16);
  uint32_t candidate = first_;
  for (const auto& [segment, block] : blocks_) {
    if (segment - candidate >= paragraphs) break;
    candidate = segment + block.paragraphs;
  }
  if (candidate + paragraphs > end_) return std::nullopt;
  blocks_[static_cast<uint16_t>(candidate)] = Block{paragraphs, owner};
  return FarPtr{0, static_cast<uint16_t>(candidate)};
}

bool ConventionalMemory::Free(FarPtr p) {
  if (p.offset != 0) return false;
  return blocks_.erase(p.segment) > 0;
}

void ConventionalMemory::FreeOwnedFrom(int owner) {
  std::erase_if(blocks_, [owner](const auto& entry) { return entry.second.owner >= owner; });
}

uint32_t ConventionalMemory::LargestFreeBytes() const {
  uint32_t largest = 0;
  uint32_t candidate = first_;
  for (const auto& [segment, block] : blocks_) {
    largest = std::max<uint32_t>(largest, segment - candidate);
    candidate = segment + block.paragraphs;
  }
  // The space above the last block counts as a gap too.
  largest = std::max<uint32_t>(largest, end_ > candidate ? end_ - candidate : 0);
  return largest * 16;
}

}  // namespace platform
