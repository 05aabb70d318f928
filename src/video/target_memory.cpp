// Moving bytes between the drawing target's window and memory: whole clipped rows in one or two
// block-sized pieces, and the program's arrays by linear address.

#include <array>
#include <vector>

#include "video/video_internal.h"

namespace video::internal {

using platform::FarPtr;

uint8_t* Scratch(int which, uint32_t bytes) {
  static std::array<std::vector<uint8_t>, 4> buffers;
  std::vector<uint8_t>& buffer = buffers[which];
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer.data();
}

void FillRow(uint16_t x, uint16_t y, uint8_t value, uint32_t count) {
  platform::AddressSpace& memory = Memory();
  ForEachChunk(x, y, count, [&](FarPtr at, uint32_t, uint32_t n) { memory.Fill(at, value, n); });
}

void WriteRow(uint16_t x, uint16_t y, const uint8_t* pixels, const uint8_t* mask, uint32_t count) {
  platform::AddressSpace& memory = Memory();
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
    for (uint32_t i = 0; i < n; ++i) {
      if (mask[first + i]) page[i] = pixels[first + i];
    }
    memory.CopyIn(at, page, n);
  });
}

void ReadRow(uint16_t x, uint16_t y, uint8_t* out, uint32_t count) {
  platform::AddressSpace& memory = Memory();
  ForEachChunk(x, y, count,
               [&](FarPtr at, uint32_t first, uint32_t n) { memory.CopyOut(at, out + first, n); });
}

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

uint8_t ReadByteAt(Bytes b, uint32_t at) {
  if (b.host) return b.host[at];
  return Memory().Read8(b.linear + at);
}

int32_t Slope(int32_t diff, int32_t den) {
  if (den == 0) return 0;
  int32_t num = Fixed(diff);
  // The one quotient that does not fit: the division overflows, take the wrapped value.
  if (den == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(num));
  return num / den;
}

}  // namespace video::internal
