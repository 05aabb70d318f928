#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "platform/runtime/gif_decoder.h"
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

constexpr platform::gif::LzwRules kLzwRules = {
    .starts_as_after_clear = false,
    .table_code_after_clear_ends = false,
};

// The image data, read ahead from the file.
struct GifBytes {
  bool NextByte(uint8_t& value) {
    if (in.AtEnd()) return false;
    value = in.Next();
    return true;
  }
  uint32_t NextBytes(uint8_t* out, uint32_t n) {
    uint32_t done = 0;
    for (; done < n && !in.AtEnd(); ++done) out[done] = in.Next();
    return done;
  }
  ByteReader& in;
};

// Where the decoded rows go: the image rectangle from its top, into segment A000h.
struct GifRows {
  GifRows(int64_t left, int64_t top, uint32_t width, uint32_t height, bool interlaced)
      : left(left),
        visible(left < kScreenWidth ? static_cast<uint32_t>(kScreenWidth - left) : 0),
        // An image 0 pixels wide never ends a row: its pixels run on along its top row, where
        // those left of column 320 are drawn.
        endless(width == 0),
        width(endless ? std::max(visible, 1u) : width),
        order(top, height, interlaced),
        row(this->width + platform::gif::kRowSlack) {}

  uint32_t Width() const { return width; }
  uint8_t* Row() { return row.data(); }
  void EndRow() {
    if (endless) {
      // The pixels from here on lie right of column 319. Those before go to the screen when the
      // data ends, as a last row does.
      if (!spent) first.assign(row.begin(), row.begin() + visible);
      spent = true;
      return;
    }
    Put(row.data(), width);
    order.Next();
  }
  // The code that leaves row 199 is the last (docs/QUIRKS.md).
  bool Full() const { return order.y() > kScreenHeight - 1; }

  // The row the data left unfinished: its first `count` pixels.
  void PutLast(uint32_t count) {
    if (spent) {
      Put(first.data(), visible);
    } else {
      Put(row.data(), count);
    }
  }

  // Those of the first `count` pixels that lie left of column 320.
  void Put(const uint8_t* pixels, uint32_t count) {
    count = std::min(count, visible);
    if (count == 0) return;
    // Rows below the screen wrap within the segment, as the 16-bit offset does (docs/QUIRKS.md).
    const uint16_t offset = static_cast<uint16_t>(static_cast<uint64_t>(order.y()) * kScreenWidth +
                                                  static_cast<uint64_t>(left));
    platform::CurrentMachine().memory().CopyIn({offset, kVideoSegment}, pixels, count);
  }

  const int64_t left;
  const uint32_t visible;
  const bool endless;
  const uint32_t width;
  platform::gif::RowOrder order;
  std::vector<uint8_t> row;
  // An endless row's pixels once it has passed column 319.
  bool spent = false;
  std::vector<uint8_t> first;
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

  auto word = [&in] {
    uint16_t low = in.Next();
    return static_cast<uint16_t>(low | (in.Next() << 8));
  };
  const uint16_t left = word();
  const uint16_t top = word();
  const uint16_t width = word();
  const uint16_t height = word();
  const uint8_t image_packed = in.Next();
  if (image_packed & 0x80) EndAtOnce(file, "Can't handle local colormaps.");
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

  GifRows rows(left, top, width, height, (image_packed & 0x40) != 0);
  GifBytes bytes{in};
  rows.PutLast(platform::gif::DecodeLzw<kLzwRules>(bytes, root_size, rows));
  platform::CloseFile(file);
}

}  // namespace vga
