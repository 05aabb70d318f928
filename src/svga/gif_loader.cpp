#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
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

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint8_t kImageBlock = 0x2C;
constexpr uint8_t kExtensionBlock = 0x21;
constexpr uint16_t kTableSize = 4096;
constexpr uint16_t kLargestCodeSize = 12;
// Strings of up to this many pixels are kept whole, and go into a row as one store.
constexpr uint32_t kShortString = 8;
// With a larger root size the first code would already be wider than 12 bits.
constexpr uint8_t kLargestRootSize = kLargestCodeSize - 1;

// Where the rows of an interlaced image start and how far apart they lie, pass by pass.
constexpr std::array<int32_t, 4> kPassStart = {0, 4, 2, 1};
constexpr std::array<int32_t, 4> kPassStep = {8, 8, 4, 2};

// The decoder's state for one call.
struct GifDecoder {
  loaders::PictureStream* stream = nullptr;

  // The current data sub-block; `data_ended` once the size-0 block or the end of the file came.
  std::array<uint8_t, 255> block{};
  uint32_t block_size = 0;
  uint32_t block_position = 0;
  bool data_ended = false;

  uint16_t clear_code = 0;
  uint16_t first_free = 0;
  uint16_t free_code = 0;
  uint16_t initial_size = 0;
  uint16_t code_size = 0;
  uint16_t mask = 0;
  std::array<uint16_t, kTableSize> prefix{};
  std::array<uint16_t, kTableSize> suffix{};
  std::array<uint16_t, kTableSize> stack{};
  // The length of each code's string (of the roots and the table entries made since the last
  // clear), and the string itself, first pixel in the low byte, when it is short.
  std::array<uint16_t, kTableSize> length{};
  std::array<uint64_t, kTableSize> packed{};
  uint16_t last_colour = 0;

  // Drawing: the image rectangle, the position of the next pixel, the limits.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t x = 0, y = 0;
  bool interlaced = false;
  int32_t pass = 0;
  int32_t step = 1;
  int32_t limit_x = 0, limit_y = 0;
  bool row_limit = false;
  // The pixels of the current row that can be drawn: columns left .. visible_end - 1. The row
  // holds a byte for every column of the image, so that a string goes in at once.
  int32_t visible_end = 0;
  std::vector<uint8_t> row;
};

bool FetchDataByte(GifDecoder& d, uint8_t& value) {
  if (d.block_position >= d.block_size) {
    if (d.data_ended) return false;
    uint8_t size = 0;
    if (!loaders::NextByte(*d.stream, size) || size == 0) {
      d.data_ended = true;
      return false;
    }
    d.block_size = loaders::NextBytes(*d.stream, d.block.data(), size);
    d.block_position = 0;
    if (d.block_size == 0) {
      d.data_ended = true;
      return false;
    }
  }
  value = d.block[d.block_position++];
  return true;
}

void ResetTable(GifDecoder& d) {
  d.free_code = d.first_free;
  d.code_size = d.initial_size;
  d.mask = static_cast<uint16_t>((1u << d.initial_size) - 1);
}

void PutRow(GifDecoder& d, loaders::CallBuffer& pixels, loaders::CallBuffer& scratch) {
  const int32_t end = std::min(d.x, d.visible_end);
  if (end <= d.left) return;
  const uint32_t count = static_cast<uint32_t>(end - d.left);
  platform::CurrentMachine().memory().CopyIn(pixels.at, d.row.data(), count);
  loaders::PutPixelRow(d.y, d.left, pixels.at, count, scratch.at);
}

void NextRow(GifDecoder& d) {
  if (!d.interlaced) {
    // No bottom check: data past the last row goes on below it (docs/QUIRKS.md).
    d.y += 1;
  } else {
    d.y += d.step;
    // A pass whose first row lies below the image has no rows: go on to the next one.
    while (d.y >= d.bottom && d.pass < static_cast<int32_t>(kPassStart.size()) - 1) {
      ++d.pass;
      d.y = d.top + kPassStart[d.pass];
      d.step = kPassStep[d.pass];
    }
  }
  d.x = d.left;
  if (d.y >= d.limit_y) d.row_limit = true;
}

void Output(GifDecoder& d, uint16_t colour, loaders::CallBuffer& pixels,
            loaders::CallBuffer& scratch) {
  if (d.x < d.visible_end) d.row[static_cast<size_t>(d.x - d.left)] = static_cast<uint8_t>(colour);
  ++d.x;
  if (d.x == d.right) {
    PutRow(d, pixels, scratch);
    NextRow(d);
  }
}

// The LZW codes of the image, drawn row by row. Ends at the end code, at a code that is not in
// the table, when the data or the file ends, or once the rows reach the row limit. The state the
// loop changes for every code is kept in locals (the row's stores could change anything `d`
// holds, as far as the compiler knows) and handed back to `d` around the calls that use it.
void Decode(GifDecoder& d) {
  const uint32_t row_bytes = static_cast<uint32_t>(std::max(d.visible_end - d.left, 1));
  // Room for a short string's whole-word store at the row's end.
  d.row.assign(std::max<size_t>(row_bytes, static_cast<size_t>(d.right - d.left)) + kShortString,
               0);
  loaders::CallBuffer pixels(row_bytes);
  loaders::CallBuffer scratch(row_bytes);
  ResetTable(d);
  uint16_t* const prefix = d.prefix.data();
  uint16_t* const suffix = d.suffix.data();
  uint16_t* const length = d.length.data();
  uint64_t* const packed = d.packed.data();
  const uint32_t clear_code = d.clear_code;
  const uint32_t first_free = d.first_free;
  for (uint32_t root = 0; root < clear_code; ++root) {
    length[root] = 1;
    packed[root] = root;
  }
  // Codes are taken least significant bit first; `buffer` holds `held` bits, nothing above.
  uint64_t buffer = 0;
  uint32_t held = 0;
  uint32_t code_size = d.code_size;
  uint32_t mask = d.mask;
  uint32_t free_code = d.free_code;
  // The code before; none after a clear code (and at the start), when the next must be a root.
  constexpr uint32_t kNoCode = 0xFFFF;
  uint32_t old_code = kNoCode;
  uint32_t last_colour = d.last_colour;
  // The pixel position as a column of the image, handed to d.x for Output, which moves it on
  // and to the next row.
  const int32_t left = d.left;
  const uint32_t width = static_cast<uint32_t>(d.right - d.left);
  uint32_t column = static_cast<uint32_t>(d.x - left);
  uint8_t* const row = d.row.data();
  auto output = [&](uint32_t colour) {
    d.x = left + static_cast<int32_t>(column);
    Output(d, static_cast<uint16_t>(colour), pixels, scratch);
    column = static_cast<uint32_t>(d.x - left);
  };
  while (!d.row_limit) {
    if (held < code_size) {
      // The bytes of the sub-block at hand, eight at a time while it has them; the next
      // sub-block is read only when this one is used up, as byte by byte.
      const uint32_t in_block = d.block_size - d.block_position;
      if (in_block >= sizeof(uint64_t)) {
        uint64_t bytes;
        std::memcpy(&bytes, &d.block[d.block_position], sizeof bytes);
        const uint32_t take = (63 - held) / 8;
        buffer |= (bytes & (~uint64_t{0} >> (64 - 8 * take))) << held;
        d.block_position += take;
        held += 8 * take;
      } else {
        while (held <= 56 && d.block_position < d.block_size) {
          buffer |= uint64_t{d.block[d.block_position++]} << held;
          held += 8;
        }
        bool complete = true;
        while (complete && held < code_size) {
          uint8_t b = 0;
          complete = FetchDataByte(d, b);
          buffer |= uint64_t{b} << held;
          held += 8;
        }
        if (!complete) break;  // the data ends before the code is complete
      }
    }
    const uint32_t code = static_cast<uint32_t>(buffer) & mask;
    buffer >>= code_size;
    held -= code_size;
    if (code - clear_code < 2) {  // the clear code or the end code
      if (code != clear_code) break;
      free_code = first_free;
      code_size = d.initial_size;
      mask = (1u << d.initial_size) - 1;
      old_code = kNoCode;
      continue;
    }
    if (old_code == kNoCode) {
      if (code > clear_code) break;
      old_code = last_colour = code;
      output(code);
      continue;
    }
    if (code > free_code) break;
    // Every entry's prefix is an earlier code, so no chain is longer than the table. A string
    // that ends inside the current row goes in at once: a short one as one word, a longer one
    // written backwards from its last pixel; one that runs on into the next row goes pixel by
    // pixel.
    const bool repeat = code == free_code;  // the string of old_code and its first pixel
    const uint32_t head = repeat ? old_code : code;
    const uint32_t head_length = length[head];
    const uint32_t count = head_length + (repeat ? 1u : 0u);
    if (count <= kShortString && count < width - column) {
      uint64_t string = packed[head];
      if (repeat) string |= uint64_t{last_colour} << (8 * head_length);
      std::memcpy(row + column, &string, sizeof string);
      last_colour = static_cast<uint32_t>(string & 0xFF);
      column += count;
    } else if (count < width - column) {
      uint8_t* at = row + column + count;
      if (repeat) *--at = static_cast<uint8_t>(last_colour);
      uint32_t cur = head;
      while (cur >= first_free) {
        *--at = static_cast<uint8_t>(suffix[cur]);
        cur = prefix[cur];
      }
      *--at = static_cast<uint8_t>(cur);
      last_colour = cur;
      column += count;
    } else {
      uint32_t cur = code;
      uint32_t depth = 0;
      if (repeat) {
        cur = old_code;
        d.stack[depth++] = static_cast<uint16_t>(last_colour);
      }
      while (cur >= first_free && depth < kTableSize) {
        d.stack[depth++] = suffix[cur];
        cur = prefix[cur];
      }
      if (cur >= first_free) break;  // a chain longer than the table: not LZW data
      last_colour = cur;
      output(cur);
      while (depth > 0) output(d.stack[--depth]);
    }
    if (free_code < kTableSize) {
      const uint32_t new_length = length[old_code] + 1u;
      prefix[free_code] = static_cast<uint16_t>(old_code);
      suffix[free_code] = static_cast<uint16_t>(last_colour);
      length[free_code] = static_cast<uint16_t>(new_length);
      if (new_length <= kShortString) {
        packed[free_code] = packed[old_code] | uint64_t{last_colour} << (8 * (new_length - 1));
      }
      ++free_code;
      if (free_code > mask && code_size < kLargestCodeSize) {
        ++code_size;
        mask = 2 * mask + 1;
      }
    }
    old_code = code;
  }
  d.x = left + static_cast<int32_t>(column);
  if (d.x > d.left) PutRow(d, pixels, scratch);
}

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

  GifDecoder d;
  d.stream = &stream;
  d.left = loaders::NextWordOrZero(stream);
  d.top = loaders::NextWordOrZero(stream);
  const int32_t width = loaders::NextWordOrZero(stream);
  const int32_t height = loaders::NextWordOrZero(stream);
  d.right = d.left + width;
  d.bottom = d.top + height;
  const uint8_t image = loaders::NextByteOrZero(stream);
  if ((image & 0x80) != 0) loaders::EndWithPictureMessage(file, "Can't handle local colormaps.");
  d.interlaced = (image & 0x40) != 0;
  d.step = d.interlaced ? kPassStep[0] : 1;

  const uint8_t root_size = loaders::NextByteOrZero(stream);
  if (root_size <= kLargestRootSize) {
    d.clear_code = static_cast<uint16_t>(1u << root_size);
    d.first_free = static_cast<uint16_t>(d.clear_code + 2);
    d.initial_size = static_cast<uint16_t>(root_size + 1);
  }

  if (has_map) {
    platform::PortOut(kDacWriteIndex, 0);
    for (uint8_t v : colour_map) platform::PortOut(kDacData, v / 4);
  }
  // From (1, 1), not (0, 0), and up to the limits themselves (docs/QUIRKS.md).
  video::FillBox(1, 1, limit_x, limit_y, background);

  d.limit_x = limit_x;
  d.limit_y = limit_y;
  d.x = d.left;
  d.y = d.top;
  d.visible_end = std::min({d.right, d.limit_x, loaders::kLastCoordinate + 1});
  d.visible_end = std::max(d.visible_end, d.left);
  // An image without pixels has nothing to decode; one that starts at or below the row limit
  // has reached it already.
  d.row_limit = d.top >= d.limit_y;
  if (root_size <= kLargestRootSize && width > 0 && height > 0) Decode(d);
  platform::CloseFile(file);
}

}  // namespace svga
