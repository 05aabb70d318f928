// Moving bytes between the drawing target's window and memory: whole clipped rows in one or two
// block-sized pieces, and the program's arrays by linear address.

#include <array>
#include <vector>

#include "video/video_internal.h"

namespace video::internal {

using platform::FarPtr;

// Rows take a short way or a long way. The row movers ask for a host pointer to the window's
// bytes, copy or merge there and charge the traffic themselves; when a row crosses a 64 KB block
// or the window is not host memory, they go chunk by chunk through the address space, which means
// switching blocks midway. The block has to be on show before the window's view is looked up,
// because a switch can change the map. Program arrays are walked in far-address pieces, or reached
// through the cached 16 KB view. Growing a scratch slot can move it, so nested users need
// different slots.
uint8_t* Scratch(int which, uint32_t bytes) {
  static std::array<std::vector<uint8_t>, 4> buffers;
  std::vector<uint8_t>& buffer = buffers[which];
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer.data();
}

void SwitchToBlock(uint16_t block) {
  if (VideoState.TargetSegment == kVideoSegment) {
    VesaSetWindow(block);
  } else {
    EmsMapPage(block);
  }
}

// The segment and generation stored here are what WindowCurrent compares later. A view without
// host data is kept as well, so a failed look-up is not repeated until the map or the target
// segment changes.
void FindTargetWindow(platform::AddressSpace& memory) {
  TargetWindow& w = TheWindow();
  w.segment = VideoState.TargetSegment;
  w.generation = memory.MapGeneration(uint32_t{w.segment} << 4, 0x10000);
  w.view = memory.ViewOf({0, w.segment}, 0x10000);
}

uint8_t* RowBytesWithSwitch(platform::AddressSpace& memory, uint16_t x, uint16_t y,
                             uint32_t count, bool write,
                             const platform::AddressSpace::View*& view) {
  const uint32_t linear = LinearOffset(x, y);
  const uint16_t offset = static_cast<uint16_t>(linear);
  // Tested before any switch, so a refused row leaves the visible block alone. At offset 0xFFF0
  // there is room for 16 bytes: a count of 16 passes, 17 goes to the chunk walk.
  if (count > 0x10000u - offset) return nullptr;
  const uint16_t block = static_cast<uint16_t>(linear >> 16);
  if (!BlockVisible(block)) SwitchToBlock(block);
  // Must follow the switch: Window compares generations, and a view taken earlier could belong to
  // the block mapped before.
  view = &Window(memory);
  if (!view->data || (write && !view->writable)) return nullptr;
  return view->data + offset;
}

void FillRowAnyWay(platform::AddressSpace& memory, uint16_t x, uint16_t y, uint8_t value,
                   uint32_t count) {
  const platform::AddressSpace::View* view;
  if (uint8_t* to = RowBytesWithSwitch(memory, x, y, count, true, view)) {
    FillBytes(to, value, count);
    memory.AddTraffic(count * view->write_ps);
    return;
  }
  FillRowPieces(memory, x, y, value, count);
}

void FillRowPieces(platform::AddressSpace& memory, uint16_t x, uint16_t y, uint8_t value,
                   uint32_t count) {
  ForEachChunk(x, y, count, [&](FarPtr at, uint32_t, uint32_t n) { memory.Fill(at, value, n); });
}

void WriteRow(uint16_t x, uint16_t y, const uint8_t* pixels, const uint8_t* mask, uint32_t count) {
  platform::AddressSpace& memory = Memory();
  const platform::AddressSpace::View* view;
  if (uint8_t* to = RowBytes(memory, x, y, count, true, view)) {
    if (mask == nullptr) {
      std::memcpy(to, pixels, count);
      memory.AddTraffic(count * view->write_ps);
    } else {
      // Read, merge and written back, as below.
      for (uint32_t i = 0; i < count; ++i) to[i] = mask[i] ? pixels[i] : to[i];
      // Pixels the mask leaves out are charged too, since the long way below reads and writes back
      // whole chunks.
      memory.AddTraffic(count * (view->read_ps + view->write_ps));
    }
    return;
  }
  if (mask == nullptr) {
    ForEachChunk(x, y, count, [&](FarPtr at, uint32_t first, uint32_t n) {
      memory.CopyIn(at, pixels + first, n);
    });
    return;
  }
  // Pixels left out keep what the page holds: read, merge, write back.
  uint8_t* page = Scratch(3, count);
  ForEachChunk(x, y, count, [&](FarPtr at, uint32_t first, uint32_t n) {
    memory.CopyOut(at, page, n);
    // The scratch page restarts at 0 for each chunk, while pixels and mask are indexed over the
    // whole row. With 100 bytes from offset 0xFFC0, the first chunk has 64 bytes, and the second
    // has 36 with first = 64.
    for (uint32_t i = 0; i < n; ++i) {
      if (mask[first + i]) page[i] = pixels[first + i];
    }
    memory.CopyIn(at, page, n);
  });
}

namespace {

// The pixels that are not `skip` over the row at `to` (which `pixels` does not overlap). On a
// 64-byte boundary: where the link happened to put it otherwise, its loop ran a third slower.
[[gnu::aligned(64)]] void MergeKeyed(uint8_t* to, const uint8_t* pixels, uint32_t count,
                                     uint8_t skip) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi8(static_cast<char>(skip));
  for (; i + 16 <= count; i += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128i page = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    // Bytes equal to the key become 0xFF and select the page's old byte; the others become 0 and
    // select the new pixel.
    const __m128i keep = _mm_cmpeq_epi8(p, key);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_and_si128(keep, page), _mm_andnot_si128(keep, p)));
  }
#endif
  // Takes what is left after the blocks of 16, or the whole row without SSE2: of 20 pixels, the
  // last 4.
  for (; i < count; ++i) {
    if (pixels[i] != skip) to[i] = pixels[i];
  }
}

}  // namespace

void StoreKeyedRow(platform::AddressSpace& memory, const platform::AddressSpace::View& view,
                   uint8_t* to, const uint8_t* pixels, uint32_t count, uint8_t key) {
  // Read, merged and written back, as the byte-wise path does it.
  MergeKeyed(to, pixels, count, key);
  memory.AddTraffic(count * (view.read_ps + view.write_ps));
}

// Nothing is clipped or checked here: the caller must know that all the rows lie inside the view,
// and that the view is writable.
void StoreRows(platform::AddressSpace& memory, const platform::AddressSpace::View& view,
               uint8_t* to, uint32_t pitch, const uint8_t* pixels, uint32_t stride,
               uint32_t count, uint32_t rows, int32_t key, uint64_t source_read_ps) {
  uint64_t ps = source_read_ps + view.write_ps;
  if (key < 0) {
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(to + r * pitch, pixels + r * stride, count);
  } else {
    // A keyed store also reads the target, so each byte costs the source read, the target read and
    // the write.
    ps += view.read_ps;
    for (uint32_t r = 0; r < rows; ++r) {
      MergeKeyed(to + r * pitch, pixels + r * stride, count, static_cast<uint8_t>(key));
    }
  }
  memory.AddTraffic(uint64_t{rows} * count * ps);
}

void WriteKeyedRow(uint16_t x, uint16_t y, const uint8_t* pixels, uint32_t count, int32_t key) {
  platform::AddressSpace& memory = Memory();
  const platform::AddressSpace::View* view;
  if (uint8_t* to = RowBytes(memory, x, y, count, true, view)) {
    StoreRow(memory, *view, to, pixels, count, key);
    return;
  }
  if (key < 0) {
    WriteRow(x, y, pixels, nullptr, count);
    return;
  }
  const uint8_t skip = static_cast<uint8_t>(key);
  // Slot 1, because WriteRow may take slot 3 for the page while it still reads this mask.
  uint8_t* mask = Scratch(1, count);
  // A byte compare: the loop stays vectorised.
  for (uint32_t i = 0; i < count; ++i) mask[i] = pixels[i] != skip;
  WriteRow(x, y, pixels, mask, count);
}

void ReadRow(uint16_t x, uint16_t y, uint8_t* out, uint32_t count) {
  platform::AddressSpace& memory = Memory();
  const platform::AddressSpace::View* view;
  if (const uint8_t* from = RowBytes(memory, x, y, count, false, view)) {
    std::memcpy(out, from, count);
    memory.AddTraffic(count * view->read_ps);
    return;
  }
  ForEachChunk(x, y, count,
               [&](FarPtr at, uint32_t first, uint32_t n) { memory.CopyOut(at, out + first, n); });
}

// From 0xFFFF0 up the segment stays 0xFFFF and the offset grows: 0x100000 becomes FFFF:0010. The
// 16-bit offset reaches as far as 0x10FFEF.
FarPtr LinearAddress(uint32_t linear) {
  if (linear < 0xFFFF0) return FarPtr::FromLinear(linear);
  return {static_cast<uint16_t>(linear - 0xFFFF0), 0xFFFF};
}

namespace {

// Walks `n` program bytes from `linear` in pieces that one far address each reaches without its
// offset wrapping: calls piece(address, bytes done before it, bytes).
template <typename Piece>
void ForEachPiece(uint32_t linear, uint32_t n, Piece&& piece) {
  for (uint32_t done = 0; done < n;) {
    FarPtr at = LinearAddress(linear + done);
    // Room is at least 1, as the offset is at most 0xFFFF, so every pass moves something and the
    // loop ends. For n = 0 no piece is called.
    uint32_t room = 0x10000u - at.offset;
    uint32_t run = n - done < room ? n - done : room;
    piece(at, done, run);
    done += run;
  }
}

}  // namespace

void ReadBytes(Bytes b, uint32_t at, uint8_t* out, uint32_t n) {
  if (b.host) {
    std::memcpy(out, b.host + at, n);
    return;
  }
  platform::AddressSpace& memory = Memory();
  ForEachPiece(b.linear + at, n,
               [&](FarPtr p, uint32_t done, uint32_t run) { memory.CopyOut(p, out + done, run); });
}

void WriteBytes(Bytes b, uint32_t at, const uint8_t* in, uint32_t n) {
  if (b.host) {
    std::memcpy(b.host + at, in, n);
    return;
  }
  platform::AddressSpace& memory = Memory();
  ForEachPiece(b.linear + at, n,
               [&](FarPtr p, uint32_t done, uint32_t run) { memory.CopyIn(p, in + done, run); });
}

uint8_t* ProgramBytesAnyWay(platform::AddressSpace& memory, uint32_t linear, uint32_t n,
                            bool write) {
  if (n == 0 || InTargetWindow(linear, n)) return nullptr;
  ProgramView& v = TheProgramView();
  // The mask works because kBytes is a power of two: 0x23456 gives first = 0x20000, and up to
  // 0xBAA bytes from there still fit the view.
  const uint32_t first = linear & ~(ProgramView::kBytes - 1);
  // The second test keeps the whole view below 0xFFFF0, so the block starting at 0xFC000 is left
  // to the direct calls.
  if (linear - first + n <= ProgramView::kBytes && first + ProgramView::kBytes <= 0xFFFF0) {
    v.generation = memory.MapGeneration(first, ProgramView::kBytes);
    v.first = first;
    v.view = memory.ViewOf(FarPtr::FromLinear(first), ProgramView::kBytes);
    // InProgramView repeats the checks on the fresh view, so one without host data, or a read-only
    // one asked for writing, falls through to the direct calls.
    if (uint8_t* at = InProgramView(memory, linear, n, write)) {
      memory.AddTraffic(n * (write ? v.view.write_ps : v.view.read_ps));
      return at;
    }
  }
  if (write) return memory.WriteDirect(LinearAddress(linear), n);
  // The const is cast away just to share one return type; BytesToRead hands the pointer on as
  // const again.
  return const_cast<uint8_t*>(memory.ReadDirect(LinearAddress(linear), n));
}

uint8_t ReadByteAt(Bytes b, uint32_t at) {
  if (b.host) return b.host[at];
  return Memory().Read8(b.linear + at);
}

int32_t Slope(int32_t diff, int32_t den) {
  // WalkTriangle asks for the slopes of horizontal edges too, where den is 0.
  if (den == 0) return 0;
  // Slope(3, 2) divides 0x30000 by 2 and gives 0x18000, which is 1.5. A diff outside 16 signed
  // bits loses its high bits here.
  int32_t num = Fixed(diff);
  // The one quotient that does not fit: the division overflows, take the wrapped value.
  if (den == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(num));
  return num / den;
}

}  // namespace video::internal
