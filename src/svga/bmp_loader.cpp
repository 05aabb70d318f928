#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "platform/runtime/rounding.h"
#include "svga/loaders_internal.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga {
namespace {

constexpr uint32_t kHeaderBytes = 54;
constexpr uint32_t kColourTableOffset = 54;

uint32_t U32(const std::array<uint8_t, kHeaderBytes>& h, size_t at) {
  return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t{h[at + 3]} << 24;
}
uint16_t U16(const std::array<uint8_t, kHeaderBytes>& h, size_t at) {
  return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}

// An 8-bit colour component as a 6-bit DAC value: divided by 4.05 (single precision), to the
// nearest. Worked out once for every value: a colour table has 768 of them.
uint8_t BmpComponent(uint8_t v) {
  static const std::array<uint8_t, 256> kComponents = [] {
    constexpr float kDivisor = 4.05f;
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
      table[i] = platform::nearest<uint8_t>(static_cast<double>(i) / static_cast<double>(kDivisor));
    }
    return table;
  }();
  return kComponents[v];
}

// The columns of the picture that a drawing target can show: x .. x + width - 1 within
// 0 .. 32767. False when there are none.
bool VisibleColumns(int32_t x, int64_t width, int32_t& first, int32_t& last) {
  if (width <= 0) return false;
  first = std::max(x, 0);
  last = static_cast<int32_t>(std::min<int64_t>(x + width - 1, loaders::kLastCoordinate));
  return first <= last;
}

// 8 bits per pixel: rows of width bytes padded to whole 4-byte units, bottom row first, each
// put with the span copy (so the colour key holds).
void DrawEightBitRows(int16_t file, uint32_t length, uint32_t rows_at, int32_t width,
                      int32_t height, int16_t x, int16_t y) {
  const int64_t row_length = int64_t{width} + ((4 - (width & 3)) & 3);
  int32_t first, last;
  if (height <= 0 || !VisibleColumns(x, width, first, last)) return;
  const uint16_t count = static_cast<uint16_t>(last - first + 1);
  loaders::CallBuffer row(count);
  bool row_is_zeros = true;  // a fresh buffer is zero-filled
  // Only the rows that can land on a target; the others have nothing to show.
  const int64_t top_j = std::min<int64_t>(height - 1, loaders::kLastCoordinate - y);
  const int64_t bottom_j = std::max<int64_t>(0, -int64_t{y});
  for (int64_t j = top_j; j >= bottom_j; --j) {
    const int64_t at = int64_t{rows_at} + (height - 1 - j) * row_length + (first - x);
    // A row wholly past the end of the file is zeros; the buffer may hold them already.
    if (at < length || !row_is_zeros) {
      loaders::ReadAt(file, length, at, row.at, count);
      row_is_zeros = at >= length;
    }
    video::PutSpan(static_cast<int16_t>(y + j), static_cast<int16_t>(first),
                   static_cast<int16_t>(last), row.at);
  }
}

// 4 bits per pixel: the row length is what the file holds per row, the rows are taken from the
// end of the file backwards, two pixels to a byte (high four bits first), put as PutPixel puts
// them. Bytes past a row's length, or not in the file, are pixels of colour 0.
void DrawFourBitRows(int16_t file, uint32_t length, uint32_t rows_at, int32_t width, int32_t height,
                     int16_t x, int16_t y) {
  int32_t first, last;
  if (height <= 0 || !VisibleColumns(x, width, first, last)) return;
  // Counted from the file's length, not the header's width (docs/QUIRKS.md).
  const int64_t row_length = (int64_t{length} - rows_at) / height;
  const int64_t first_byte = (first - x) / 2;
  const int64_t last_byte = (last - x) / 2;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> pixels;
  const uint32_t most = static_cast<uint32_t>(last - first + 1);
  loaders::CallBuffer row(most);
  loaders::CallBuffer scratch(most);
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  const int64_t last_i = std::min<int64_t>(height - 1, loaders::kLastCoordinate - y);
  for (int64_t i = std::max<int64_t>(0, -int64_t{y}); i <= last_i; ++i) {
    const int16_t screen_y = static_cast<int16_t>(y + i);
    // The bytes of this row that the file holds: first_byte .. end_byte.
    const int64_t start = int64_t{length} - (i + 1) * row_length;
    const int64_t end_byte = std::min({last_byte, row_length - 1, int64_t{length} - 1 - start});
    int32_t zeros_from = first;
    if (row_length > 0 && end_byte >= first_byte) {
      bytes.resize(static_cast<size_t>(end_byte - first_byte + 1));
      loaders::ReadAt(file, length, start + first_byte, bytes);
      zeros_from = static_cast<int32_t>(std::min<int64_t>(x + 2 * (end_byte + 1), last + 1));
      pixels.resize(static_cast<size_t>(zeros_from - first));
      for (size_t c = 0; c < pixels.size(); ++c) {
        const int64_t p = first + int64_t(c) - x;
        const uint8_t b = bytes[static_cast<size_t>(p / 2 - first_byte)];
        pixels[c] = (p & 1) == 0 ? b >> 4 : b & 15;
      }
      const uint32_t n = static_cast<uint32_t>(pixels.size());
      memory.CopyIn(row.at, pixels.data(), n);
      loaders::PutPixelRow(screen_y, first, row.at, n, scratch.at);
    }
    if (zeros_from <= last) {
      video::HLine(screen_y, static_cast<int16_t>(zeros_from), static_cast<int16_t>(last), 0);
    }
  }
}

}  // namespace

void LoadBmp(std::string& name, int16_t x, int16_t y) {
  if (ModeInfoWord(kXResolution) == 0) return;
  if (name.empty()) return;
  if (name.find('.') == std::string::npos) {
    name.erase(name.find_last_not_of(' ') + 1);
    name += ".bmp";
  }
  const int16_t file = loaders::OpenPicture(name);
  const uint32_t length = platform::FileLength(file);
  std::array<uint8_t, kHeaderBytes> header{};
  loaders::ReadAt(file, length, 0, header);
  if (header[0] != 'B' || header[1] != 'M' || U32(header, 30) != 0) {
    loaders::EndWithPictureMessage(file, "Unknown type.");
  }
  const uint16_t bits = U16(header, 28);
  if (bits != 8 && bits != 4) loaders::EndWithPictureMessage(file, "Bit type not supported");

  const uint32_t colours = bits == 8 ? 256 : 16;
  std::vector<uint8_t> table(4 * colours);
  loaders::ReadAt(file, length, kColourTableOffset, table);
  for (uint32_t i = 0; i < colours; ++i) {
    loaders::SetDacColour(static_cast<uint8_t>(i), BmpComponent(table[4 * i + 2]),
                          BmpComponent(table[4 * i + 1]), BmpComponent(table[4 * i]));
  }

  const uint32_t rows_at = U32(header, 10);
  const int32_t width = static_cast<int32_t>(U32(header, 18));
  const int32_t height = static_cast<int32_t>(U32(header, 22));
  if (bits == 8) {
    DrawEightBitRows(file, length, rows_at, width, height, x, y);
  } else {
    DrawFourBitRows(file, length, rows_at, width, height, x, y);
  }
  platform::CloseFile(file);
}

}  // namespace svga
