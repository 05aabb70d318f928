#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "vga/loaders_internal.h"
#include "vga/vga.h"

namespace vga {
namespace {

using loaders::ByteReader;
using loaders::DacData;
using loaders::EndAtOnce;
using loaders::kDacWriteIndex;
using loaders::kScreenBytes;
using loaders::kScreenHeight;
using loaders::kScreenWidth;
using loaders::kVideoSegment;
using loaders::WithExtension;

constexpr uint16_t kDacReadIndex = 0x3C7;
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
      // A pass whose first row lies below the image has no rows: on to the next (docs/QUIRKS.md).
      while (y >= image.bottom && pass < 3) {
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
    // The code after a clear code starts the new table. The end code there (an empty picture)
    // or another clear code is not a pixel: colour 2^m + 1 would be drawn (docs/QUIRKS.md).
    bool after_clear = false;
    while (GetCode(code) && code != end) {
      if (code == clear) {
        free = first_free;
        code_size = initial_size;
        mask = initial_mask;
        after_clear = true;
        continue;
      }
      if (after_clear) {
        after_clear = false;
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

// The headers are checked before the mode is set, so a refused file leaves the screen as it was.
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

}  // namespace vga
