#include "platform/devices/video_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {
namespace {

// As a look leaves them: nothing marked.
void ClearEveryMark(VideoMemory& memory) {
  memory.MarkEveryPage();
  memory.ClearMarks(0, memory.vram_bytes());
}

std::vector<uint32_t> MarkedPages(const VideoMemory& memory) {
  std::vector<uint32_t> pages;
  for (uint32_t page = 0; page < memory.vram_bytes() / VideoMemory::kMarkPage; ++page) {
    if (memory.AnyMarked(uint64_t{page} * VideoMemory::kMarkPage, 1)) pages.push_back(page);
  }
  return pages;
}

constexpr uint32_t kVramKb = 256;

// A byte written through the window marks the pages of video memory behind the window's page it
// went to, at every granularity, and nothing where the window shows no memory.
TEST(VideoMemoryTest, AWriteThroughTheWindowMarksThePagesBehindIt) {
  const struct Case {
    const char* what;
    uint32_t granularity_kb;
    uint16_t position;
    uint16_t offset;
    std::vector<uint32_t> pages;
  } cases[] = {
      {"64 KB, window 2", 64, 2, 0x1234, {33}},
      {"4 KB, the last byte of window 3", 4, 3, 0xFFFF, {18}},
      // At 1 KB window 1 begins 1 KB into the store: its first page lies across two of the store.
      {"1 KB, window 1", 1, 1, 0x0F80, {0, 1}},
      {"32 KB, window 7, the half beyond video memory", 32, 7, 0x9000, {}},
      {"32 KB, window 7, the half inside it", 32, 7, 0x1000, {57}},
  };
  for (const Case& c : cases) {
    AddressSpace space;
    VideoMemory memory(space, kVramKb, c.granularity_kb, Scanout::kPacked8);
    ASSERT_TRUE(memory.SetWindow(c.position)) << c.what;
    ClearEveryMark(memory);
    space.WriteByte({c.offset, 0xA000}, 0x5A);
    memory.TakeWindowWrites();
    EXPECT_EQ(MarkedPages(memory), c.pages) << c.what;
    const uint64_t at = uint64_t{c.position} * c.granularity_kb * 1024 + c.offset;
    if (!c.pages.empty()) {
      EXPECT_EQ(std::as_const(memory).vram()[at], 0x5A) << c.what;
    }
    // Taken once: a second take finds nothing new.
    ClearEveryMark(memory);
    memory.TakeWindowWrites();
    EXPECT_TRUE(MarkedPages(memory).empty()) << c.what;
  }
}

// Writes made before a window switch are marked where the window showed them then.
TEST(VideoMemoryTest, AWindowSwitchMarksWhatTheOldWindowWasWritten) {
  AddressSpace space;
  VideoMemory memory(space, kVramKb, 64, Scanout::kPacked8);
  ClearEveryMark(memory);
  space.WriteByte({0x2010, 0xA000}, 1);
  ASSERT_TRUE(memory.SetWindow(3));
  memory.TakeWindowWrites();
  EXPECT_EQ(MarkedPages(memory), (std::vector<uint32_t>{2}));
}

// A look clears the marks of the pages its rows cover wholly; a page partly outside them may hold
// what the copy has not seen.
TEST(VideoMemoryTest, ClearingLeavesPagesPartlyOutside) {
  const struct Case {
    uint64_t begin, end;
    std::vector<uint32_t> cleared;
  } cases[] = {
      {0x0800, 0x2800, {1}},
      {0x1000, 0x3000, {1, 2}},
      {0x1000, 0x1FFF, {}},
      {0x3F000, 0x40000, {63}},
      {0x3F000, 0x40001, {}},  // past the end of video memory (rows that wrap round): none
  };
  for (const Case& c : cases) {
    AddressSpace space;
    VideoMemory memory(space, kVramKb, 64, Scanout::kPacked8);
    memory.MarkEveryPage();
    memory.ClearMarks(c.begin, c.end);
    std::vector<uint32_t> cleared;
    for (uint32_t page = 0; page < kVramKb / 4; ++page) {
      if (!memory.AnyMarked(uint64_t{page} * VideoMemory::kMarkPage, 1)) cleared.push_back(page);
    }
    EXPECT_EQ(cleared, c.cleared) << std::hex << c.begin << ".." << c.end;
  }
}

}  // namespace
}  // namespace platform
