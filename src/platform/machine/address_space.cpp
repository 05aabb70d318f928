/*
 * Keeps a table of pages, each with its host bytes, write permission and bus speed, and turns
 * emulated reads, writes and block moves into host memory operations. Map and SetSpeed fill the
 * table and record how far each run of like pages reaches, which lets the block operations cross
 * page boundaries in one move. The page-by-page loops here take over when a range is not one run
 * of host memory. Both ways add the same cost to traffic_ps_ and set the same written marks, so a
 * caller cannot tell which one served it.
 */
#include "platform/machine/address_space.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace platform {

void AddressSpace::Map(uint32_t linear, uint32_t size, uint8_t* store, bool writable) {
  assert(linear % kPageSize == 0 && size % kPageSize == 0 && linear + size <= kSize);
  NewGeneration(linear, size);
  if (size == 0) return;
  const uint32_t first = linear / kPageSize;
  const auto last = static_cast<uint16_t>(first + size / kPageSize - 1);
  // Must come before the loop: a page ahead of the range whose run reached into it would otherwise
  // still promise that its store continues here. Pages behind the range keep their ends, since
  // those only look forward.
  CutRunsAt(first, &Page::map_end);
  const uint32_t count = size / kPageSize;
  for (Page *page = &pages_[first], *end = page + count; page != end; ++page) {
    page->data = store;
    page->writable = writable;
    page->map_end = last;
    // A null store stays null for every page, which is how Unmap works.
    if (store) store += kPageSize;
  }
  // The marks belong to the old store, so both sets start afresh with the new one.
  SetBits(written_, first, count, false);
  SetBits(viewed_, first, count, false);
}

void AddressSpace::NewGeneration(uint32_t linear, uint32_t size) {
  // With size 0 at linear 0, the last-byte sum below would wrap around and run far past the array.
  if (size == 0) return;
  const uint64_t generation = ++map_changes_;
  for (uint32_t area = linear / kAreaSize; area <= (linear + size - 1) / kAreaSize; ++area) {
    area_generations_[area] = generation;
  }
}

uint64_t AddressSpace::TakeWrittenPages(uint32_t linear, uint32_t size) {
  assert(linear % kPageSize == 0 && size % kPageSize == 0 && linear + size <= kSize);
  assert(size / kPageSize <= 64);
  const uint32_t first = linear / kPageSize, count = size / kPageSize;
  if (count == 0) return 0;
  // Written marks are cleared by the question, viewed marks are not: the holder of a view can
  // still write unseen.
  return TakeBits(written_, first, count, true) | TakeBits(viewed_, first, count, false);
}

void AddressSpace::Unmap(uint32_t linear, uint32_t size) { Map(linear, size, nullptr, false); }

void AddressSpace::SetSpeed(uint32_t linear, uint32_t size, uint64_t read_ps, uint64_t write_ps) {
  assert(linear % kPageSize == 0 && size % kPageSize == 0 && linear + size <= kSize);
  // Views carry the speeds with them, so a change of speed must outdate them just as a new mapping
  // does.
  NewGeneration(linear, size);
  if (size == 0) return;
  const uint32_t first = linear / kPageSize;
  const auto last = static_cast<uint16_t>(first + size / kPageSize - 1);
  CutRunsAt(first, &Page::speed_end);
  for (uint32_t i = first; i <= last; ++i) {
    speeds_[i] = {read_ps, write_ps};
    pages_[i].speed_end = last;
  }
}

// Walks backwards and stops at the first page whose run ends earlier. If pages 0 to 9 are one run
// and 4 to 5 are remapped, pages 3 to 0 now end at 3, while 6 to 9 still end at 9.
void AddressSpace::CutRunsAt(uint32_t first, uint16_t Page::*end) {
  for (uint32_t i = first; i > 0 && pages_[i - 1].*end >= first; --i) {
    pages_[i - 1].*end = static_cast<uint16_t>(first - 1);
  }
}

// Both limits are at least 1, so the loops that call this always advance. At offset FFF0h with
// count 40h, the wrap limits the run to 10h bytes.
uint32_t AddressSpace::Run(FarPtr p, uint32_t count) {
  uint32_t to_wrap = 0x10000 - p.offset;
  uint32_t to_page_end = kPageSize - (p.Linear() & (kPageSize - 1));
  return std::min({count, to_wrap, to_page_end});
}

// Finds runs that separate Map or SetSpeed calls happen to form. The caller has already checked
// that the first page is backed and, for a write, writable.
bool AddressSpace::FollowsPageByPage(uint32_t first, uint32_t last, bool write) const {
  const Speed& speed = speeds_[first];
  for (uint32_t i = first + 1; i <= last; ++i) {
    const Page& page = pages_[i];
    if (page.data != pages_[i - 1].data + kPageSize || (write && !page.writable)) return false;
    if (speeds_[i].read_ps != speed.read_ps || speeds_[i].write_ps != speed.write_ps) return false;
  }
  return true;
}

AddressSpace::View AddressSpace::ViewOf(FarPtr p, uint32_t count) {
  View view;
  // Asked as a read, so that read-only memory gets a view too, with writable left false.
  view.data = Direct(p, count, false);
  if (!view.data) return view;
  const uint32_t first = p.Linear() / kPageSize;
  const uint32_t last = (p.Linear() + count - 1) / kPageSize;
  view.writable = true;
  if (pages_[first].map_end >= last) {
    view.writable = pages_[first].writable;  // one Map's pages
  } else {
    for (uint32_t i = first; i <= last; ++i) view.writable = view.writable && pages_[i].writable;
  }
  if (view.writable) MarkPages(viewed_, p.Linear(), count);
  view.read_ps = speeds_[first].read_ps;
  view.write_ps = speeds_[first].write_ps;
  return view;
}

uint16_t AddressSpace::ReadWord(FarPtr p) const {
  // Going byte by byte lets the offset wrap and charges each byte at the speed of its own page.
  return static_cast<uint16_t>(ReadByte(p) | (ReadByte(p + 1) << 8));
}

uint32_t AddressSpace::ReadDword(FarPtr p) const {
  return ReadWord(p) | (uint32_t{ReadWord(p + 2)} << 16);
}

void AddressSpace::WriteWord(FarPtr p, uint16_t v) {
  WriteByte(p, static_cast<uint8_t>(v));
  WriteByte(p + 1, static_cast<uint8_t>(v >> 8));
}

void AddressSpace::WriteDword(FarPtr p, uint32_t v) {
  WriteWord(p, static_cast<uint16_t>(v));
  WriteWord(p + 2, static_cast<uint16_t>(v >> 16));
}

void AddressSpace::FillPages(FarPtr dst, uint8_t value, uint32_t count) {
  while (count > 0) {
    uint32_t run = Run(dst, count);
    const uint32_t index = Index(dst.Linear());
    // Charged before the page is looked at: a write that is lost still takes bus time.
    traffic_ps_ += run * speeds_[index].write_ps;
    const Page& page = pages_[index];
    if (page.data && page.writable) {
      std::memset(page.data + (dst.Linear() & (kPageSize - 1)), value, run);
      SetBit(written_, index);
    }
    dst = dst + run;
    count -= run;
  }
}

void AddressSpace::CopyInPages(FarPtr dst, const void* src, uint32_t count) {
  auto* from = static_cast<const uint8_t*>(src);
  while (count > 0) {
    uint32_t run = Run(dst, count);
    const uint32_t index = Index(dst.Linear());
    traffic_ps_ += run * speeds_[index].write_ps;
    const Page& page = pages_[index];
    if (page.data && page.writable) {
      std::memcpy(page.data + (dst.Linear() & (kPageSize - 1)), from, run);
      SetBit(written_, index);
    }
    from += run;
    dst = dst + run;
    count -= run;
  }
}

void AddressSpace::CopyOutPages(FarPtr src, void* dst, uint32_t count) const {
  auto* to = static_cast<uint8_t*>(dst);
  while (count > 0) {
    uint32_t run = Run(src, count);
    const uint32_t index = Index(src.Linear());
    traffic_ps_ += run * speeds_[index].read_ps;
    const Page& page = pages_[index];
    if (page.data) {
      std::memcpy(to, page.data + (src.Linear() & (kPageSize - 1)), run);
    } else {
      std::memset(to, 0xFF, run);
    }
    to += run;
    src = src + run;
    count -= run;
  }
}

void AddressSpace::Copy(FarPtr dst, FarPtr src, uint32_t count) {
  // Both sides in one run each: a single move, charged as the runs below would be.
  const uint8_t* s = Direct(src, count, false);
  uint8_t* d = s ? Direct(dst, count, true) : nullptr;
  if (d) {
    traffic_ps_ += count * (speeds_[Index(src.Linear())].read_ps + speeds_[Index(dst.Linear())].write_ps);
    MarkPages(written_, dst.Linear(), count);
    // With d one past s, bytes 1 2 3 4 and count 3 become 1 1 1 1, as a forward string move leaves
    // them; memmove would give 1 1 2 3.
    if (d > s && d < s + count) {
      for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
    } else {
      std::memmove(d, s, count);
    }
    return;
  }
  while (count > 0) {
    // The shorter of the two runs keeps both sides within their pages, so one index for each holds
    // for the whole step.
    uint32_t run = std::min(Run(dst, count), Run(src, count));
    const uint32_t from_index = Index(src.Linear());
    const uint32_t to_index = Index(dst.Linear());
    traffic_ps_ += run * (speeds_[from_index].read_ps + speeds_[to_index].write_ps);
    const Page& from = pages_[from_index];
    const Page& to = pages_[to_index];
    if (to.data && to.writable) {
      SetBit(written_, to_index);
      uint8_t* d = to.data + (dst.Linear() & (kPageSize - 1));
      if (from.data) {
        const uint8_t* s = from.data + (src.Linear() & (kPageSize - 1));
        // A forward move that overlaps its own destination repeats the leading bytes.
        if (d > s && d < s + run) {
          for (uint32_t i = 0; i < run; ++i) d[i] = s[i];
        } else {
          std::memmove(d, s, run);
        }
      } else {
        std::memset(d, 0xFF, run);
      }
    }
    dst = dst + run;
    src = src + run;
    count -= run;
  }
}

}  // namespace platform
