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

uint16_t U16(const std::array<uint8_t, kHeaderBytes>& h, size_t at) {
  return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}
int16_t S16(const std::array<uint8_t, kHeaderBytes>& h, size_t at) {
  return static_cast<int16_t>(U16(h, at));
}

// An 8-bit colour component as a 6-bit DAC value: divided by 4.05, rounded down.
uint8_t PcxComponent(uint8_t v) {
  constexpr float kDivisor = 4.05f;
  return static_cast<uint8_t>(std::floor(static_cast<double>(v) / static_cast<double>(kDivisor)));
}

// The decoded row being built: the pixels of columns x + c that a target can show, put on the
// page as one row when the row ends. A row is never longer than bytes per line plus one run.
struct PcxRow {
  int32_t first = 0;  // screen column of pixels[0]
  std::vector<uint8_t> pixels;

  void Set(int32_t column, uint8_t colour, uint32_t n) {
    if (n == 1) {
      // A column left of the row wraps to a large index.
      const uint32_t i = static_cast<uint32_t>(column - first);
      if (i < pixels.size()) pixels[i] = colour;
      return;
    }
    int32_t from = std::max(column, first);
    int32_t to = std::min<int32_t>(column + static_cast<int32_t>(n),
                                   first + static_cast<int32_t>(pixels.size()));
    if (from < to) std::memset(&pixels[from - first], colour, static_cast<size_t>(to - from));
  }
};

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

  PcxRow row;
  row.first = std::max<int32_t>(x, 0);
  const int64_t row_end = std::min<int64_t>(int64_t{x} + bytes_per_line + kLongestRun,
                                            int64_t{loaders::kLastCoordinate} + 1);
  row.pixels.resize(static_cast<size_t>(std::max<int64_t>(row_end - row.first, 1)));
  loaders::CallBuffer on_page(static_cast<uint32_t>(row.pixels.size()));
  loaders::CallBuffer scratch(static_cast<uint32_t>(row.pixels.size()));
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  int32_t r = 0;
  auto put_row = [&](uint32_t c) {
    const int32_t to = std::min<int32_t>(x + static_cast<int32_t>(c),
                                         row.first + static_cast<int32_t>(row.pixels.size()));
    if (to <= row.first) return;
    const uint32_t count = static_cast<uint32_t>(to - row.first);
    memory.CopyIn(on_page.at, row.pixels.data(), count);
    loaders::PutPixelRow(y + r, row.first, on_page.at, count, scratch.at);
  };

  // The data runs from offset 128 to the byte before the palette marker.
  const int64_t data_end = int64_t{length} - kDataEndFromEnd;
  loaders::PictureStream stream = loaders::OpenStream(file);
  for (uint32_t skip = 0; skip < kHeaderBytes; ++skip) loaders::NextByteOrZero(stream);
  uint32_t c = 0;
  // Rows past 32767 lie on no target: decoding them would show nothing.
  while (r <= last_row && stream.position <= data_end && y + r <= loaders::kLastCoordinate) {
    const uint8_t b = loaders::NextByteOrZero(stream);
    if (b < kRunMark) {
      row.Set(x + static_cast<int32_t>(c), b, 1);
      c += 1;
    } else {
      const uint32_t n = b - kRunMark;
      row.Set(x + static_cast<int32_t>(c), loaders::NextByteOrZero(stream), n);
      c += n;
    }
    // Rows wrap at bytes per line, not at the width: pad bytes are pixels too (docs/QUIRKS.md).
    if (c >= bytes_per_line) {
      put_row(c);
      c = 0;
      ++r;
    }
  }
  if (c > 0) put_row(c);
  platform::CloseFile(file);
}

}  // namespace svga
