#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/card_mode.h"
#include "platform/machine/address_space.h"
#include "platform/machine/clock.h"

namespace platform {

// The card's stores and how the memory map shows them: video memory behind the 64 KB window at
// A000h, the text memory at B800h, and the 16-colour store that only the BIOS draws into. It
// also keeps which 4 KB pages of video memory may differ from what the kept copy of the indexed
// picture was last made from (the scan-out's copy; see ScanOut::UpdateIndexed).
class VideoMemory {
 public:
  static constexpr uint32_t kWindowBase = 0xA0000;
  static constexpr uint32_t kWindowSize = 0x10000;
  static constexpr uint32_t kTextBase = 0xB8000;
  static constexpr uint32_t kTextSize = 0x8000;
  static constexpr uint16_t kPlanarWidth = 640, kPlanarHeight = 480;
  static constexpr uint32_t kMarkPage = 0x1000;

  // vram_kb and granularity_kb as configured: made a size and a granularity the card can have.
  // The ranges are decoded as `scanout` does, with the window at 0.
  VideoMemory(AddressSpace& memory, uint32_t vram_kb, uint32_t granularity_kb, Scanout scanout);
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

  // What a mode set does: the range the new mode decodes mapped, the window at 0, every page
  // marked; the stores emptied as that mode shows an empty screen when `clear`.
  void SetMode(Scanout scanout, bool clear);

  uint32_t vram_bytes() const { return static_cast<uint32_t>(vram_.size()); }
  uint32_t granularity_bytes() const { return granularity_kb_ * 1024u; }
  uint16_t granularity_kb() const { return granularity_kb_; }
  // Whoever takes video memory this way may write anywhere in it.
  std::vector<uint8_t>& vram() {
    all_marked_ = true;
    return vram_;
  }
  const std::vector<uint8_t>& vram() const { return vram_; }
  std::array<uint8_t, kTextSize>& text() { return text_; }
  const std::array<uint8_t, kTextSize>& text() const { return text_; }
  std::vector<uint8_t>& planar() { return planar_; }
  const std::vector<uint8_t>& planar() const { return planar_; }

  // The window at A000h shows video memory from position x granularity. False when the position
  // lies beyond video memory (nothing changes then).
  bool SetWindow(uint16_t position);
  uint16_t window() const { return window_; }

  // For the card's own drawing: the bytes of video memory from `offset` (which lies inside it) on,
  // their pages marked up to `size` bytes on or the end of video memory.
  uint8_t* WriteSpan(uint64_t offset, uint64_t size) {
    Mark(offset, size);
    return vram_.data() + offset;
  }

  // The marks. What was written through the address space is found by TakeWindowWrites (before
  // every window switch, and at each look); the card's drawing marks what it writes.
  void TakeWindowWrites();
  // True after vram() was taken for writing or a mode set: every page is to be compared.
  bool all_marked() const { return all_marked_; }
  void MarkEveryPage();
  bool AnyMarked(uint64_t offset, uint64_t size) const {
    const uint64_t last = offset + size - 1;
    for (uint64_t page = offset / kMarkPage; page <= last / kMarkPage; ++page) {
      if (marks_[page]) return true;
    }
    return false;
  }
  // The pages wholly inside [begin, end) hold what the copy holds now.
  void ClearMarks(uint64_t begin, uint64_t end);

 private:
  void Map();
  void MapWindow();
  void Mark(uint64_t offset, uint64_t size);

  AddressSpace& memory_;
  uint16_t granularity_kb_ = 64;
  std::vector<uint8_t> vram_;
  std::array<uint8_t, kTextSize> text_{};
  std::vector<uint8_t> planar_;
  bool text_range_ = true;
  uint16_t window_ = 0;
  // Where the window's pages lead in video memory (kNever: not mapped there).
  uint64_t mapped_base_ = kNever;
  std::vector<uint8_t> marks_;  // a byte a page
  bool all_marked_ = true;
};

}  // namespace platform
