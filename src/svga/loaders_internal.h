#pragma once

// Shared by the picture loaders (BMP, PCX, GIF): the file, the error ending, rows put on the page,
// colours into the DAC.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/far_ptr.h"

namespace svga::loaders {

// Screen coordinates a row can reach: the layer's positions are 16-bit, and a row or column
// outside 0..32767 lies on no drawing target.
inline constexpr int32_t kLastCoordinate = 32767;

// Conventional memory that lives for one call; freed however the call ends.
struct CallBuffer {
  explicit CallBuffer(uint32_t bytes);
  ~CallBuffer();
  CallBuffer(const CallBuffer&) = delete;
  CallBuffer& operator=(const CallBuffer&) = delete;

  platform::FarPtr at;
  uint32_t bytes;
};

// The picture file, opened for reading and writing (created empty when missing).
int16_t OpenPicture(const std::string& name);

// The loaders' error ending: the message at (0, 0) in 15 on 0, the file closed, a key waited for
// and taken, the text screen back, the program ended as a failure.
[[noreturn]] void EndWithPictureMessage(int16_t file, std::string_view message);

// `out.size()` bytes from file offset `offset` (64-bit so that a hostile header cannot wrap it
// back into the file); bytes the file does not have read as 0.
void ReadAt(int16_t file, uint32_t length, int64_t offset, std::span<uint8_t> out);
// The same into conventional memory (at most 65535 bytes).
void ReadAt(int16_t file, uint32_t length, int64_t offset, platform::FarPtr out, uint16_t count);

// The file read in order through a buffer, as the GIF loader does.
struct PictureStream {
  int16_t file = 0;
  uint32_t length = 0;
  uint32_t position = 0;  // of the next byte
  std::vector<uint8_t> chunk;
  uint32_t chunk_start = 0;
};
PictureStream OpenStream(int16_t file);
// The next byte when the chunk read last must be followed by another.
bool NextByteFromFile(PictureStream& stream, uint8_t& value);
// The next byte; false at the end of the file (then `value` is 0).
inline bool NextByte(PictureStream& stream, uint8_t& value) {
  if (stream.position < stream.length && stream.position - stream.chunk_start < stream.chunk.size()) {
    value = stream.chunk[stream.position - stream.chunk_start];
    ++stream.position;
    return true;
  }
  return NextByteFromFile(stream, value);
}
// The next byte, 0 past the end of the file.
inline uint8_t NextByteOrZero(PictureStream& stream) {
  uint8_t value;
  NextByte(stream, value);
  return value;
}
uint16_t NextWordOrZero(PictureStream& stream);
// The bytes of the file already in the chunk from the next one on, for a decoder that takes
// them in a loop of its own and then moves `position` past what it took; 0: none at hand.
inline uint32_t BytesAtHand(const PictureStream& stream) {
  const uint32_t end =
      std::min(stream.length, stream.chunk_start + static_cast<uint32_t>(stream.chunk.size()));
  return stream.position < end ? end - stream.position : 0;
}
inline const uint8_t* AtHand(const PictureStream& stream) {
  return stream.chunk.data() + (stream.position - stream.chunk_start);
}
// Up to n next bytes into out, as n calls of NextByte would take them: how many there were.
uint32_t NextBytes(PictureStream& stream, uint8_t* out, uint32_t n);

// count pixels from (x, y) rightwards, every one written as PutPixel writes it (the colour key of
// the span copy does not hold back any of them). `scratch` has room for count bytes.
void PutPixelRow(int32_t y, int32_t x, platform::FarPtr pixels, uint32_t count,
                 platform::FarPtr scratch);

// DAC register `index` takes red, green and blue (6-bit values).
void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace svga::loaders
