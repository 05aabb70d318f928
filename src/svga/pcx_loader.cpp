#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "svga/loaders_internal.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga {
namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kPaletteBytes = 768;
// The palette marker sits just before the palette; the data ends before it.
constexpr int64_t kDataEndFromEnd = 770;
constexpr uint8_t kRunMark = 192;
constexpr uint32_t kLongestRun = 63;
constexpr uint32_t kRunStore = 16;

uint16_t U16(const std::array<uint8_t, kHeaderBytes>& h, size_t at) {
  return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}
int16_t S16(const std::array<uint8_t, kHeaderBytes>& h, size_t at) {
  return static_cast<int16_t>(U16(h, at));
}

// An 8-bit colour component as a 6-bit DAC value: divided by 4.05, rounded down. Worked out
// once for every value: a palette has 765 of them.
uint8_t PcxComponent(uint8_t v) {
  static const std::array<uint8_t, 256> kComponents = [] {
    constexpr float kDivisor = 4.05f;
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
      table[i] = static_cast<uint8_t>(
          std::floor(static_cast<double>(i) / static_cast<double>(kDivisor)));
    }
    return table;
  }();
  return kComponents[v];
}

}  // namespace

void LoadPcx(std::string& name, int16_t x, int16_t y) {
  if (ModeInfoWord(kXResolution) == 0) return;
  if (name.find('.') == std::string::npos) name += ".PCX";
  const int16_t file = loaders::OpenPicture(name);
  const uint32_t length = platform::FileLength(file);
  if (length == 0) {
    platform::CloseFile(file);
    return;
  }
  std::array<uint8_t, kHeaderBytes> header{};
  loaders::ReadAt(file, length, 0, header);
  if (header[0] != 10) loaders::EndWithPictureMessage(file, "Unknown type.");
  if (header[3] != 8) loaders::EndWithPictureMessage(file, "Not an 8 bit image.");
  const int32_t last_row = std::abs(int32_t{S16(header, 6)} - S16(header, 10));
  const uint32_t bytes_per_line = U16(header, 66);

  // Registers 1 to 255; register 0 keeps its colour.
  std::vector<uint8_t> palette(kPaletteBytes);
  loaders::ReadAt(file, length, int64_t{length} - kPaletteBytes, palette);
  for (uint32_t i = 1; i < 256; ++i) {
    loaders::SetDacColour(static_cast<uint8_t>(i), PcxComponent(palette[3 * i]),
                          PcxComponent(palette[3 * i + 1]), PcxComponent(palette[3 * i + 2]));
  }

  // The row is decoded by its own columns c, as many as a row can take (bytes per line plus
  // one run, and room for a run's last whole store); columns x + c from `first` on are the
  // ones a target can show, up to `shown_end`.
  std::vector<uint8_t> line_store(bytes_per_line + kLongestRun + kRunStore);
  uint8_t* const line = line_store.data();
  const int32_t first = std::max<int32_t>(x, 0);
  const int64_t shown_end = std::min<int64_t>(int64_t{x} + bytes_per_line + kLongestRun,
                                              int64_t{loaders::kLastCoordinate} + 1);
  const uint32_t most = static_cast<uint32_t>(std::max<int64_t>(shown_end - first, 1));
  loaders::CallBuffer on_page(most);
  loaders::CallBuffer scratch(most);
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  int32_t r = 0;
  auto put_row = [&](uint32_t c) {
    const int64_t to = std::min<int64_t>(int64_t{x} + c, shown_end);
    if (to <= first) return;
    const uint32_t count = static_cast<uint32_t>(to - first);
    memory.CopyIn(on_page.at, line + (first - x), count);
    loaders::PutPixelRow(y + r, first, on_page.at, count, scratch.at);
  };
  // A run in whole 16-byte stores (a call of memset costs more than these short runs).
  auto run = [&](uint32_t c, uint8_t colour, uint32_t n) {
    std::array<uint8_t, kRunStore> bytes;
    bytes.fill(colour);
    for (uint32_t i = 0; i < n; i += kRunStore) std::memcpy(&line[c + i], bytes.data(), kRunStore);
  };

  // The data runs from offset 128 to the byte before the palette marker.
  const int64_t data_end = int64_t{length} - kDataEndFromEnd;
  loaders::PictureStream stream = loaders::OpenStream(file);
  for (uint32_t skip = 0; skip < kHeaderBytes; ++skip) loaders::NextByteOrZero(stream);
  uint32_t c = 0;
  // Rows wrap at bytes per line, not at the width: pad bytes are pixels too (docs/QUIRKS.md).
  // Rows past 32767 lie on no target: decoding them would show nothing.
  auto row_done = [&] {
    put_row(c);
    c = 0;
    ++r;
    return r > last_row || y + r > loaders::kLastCoordinate;
  };
  bool done = last_row < 0 || y > loaders::kLastCoordinate;
  while (!done && stream.position <= data_end) {
    // The bytes at hand: codes that start by the end of the data and lie wholly in the chunk.
    const uint8_t* const from = loaders::AtHand(stream);
    const uint32_t at_hand = loaders::BytesAtHand(stream);
    const uint8_t* const chunk_end = from + at_hand;
    const uint8_t* const codes_end =
        from + std::min<int64_t>(at_hand, data_end - int64_t{stream.position} + 1);
    const uint8_t* at = from;
    while (at < codes_end) {
      const uint8_t b = *at;
      if (b < kRunMark) {
        line[c] = b;
        c += 1;
        at += 1;
      } else {
        if (at + 1 >= chunk_end) break;
        const uint32_t n = b - kRunMark;
        run(c, at[1], n);
        c += n;
        at += 2;
      }
      if (c >= bytes_per_line && row_done()) {
        done = true;
        break;
      }
    }
    stream.position += static_cast<uint32_t>(at - from);
    if (done || stream.position > data_end) break;
    // The next code lies (in part) in the next chunk: taken byte by byte.
    const uint8_t b = loaders::NextByteOrZero(stream);
    if (b < kRunMark) {
      line[c] = b;
      c += 1;
    } else {
      const uint32_t n = b - kRunMark;
      run(c, loaders::NextByteOrZero(stream), n);
      c += n;
    }
    done = c >= bytes_per_line && row_done();
  }
  if (c > 0) put_row(c);
  platform::CloseFile(file);
}

}  // namespace svga
