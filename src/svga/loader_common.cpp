/*
 * Gives the picture loaders two ways to read a file and one way to put rows of pixels on the
 * screen. ReadAt takes bytes from an absolute offset and gives zeros for whatever lies outside the
 * file. The stream functions read in order through a chunk in memory, refilled from the file's
 * current position without a seek, so a ReadAt on the same file would put an open stream out of
 * step. PutPixelRow draws with the span copy first and then mends the pixels that it held back.
 */
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/fatal_error.h"
#include "platform/runtime/files.h"
#include "svga/loaders_internal.h"
#include "svga/svga.h"
#include "svga/svga_internal.h"
#include "video/video.h"

namespace svga::loaders {
namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint32_t kStreamChunk = 4096;

}  // namespace

CallBuffer::CallBuffer(uint32_t size) : at(internal::AllocateOrFail(size)), bytes(size) {}

CallBuffer::~CallBuffer() { platform::CurrentMachine().Free(at); }

// The caller owns the number returned: the loaders close it at their end, or EndWithPictureMessage
// does on a failure.
int16_t OpenPicture(const std::string& name) {
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kBinary);
  return file;
}

// The callers have no return after this call, so they count on it not coming back.
void EndWithPictureMessage(int16_t file, std::string_view message) {
  DrawText(0, 0, std::string(message), 15, 0);
  platform::EndInFailure({.before_key = [file] { platform::CloseFile(file); },
                          .wait_for_key = true,
                          .after_key = RestoreTextMode});
}

// With length 100, offset 90 and 16 bytes wanted, first is 90 and last is 100: ten bytes are read
// and the other six stay 0. A negative offset leaves zeros at the front in the same way.
void ReadAt(int16_t file, uint32_t length, int64_t offset, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  const int64_t end = offset + static_cast<int64_t>(out.size());
  const int64_t first = std::max<int64_t>(offset, 0);
  const int64_t last = std::min<int64_t>(end, length);
  if (first >= last) return;
  platform::SeekFile(file, static_cast<uint32_t>(first));
  platform::ReadBytes(
      file, out.subspan(static_cast<size_t>(first - offset), static_cast<size_t>(last - first)));
}

void ReadAt(int16_t file, uint32_t length, int64_t offset, platform::FarPtr out, uint16_t count) {
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  memory.Fill(out, 0, count);
  const int64_t first = std::max<int64_t>(offset, 0);
  const int64_t last = std::min<int64_t>(offset + count, length);
  if (first >= last) return;
  platform::SeekFile(file, static_cast<uint32_t>(first));
  platform::ReadBytes(file, out + static_cast<uint32_t>(first - offset),
                      static_cast<uint16_t>(last - first));
}

PictureStream OpenStream(int16_t file) {
  PictureStream stream;
  stream.file = file;
  stream.length = platform::FileLength(file);
  // The file must stand where the stream's position does, since later refills just read on.
  platform::SeekFile(file, 0);
  return stream;
}

bool NextByteFromFile(PictureStream& stream, uint8_t& value) {
  value = 0;
  if (stream.position >= stream.length) return false;
  if (stream.position - stream.chunk_start >= stream.chunk.size()) {
    stream.chunk_start = stream.position;
    stream.chunk.resize(std::min(kStreamChunk, stream.length - stream.position));
    // Cut to what really came, because the chunk's size is what tells how many of its bytes are
    // valid.
    stream.chunk.resize(platform::ReadBytes(stream.file, stream.chunk));
    // The file got shorter under us: it ends here.
    if (stream.chunk.empty()) {
      stream.length = stream.position;
      return false;
    }
  }
  value = stream.chunk[stream.position - stream.chunk_start];
  ++stream.position;
  return true;
}

// Copies whole runs out of the chunk; when it is used up, NextByteFromFile refills it and hands
// over one byte. Ten bytes wanted with three left go as 3, 1 and 6. A result below n means the
// file has ended.
uint32_t NextBytes(PictureStream& stream, uint8_t* out, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    const uint32_t in_chunk = stream.chunk_start + static_cast<uint32_t>(stream.chunk.size());
    const uint32_t end = std::min(stream.length, in_chunk);
    if (stream.position < end) {
      const uint32_t take = std::min(n - done, end - stream.position);
      std::memcpy(out + done, &stream.chunk[stream.position - stream.chunk_start], take);
      stream.position += take;
      done += take;
    } else if (NextByteFromFile(stream, out[done])) {
      ++done;
    } else {
      break;
    }
  }
  return done;
}

uint16_t NextWordOrZero(PictureStream& stream) {
  // Read in a statement of its own: the operands of | have no fixed order, so one expression could
  // swap the bytes.
  uint8_t low = NextByteOrZero(stream);
  return static_cast<uint16_t>(low | NextByteOrZero(stream) << 8);
}

void PutPixelRow(int32_t y, int32_t x, platform::FarPtr pixels, uint32_t count,
                 platform::FarPtr scratch) {
  if (y < 0 || y > kLastCoordinate || count == 0) return;
  int32_t last = x + static_cast<int32_t>(count) - 1;
  if (x < 0) {
    if (last < 0) return;
    // Both rows move on by the columns cut off at the left: x = -3 with 10 pixels leaves columns 0
    // to 6, from the fourth pixel on.
    pixels = pixels + static_cast<uint32_t>(-x);
    scratch = scratch + static_cast<uint32_t>(-x);
    x = 0;
  }
  last = std::min(last, kLastCoordinate);
  if (x > last) return;
  const uint32_t n = static_cast<uint32_t>(last - x + 1);
  const int16_t row = static_cast<int16_t>(y);
  const int16_t x1 = static_cast<int16_t>(x);
  const int16_t x2 = static_cast<int16_t>(last);
  video::PutSpan(row, x1, x2, pixels);
  // The span copy holds back pixels equal to the colour key; these loaders put every pixel, so
  // whatever the page did not take is put one by one. Pixels off the page read back unchanged.
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  // Columns that GetSpan leaves alone must compare equal below; stale scratch bytes would look
  // like pixels still to be put.
  memory.Copy(scratch, pixels, n);
  video::GetSpan(row, x1, x2, scratch);
  // Both rows are compared where they lie when they can be, charged as copies of them would be.
  static std::vector<uint8_t> wanted_copy, got_copy;
  const uint8_t* wanted = memory.ReadDirect(pixels, n);
  if (!wanted) {
    wanted_copy.resize(n);
    memory.CopyOut(pixels, wanted_copy.data(), n);
    wanted = wanted_copy.data();
  }
  const uint8_t* got = memory.ReadDirect(scratch, n);
  if (!got) {
    got_copy.resize(n);
    memory.CopyOut(scratch, got_copy.data(), n);
    got = got_copy.data();
  }
  if (std::memcmp(wanted, got, n) == 0) return;
  // The pixels put one by one may change the map: the rows are copied first.
  if (wanted != wanted_copy.data()) {
    // Done only for a row read in place, as a vector must not be assigned from its own elements.
    wanted_copy.assign(wanted, wanted + n);
    wanted = wanted_copy.data();
  }
  if (got != got_copy.data()) {
    got_copy.assign(got, got + n);
    got = got_copy.data();
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (wanted[i] != got[i]) video::PutPixel(static_cast<int16_t>(x + int32_t(i)), row, wanted[i]);
  }
}

// The index goes first, then red, green and blue in the order the DAC takes them, as 6-bit values.
void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  platform::PortOut(kDacWriteIndex, index);
  platform::PortOut(kDacData, red);
  platform::PortOut(kDacData, green);
  platform::PortOut(kDacData, blue);
}

}  // namespace svga::loaders
