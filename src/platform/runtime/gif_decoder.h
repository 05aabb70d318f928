#pragma once

// The decoding the two GIF loaders share, the SVGA module's and the VGA module's: the LZW codes
// of an image's data sub-blocks, least significant bit first and up to 12 bits wide, decoded
// into rows of pixels, and the order of those rows. Each loader puts the rows on its screen its
// own way. It lives here because the two modules may not include each other's files.

#include <array>
#include <cstdint>
#include <cstring>

namespace platform::gif {

// The rows of an image from its top, in the order the data fills them: one after another, on
// past the last row when the data goes on, or in the four passes of an interlaced image. A pass
// whose first row lies below the image has no rows and is skipped (the last pass at the latest):
// a picture of four rows or fewer has none in pass 1.
class RowOrder {
 public:
  RowOrder(int64_t top, int64_t height, bool interlaced)
      : top_(top), bottom_(top + height), interlaced_(interlaced), y_(top) {}

  int64_t y() const { return y_; }

  void Next() {
    if (!interlaced_) {
      ++y_;
      return;
    }
    y_ += kPassStep[pass_];
    while (y_ >= bottom_ && pass_ < kPasses - 1) {
      ++pass_;
      y_ = top_ + kPassStart[pass_];
    }
  }

 private:
  static constexpr int kPasses = 4;
  static constexpr std::array<int64_t, kPasses> kPassStart = {0, 4, 2, 1};
  static constexpr std::array<int64_t, kPasses> kPassStep = {8, 8, 4, 2};

  int64_t top_, bottom_;
  bool interlaced_;
  int64_t y_;
  int pass_ = 0;
};

// With a larger root size the first code would already be wider than 12 bits.
inline constexpr uint8_t kLargestRootSize = 11;

// A row buffer has this many bytes more than the row has pixels: a short string goes in as one
// 8-byte store.
inline constexpr uint32_t kRowSlack = 8;

// Where the two loaders decode the same data differently: LoadGif keeps every rule true,
// LoadGifVga every rule false (docs/QUIRKS.md).
struct LzwRules {
  // Data that does not begin with a clear code: read as if it did (true), or as if root 0 had
  // come before it, so that its first code makes the entry of 0 and its first pixel (false).
  bool starts_as_after_clear;
  // A table code right after a clear code: the end of the data (true), or the pixel of its low
  // byte, the next code taking it for what its entry held before the clear (false).
  bool table_code_after_clear_ends;
};

// Decodes the image data that follows the root size byte (at most kLargestRootSize; nothing is
// decoded for a larger one). Ends at the end code, at a code that is not in the table, when the
// data or the file ends, or after the first code that draws once `rows.Full()`. Returns how many
// pixels of the last row are in the row buffer (it never ended).
//
//   bytes.NextByte(uint8_t&)           the file's next byte; false at its end
//   bytes.NextBytes(uint8_t*, n)       up to n next bytes; how many there were
//   rows.Width()                       pixels in a row (at least 1)
//   rows.Row()                         the row's pixels by column, Width() + kRowSlack bytes,
//                                      the same buffer throughout
//   rows.EndRow()                      the row's Width() pixels are in: put them, on to the next
//   rows.Full()                        no more codes are wanted
//
// The state the loop changes for every code is kept in locals (the row's stores could change
// anything `rows` holds, as far as the compiler knows).
template <LzwRules kRules, typename Bytes, typename Rows>
uint32_t DecodeLzw(Bytes& bytes, uint8_t root_size, Rows& rows) {
  if (root_size > kLargestRootSize) return 0;
  constexpr uint32_t kTableSize = 4096;
  constexpr uint32_t kLargestCodeSize = 12;
  // Strings of up to this many pixels are kept whole, and go into a row as one store.
  constexpr uint32_t kShortString = 8;
  static_assert(kShortString <= kRowSlack);
  struct State {
    // The current data sub-block; `ended` once the size-0 block or the end of the file came.
    std::array<uint8_t, 255> block{};
    uint32_t block_size = 0;
    uint32_t block_position = 0;
    bool ended = false;
    std::array<uint16_t, kTableSize> prefix{};
    std::array<uint16_t, kTableSize> suffix{};
    std::array<uint16_t, kTableSize> stack{};
    // The length of each code's string (of the roots and the table entries made since the last
    // clear), and the string itself, first pixel in the low byte, when it is short.
    std::array<uint16_t, kTableSize> length{};
    std::array<uint64_t, kTableSize> packed{};
  } s;
  auto fetch = [&](uint8_t& value) {
    if (s.block_position >= s.block_size) {
      if (s.ended) return false;
      uint8_t size = 0;
      if (!bytes.NextByte(size) || size == 0) {
        s.ended = true;
        return false;
      }
      s.block_size = bytes.NextBytes(s.block.data(), size);
      s.block_position = 0;
      if (s.block_size == 0) {
        s.ended = true;
        return false;
      }
    }
    value = s.block[s.block_position++];
    return true;
  };
  // A root above 255 (root sizes 9 to 11) is drawn as its low byte, in every string made from it.
  auto pixel = [](uint32_t value) { return value & 0xFF; };

  const uint32_t clear_code = 1u << root_size;
  const uint32_t first_free = clear_code + 2;
  const uint32_t initial_size = root_size + 1u;
  const uint32_t initial_mask = (1u << initial_size) - 1;
  uint16_t* const prefix = s.prefix.data();
  uint16_t* const suffix = s.suffix.data();
  uint16_t* const length = s.length.data();
  uint64_t* const packed = s.packed.data();
  for (uint32_t root = 0; root < clear_code; ++root) {
    length[root] = 1;
    packed[root] = pixel(root);
  }
  // Codes are taken least significant bit first; `buffer` holds `held` bits, nothing above.
  uint64_t buffer = 0;
  uint32_t held = 0;
  uint32_t code_size = initial_size;
  uint32_t mask = initial_mask;
  uint32_t free_code = first_free;
  // The code before; none after a clear code, when the next must be a root.
  constexpr uint32_t kNoCode = 0xFFFF;
  uint32_t old_code = kRules.starts_as_after_clear ? kNoCode : 0;
  uint32_t last_colour = 0;
  // Set when the code before is a table code taken right after a clear code: the entries made
  // from it are not what their lengths and packed strings say, so strings come from the chains.
  bool stale = false;
  const uint32_t width = rows.Width();
  uint8_t* const row = rows.Row();
  uint32_t column = 0;
  auto output = [&](uint32_t colour) {
    row[column] = static_cast<uint8_t>(colour);
    if (++column == width) {
      rows.EndRow();
      column = 0;
    }
  };
  for (;;) {
    if (held < code_size) {
      // The bytes of the sub-block at hand, eight at a time while it has them; the next
      // sub-block is read only when this one is used up, as byte by byte.
      const uint32_t in_block = s.block_size - s.block_position;
      if (in_block >= sizeof(uint64_t)) {
        uint64_t next;
        std::memcpy(&next, &s.block[s.block_position], sizeof next);
        const uint32_t take = (63 - held) / 8;
        buffer |= (next & (~uint64_t{0} >> (64 - 8 * take))) << held;
        s.block_position += take;
        held += 8 * take;
      } else {
        while (held <= 56 && s.block_position < s.block_size) {
          buffer |= uint64_t{s.block[s.block_position++]} << held;
          held += 8;
        }
        bool complete = true;
        while (complete && held < code_size) {
          uint8_t b = 0;
          complete = fetch(b);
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
      code_size = initial_size;
      mask = initial_mask;
      old_code = kNoCode;
      stale = false;
      continue;
    }
    if (old_code == kNoCode) {
      if (code > clear_code) {
        if constexpr (kRules.table_code_after_clear_ends) break;
        stale = true;
      }
      old_code = code;
      last_colour = pixel(code);
      output(code);
      if (rows.Full()) break;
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
    const bool lengths_hold = kRules.table_code_after_clear_ends || !stale;
    if (lengths_hold && count <= kShortString && count < width - column) {
      uint64_t string = packed[head];
      if (repeat) string |= uint64_t{last_colour} << (8 * head_length);
      std::memcpy(row + column, &string, sizeof string);
      last_colour = static_cast<uint32_t>(string & 0xFF);
      column += count;
    } else if (lengths_hold && count < width - column) {
      uint8_t* at = row + column + count;
      if (repeat) *--at = static_cast<uint8_t>(last_colour);
      uint32_t cur = head;
      while (cur >= first_free) {
        *--at = static_cast<uint8_t>(suffix[cur]);
        cur = prefix[cur];
      }
      *--at = static_cast<uint8_t>(cur);
      last_colour = pixel(cur);
      column += count;
    } else {
      uint32_t cur = code;
      uint32_t depth = 0;
      if (repeat) {
        cur = old_code;
        s.stack[depth++] = static_cast<uint16_t>(last_colour);
      }
      while (cur >= first_free && depth < kTableSize) {
        s.stack[depth++] = suffix[cur];
        cur = prefix[cur];
      }
      if (cur >= first_free) break;  // a chain longer than the table: not LZW data
      last_colour = pixel(cur);
      output(cur);
      while (depth > 0) output(s.stack[--depth]);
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
    if (rows.Full()) break;
  }
  return column;
}

}  // namespace platform::gif
