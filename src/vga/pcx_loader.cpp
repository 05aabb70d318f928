#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "vga/loaders_internal.h"
#include "vga/vga.h"

namespace vga {
namespace {

using loaders::ByteReader;
using loaders::DacData;
using loaders::DacQuotient;
using loaders::EndAfterKey;
using loaders::kDacWriteIndex;
using loaders::kScreenHeight;
using loaders::kScreenWidth;
using loaders::kVideoSegment;
using loaders::WithExtension;
using loaders::Word;

}  // namespace

// A missing file is opened as a new empty one: it loads nothing and leaves the screen as it was.
void LoadPcxVga(const std::string& name) {
  std::string path = WithExtension(name, ".PCX");
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, path, platform::FileMode::kBinary);
  const uint32_t length = platform::FileLength(file);
  if (length == 0) {
    platform::CloseFile(file);
    return;
  }
  std::array<uint8_t, 128> header{};
  platform::ReadBytes(file, header);
  if (header[0] != 10) EndAfterKey(file, "Unknown type.");
  if (header[3] != 8) EndAfterKey(file, "Not an 8 bit image.");
  const int32_t y_min = static_cast<int16_t>(Word(header, 6));
  const int32_t y_max = static_cast<int16_t>(Word(header, 10));
  const int32_t bytes_per_line = static_cast<int16_t>(Word(header, 66));
  const int32_t last_row = std::abs(y_min - y_max);

  // The palette is the file's last 768 bytes; what a short file lacks of them reads as 0.
  std::array<uint8_t, 768> palette{};
  const int64_t palette_at = int64_t{length} - 768;
  const uint32_t skipped = palette_at < 0 ? static_cast<uint32_t>(-palette_at) : 0;
  platform::SeekFile(file, static_cast<uint32_t>(std::max<int64_t>(palette_at, 0)));
  platform::ReadBytes(file, std::span<uint8_t>(palette).subspan(skipped));
  for (int i = 1; i < 256; ++i) {
    platform::PortOut(kDacWriteIndex, static_cast<uint8_t>(i));
    for (int k = 0; k < 3; ++k) {
      DacData(static_cast<uint8_t>(std::floor(DacQuotient(palette[3 * i + k]))));
    }
  }

  // Each row is put together here and copied to the screen once: its columns are always
  // written from 0 on without a gap.
  std::array<uint8_t, kScreenWidth> row{};
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  int32_t c = 0, r = 0;
  auto flush = [&] {
    int32_t count = std::min(c, kScreenWidth);
    if (count > 0) {
      memory.CopyIn({static_cast<uint16_t>(r * kScreenWidth), kVideoSegment}, row.data(),
                    static_cast<uint32_t>(count));
    }
  };
  const int64_t last_data = int64_t{length} - 770;
  ByteReader in(file, 128);
  while (int64_t{in.position} <= last_data && r <= kScreenHeight - 1 && r <= last_row) {
    uint8_t b = in.Next();
    if (b < 0xC0) {
      if (c < kScreenWidth) row[static_cast<size_t>(c)] = b;
      c += 1;
    } else {
      int32_t n = b - 0xC0;
      uint8_t colour = in.Next();
      if (c < kScreenWidth) {
        std::fill(row.begin() + c, row.begin() + std::min(c + n, kScreenWidth), colour);
      }
      c += n;
    }
    if (c >= bytes_per_line) {
      flush();
      c = 0;
      ++r;
    }
  }
  if (r <= kScreenHeight - 1) flush();
  platform::CloseFile(file);
}

}  // namespace vga
