/*
 * Draws an uncompressed 8-bit BMP on the 320 x 200 screen. The header is checked first, then the
 * colour table goes to the DAC and the rows are read from the file directly into video memory. The
 * video mode is not set here, so the caller must have done that.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "platform/runtime/rounding.h"
#include "vga/loaders_internal.h"
#include "vga/vga.h"

namespace vga {
namespace {

using loaders::DacData;
using loaders::DacQuotient;
using loaders::EndAfterKey;
using loaders::kDacWriteIndex;
using loaders::kScreenHeight;
using loaders::kScreenWidth;
using loaders::kVideoSegment;
using loaders::Word;

constexpr uint32_t kSegmentBytes = 0x10000;

uint32_t Dword(std::span<const uint8_t> b, size_t at) {
  return Word(b, at) | (uint32_t{Word(b, at + 2)} << 16);
}

// DOS reads straight into video memory, in pieces a DOS read can take.
void ReadIntoVideo(int16_t file, platform::FarPtr dest, uint32_t count) {
  // Half a segment fits the 16-bit count, and stepping the segment by 2048 paragraphs leaves the
  // offset alone. A full 65536 bytes takes two pieces.
  constexpr uint32_t kPiece = 0x8000;
  while (count > 0) {
    uint16_t piece = static_cast<uint16_t>(std::min(count, kPiece));
    if (platform::ReadBytes(file, dest, piece) < piece) return;
    dest.segment = static_cast<uint16_t>(dest.segment + kPiece / 16);
    count -= piece;
  }
}

}  // namespace

// Trailing blanks are cut only where the extension is added: a name with a "." opens as given.
void LoadBmpVga(const std::string& name) {
  if (name.empty()) return;
  std::string path = name;
  if (path.find('.') == std::string::npos) {
    path.erase(path.find_last_not_of(' ') + 1);
    path += ".bmp";
  }
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, path, platform::FileMode::kBinary);
  std::array<uint8_t, 54> header{};
  platform::ReadBytes(file, header);
  // The dword at 30 is the compression type, 0 for plain rows.
  if (header[0] != 'B' || header[1] != 'M' || Dword(header, 30) != 0) {
    EndAfterKey(file, "Unknown type.");
  }
  if (Word(header, 28) != 8) EndAfterKey(file, "Not an 8 bit image.");

  std::array<uint8_t, 4 * 256> table{};
  platform::SeekFile(file, 54);
  platform::ReadBytes(file, table);
  for (int i = 0; i < 256; ++i) {
    platform::PortOut(kDacWriteIndex, static_cast<uint8_t>(i));
    // Table entries are stored blue, green, red, spare, while the DAC wants red first. 255 / 4.05
    // is 62.96, which rounds to 63, the DAC's maximum.
    DacData(platform::nearest<uint8_t>(DacQuotient(table[4 * i + 2])));
    DacData(platform::nearest<uint8_t>(DacQuotient(table[4 * i + 1])));
    DacData(platform::nearest<uint8_t>(DacQuotient(table[4 * i])));
  }

  const int64_t rows_at = Dword(header, 10);
  const int64_t width = static_cast<int32_t>(Dword(header, 18));
  const int64_t height = static_cast<int32_t>(Dword(header, 22));
  // File rows are padded to a multiple of 4: width 318 gives 320, width 320 stays.
  const int64_t row_length = width + ((4 - (width & 3)) & 3);
  if (width > 0) {
    // Rows are stored bottom first, so screen row j is file row height - 1 - j. With height 240
    // the loop starts at file row 40 and the picture's top 200 rows show. A zero or negative
    // height draws nothing.
    for (int64_t j = std::min<int64_t>(height - 1, kScreenHeight - 1); j >= 0; --j) {
      int64_t at = rows_at + (height - 1 - j) * row_length;
      if (at > UINT32_MAX) continue;
      // Not clipped to the row (docs/QUIRKS.md), only to the segment.
      int64_t room = kSegmentBytes - j * kScreenWidth;
      platform::SeekFile(file, static_cast<uint32_t>(at));
      // One row is 320 / 16 = 20 paragraphs, so each starts at offset 0.
      ReadIntoVideo(file, {0, static_cast<uint16_t>(kVideoSegment + 20 * j)},
                    static_cast<uint32_t>(std::min(width, room)));
    }
  }
  platform::CloseFile(file);
}

}  // namespace vga
