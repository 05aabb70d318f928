#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "platform/runtime/gif_decoder.h"
#include "svga/loaders_internal.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga {
namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint8_t kImageBlock = 0x2C;
constexpr uint8_t kExtensionBlock = 0x21;

constexpr platform::gif::LzwRules kLzwRules = {
    .starts_as_after_clear = true,
    .table_code_after_clear_ends = true,
};

// The image data, read in order from the stream.
struct GifBytes {
  bool NextByte(uint8_t& value) { return loaders::NextByte(stream, value); }
  uint32_t NextBytes(uint8_t* out, uint32_t n) { return loaders::NextBytes(stream, out, n); }
  loaders::PictureStream& stream;
};

// Where the decoded rows go: the image rectangle from its top, drawn up to the limits.
struct GifRows {
  uint32_t Width() const { return width; }
  uint8_t* Row() { return row.data(); }
  void EndRow() {
    Put(width);
    // The row limit ends the data, not the image's last row: data past it goes on below it
    // (docs/QUIRKS.md).
    order.Next();
    if (order.y() >= limit_y) row_limit = true;
  }
  bool Full() const { return row_limit; }

  // The first `count` pixels of the row, those left of the limit as PutPixel puts them.
  void Put(uint32_t count) {
    count = std::min(count, visible);
    if (count == 0) return;
    platform::CurrentMachine().memory().CopyIn(pixels.at, row.data(), count);
    loaders::PutPixelRow(static_cast<int32_t>(order.y()), left, pixels.at, count, scratch.at);
  }

  int32_t left = 0;
  uint32_t width = 0;
  // The columns that can be drawn: those left of the limit.
  uint32_t visible = 0;
  platform::gif::RowOrder order;
  int32_t limit_y = 0;
  bool row_limit = false;
  // A byte for every column of the image, so that a string goes in at once.
  std::vector<uint8_t> row;
  loaders::CallBuffer& pixels;
  loaders::CallBuffer& scratch;
};

bool EndsInGif(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".GIF";
}

}  // namespace

void LoadGif(std::string& name, int16_t limit_x, int16_t limit_y) {
  // Even a name with another extension gets ".GIF" (docs/QUIRKS.md).
  if (!EndsInGif(name)) name += ".GIF";
  const int16_t file = loaders::OpenPicture(name);
  loaders::PictureStream stream = loaders::OpenStream(file);

  std::string signature;
  for (int i = 0; i < 6; ++i) {
    uint8_t c;
    if (loaders::NextByte(stream, c)) signature += static_cast<char>(c);
  }
  if (signature != "GIF87a") {
    loaders::EndWithPictureMessage(file, "Not a GIF87a file.(" + signature + ")");
  }

  loaders::NextWordOrZero(stream);  // screen width and height: not used
  loaders::NextWordOrZero(stream);
  const uint8_t screen = loaders::NextByteOrZero(stream);
  const uint8_t background = loaders::NextByteOrZero(stream);
  if (loaders::NextByteOrZero(stream) != 0) {
    loaders::EndWithPictureMessage(file, "Bad screen descriptor.");
  }
  const bool has_map = (screen & 0x80) != 0;
  std::vector<uint8_t> colour_map;
  if (has_map) {
    colour_map.resize(3u << ((screen & 7) + 1));
    for (uint8_t& v : colour_map) v = loaders::NextByteOrZero(stream);
  }

  // Extensions are skipped up to the first image. Past the end of the file every byte reads as
  // 0, which is no block.
  for (;;) {
    const uint8_t kind = loaders::NextByteOrZero(stream);
    if (kind == kImageBlock) break;
    if (kind != kExtensionBlock) loaders::EndWithPictureMessage(file, "Unknown extension type.");
    loaders::NextByteOrZero(stream);  // function
    for (uint8_t size = loaders::NextByteOrZero(stream); size != 0;
         size = loaders::NextByteOrZero(stream)) {
      for (uint8_t i = 0; i < size; ++i) loaders::NextByteOrZero(stream);
    }
  }

  const int32_t left = loaders::NextWordOrZero(stream);
  const int32_t top = loaders::NextWordOrZero(stream);
  const int32_t width = loaders::NextWordOrZero(stream);
  const int32_t height = loaders::NextWordOrZero(stream);
  const uint8_t image = loaders::NextByteOrZero(stream);
  if ((image & 0x80) != 0) loaders::EndWithPictureMessage(file, "Can't handle local colormaps.");
  const uint8_t root_size = loaders::NextByteOrZero(stream);

  if (has_map) {
    platform::PortOut(kDacWriteIndex, 0);
    for (uint8_t v : colour_map) platform::PortOut(kDacData, v / 4);
  }
  // From (1, 1), not (0, 0), and up to the limits themselves (docs/QUIRKS.md).
  video::FillBox(1, 1, limit_x, limit_y, background);

  // An image without pixels has nothing to decode.
  if (root_size <= platform::gif::kLargestRootSize && width > 0 && height > 0) {
    const int32_t visible_end =
        std::max(std::min({left + width, int32_t{limit_x}, loaders::kLastCoordinate + 1}), left);
    const uint32_t row_bytes = static_cast<uint32_t>(std::max(visible_end - left, 1));
    loaders::CallBuffer pixels(row_bytes);
    loaders::CallBuffer scratch(row_bytes);
    GifRows rows{.left = left,
                 .width = static_cast<uint32_t>(width),
                 .visible = static_cast<uint32_t>(visible_end - left),
                 .order = platform::gif::RowOrder(top, height, (image & 0x40) != 0),
                 .limit_y = limit_y,
                 // One that starts at or below the row limit has reached it already.
                 .row_limit = top >= limit_y,
                 .row = std::vector<uint8_t>(static_cast<size_t>(width) + platform::gif::kRowSlack),
                 .pixels = pixels,
                 .scratch = scratch};
    if (!rows.row_limit) {
      GifBytes bytes{stream};
      rows.Put(platform::gif::DecodeLzw<kLzwRules>(bytes, root_size, rows));
    }
  }
  platform::CloseFile(file);
}

}  // namespace svga
