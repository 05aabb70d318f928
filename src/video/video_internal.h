#pragma once

// Shared by the layer's own files: the target geometry, the pixel-address rule, the row movers
// that do the block switching, and memory helpers. Not for other modules.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/machine/address_space.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "video/video.h"

namespace video::internal {

inline uint16_t BlockWord(const std::array<uint8_t, 256>& block, int offset) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, block.data() + offset, 2);  // one load: the geometry is read for every span
    return v;
  }
  return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}
inline void SetBlockWord(std::array<uint8_t, 256>& block, int offset, uint16_t v) {
  block[offset] = static_cast<uint8_t>(v);
  block[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// Geometry of the drawing target, kept in the mode block. Of a record the caller holds (a loop
// that keeps the record at hand reads it through no pointer), or of the running program's.
inline uint16_t BytesPerScanLine(const VideoStateRecord& s) {
  return BlockWord(s.ModeBlock, kVbeBytesPerScanLine);
}
inline uint16_t XResolution(const VideoStateRecord& s) {
  return BlockWord(s.ModeBlock, kVbeXResolution);
}
inline uint16_t YResolution(const VideoStateRecord& s) {
  return BlockWord(s.ModeBlock, kVbeYResolution);
}
inline uint16_t BytesPerScanLine() { return BytesPerScanLine(VideoState); }
inline uint16_t XResolution() { return XResolution(VideoState); }
inline uint16_t YResolution() { return YResolution(VideoState); }
inline uint8_t NumberOfImagePages() { return VideoState.ModeBlock[kVbeNumberOfImagePages]; }
inline void SetBytesPerScanLine(uint16_t v) {
  SetBlockWord(VideoState.ModeBlock, kVbeBytesPerScanLine, v);
}
inline void SetXResolution(uint16_t v) { SetBlockWord(VideoState.ModeBlock, kVbeXResolution, v); }
inline void SetYResolution(uint16_t v) { SetBlockWord(VideoState.ModeBlock, kVbeYResolution, v); }
inline void SetNumberOfImagePages(uint8_t v) { VideoState.ModeBlock[kVbeNumberOfImagePages] = v; }

inline platform::AddressSpace& Memory() { return platform::CurrentMachine().memory(); }

// The call works on the record it was given (built at the call, it needs no copy) and gives it
// back with the result.
inline platform::Regs CallInterrupt(uint8_t n, platform::Regs regs) {
  platform::Interrupt(n, regs);
  return regs;
}

// The coordinate lies inside the target (negative values are outside).
inline bool InsideX(int32_t x) { return x >= 0 && x < XResolution(); }
inline bool InsideY(int32_t y) { return y >= 0 && y < YResolution(); }

// 64 KB block `block` of the target is the one the window at TargetSegment shows.
inline bool BlockVisible(const VideoStateRecord& s, uint16_t block) {
  if (s.TargetSegment == kVideoSegment) {
    return static_cast<uint16_t>(block << s.WindowShift) == s.WindowPos;
  }
  return static_cast<int16_t>(block) == s.EmsBlock;
}
inline bool BlockVisible(uint16_t block) { return BlockVisible(VideoState, block); }
// Shows another block: VesaSetWindow or EmsMapPage, kept out of the spans' own code.
[[gnu::noinline]] void SwitchToBlock(uint16_t block);
// Makes 64 KB block `block` of the target visible in the window at TargetSegment. The block
// caches are looked at here, so that a span in the block on show costs no call.
inline void MakeVisible(uint16_t block) {
  if (!BlockVisible(block)) SwitchToBlock(block);
}

// The host bytes of the window at TargetSegment (64 KB), when the address space backs it with
// one run of host memory: spans inside one block store straight into them and charge the bytes
// as the address space would. Looked up again whenever the map or the target changes. It is
// kept in the running program's record: always a look-up of the current machine's memory.
inline TargetWindow& TheWindow() { return g_record->window; }
// Still the look-up of the target's window.
inline bool WindowCurrent(const VideoRecord& r, const platform::AddressSpace& memory) {
  const TargetWindow& w = r.window;
  return w.segment == r.state.TargetSegment &&
         w.generation == memory.MapGeneration(uint32_t{w.segment} << 4, 0x10000);
}
[[gnu::noinline]] void FindTargetWindow(platform::AddressSpace& memory);
inline const platform::AddressSpace::View& Window(VideoRecord& r,
                                                  platform::AddressSpace& memory) {
  if (!WindowCurrent(r, memory)) FindTargetWindow(memory);
  return r.window.view;
}
inline const platform::AddressSpace::View& Window(platform::AddressSpace& memory) {
  return Window(*g_record, memory);
}

inline uint32_t LinearOffset(uint16_t x, uint16_t y) {
  uint16_t line = static_cast<uint16_t>(y + VideoState.OriginLine);
  return uint32_t{line} * BytesPerScanLine() + x;
}

// The columns of a span that lie inside the target: the first, how many, and how many were cut
// off on the left (the memory side of a span skips as many bytes).
struct Columns {
  uint16_t x;
  uint32_t count;
  uint32_t skipped;
};

// Clips the ordered columns x1 <= x2 to the target's width; false when none is left.
inline bool ClipColumns(const VideoStateRecord& s, int32_t x1, int32_t x2, Columns& out) {
  int32_t width = XResolution(s);
  if (x2 >= width) x2 = width - 1;
  uint32_t skipped = 0;
  if (x1 < 0) {
    skipped = static_cast<uint32_t>(-x1);
    x1 = 0;
  }
  if (x2 < 0 || x1 >= width) return false;
  out = {static_cast<uint16_t>(x1), static_cast<uint32_t>(x2 - x1 + 1), skipped};
  return true;
}
inline bool ClipColumns(int32_t x1, int32_t x2, Columns& out) {
  return ClipColumns(VideoState, x1, x2, out);
}

// The same for a span of row y, which must lie inside the target too.
inline bool ClipSpan(int32_t y, int32_t x1, int32_t x2, Columns& out) {
  return InsideY(y) && ClipColumns(x1, x2, out);
}

// The address of a pixel inside the target, with its block made visible.
inline platform::FarPtr PixelAddress(uint16_t x, uint16_t y) {
  uint32_t linear = LinearOffset(x, y);
  MakeVisible(static_cast<uint16_t>(linear >> 16));
  return {static_cast<uint16_t>(linear), VideoState.TargetSegment};
}

// Walks the `count` bytes of a row from (x, y), a clipped span inside the target: calls
// chunk(window address, index of the first byte, bytes) once, or twice when the span crosses a
// 64 KB boundary, making each block visible just before its chunk.
template <typename Chunk>
void ForEachChunk(uint16_t x, uint16_t y, uint32_t count, Chunk&& chunk) {
  uint32_t linear = LinearOffset(x, y);
  uint16_t block = static_cast<uint16_t>(linear >> 16);
  uint16_t offset = static_cast<uint16_t>(linear);
  MakeVisible(block);
  uint32_t first = count < 0x10000u - offset ? count : 0x10000u - offset;
  chunk(platform::FarPtr{offset, VideoState.TargetSegment}, uint32_t{0}, first);
  if (first < count) {
    MakeVisible(static_cast<uint16_t>(block + 1));
    chunk(platform::FarPtr{0, VideoState.TargetSegment}, first, count - first);
  }
}

// How many rows of `count` bytes, one scan line of `pitch` apart, lie wholly in one block from
// the row at `offset` of it on (0 when that row itself does not), up to `most`. A run stops where
// the row's line number, `line` for the first, wraps at 16 bits (LinearOffset).
inline uint32_t RowsInBlock(uint16_t offset, uint32_t count, uint32_t pitch, uint16_t line,
                            uint32_t most) {
  const uint32_t room = 0x10000u - offset;
  if (count > room) return 0;
  uint32_t rows = pitch == 0 ? most : (room - count) / pitch + 1;
  rows = std::min(rows, 0x10000u - line);
  return rows < most ? rows : most;
}

// How many rows from row y on, `count` bytes from column x each, lie end to end in the block
// that row y starts in, up to `most`: rows as wide as the scan line follow each other there, so
// such a run of them is moved as one row; 1 for any other rows (and for a row across blocks).
inline uint32_t RowsInOneBlock(uint16_t x, uint16_t y, uint32_t count, uint32_t most) {
  const uint32_t pitch = BytesPerScanLine();
  if (count != pitch || most <= 1) return 1;
  const uint16_t line = static_cast<uint16_t>(y + VideoState.OriginLine);
  const uint16_t offset = static_cast<uint16_t>(uint32_t{line} * pitch + x);
  return std::max(RowsInBlock(offset, count, pitch, line, most), 1u);
}

// The clipped row lies inside one block, and that block is the one visible: moving it makes no
// call, so nothing can happen in between.
inline bool RowVisible(uint16_t x, uint16_t y, uint32_t count) {
  const uint32_t linear = LinearOffset(x, y);
  if (count > 0x10000u - static_cast<uint16_t>(linear)) return false;
  return BlockVisible(static_cast<uint16_t>(linear >> 16));
}

// `count` bytes of `value` from `to`: a few overlapping stores for the short rows of narrow bars
// (a call of memset costs more than they do), memset for the others.
inline void FillBytes(uint8_t* to, uint8_t value, uint32_t count) {
  if (count > 16) {
    std::memset(to, value, count);
    return;
  }
  const uint64_t pattern = 0x0101010101010101ull * value;
  if (count >= 8) {
    std::memcpy(to, &pattern, 8);
    std::memcpy(to + count - 8, &pattern, 8);
  } else if (count >= 4) {
    const uint32_t half = static_cast<uint32_t>(pattern);
    std::memcpy(to, &half, 4);
    std::memcpy(to + count - 4, &half, 4);
  } else if (count > 0) {
    to[0] = value;
    to[count / 2] = value;
    to[count - 1] = value;
  }
}

// `rows` rows of FillBytes, `pitch` apart (a bar's rows): the stores are chosen once for all of
// them, so each row of a narrow bar is its stores and nothing else.
inline void FillRowsOf(uint8_t* to, uint32_t pitch, uint8_t value, uint32_t count,
                       uint32_t rows) {
  const uint64_t pattern = 0x0101010101010101ull * value;
  if (count > 16) {
    for (uint32_t r = 0; r < rows; ++r, to += pitch) std::memset(to, value, count);
  } else if (count >= 8) {
    for (uint32_t r = 0; r < rows; ++r, to += pitch) {
      std::memcpy(to, &pattern, 8);
      std::memcpy(to + count - 8, &pattern, 8);
    }
  } else if (count >= 4) {
    const uint32_t half = static_cast<uint32_t>(pattern);
    for (uint32_t r = 0; r < rows; ++r, to += pitch) {
      std::memcpy(to, &half, 4);
      std::memcpy(to + count - 4, &half, 4);
    }
  } else if (count == 1) {
    for (uint32_t r = 0; r < rows; ++r, to += pitch) *to = value;
  } else if (count > 0) {
    for (uint32_t r = 0; r < rows; ++r, to += pitch) {
      to[0] = value;
      to[count / 2] = value;
      to[count - 1] = value;
    }
  }
}

// The window bytes of a clipped row when nothing needs doing first: the row lies in the block
// on show and the window's host bytes are at hand (writable for `write`). nullptr otherwise,
// and nothing done: RowBytes then.
inline uint8_t* RowAtHand(const platform::AddressSpace& memory, uint16_t x, uint16_t y,
                          uint32_t count, bool write, const platform::AddressSpace::View*& view) {
  const uint32_t linear = LinearOffset(x, y);
  const uint16_t offset = static_cast<uint16_t>(linear);
  if (count > 0x10000u - offset || !BlockVisible(static_cast<uint16_t>(linear >> 16))) {
    return nullptr;
  }
  const VideoRecord& r = *g_record;
  const TargetWindow& w = r.window;
  if (!WindowCurrent(r, memory) || !w.view.data || (write && !w.view.writable)) return nullptr;
  view = &w.view;
  return w.view.data + offset;
}

// RowBytes when the row is not at hand: the block switched to, the window looked up again.
[[gnu::noinline]] uint8_t* RowBytesWithSwitch(platform::AddressSpace& memory, uint16_t x,
                                               uint16_t y, uint32_t count, bool write,
                                               const platform::AddressSpace::View*& view);
// The window bytes of a clipped row that lies inside one block, with the block made visible:
// nullptr when the row crosses a block or the window is not host memory, writable for `write`
// (then the row goes through the address space). Nothing is charged.
inline uint8_t* RowBytes(platform::AddressSpace& memory, uint16_t x, uint16_t y, uint32_t count,
                         bool write, const platform::AddressSpace::View*& view) {
  if (uint8_t* at = RowAtHand(memory, x, y, count, write, view)) return at;
  return RowBytesWithSwitch(memory, x, y, count, write, view);
}

// Row movers for clipped spans. A mask, where given, says which pixels are written (nonzero);
// a key, which are left out (those equal to it; -1: none).
[[gnu::noinline]] void FillRowAnyWay(platform::AddressSpace& memory, uint16_t x, uint16_t y,
                                     uint8_t value, uint32_t count);
void FillRowPieces(platform::AddressSpace& memory, uint16_t x, uint16_t y, uint8_t value,
                   uint32_t count);
// Either way ends in a call, so that the common one needs no frame of its own.
inline void FillRow(platform::AddressSpace& memory, uint16_t x, uint16_t y, uint8_t value,
                    uint32_t count) {
  const platform::AddressSpace::View* view;
  uint8_t* to = RowAtHand(memory, x, y, count, true, view);
  if (!to) return FillRowAnyWay(memory, x, y, value, count);
  memory.AddTraffic(count * view->write_ps);
  FillBytes(to, value, count);
}
inline void FillRow(uint16_t x, uint16_t y, uint8_t value, uint32_t count) {
  FillRow(Memory(), x, y, value, count);
}
void WriteRow(uint16_t x, uint16_t y, const uint8_t* pixels, const uint8_t* mask, uint32_t count);
void WriteKeyedRow(uint16_t x, uint16_t y, const uint8_t* pixels, uint32_t count, int32_t key);
// The pixels of a row (not overlapping it) stored at `to`, bytes of `view`, as WriteKeyedRow
// stores them, and charged.
void StoreKeyedRow(platform::AddressSpace& memory, const platform::AddressSpace::View& view,
                   uint8_t* to, const uint8_t* pixels, uint32_t count, uint8_t key);
inline void StoreRow(platform::AddressSpace& memory, const platform::AddressSpace::View& view,
                     uint8_t* to, const uint8_t* pixels, uint32_t count, int32_t key) {
  if (key >= 0) return StoreKeyedRow(memory, view, to, pixels, count, static_cast<uint8_t>(key));
  memory.AddTraffic(count * view.write_ps);
  std::memcpy(to, pixels, count);
}
// `rows` rows of `count` bytes, the pixels `stride` apart and the window's rows `pitch` apart,
// each stored as StoreRow stores it, and charged at once: with `source_read_ps` a byte for the
// pixels read.
void StoreRows(platform::AddressSpace& memory, const platform::AddressSpace::View& view,
               uint8_t* to, uint32_t pitch, const uint8_t* pixels, uint32_t stride,
               uint32_t count, uint32_t rows, int32_t key, uint64_t source_read_ps);
void ReadRow(uint16_t x, uint16_t y, uint8_t* out, uint32_t count);

// The colours of a shaded row: the integer parts of acc, acc + step, ... (16.16, wrapping), in
// their low bytes. Sixteen at a time where the vector unit is known.
inline void ShadeRow(uint8_t* row, uint32_t acc, uint32_t step, uint32_t count) {
  uint32_t i = 0;
#if defined(__SSE2__)
  if (count >= 16) {
    const __m128i s = _mm_set1_epi32(static_cast<int>(step));
    const __m128i s4 = _mm_slli_epi32(s, 2);
    const __m128i stride = _mm_slli_epi32(s, 4);
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    __m128i a0 = _mm_setr_epi32(static_cast<int>(acc), static_cast<int>(acc + step),
                                static_cast<int>(acc + 2 * step), static_cast<int>(acc + 3 * step));
    __m128i a1 = _mm_add_epi32(a0, s4);
    __m128i a2 = _mm_add_epi32(a1, s4);
    __m128i a3 = _mm_add_epi32(a2, s4);
    for (; i + 16 <= count; i += 16) {
      const __m128i b0 = _mm_and_si128(_mm_srli_epi32(a0, 16), low_byte);
      const __m128i b1 = _mm_and_si128(_mm_srli_epi32(a1, 16), low_byte);
      const __m128i b2 = _mm_and_si128(_mm_srli_epi32(a2, 16), low_byte);
      const __m128i b3 = _mm_and_si128(_mm_srli_epi32(a3, 16), low_byte);
      const __m128i bytes =
          _mm_packus_epi16(_mm_packs_epi32(b0, b1), _mm_packs_epi32(b2, b3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), bytes);
      a0 = _mm_add_epi32(a0, stride);
      a1 = _mm_add_epi32(a1, stride);
      a2 = _mm_add_epi32(a2, stride);
      a3 = _mm_add_epi32(a3, stride);
    }
    acc += i * step;
  }
#endif
  for (; i < count; ++i) {
    row[i] = static_cast<uint8_t>(static_cast<int32_t>(acc) >> 16);
    acc += step;
  }
}

// A scratch buffer of at least `bytes`, reused between calls (the layer runs on one thread).
uint8_t* Scratch(int which, uint32_t bytes);

// Bytes in the program's memory (by linear address, so arrays may exceed a segment) or in the
// layer's own arrays (host).
struct Bytes {
  uint8_t* host = nullptr;
  uint32_t linear = 0;
};
inline Bytes ProgramBytes(platform::FarPtr p) { return {nullptr, p.Linear()}; }
inline Bytes HostBytes(uint8_t* p) { return {p, 0}; }
// The far address of a linear address, HMA included.
platform::FarPtr LinearAddress(uint32_t linear);
void ReadBytes(Bytes b, uint32_t at, uint8_t* out, uint32_t n);
void WriteBytes(Bytes b, uint32_t at, const uint8_t* in, uint32_t n);
uint8_t ReadByteAt(Bytes b, uint32_t at);
// [linear, linear + n) meets the target's window.
inline bool InTargetWindow(uint32_t linear, uint32_t n) {
  const uint32_t window = uint32_t{VideoState.TargetSegment} << 4;
  return linear < window + 0x10000u && window < linear + n;
}
// The program view (ProgramView), kept while the map stays the same: the rows of an image or a
// bitmap look the program's bytes up once, not row by row. The target's window is never in it
// when it is used.
inline ProgramView& TheProgramView() { return g_record->program_view; }
// The view's bytes of [linear, linear + n) (n > 0) when the view holds them, not charged.
inline uint8_t* InProgramView(const platform::AddressSpace& memory, uint32_t linear, uint32_t n,
                              bool write) {
  const ProgramView& v = TheProgramView();
  if (linear < v.first ||
      v.generation != memory.MapGeneration(v.first, ProgramView::kBytes) ||
      linear - v.first + n > ProgramView::kBytes || !v.view.data ||
      (write && !v.view.writable) || InTargetWindow(linear, n)) {
    return nullptr;
  }
  return v.view.data + (linear - v.first);
}
// The program bytes when the view does not hold them: the view moved to the 16 KB around them,
// else what the address space finds; charged, nullptr as below.
[[gnu::noinline]] uint8_t* ProgramBytesAnyWay(platform::AddressSpace& memory, uint32_t linear,
                                              uint32_t n, bool write);
// The host bytes of `n` bytes at `at` of b, charged as read (or written) as ReadBytes (WriteBytes)
// would; nullptr, and nothing charged, when they are not one run of host memory, or when they
// lie in the target's window, whose mapping the row on its way may change. (The view has one
// speed throughout, so it charges as the address space does.)
inline const uint8_t* BytesToRead(Bytes b, uint32_t at, uint32_t n) {
  if (b.host) return b.host + at;
  platform::AddressSpace& memory = Memory();
  const uint32_t linear = b.linear + at;
  if (n > 0) {
    if (const uint8_t* from = InProgramView(memory, linear, n, false)) {
      memory.AddTraffic(n * TheProgramView().view.read_ps);
      return from;
    }
  }
  return ProgramBytesAnyWay(memory, linear, n, false);
}
// The host bytes of `n` (> 0) bytes at `at` of b when they are at hand without a look-up (the
// layer's own, or held by the program view), not charged; nullptr otherwise.
inline const uint8_t* RowsAtHand(Bytes b, uint32_t at, uint32_t n) {
  if (b.host) return b.host + at;
  return InProgramView(Memory(), b.linear + at, n, false);
}
inline uint8_t* BytesToWrite(Bytes b, uint32_t at, uint32_t n) {
  if (b.host) return b.host + at;
  platform::AddressSpace& memory = Memory();
  const uint32_t linear = b.linear + at;
  if (n > 0) {
    if (uint8_t* to = InProgramView(memory, linear, n, true)) {
      memory.AddTraffic(n * TheProgramView().view.write_ps);
      return to;
    }
  }
  return ProgramBytesAnyWay(memory, linear, n, true);
}

// The compare-exchanges that order three vertices by y; equal y values keep their order.
template <typename Vertex>
void SortByY(Vertex& a, Vertex& b, Vertex& c) {
  if (a.y > b.y) std::swap(a, b);
  if (a.y > c.y) std::swap(a, c);
  if (b.y > c.y) std::swap(b, c);
}

// 16.16 slope of `diff` over `den`, truncated towards zero, 0 for den 0. The numerator is formed
// in a 32-bit register, as the original arithmetic does.
int32_t Slope(int32_t diff, int32_t den);
inline int32_t Fixed(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }
inline int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int16_t IntPart(int32_t v) { return static_cast<int16_t>(v >> 16); }

// A triangle's corner with the N values (colour, texture coordinates) that travel with it.
template <size_t N>
struct Corner {
  int32_t x;
  int32_t y;
  std::array<int32_t, N> values;
};

// The walk of every filled triangle: the corners sorted by y, side A along edge 1-2 and then
// 2-3, side B along edge 3-1, x and each value in 16.16. Calls span(y, xa, xb, a, b) for each
// row from y1 to y3 with the integer parts of both sides.
template <size_t N, typename Span>
void WalkTriangle(Corner<N> v1, Corner<N> v2, Corner<N> v3, Span&& span) {
  SortByY(v1, v2, v3);
  struct Side {
    int32_t x;
    std::array<int32_t, N> values;
  };
  auto slopes = [](const Corner<N>& from, const Corner<N>& to) {
    int32_t dy = to.y - from.y;
    Side s{Slope(to.x - from.x, dy), {}};
    for (size_t i = 0; i < N; ++i) s.values[i] = Slope(to.values[i] - from.values[i], dy);
    return s;
  };
  auto start = [](const Corner<N>& at) {
    Side s{Fixed(at.x), {}};
    for (size_t i = 0; i < N; ++i) s.values[i] = Fixed(at.values[i]);
    return s;
  };
  auto advance = [](Side& side, const Side& slope) {
    side.x = Add32(side.x, slope.x);
    for (size_t i = 0; i < N; ++i) side.values[i] = Add32(side.values[i], slope.values[i]);
  };
  auto draw = [&](int32_t y, const Side& a, const Side& b) {
    std::array<int16_t, N> va;
    std::array<int16_t, N> vb;
    for (size_t i = 0; i < N; ++i) {
      va[i] = IntPart(a.values[i]);
      vb[i] = IntPart(b.values[i]);
    }
    span(y, IntPart(a.x), IntPart(b.x), va, vb);
  };
  Side s12 = slopes(v1, v2);
  Side s23 = slopes(v2, v3);
  Side s31 = slopes(v3, v1);
  Side a = start(v1);
  Side b = a;
  int32_t y = v1.y;
  for (; y < v2.y; ++y) {
    draw(y, a, b);
    advance(a, s12);
    advance(b, s31);
  }
  a = start(v2);
  for (; y <= v3.y; ++y) {
    draw(y, a, b);
    advance(a, s23);
    advance(b, s31);
  }
}

// A clipped row from `count` bytes at `at` of source, or into them from the target: through
// scratch row 0 when the bytes cannot be moved straight between both sides.
void WriteRowFrom(uint16_t x, uint16_t y, Bytes source, uint32_t at, uint32_t count, int32_t key);
// Clipped rows y .. y + rows - 1 from `count` bytes each of source, the first at `at` and each
// `stride` after the one before, as WriteRowFrom puts them row by row: how many rows were put.
// It stops after a row that went the long way: that may have switched blocks, and a call may
// leave the target's geometry another, so the caller clips the rest again when it must.
uint32_t PutRowsFrom(uint16_t x, uint16_t y, uint32_t rows, Bytes source, uint32_t at,
                     uint32_t stride, uint32_t count, int32_t key);
void ReadRowInto(uint16_t x, uint16_t y, Bytes destination, uint32_t at, uint32_t count);

// Image operations on either kind of memory (the cursor images are the layer's own).
void GetImageInto(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Bytes image);
// The key rule of PutImage and the textured spans: a colour of 0..255 is left out, any other
// value writes every pixel (-1). PutSpan's rule differs (docs/QUIRKS.md).
inline int32_t ImageKey(int16_t colour) { return colour >= 0 && colour <= 255 ? colour : -1; }
// PutSpan skips pixels equal to the key's low byte unless the key is negative, unlike PutImage
// (docs/QUIRKS.md).
inline int32_t SpanKey() {
  const int16_t key = VideoState.TransparentColor;
  return key < 0 ? -1 : (key & 0xFF);
}
// `key` as ImageKey gives it.
void PutImageFrom(int32_t x, int32_t y, Bytes image, int32_t key);
void PutSpanFrom(int32_t y, int32_t x1, int32_t x2, Bytes source);
void GetSpanInto(int32_t y, int32_t x1, int32_t x2, Bytes destination);

// Cursor drawing goes to the shown page: the drawing origin is `origin_line` for the moment,
// and an EMS bitmap target is set aside for the video page geometry.
struct SavedTarget {
  uint16_t origin_line;
  uint16_t target_segment;
  uint16_t bytes_per_scan_line;
  uint16_t x_resolution;
  uint16_t y_resolution;
};
SavedTarget EnterVideoPage(uint16_t origin_line);
void LeaveVideoPage(const SavedTarget& saved);
// Puts a cursor save image back, every pixel, at (x, y) of the video page at `origin_line`.
void PutBackUnderArrow(uint16_t origin_line, int16_t x, int16_t y, CursorArray& save);

}  // namespace video::internal
