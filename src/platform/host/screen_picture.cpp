/*
 * Keeps a converted copy of the display and the list of rectangles that changed. For colour
 * indices, Update gathers one span a row from the changed pixels and the changed colours, converts
 * just those spans through words_, and joins them into damage_. A direct-colour picture, a new
 * size or a switch between the two kinds goes through TakeWhole instead. The steps share the row
 * spans, so marking must be finished before ConvertMarked and BuildDamage.
 */
#include "platform/host/screen_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace platform {
namespace {

// Dirty rows this close together go into one rectangle: a rectangle costs more to present than a
// few rows more of one.
constexpr int kGapRows = 8;
// Up to this many changed colours are looked for one by one, with memchr; more, with a table.
constexpr size_t kColoursSearchedAlone = 8;

}  // namespace

bool ScreenPicture::Update(Display& display) {
  // Cleared on each call, so damage() is empty after an Update that returned false.
  damage_.clear();
  taken_whole_ = false;
  if (display.UpdateIndexed(indexed_, changes_)) {
    // Forgetting the generation makes the next direct-colour picture be taken even if its number
    // equals the old one; indexed_valid_ does the same for the way back.
    have_generation_ = false;
    const bool whole = changes_.everything || !indexed_valid_ || indexed_.width != width_ ||
                       indexed_.height != height_;
    indexed_valid_ = true;
    for (int i = 0; i < 256; ++i) {
      if (whole || changes_.colours[i]) words_[i] = Word(indexed_.colours[i]);
    }
    if (whole) {
      TakeWhole(indexed_.width, indexed_.height);
      const uint8_t* in = indexed_.pixels.data();
      for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = words_[in[i]];
      row_indices_.assign(height_, {});
      for (int y = 0; y < height_; ++y) NoteRowIndices(y);
      return true;
    }
    // An empty span is begin = width and end = 0, so that the min and max in Mark take the first
    // real span as it is.
    std::fill(row_begin_.begin(), row_begin_.end(), width_);
    std::fill(row_end_.begin(), row_end_.end(), 0);
    for (const RowSpan& span : changes_.spans) {
      // Spans come in row order: a row's indices are noted again once.
      if (row_end_[span.y] == 0) NoteRowIndices(span.y);
      Mark(span.y, span.x_begin, span.x_end);
    }
    // Comes after the spans, because it relies on row_indices_ describing the new pixels.
    if (changes_.colours.any()) MarkColourChanges();
    ConvertMarked();
    BuildDamage();
    return !damage_.empty();
  }
  indexed_valid_ = false;
  const uint64_t generation = display.Generation();
  if (have_generation_ && generation == generation_) return false;
  generation_ = generation;
  have_generation_ = true;
  display.RenderInto(rgb_);
  TakeWhole(rgb_.width, rgb_.height);
  const uint8_t* in = rgb_.rgb.data();
  for (uint32_t& pixel : pixels_) {
    pixel = Word((uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2]);
    in += 3;
  }
  return true;
}

// For kRgba, 0x00123456 becomes 0xFF563412 on a little-endian host, which lies in memory as 12 34
// 56 FF.
uint32_t ScreenPicture::Word(uint32_t xrgb) const {
  if (order_ == Order::kXrgb) return xrgb;
  const uint32_t r = (xrgb >> 16) & 0xFF, g = (xrgb >> 8) & 0xFF, b = xrgb & 0xFF;
  if constexpr (std::endian::native == std::endian::little) {
    return r | (g << 8) | (b << 16) | 0xFF000000u;
  } else {
    return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
  }
}

// Sizes the buffers but converts nothing: the caller fills pixels_. The row spans are left empty.
void ScreenPicture::TakeWhole(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.resize(size_t(width_) * height_);
  row_begin_.assign(height_, width_);
  row_end_.assign(height_, 0);
  damage_.assign(1, ScreenRect{0, 0, width_, height_});
  taken_whole_ = true;
}

void ScreenPicture::NoteRowIndices(int y) {
  std::bitset<256>& indices = row_indices_[y];
  indices.reset();
  const uint8_t* row = indexed_.pixels.data() + size_t(y) * width_;
  for (int x = 0; x < width_; ++x) indices.set(row[x]);
}

// One span a row: [10, 20) and then [50, 60) give [10, 60), and the pixels between are converted
// again to the same words.
void ScreenPicture::Mark(int y, int begin, int end) {
  row_begin_[y] = std::min(row_begin_[y], begin);
  row_end_[y] = std::max(row_end_[y], end);
}

// The pixels of the indices whose colour changed, row by row from the first to the last.
void ScreenPicture::MarkColourChanges() {
  const std::bitset<256>& colours = changes_.colours;
  const size_t width = static_cast<size_t>(width_);
  std::array<uint8_t, kColoursSearchedAlone> alone{};
  size_t count = 0;
  std::array<bool, 256> changed{};
  for (int i = 0; i < 256; ++i) {
    if (!colours[i]) continue;
    changed[i] = true;
    if (count < alone.size()) alone[count] = static_cast<uint8_t>(i);
    // Counts on past the eight that fit in alone; a larger count selects the table below.
    ++count;
  }
  for (int y = 0; y < height_; ++y) {
    // Most rows show none of them.
    if ((row_indices_[y] & colours).none()) continue;
    const uint8_t* row = indexed_.pixels.data() + size_t(y) * width;
    if (count <= alone.size()) {
      for (size_t k = 0; k < count; ++k) {
        // The row may show only some of the changed indices, so a miss is normal. After a hit,
        // memrchr must find one too.
        const void* first = std::memchr(row, alone[k], width);
        if (!first) continue;
        const void* last = memrchr(row, alone[k], width);
        Mark(y, static_cast<int>(static_cast<const uint8_t*>(first) - row),
             static_cast<int>(static_cast<const uint8_t*>(last) - row) + 1);
      }
      continue;
    }
    size_t begin = 0;
    while (begin < width && !changed[row[begin]]) ++begin;
    if (begin == width) continue;
    // Needs no lower bound: the pixel at begin stops it.
    size_t end = width;
    while (!changed[row[end - 1]]) --end;
    Mark(y, static_cast<int>(begin), static_cast<int>(end));
  }
}

void ScreenPicture::ConvertMarked() {
  for (int y = 0; y < height_; ++y) {
    const size_t at = size_t(y) * width_;
    for (int x = row_begin_[y]; x < row_end_[y]; ++x) {
      pixels_[at + x] = words_[indexed_.pixels[at + x]];
    }
  }
}

// Rows 10 and 18 (8 apart) share a rectangle of height 9; rows 10 and 19 get one each.
void ScreenPicture::BuildDamage() {
  for (int y = 0; y < height_;) {
    if (row_begin_[y] >= row_end_[y]) {
      ++y;
      continue;
    }
    const int first = y;
    int last = y, begin = row_begin_[y], end = row_end_[y];
    for (++y; y < height_ && y - last <= kGapRows; ++y) {
      if (row_begin_[y] >= row_end_[y]) continue;
      begin = std::min(begin, row_begin_[y]);
      end = std::max(end, row_end_[y]);
      last = y;
    }
    damage_.push_back({begin, first, end - begin, last - first + 1});
  }
  if (damage_.size() <= kMaxRects) return;
  ScreenRect all = damage_.front();
  int right = all.x + all.width;
  for (const ScreenRect& r : damage_) {
    all.x = std::min(all.x, r.x);
    right = std::max(right, r.x + r.width);
  }
  all.width = right - all.x;
  // The rectangles were built from top to bottom, so the first and last give the vertical extent
  // and only x needed the loop.
  all.height = damage_.back().y + damage_.back().height - all.y;
  damage_.assign(1, all);
}

}  // namespace platform
