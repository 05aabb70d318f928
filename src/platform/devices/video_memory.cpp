#include "platform/devices/video_memory.h"

#include <algorithm>
#include <bit>

namespace platform {
namespace {

// As the card's memory map select: the text and CGA modes decode B8000h..BFFFFh, the others the
// window at A0000h..AFFFFh.
bool DecodesTextRange(Scanout scanout) {
  return scanout == Scanout::kText || scanout == Scanout::kCga4;
}

}  // namespace

VideoMemory::VideoMemory(AddressSpace& memory, uint32_t vram_kb, uint32_t granularity_kb,
                         Scanout scanout)
    : memory_(memory), planar_(kPlanarWidth * kPlanarHeight, 0) {
  uint32_t g = granularity_kb;
  // Only powers of two up to the window size can be a window granularity.
  granularity_kb_ = (g >= 1 && g <= 64 && (g & (g - 1)) == 0) ? static_cast<uint16_t>(g) : 64;
  // Whole 64 KB units (TotalMemory counts them), at least what a VGA has, at most what a 16-bit
  // window position can reach.
  uint32_t kb = std::clamp<uint32_t>(vram_kb, 256, 65536) / 64 * 64;
  vram_.assign(size_t{kb} * 1024, 0);
  marks_.assign(vram_.size() / kMarkPage, 1);
  text_range_ = DecodesTextRange(scanout);
  Map();
}

void VideoMemory::SetMode(Scanout scanout, bool clear) {
  all_marked_ = true;
  text_range_ = DecodesTextRange(scanout);
  window_ = 0;
  Map();
  if (!clear) return;
  std::fill(vram_.begin(), vram_.end(), 0);
  std::fill(planar_.begin(), planar_.end(), 0);
  if (scanout == Scanout::kText) {
    for (uint32_t i = 0; i < kTextSize; i += 2) {
      text_[i] = ' ';
      text_[i + 1] = 0x07;
    }
  } else {
    text_.fill(0);
  }
}

// The range the mode does not decode is not backed: it reads FFh and loses writes.
void VideoMemory::Map() {
  if (text_range_) {
    memory_.Map(kTextBase, kTextSize, text_.data(), true);
  } else {
    memory_.Unmap(kTextBase, kTextSize);
  }
  MapWindow();
}

void VideoMemory::MapWindow() {
  TakeWindowWrites();
  if (text_range_) {
    mapped_base_ = kNever;
    memory_.Unmap(kWindowBase, kWindowSize);
    return;
  }
  const uint32_t base = uint32_t{window_} * granularity_bytes();
  mapped_base_ = base;
  if (base + kWindowSize <= vram_.size()) {
    memory_.Map(kWindowBase, kWindowSize, vram_.data() + base, true);
    return;
  }
  // Past the end of video memory the window's pages are not backed.
  for (uint32_t page = 0; page < kWindowSize; page += AddressSpace::kPageSize) {
    uint32_t at = base + page;
    if (at + AddressSpace::kPageSize <= vram_.size()) {
      memory_.Map(kWindowBase + page, AddressSpace::kPageSize, vram_.data() + at, true);
    } else {
      memory_.Unmap(kWindowBase + page, AddressSpace::kPageSize);
    }
  }
}

bool VideoMemory::SetWindow(uint16_t position) {
  if (uint64_t{position} * granularity_bytes() >= vram_.size()) return false;
  window_ = position;
  MapWindow();
  return true;
}

void VideoMemory::TakeWindowWrites() {
  if (mapped_base_ == kNever) return;
  uint64_t pages = memory_.TakeWrittenPages(kWindowBase, kWindowSize);
  // Run by run of window pages written one after another (most often the whole window); at a
  // granularity under 4 KB a window page lies across two pages of the store.
  while (pages != 0) {
    const int low = std::countr_zero(pages);
    const int run = std::countr_one(pages >> low);
    Mark(mapped_base_ + uint64_t{AddressSpace::kPageSize} * static_cast<uint64_t>(low),
         uint64_t{AddressSpace::kPageSize} * static_cast<uint64_t>(run));
    pages &= run + low >= 64 ? 0 : ~uint64_t{0} << (low + run);
  }
}

void VideoMemory::Mark(uint64_t offset, uint64_t size) {
  if (size == 0 || offset >= vram_.size()) return;
  const uint64_t last = std::min<uint64_t>(offset + size, vram_.size()) - 1;
  for (uint64_t page = offset / kMarkPage; page <= last / kMarkPage; ++page) marks_[page] = 1;
}

void VideoMemory::MarkEveryPage() {
  std::fill(marks_.begin(), marks_.end(), 1);
  all_marked_ = false;
}

void VideoMemory::ClearMarks(uint64_t begin, uint64_t end) {
  if (end > vram_.size()) return;
  for (uint64_t page = (begin + kMarkPage - 1) / kMarkPage; page < end / kMarkPage; ++page) {
    marks_[page] = 0;
  }
}

}  // namespace platform
