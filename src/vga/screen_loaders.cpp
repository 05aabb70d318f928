#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/runtime/console.h"
#include "platform/runtime/files.h"
#include "platform/runtime/rounding.h"
#include "vga/vga.h"

namespace vga {
namespace {

constexpr uint16_t kVideoSegment = 0xA000;
constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 200;
constexpr uint32_t kScreenBytes = 64000;
constexpr uint32_t kSegmentBytes = 0x10000;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
// A picture that ends the program has failed: not reported as success.
constexpr int kFailureExitCode = 1;

uint16_t Word(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t Dword(std::span<const uint8_t> b, size_t at) {
  return Word(b, at) | (uint32_t{Word(b, at + 2)} << 16);
}

// The name without any "." gets the extension, as each loader has it.
std::string WithExtension(std::string name, std::string_view extension) {
  if (name.find('.') == std::string::npos) name += extension;
  return name;
}

// BMP and PCX: the message at the cursor of the screen as it is, the file closed, a key, the end.
[[noreturn]] void EndAfterKey(int16_t file, std::string_view message) {
  platform::PrintLine(message);
  platform::CloseFile(file);
  platform::Regs r;
  r.set_ah(0x00);
  platform::Interrupt(0x16, r, r);
  throw platform::ProgramEnd{kFailureExitCode};
}

// GIF: the message and the end, without waiting.
[[noreturn]] void EndAtOnce(int16_t file, std::string_view message) {
  platform::PrintLine(message);
  platform::CloseFile(file);
  throw platform::ProgramEnd{kFailureExitCode};
}

// v / 4.05, the divisor held in single precision and the quotient not rounded to single, as the
// SVGA module scales its components; rounded down, 81 gives 19 (docs/QUIRKS.md).
double DacQuotient(uint8_t v) { return v / static_cast<double>(4.05f); }

void DacData(uint8_t v) { platform::PortOut(kDacData, v); }

// The bytes of a file from some position on, read ahead a block at a time. Past the end of the
// file they read as 0.
struct ByteReader {
  static constexpr uint32_t kBlock = 4096;

  ByteReader(int16_t file, uint32_t position)
      : file(file), length(platform::FileLength(file)), position(position) {}

  bool AtEnd() const { return position >= length; }

  uint8_t Next() {
    if (AtEnd()) {
      ++position;
      return 0;
    }
    if (position < block_start || position >= block_start + block.size()) {
      block.resize(std::min<uint32_t>(kBlock, length - position));
      platform::SeekFile(file, position);
      block.resize(platform::ReadBytes(file, block));
      block_start = position;
      if (block.empty()) {
        ++position;
        return 0;
      }
    }
    return block[position++ - block_start];
  }

  int16_t file;
  uint32_t length;
  uint32_t position;
  std::vector<uint8_t> block;
  uint32_t block_start = 0;
};

// DOS reads straight into video memory, in pieces a DOS read can take.
void ReadIntoVideo(int16_t file, platform::FarPtr dest, uint32_t count) {
  constexpr uint32_t kPiece = 0x8000;
  while (count > 0) {
    uint16_t piece = static_cast<uint16_t>(std::min(count, kPiece));
    if (platform::ReadBytes(file, dest, piece) < piece) return;
    dest.segment = static_cast<uint16_t>(dest.segment + kPiece / 16);
    count -= piece;
  }
}

// ---- GIF ----

constexpr uint16_t kTableSize = 4096;
constexpr int kMaxCodeSize = 12;

struct GifImage {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool interlaced = false;
};

// The LZW codes of the image's data sub-blocks and where they are drawn.
struct GifDecoder {
  explicit GifDecoder(ByteReader& in, const GifImage& image) : in(in), image(image) {
    x = image.left;
    y = image.top;
  }

  // The next byte of the data sub-blocks; false when they are over (a block of size 0) or the
  // file has ended.
  bool Fetch(uint8_t& byte) {
    while (sub_position >= sub_block.size()) {
      if (in.AtEnd()) return false;
      uint8_t size = in.Next();
      if (size == 0) return false;
      sub_block.clear();
      for (uint8_t i = 0; i < size && !in.AtEnd(); ++i) sub_block.push_back(in.Next());
      sub_position = 0;
    }
    byte = sub_block[sub_position++];
    return true;
  }

  // Least significant bit first.
  bool GetCode(uint16_t& code) {
    uint8_t byte;
    if (held == 0) {
      if (!Fetch(byte)) return false;
      last_byte = byte;
      held = 8;
    }
    uint32_t work = uint32_t{last_byte} >> (8 - held);
    while (held < code_size) {
      if (!Fetch(byte)) return false;
      last_byte = byte;
      work |= uint32_t{byte} << held;
      held += 8;
    }
    held -= code_size;
    code = static_cast<uint16_t>(work & mask);
    return true;
  }

  // Pixels of the current row wait in `row` and go to the screen in one copy.
  void Output(uint16_t colour) {
    if (x >= 0 && x < kScreenWidth) {
      row[static_cast<size_t>(x)] = static_cast<uint8_t>(colour);
      row_end = x + 1;
    }
    if (++x == image.right) NextRow();
  }

  void FlushRow() {
    if (image.left >= kScreenWidth || row_end <= image.left) return;
    // Rows below the screen wrap within the segment, as the 16-bit offset does (docs/QUIRKS.md).
    uint16_t offset = static_cast<uint16_t>(static_cast<uint64_t>(y) * kScreenWidth +
                                            static_cast<uint64_t>(image.left));
    platform::CurrentMachine().memory().CopyIn({offset, kVideoSegment}, &row[image.left],
                                               static_cast<uint32_t>(row_end - image.left));
    row_end = 0;
  }

  void NextRow() {
    FlushRow();
    if (!image.interlaced) {
      ++y;
    } else {
      y += step;
      if (y >= image.bottom) {
        ++pass;
        if (pass == 1) y = image.top + 4, step = 8;
        if (pass == 2) y = image.top + 2, step = 4;
        if (pass == 3) y = image.top + 1, step = 2;
      }
    }
    x = image.left;
  }

  // Until the end code, a code beyond the table, the code during which y passed row 199, or the
  // end of the data.
  void Decode(uint8_t root_size) {
    if (root_size >= kMaxCodeSize) return;  // its clear code would lie outside the table
    const uint16_t clear = static_cast<uint16_t>(1u << root_size);
    const uint16_t end = static_cast<uint16_t>(clear + 1);
    const uint16_t first_free = static_cast<uint16_t>(clear + 2);
    const int initial_size = root_size + 1;
    const uint16_t initial_mask = static_cast<uint16_t>((1u << initial_size) - 1);
    std::vector<uint16_t> prefix(kTableSize), suffix(kTableSize), stack(kTableSize);
    uint16_t free = first_free, old = 0, last = 0;
    code_size = initial_size;
    mask = initial_mask;
    uint16_t code;
    while (GetCode(code) && code != end) {
      if (code == clear) {
        free = first_free;
        code_size = initial_size;
        mask = initial_mask;
        if (!GetCode(code)) break;
        old = last = code;
        Output(last);
      } else {
        if (code > free) break;
        uint16_t cur = code;
        size_t depth = 0;
        if (code == free) {
          cur = old;
          stack[depth++] = last;
        }
        // A table that leads round in a circle comes only from bad data: it ends the picture.
        while (cur >= first_free && depth < stack.size()) {
          stack[depth++] = suffix[cur];
          cur = prefix[cur];
        }
        if (cur >= first_free) break;
        last = cur;
        Output(last);
        while (depth > 0) Output(stack[--depth]);
        if (free < kTableSize) {
          prefix[free] = old;
          suffix[free] = last;
          ++free;
          if (free > mask && code_size < kMaxCodeSize) {
            ++code_size;
            mask = static_cast<uint16_t>(2 * mask + 1);
          }
        }
        old = code;
      }
      if (y > kScreenHeight - 1) break;
    }
    FlushRow();
  }

  ByteReader& in;
  const GifImage& image;
  std::vector<uint8_t> sub_block;
  size_t sub_position = 0;
  uint8_t last_byte = 0;
  int held = 0;
  int code_size = 0;
  uint16_t mask = 0;
  int64_t x = 0, y = 0;
  int pass = 0;
  int64_t step = 8;
  std::array<uint8_t, kScreenWidth> row{};
  int64_t row_end = 0;
};

}  // namespace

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
  if (header[0] != 'B' || header[1] != 'M' || Dword(header, 30) != 0) {
    EndAfterKey(file, "Unknown type.");
  }
  if (Word(header, 28) != 8) EndAfterKey(file, "Not an 8 bit image.");

  std::array<uint8_t, 4 * 256> table{};
  platform::SeekFile(file, 54);
  platform::ReadBytes(file, table);
  for (int i = 0; i < 256; ++i) {
    platform::PortOut(kDacWriteIndex, static_cast<uint8_t>(i));
    DacData(platform::nearest<uint8_t>(DacQuotient(table[4 * i + 2])));
    DacData(platform::nearest<uint8_t>(DacQuotient(table[4 * i + 1])));
    DacData(platform::nearest<uint8_t>(DacQuotient(table[4 * i])));
  }

  const int64_t rows_at = Dword(header, 10);
  const int64_t width = static_cast<int32_t>(Dword(header, 18));
  const int64_t height = static_cast<int32_t>(Dword(header, 22));
  const int64_t row_length = width + ((4 - (width & 3)) & 3);
  if (width > 0) {
    for (int64_t j = std::min<int64_t>(height - 1, kScreenHeight - 1); j >= 0; --j) {
      int64_t at = rows_at + (height - 1 - j) * row_length;
      if (at > UINT32_MAX) continue;
      // Not clipped to the row (docs/QUIRKS.md), only to the segment.
      int64_t room = kSegmentBytes - j * kScreenWidth;
      platform::SeekFile(file, static_cast<uint32_t>(at));
      ReadIntoVideo(file, {0, static_cast<uint16_t>(kVideoSegment + 20 * j)},
                    static_cast<uint32_t>(std::min(width, room)));
    }
  }
  platform::CloseFile(file);
}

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

void LoadGifVga(const std::string& name) {
  std::string path = WithExtension(name, ".GIF");
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, path, platform::FileMode::kBinary);
  ByteReader in(file, 0);
  std::string signature;
  for (int i = 0; i < 6; ++i) signature += static_cast<char>(in.Next());
  if (signature != "GIF87a") EndAtOnce(file, "Not a GIF87a file.");
  in.Next();  // screen width and height: not used
  in.Next();
  in.Next();
  in.Next();
  const uint8_t packed = in.Next();
  const uint8_t background = in.Next();
  if (in.Next() != 0) EndAtOnce(file, "Bad screen descriptor.");
  const bool global_map = packed & 0x80;
  const uint32_t colours = 1u << ((packed & 7) + 1);
  std::vector<uint8_t> map;
  if (global_map) {
    for (uint32_t i = 0; i < 3 * colours; ++i) map.push_back(in.Next());
  }

  uint8_t block = in.Next();
  while (block == 0x21) {
    in.Next();  // the extension's function
    for (uint8_t size = in.Next(); size != 0; size = in.Next()) {
      for (uint8_t i = 0; i < size; ++i) in.Next();
    }
    block = in.Next();
  }
  if (block != 0x2C) EndAtOnce(file, "Unknown extension type.");

  GifImage image;
  auto word = [&in] {
    uint16_t low = in.Next();
    return static_cast<uint16_t>(low | (in.Next() << 8));
  };
  image.left = word();
  image.top = word();
  image.right = image.left + word();
  image.bottom = image.top + word();
  const uint8_t image_packed = in.Next();
  if (image_packed & 0x80) EndAtOnce(file, "Can't handle local colormaps.");
  image.interlaced = image_packed & 0x40;
  const uint8_t root_size = in.Next();

  platform::Regs r;
  r.ax = 0x0013;
  platform::Interrupt(0x10, r, r);
  if (global_map) {
    platform::PortOut(kDacReadIndex, 0);
    platform::PortOut(kDacWriteIndex, 0);
    for (uint8_t v : map) DacData(static_cast<uint8_t>(v / 4));
  }
  platform::CurrentMachine().memory().Fill({0, kVideoSegment}, background, kScreenBytes);

  GifDecoder decoder(in, image);
  decoder.Decode(root_size);
  platform::CloseFile(file);
}

void SaveScreenVga(const std::string& name) {
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kOutput);
  constexpr std::array<uint8_t, 7> kHeader = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
  platform::WriteBytes(file, kHeader);
  platform::WriteBytes(file, platform::FarPtr{0, kVideoSegment}, kScreenBytes);
  platform::CloseFile(file);
}

void LoadScreenVga(const std::string& name) {
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kInput);
  std::array<uint8_t, 7> header{};
  platform::ReadBytes(file, header);
  // The tag is not tested and the segment and offset are not used: it always goes to A000:0000.
  platform::ReadBytes(file, platform::FarPtr{0, kVideoSegment}, Word(header, 5));
  platform::CloseFile(file);
}

}  // namespace vga
