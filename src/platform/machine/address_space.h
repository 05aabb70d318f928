#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/machine/far_ptr.h"

namespace platform {

// The real-mode address space: 1 MB plus the 64 KB above it, in 4 KB pages. Each page is backed by
// some store (RAM, a window onto video memory, an EMS page, ROM) or by nothing. Reads of an
// unbacked page give FFh, as an empty bus does; writes to it or to ROM are lost.
//
// Every byte read or written costs the time of the bus behind its address (SetSpeed); the cost
// adds up until the machine takes it (TakeTraffic) and charges it to its clock.
class AddressSpace {
 public:
  static constexpr uint32_t kSize = 0x110000;
  static constexpr uint32_t kPageSize = 0x1000;
  static constexpr uint32_t kPageCount = kSize / kPageSize;

  // Backs [linear, linear + size) with store (size bytes). Both ends must lie on page boundaries.
  void Map(uint32_t linear, uint32_t size, uint8_t* store, bool writable);
  void Unmap(uint32_t linear, uint32_t size);
  // The picoseconds a byte read from or written to [linear, linear + size) costs, whatever store
  // is mapped there later. Page boundaries as for Map.
  void SetSpeed(uint32_t linear, uint32_t size, uint64_t read_ps, uint64_t write_ps);
  // The cost of the traffic since the last call, which starts the count again.
  uint64_t TakeTraffic() {
    uint64_t ps = traffic_ps_;
    traffic_ps_ = 0;
    return ps;
  }
  // The host bytes behind one page, or nullptr; for devices that need to know what a page shows.
  const uint8_t* PageStore(uint32_t linear) const { return pages_[Index(linear)].data; }
  // Whether the pages of [linear, linear + size) may have been written since they were mapped or
  // last asked about (which starts the count again), for a device that keeps a copy of its
  // store: a write through the address space, or a writable view handed out since the page was
  // mapped (the holder of a view writes without saying so, so such a page answers yes until it is
  // mapped again): bit i for the i-th page of the range (at most 64 pages). Page boundaries as
  // for Map.
  uint64_t TakeWrittenPages(uint32_t linear, uint32_t size);

  uint8_t ReadByte(FarPtr p) const { return Read8(p.Linear()); }
  uint16_t ReadWord(FarPtr p) const;
  uint32_t ReadDword(FarPtr p) const;
  void WriteByte(FarPtr p, uint8_t v) { Write8(p.Linear(), v); }
  void WriteWord(FarPtr p, uint16_t v);
  void WriteDword(FarPtr p, uint32_t v);

  // Block operations walk the offset with 16-bit wrap and stay correct across page boundaries.
  void Fill(FarPtr dst, uint8_t value, uint32_t count) {
    if (uint8_t* to = WriteDirect(dst, count)) {
      std::memset(to, value, count);
    } else {
      FillPages(dst, value, count);
    }
  }
  void CopyIn(FarPtr dst, const void* src, uint32_t count) {
    if (uint8_t* to = WriteDirect(dst, count)) {
      std::memcpy(to, src, count);
    } else {
      CopyInPages(dst, src, count);
    }
  }
  void CopyOut(FarPtr src, void* dst, uint32_t count) const {
    if (const uint8_t* from = ReadDirect(src, count)) {
      std::memcpy(dst, from, count);
    } else {
      CopyOutPages(src, dst, count);
    }
  }
  // Memory to memory, lowest address first, as a forward string move does.
  void Copy(FarPtr dst, FarPtr src, uint32_t count);

  // For block movers that work on the bytes in place: the host bytes behind the `count` bytes
  // from p, charged as `count` bytes written (or read) through the address space, when they lie
  // in one run of host memory at one speed without wrapping the offset. nullptr, and nothing
  // charged, otherwise (an unbacked or read-only page, stores that do not follow on, count 0):
  // the block operations above are the way then. The bytes are valid until the next Map.
  uint8_t* WriteDirect(FarPtr p, uint32_t count) {
    uint8_t* to = Direct(p, count, true);
    if (to) {
      traffic_ps_ += count * speeds_[p.Linear() / kPageSize].write_ps;
      MarkPages(written_, p.Linear(), count);
    }
    return to;
  }
  const uint8_t* ReadDirect(FarPtr p, uint32_t count) const {
    const uint8_t* from = Direct(p, count, false);
    if (from) traffic_ps_ += count * speeds_[p.Linear() / kPageSize].read_ps;
    return from;
  }

  // For movers that keep the host bytes of a window at hand: the bytes behind [p, p + count) as
  // the Direct functions find them, not charged, with the speed of their bus. The mover charges
  // what it moves there with AddTraffic. Valid while MapGeneration of its bytes stays the same.
  struct View {
    uint8_t* data = nullptr;  // nullptr: not one run of host memory
    bool writable = false;
    uint64_t read_ps = 0;
    uint64_t write_ps = 0;
  };
  View ViewOf(FarPtr p, uint32_t count);
  // Changes with every Map, Unmap and SetSpeed that touches the 64 KB areas of
  // [linear, linear + size) (0 < size <= 64 KB, within the address space): a window's view
  // stays good while an EMS page is mapped elsewhere. The count is this address space's own: a
  // view is kept with the machine it came from.
  uint64_t MapGeneration(uint32_t linear, uint32_t size) const {
    const uint64_t first = area_generations_[linear / kAreaSize];
    const uint64_t last = area_generations_[(linear + size - 1) / kAreaSize];
    return std::max(first, last);
  }
  void AddTraffic(uint64_t ps) { traffic_ps_ += ps; }

  uint8_t Read8(uint32_t linear) const {
    const uint32_t index = Index(linear);
    traffic_ps_ += speeds_[index].read_ps;
    const Page& page = pages_[index];
    return page.data ? page.data[linear & (kPageSize - 1)] : 0xFF;
  }
  void Write8(uint32_t linear, uint8_t v) {
    const uint32_t index = Index(linear);
    traffic_ps_ += speeds_[index].write_ps;
    const Page& page = pages_[index];
    if (page.data && page.writable) {
      page.data[linear & (kPageSize - 1)] = v;
      SetBit(written_, index);
    }
  }

 private:
  struct Page {
    uint8_t* data = nullptr;
    bool writable = false;
    // The last page of the Map that backed this one and of the SetSpeed that set its speed:
    // the pages from here to there continue this one's store at its speed (cut back when a
    // later call changes pages of the run).
    uint16_t map_end = 0;
    uint16_t speed_end = 0;
  };
  static uint32_t Index(uint32_t linear) { return (linear % kSize) / kPageSize; }
  // The marks of TakeWrittenPages, a bit a page: written since the last question, and viewed for
  // writing since mapped.
  using PageBits = std::array<uint64_t, (kPageCount + 63) / 64>;
  static void SetBit(PageBits& bits, uint32_t page) { bits[page / 64] |= uint64_t{1} << (page % 64); }
  // The pages of the `count` bytes from linear (count > 0, within the address space).
  static void MarkPages(PageBits& bits, uint32_t linear, uint32_t count) {
    const uint32_t page = linear / kPageSize;
    SetBits(bits, page, (linear + count - 1) / kPageSize - page + 1, true);
  }
  // Bits [page, page + pages) set to `on`, a word at a time.
  static void SetBits(PageBits& bits, uint32_t page, uint32_t pages, bool on) {
    while (pages > 0) {
      const uint32_t shift = page % 64, n = std::min(pages, 64 - shift);
      const uint64_t mask = (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) << shift;
      uint64_t& word = bits[page / 64];
      word = on ? word | mask : word & ~mask;
      page += n;
      pages -= n;
    }
  }
  // Bits [first, first + count) (count <= 64) as the low bits of a word, cleared when `clear`.
  static uint64_t TakeBits(PageBits& bits, uint32_t first, uint32_t count, bool clear) {
    const uint64_t mask = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    const uint32_t word = first / 64, shift = first % 64;
    uint64_t taken = bits[word] >> shift;
    if (clear) bits[word] &= ~(mask << shift);
    if (shift != 0 && word + 1 < bits.size()) {
      taken |= bits[word + 1] << (64 - shift);
      if (clear) bits[word + 1] &= ~(mask >> (64 - shift));
    }
    return taken & mask;
  }
  // The longest run from p that neither leaves its page nor wraps its offset.
  static uint32_t Run(FarPtr p, uint32_t count);
  // The bytes of WriteDirect and ReadDirect (writable ones for `write`), not charged.
  uint8_t* Direct(FarPtr p, uint32_t count, bool write) const {
    const uint32_t linear = p.Linear();
    if (count == 0 || count > 0x10000u - p.offset) return nullptr;
    const uint32_t first = linear / kPageSize;
    const uint32_t last = (linear + count - 1) / kPageSize;
    const Page& page = pages_[first];
    if (!page.data || (write && !page.writable)) return nullptr;
    if (last != first && !Follows(first, last, write)) return nullptr;
    return page.data + (linear & (kPageSize - 1));
  }
  // Pages first + 1 .. last continue the store of page first, at its speed.
  bool Follows(uint32_t first, uint32_t last, bool write) const {
    const Page& page = pages_[first];
    return (page.map_end >= last && page.speed_end >= last) ||
           FollowsPageByPage(first, last, write);
  }
  bool FollowsPageByPage(uint32_t first, uint32_t last, bool write) const;
  // Pages before `first` whose run (map_end or speed_end) reaches into it end before it.
  void CutRunsAt(uint32_t first, uint16_t Page::*end);
  void FillPages(FarPtr dst, uint8_t value, uint32_t count);
  void CopyInPages(FarPtr dst, const void* src, uint32_t count);
  void CopyOutPages(FarPtr src, void* dst, uint32_t count) const;

  struct Speed {
    uint64_t read_ps = 0;
    uint64_t write_ps = 0;
  };

  std::array<Page, kPageCount> pages_{};
  std::array<Speed, kPageCount> speeds_{};
  PageBits written_{};
  PageBits viewed_{};
  mutable uint64_t traffic_ps_ = 0;
  // A new generation for the areas of [linear, linear + size) (MapGeneration).
  void NewGeneration(uint32_t linear, uint32_t size);
  static constexpr uint32_t kAreaSize = 0x10000;
  static constexpr uint32_t kAreaCount = (kSize + kAreaSize - 1) / kAreaSize;
  std::array<uint64_t, kAreaCount> area_generations_{};
  uint64_t map_changes_ = 0;
};

}  // namespace platform
