#include "platform/devices/vga_card.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/devices/fonts/rom_fonts.h"

namespace platform {
namespace {

constexpr uint16_t kPixelMaskPort = 0x3C6;
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kInputStatusPort = 0x3DA;

constexpr uint8_t kDisplayDisabled = 0x01;
constexpr uint8_t kVerticalRetrace = 0x08;

// The 25.175 MHz dot clock: 800 dots a line, 640 of them visible.
constexpr uint64_t kVgaLineNs = 31778;
constexpr uint32_t kVga70HzLines = 449;
constexpr uint64_t kFrame60HzNs = 16683000;

// The colours the 4-colour mode shows: background black, then light cyan, light magenta, white.
constexpr std::array<uint8_t, 4> kCgaColours = {0, 11, 13, 15};

uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

uint8_t ExpandField(uint32_t v, uint8_t size) {
  if (size == 0) return 0;
  uint32_t max = (1u << size) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

const uint8_t* FontFor(uint8_t rows) {
  if (rows == 8) return kRomFont8x8;
  if (rows == 14) return kRomFont8x14;
  return kRomFont8x16;
}

// The first index from which a and b differ in their first n bytes, n when they do not.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last index at which a and b differ in their first n bytes; 0 when they do not.
size_t EndOfDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t end = n;
  for (; end >= 8; end -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + end - 8, 8);
    std::memcpy(&y, b + end - 8, 8);
    if (x != y) break;
  }
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end;
}

// Row y of the kept indices made what `row` holds, the pixels that changed noted.
void KeepRow(const uint8_t* row, int y, IndexedScreen& screen, ScreenChanges& changes) {
  const size_t width = static_cast<size_t>(screen.width);
  uint8_t* kept = screen.pixels.data() + size_t(y) * width;
  if (std::memcmp(kept, row, width) == 0) return;
  const size_t begin = FirstDifference(kept, row, width);
  const size_t end = EndOfDifference(kept, row, width);
  std::memcpy(kept + begin, row + begin, end - begin);
  changes.spans.push_back({y, static_cast<int>(begin), static_cast<int>(end)});
}

// Whether `now` differs from the note of it kept at `kept` (made equal when it does).
bool NoteChanged(const uint8_t* now, uint8_t* kept, size_t n) {
  if (std::memcmp(now, kept, n) == 0) return false;
  std::memcpy(kept, now, n);
  return true;
}

}  // namespace

VgaCard::VgaCard(Machine& machine) : machine_(machine), planar_(kPlanarWidth * kPlanarHeight, 0) {
  const MachineConfig& config = machine.config();
  uint32_t g = config.granularity_kb;
  // Only powers of two up to the window size can be a window granularity.
  granularity_kb_ = (g >= 1 && g <= 64 && (g & (g - 1)) == 0) ? static_cast<uint16_t>(g) : 64;
  // Whole 64 KB units (TotalMemory counts them), at least what a VGA has, at most what a 16-bit
  // window position can reach.
  uint32_t kb = std::clamp<uint32_t>(config.vram_kb, 256, 65536) / 64 * 64;
  vram_.assign(size_t{kb} * 1024, 0);
  dirty_.assign(vram_.size() / kDirtyPage, 1);
  timing_ = ModeTiming();
  BuildScan();
  LoadDefaultPalette();
  MapMemory();
  for (uint16_t port :
       {kPixelMaskPort, kDacReadIndexPort, kDacWriteIndexPort, kDacDataPort, kInputStatusPort}) {
    machine.MapPort(
        port, [this](uint16_t p) { return ReadPort(p); },
        [this](uint16_t p, uint8_t v) { WritePort(p, v); });
  }
  machine.SetDisplay(this);
}

void VgaCard::SetMode(const CardMode& mode, bool clear) {
  mode_ = mode;
  timing_ = ModeTiming();
  BuildScan();
  all_dirty_ = true;
  if (mode.scanout != Scanout::kText) graphics_seen_ = true;
  LoadDefaultPalette();
  pixel_mask_ = 0xFF;
  window_ = 0;
  MapMemory();
  start_x_ = start_y_ = 0;
  if (clear) {
    std::fill(vram_.begin(), vram_.end(), 0);
    std::fill(planar_.begin(), planar_.end(), 0);
    if (mode.scanout == Scanout::kText) {
      for (uint32_t i = 0; i < kTextSize; i += 2) {
        text_[i] = ' ';
        text_[i + 1] = 0x07;
      }
    } else {
      text_.fill(0);
    }
  }
  ++changes_;
}

// The BIOS default: the 16 colours of the text modes, 16 greys, then nine 24-step hue circles
// (blue, magenta, red, yellow, green, cyan and back) at three intensities of three saturations
// each, and 8 blacks.
void VgaCard::LoadDefaultPalette() {
  for (int i = 0; i < 16; ++i) {
    uint8_t low = (i & 8) ? 21 : 0;
    uint8_t high = low + 42;
    dac_[i] = {static_cast<uint8_t>((i & 4) ? high : low),
               static_cast<uint8_t>((i & 2) ? high : low),
               static_cast<uint8_t>((i & 1) ? high : low)};
  }
  dac_[6][1] = 21;  // brown, not dark yellow
  constexpr std::array<uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                              28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) dac_[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // The five levels of each circle, from its lowest to its highest component value.
  constexpr std::array<std::array<uint8_t, 5>, 9> kLevels = {{
      {0, 16, 31, 47, 63},
      {31, 39, 47, 55, 63},
      {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},
      {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},
      {8, 10, 12, 14, 16},
      {11, 12, 13, 15, 16},
  }};
  int entry = 32;
  for (const auto& v : kLevels) {
    uint8_t lo = v[0], hi = v[4];
    for (int k = 0; k < 24; ++k) {
      int s = k % 4;
      std::array<uint8_t, 3> c;
      switch (k / 4) {
        case 0: c = {v[s], lo, hi}; break;       // blue to magenta: red rises
        case 1: c = {hi, lo, v[4 - s]}; break;   // magenta to red: blue falls
        case 2: c = {hi, v[s], lo}; break;       // red to yellow: green rises
        case 3: c = {v[4 - s], hi, lo}; break;   // yellow to green: red falls
        case 4: c = {lo, hi, v[s]}; break;       // green to cyan: blue rises
        default: c = {lo, v[4 - s], hi}; break;  // cyan to blue: green falls
      }
      dac_[entry++] = c;
    }
  }
  for (; entry < 256; ++entry) dac_[entry] = {0, 0, 0};
  ++changes_;
}

// As the card's memory map select: the text and CGA modes decode B8000h..BFFFFh, the others the
// window at A0000h..AFFFFh; the other range is not backed (reads FFh, writes are lost).
bool VgaCard::TextRange() const {
  return mode_.scanout == Scanout::kText || mode_.scanout == Scanout::kCga4;
}

void VgaCard::MapMemory() {
  if (TextRange()) {
    machine_.memory().Map(kTextBase, kTextSize, text_.data(), true);
  } else {
    machine_.memory().Unmap(kTextBase, kTextSize);
  }
  MapWindow();
}

void VgaCard::MapWindow() {
  TakeWindowWrites();
  AddressSpace& memory = machine_.memory();
  if (TextRange()) {
    mapped_base_ = kNever;
    memory.Unmap(kWindowBase, kWindowSize);
    return;
  }
  const uint32_t base = uint32_t{window_} * granularity_bytes();
  mapped_base_ = base;
  if (base + kWindowSize <= vram_.size()) {
    memory.Map(kWindowBase, kWindowSize, vram_.data() + base, true);
    return;
  }
  // Past the end of video memory the window's pages are not backed.
  for (uint32_t page = 0; page < kWindowSize; page += AddressSpace::kPageSize) {
    uint32_t at = base + page;
    if (at + AddressSpace::kPageSize <= vram_.size()) {
      memory.Map(kWindowBase + page, AddressSpace::kPageSize, vram_.data() + at, true);
    } else {
      memory.Unmap(kWindowBase + page, AddressSpace::kPageSize);
    }
  }
}

void VgaCard::TakeWindowWrites() const {
  if (mapped_base_ == kNever) return;
  uint64_t pages = machine_.memory().TakeWrittenPages(kWindowBase, kWindowSize);
  // Run by run of window pages written one after another (most often the whole window); at a
  // granularity under 4 KB a window page lies across two pages of the store.
  while (pages != 0) {
    const int low = std::countr_zero(pages);
    const int run = std::countr_one(pages >> low);
    MarkDirty(mapped_base_ + uint64_t{AddressSpace::kPageSize} * static_cast<uint64_t>(low),
              uint64_t{AddressSpace::kPageSize} * static_cast<uint64_t>(run));
    pages &= run + low >= 64 ? 0 : ~uint64_t{0} << (low + run);
  }
}

void VgaCard::MarkDirty(uint64_t offset, uint64_t size) const {
  if (size == 0 || offset >= vram_.size()) return;
  const uint64_t last = std::min<uint64_t>(offset + size, vram_.size()) - 1;
  for (uint64_t page = offset / kDirtyPage; page <= last / kDirtyPage; ++page) dirty_[page] = 1;
}

bool VgaCard::AnyDirty(uint64_t offset, uint64_t size) const {
  const uint64_t last = offset + size - 1;
  for (uint64_t page = offset / kDirtyPage; page <= last / kDirtyPage; ++page) {
    if (dirty_[page]) return true;
  }
  return false;
}

bool VgaCard::SetWindow(uint16_t position) {
  if (uint64_t{position} * granularity_bytes() >= vram_.size()) return false;
  window_ = position;
  MapWindow();
  return true;
}

void VgaCard::SetDisplayStart(uint16_t x, uint16_t y) {
  start_x_ = x;
  start_y_ = y;
  ++changes_;
}

// Modes of 200, 350 and 400 lines scan at 70 Hz (200 lines twice each), the others at 60 Hz, with
// the vertical retrace a quarter into the blanking and two lines long.
VgaCard::Timing VgaCard::ModeTiming() const {
  Timing t;
  if (mode_.vga_timing_70hz) {
    t.line_ns = kVgaLineNs;
    t.total_lines = kVga70HzLines;
    t.active_lines = mode_.height == 350 ? 350 : 400;
  } else {
    uint32_t scanned = mode_.height < 400 ? 2u * mode_.height : mode_.height;
    t.active_lines = std::max<uint32_t>(scanned, 1);
    t.total_lines = t.active_lines * 525 / 480;
    t.line_ns = kFrame60HzNs / t.total_lines;
  }
  t.retrace_start = t.active_lines + (t.total_lines - t.active_lines) / 4;
  t.retrace_lines = 2;
  t.active_ns = t.line_ns * 8 / 10;
  return t;
}

uint8_t VgaCard::InputStatusAt(uint64_t now_us) const {
  return StatusAtNs((now_us * 1000) % timing_.frame_ns());
}

uint8_t VgaCard::StatusAtNs(uint64_t t) const {
  uint64_t line = t / timing_.line_ns;
  uint64_t dot = t % timing_.line_ns;
  uint8_t status = 0;
  if (line >= timing_.active_lines || dot >= timing_.active_ns) status |= kDisplayDisabled;
  if (line >= timing_.retrace_start && line < timing_.retrace_start + timing_.retrace_lines) {
    status |= kVerticalRetrace;
  }
  return status;
}

// The status changes only where a line or its visible part begins or ends.
void VgaCard::BuildScan() {
  scan_.clear();
  for (uint64_t line = 0; line < timing_.total_lines; ++line) {
    for (uint64_t at : {line * timing_.line_ns, line * timing_.line_ns + timing_.active_ns}) {
      const uint8_t status = StatusAtNs(at);
      if (scan_.empty() || scan_.back().status != status) scan_.push_back({at, status});
    }
  }
  scan_frame_ns_ = 0;
  scan_step_ = 0;
  machine_.HoldPortValues(kInputStatusPort, {});
}

void VgaCard::ScanSteps(uint64_t now_us, std::span<Machine::PortStep> out) {
  const uint64_t frame = timing_.frame_ns();
  const size_t steps = scan_.size();
  auto next = [&](uint64_t& f, size_t& i) {
    if (++i == steps) {
      i = 0;
      f += frame;
    }
  };
  auto end_of = [&](uint64_t f, size_t i) {
    return i + 1 < steps ? f + scan_[i + 1].offset_ns : f + frame;
  };
  const uint64_t t = now_us * 1000;
  if (t < scan_frame_ns_ + scan_[scan_step_].offset_ns || t >= scan_frame_ns_ + 2 * frame) {
    // Not from the last read on: found afresh.
    scan_frame_ns_ = t - t % frame;
    const uint64_t offset = t - scan_frame_ns_;
    auto after = std::upper_bound(scan_.begin(), scan_.end(), offset,
                                  [](uint64_t o, const ScanStep& s) { return o < s.offset_ns; });
    scan_step_ = static_cast<size_t>(after - scan_.begin()) - 1;
  }
  while (t >= end_of(scan_frame_ns_, scan_step_)) next(scan_frame_ns_, scan_step_);
  // Each status on to the first whole microsecond that reads otherwise, which begins the next.
  uint64_t& f = scan_frame_ns_;
  size_t& i = scan_step_;
  size_t n = 0;
  while (n < out.size()) {
    const uint8_t status = scan_[i].status;
    uint64_t us;
    do {
      us = (end_of(f, i) + 999) / 1000;
      next(f, i);
      while (us * 1000 >= end_of(f, i)) next(f, i);
    } while (scan_[i].status == status);
    out[n++] = {us, status};
  }
}

uint64_t VgaCard::NextRetraceUs(uint64_t now_us) const {
  const uint64_t frame = timing_.frame_ns();
  uint64_t at = now_us * 1000;
  uint64_t retrace = at - at % frame + timing_.retrace_start * timing_.line_ns;
  if (retrace <= at) retrace += frame;
  return (retrace + 999) / 1000;
}

uint8_t VgaCard::ReadPort(uint16_t port) {
  switch (port) {
    case kPixelMaskPort: return pixel_mask_;
    case kDacReadIndexPort: return dac_reading_ ? 0x03 : 0x00;
    case kDacWriteIndexPort: return write_index_;
    case kDacDataPort: {
      uint8_t v = dac_[read_index_][read_component_];
      if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;
      }
      return v;
    }
    case kInputStatusPort: {
      // The status holds to the scan's next edge: the machine answers the reads until then, and
      // lets the time of a program polling for the change run to it.
      std::array<Machine::PortStep, Machine::kStatusSteps> steps;
      ScanSteps(machine_.NowUs(), steps);
      machine_.HoldPortValues(kInputStatusPort, steps);
      return steps[0].value;
    }
    default: return 0xFF;
  }
}

void VgaCard::WritePort(uint16_t port, uint8_t value) {
  switch (port) {
    case kPixelMaskPort:
      pixel_mask_ = value;
      ++changes_;
      break;
    case kDacReadIndexPort:
      read_index_ = value;
      read_component_ = 0;
      dac_reading_ = true;
      break;
    case kDacWriteIndexPort:
      write_index_ = value;
      write_component_ = 0;
      dac_reading_ = false;
      break;
    case kDacDataPort:
      // The DAC keeps 6 bits and takes the entry whole once its blue arrives.
      write_latch_[write_component_] = value & 0x3F;
      if (++write_component_ == 3) {
        write_component_ = 0;
        dac_[write_index_++] = write_latch_;
        ++changes_;
      }
      break;
    default: break;
  }
}

std::array<uint8_t, 3> VgaCard::Rgb(uint8_t index) const {
  const auto& c = dac_[index & pixel_mask_];
  return {Expand6(c[0]), Expand6(c[1]), Expand6(c[2])};
}

uint32_t VgaCard::DirectColour(uint8_t index) const {
  auto rgb = Rgb(index);
  const ColourMasks& m = mode_.masks;
  auto field = [](uint8_t v, uint8_t size, uint8_t pos) {
    return size ? (uint32_t{v} >> (8 - size)) << pos : 0u;
  };
  return field(rgb[0], m.red_size, m.red_pos) | field(rgb[1], m.green_size, m.green_pos) |
         field(rgb[2], m.blue_size, m.blue_pos);
}

void VgaCard::PutPixel(uint32_t x, uint32_t y, uint8_t colour, bool xor_mode) {
  if (x >= mode_.width || y >= mode_.height) return;
  switch (mode_.scanout) {
    case Scanout::kText: return;
    case Scanout::kCga4: {
      uint8_t& byte = text_[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 4];
      int shift = 6 - 2 * static_cast<int>(x & 3);
      uint8_t bits = static_cast<uint8_t>((colour & 3) << shift);
      byte = xor_mode ? byte ^ bits : static_cast<uint8_t>((byte & ~(3 << shift)) | bits);
      return;
    }
    case Scanout::kPlanar16: {
      uint8_t& p = planar_[y * kPlanarWidth + x];
      p = xor_mode ? (p ^ (colour & 15)) : (colour & 15);
      return;
    }
    case Scanout::kPacked8: {
      uint64_t at = uint64_t{y} * mode_.bytes_per_line + x;
      if (at < vram_.size()) vram_[at] = colour;
      MarkDirty(at, 1);
      return;
    }
    case Scanout::kDirect: {
      uint32_t bytes = (mode_.bits_per_pixel + 7) / 8;
      uint64_t at = uint64_t{y} * mode_.bytes_per_line + uint64_t{x} * bytes;
      uint32_t value = DirectColour(colour);
      for (uint32_t i = 0; i < bytes && at + i < vram_.size(); ++i)
        vram_[at + i] = value >> (8 * i);
      MarkDirty(at, bytes);
      return;
    }
  }
}

uint8_t VgaCard::GetPixel(uint32_t x, uint32_t y) const {
  if (x >= mode_.width || y >= mode_.height) return 0;
  switch (mode_.scanout) {
    case Scanout::kCga4:
      return (text_[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 4] >> (6 - 2 * (x & 3))) & 3;
    case Scanout::kPlanar16: return planar_[y * kPlanarWidth + x];
    case Scanout::kPacked8: {
      uint64_t at = uint64_t{y} * mode_.bytes_per_line + x;
      return at < vram_.size() ? vram_[at] : 0;
    }
    default: return 0;
  }
}

void VgaCard::CopyPixels(uint32_t x, uint32_t w, uint32_t dst_y, uint32_t src_y) {
  if (x >= mode_.width || dst_y >= mode_.height || src_y >= mode_.height) return;
  w = std::min<uint32_t>(w, mode_.width - x);
  switch (mode_.scanout) {
    case Scanout::kText: return;
    case Scanout::kCga4:
      for (uint32_t i = 0; i < w; ++i) PutPixel(x + i, dst_y, GetPixel(x + i, src_y));
      return;
    case Scanout::kPlanar16:
      std::memmove(&planar_[dst_y * kPlanarWidth + x], &planar_[src_y * kPlanarWidth + x], w);
      return;
    case Scanout::kPacked8:
    case Scanout::kDirect: {
      uint32_t bytes = (mode_.bits_per_pixel + 7) / 8;
      uint64_t dst = uint64_t{dst_y} * mode_.bytes_per_line + uint64_t{x} * bytes;
      uint64_t src = uint64_t{src_y} * mode_.bytes_per_line + uint64_t{x} * bytes;
      uint64_t n = uint64_t{w} * bytes;
      if (std::max(dst, src) + n <= vram_.size()) std::memmove(&vram_[dst], &vram_[src], n);
      MarkDirty(dst, n);
      return;
    }
  }
}

void VgaCard::RenderInto(ScreenImage& image) const {
  image.width = mode_.width;
  image.height = mode_.height;
  image.rgb.resize(size_t{mode_.width} * mode_.height * 3);
  uint8_t* out = image.rgb.data();
  auto put = [&out](const std::array<uint8_t, 3>& c) {
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out += 3;
  };
  switch (mode_.scanout) {
    case Scanout::kText: {
      // The blink attribute is shown as steady, and the cursor is not drawn.
      const uint8_t* font = FontFor(mode_.char_height);
      uint32_t columns = mode_.width / 8;
      for (uint32_t y = 0; y < mode_.height; ++y) {
        uint32_t row = y / mode_.char_height, line = y % mode_.char_height;
        for (uint32_t column = 0; column < columns; ++column) {
          uint32_t at = (row * columns + column) * 2;
          uint8_t ch = text_[at], attribute = text_[at + 1];
          uint8_t bits = font[ch * mode_.char_height + line];
          auto fg = Rgb(attribute & 0x0F), bg = Rgb((attribute >> 4) & 0x07);
          for (int i = 7; i >= 0; --i) put((bits >> i) & 1 ? fg : bg);
        }
      }
      break;
    }
    case Scanout::kCga4:
    case Scanout::kPlanar16:
      for (uint32_t y = 0; y < mode_.height; ++y) {
        for (uint32_t x = 0; x < mode_.width; ++x) {
          uint8_t c = GetPixel(x, y);
          put(Rgb(mode_.scanout == Scanout::kCga4 ? kCgaColours[c] : c & 15));
        }
      }
      break;
    case Scanout::kPacked8:
    case Scanout::kDirect: {
      std::array<std::array<uint8_t, 3>, 256> colours;
      for (int i = 0; i < 256; ++i) colours[i] = Rgb(static_cast<uint8_t>(i));
      uint32_t bytes = (mode_.bits_per_pixel + 7) / 8;
      uint64_t size = vram_.size();
      uint64_t start = uint64_t{start_y_} * mode_.bytes_per_line + uint64_t{start_x_} * bytes;
      const ColourMasks& m = mode_.masks;
      for (uint32_t y = 0; y < mode_.height; ++y) {
        uint64_t at = (start + uint64_t{y} * mode_.bytes_per_line) % size;
        if (bytes == 1 && at + mode_.width <= size) {
          // The common row: one byte a pixel, not reaching the end of video memory.
          const uint8_t* row = vram_.data() + at;
          uint8_t* to = out;
          for (uint32_t x = 0; x < mode_.width; ++x, to += 3) {
            const std::array<uint8_t, 3>& c = colours[row[x]];
            to[0] = c[0];
            to[1] = c[1];
            to[2] = c[2];
          }
          out = to;
          continue;
        }
        for (uint32_t x = 0; x < mode_.width; ++x) {
          if (bytes == 1) {
            put(colours[vram_[at]]);
            at = at + 1 == size ? 0 : at + 1;
            continue;
          }
          // The display wraps at the end of video memory, as its address counter does.
          uint32_t v = 0;
          for (uint32_t i = 0; i < bytes; ++i) {
            v |= uint32_t{vram_[at]} << (8 * i);
            at = at + 1 == size ? 0 : at + 1;
          }
          put({ExpandField((v >> m.red_pos) & ((1u << m.red_size) - 1), m.red_size),
               ExpandField((v >> m.green_pos) & ((1u << m.green_size) - 1), m.green_size),
               ExpandField((v >> m.blue_pos) & ((1u << m.blue_size) - 1), m.blue_size)});
        }
      }
      break;
    }
  }
}

// A hash of the memory the picture is made from, so that writes straight into the window show.
uint64_t VgaCard::ShownMemoryHash() const {
  uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 0x100000001B3ull;
      h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  };
  switch (mode_.scanout) {
    case Scanout::kText:
      mix(text_.data(), std::min<size_t>(kTextSize, size_t{mode_.width / 8u} *
                                                        (mode_.height / mode_.char_height) * 2));
      break;
    case Scanout::kCga4: mix(text_.data(), 0x4000); break;
    case Scanout::kPlanar16: mix(planar_.data(), planar_.size()); break;
    case Scanout::kPacked8:
    case Scanout::kDirect: {
      uint32_t bytes = (mode_.bits_per_pixel + 7) / 8;
      uint64_t size = vram_.size();
      uint64_t start =
          (uint64_t{start_y_} * mode_.bytes_per_line + uint64_t{start_x_} * bytes) % size;
      uint64_t length =
          std::min<uint64_t>(size, uint64_t{mode_.bytes_per_line} * (mode_.height - 1) +
                                       uint64_t{mode_.width} * bytes);
      uint64_t first = std::min(length, size - start);
      mix(vram_.data() + start, first);
      mix(vram_.data(), length - first);
      break;
    }
  }
  return h;
}

bool VgaCard::UpdateIndexed(IndexedScreen& screen, ScreenChanges& changes) const {
  changes.Clear();
  if (mode_.scanout == Scanout::kDirect) return false;
  for (int i = 0; i < 256; ++i) {
    const std::array<uint8_t, 3> c = Rgb(static_cast<uint8_t>(i));
    const uint32_t colour = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    if (screen.colours[i] != colour) {
      screen.colours[i] = colour;
      changes.colours.set(i);
    }
  }
  const size_t pixels = size_t{mode_.width} * mode_.height;
  if (screen.width != mode_.width || screen.height != mode_.height ||
      screen.pixels.size() != pixels) {
    screen.width = mode_.width;
    screen.height = mode_.height;
    screen.pixels.assign(pixels, 0);
    screen.layout = 0;
    changes.everything = true;
  }
  // What the note of the source is made of: a note of another kind is no note.
  const uint32_t layout = 1 + static_cast<uint32_t>(mode_.scanout) * 256 + mode_.char_height;
  const bool fresh = screen.layout != layout;
  screen.layout = layout;
  switch (mode_.scanout) {
    case Scanout::kPacked8: UpdatePackedRows(screen, changes, fresh); break;
    case Scanout::kPlanar16: UpdatePlanarRows(screen, changes, fresh); break;
    case Scanout::kCga4: UpdateCgaRows(screen, changes, fresh); break;
    case Scanout::kText: UpdateTextRows(screen, changes, fresh); break;
    case Scanout::kDirect: break;
  }
  if (changes.everything) {
    changes.spans.clear();
    changes.colours.set();
  }
  return true;
}

// The indices are the bytes of video memory, shown from the display start; the kept rows are
// compared with memory itself, those in pages written since the copy's last look only.
void VgaCard::UpdatePackedRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const {
  const uint64_t size = vram_.size();
  const uint64_t start = uint64_t{start_y_} * mode_.bytes_per_line + start_x_;
  TakeWindowWrites();
  const Shown shown{start, mode_.bytes_per_line, mode_.width, mode_.height};
  if (fresh || all_dirty_ || screen.keeper != keeper_ || shown != shown_) {
    // Rows shown from elsewhere, or a copy of unknown age: every page is to be looked at.
    static uint64_t keepers = 0;
    if (screen.keeper != keeper_ || screen.keeper == 0) screen.keeper = keeper_ = ++keepers;
    std::fill(dirty_.begin(), dirty_.end(), 1);
    all_dirty_ = false;
    shown_ = shown;
  }
  for (uint32_t y = 0; y < mode_.height; ++y) {
    const uint64_t at = (start + uint64_t{y} * mode_.bytes_per_line) % size;
    if (at + mode_.width <= size) {
      if (AnyDirty(at, mode_.width)) KeepRow(vram_.data() + at, static_cast<int>(y), screen, changes);
      continue;
    }
    // The display wraps at the end of video memory, as its address counter does.
    screen.source.resize(mode_.width);
    for (uint32_t x = 0; x < mode_.width; ++x) screen.source[x] = vram_[(at + x) % size];
    KeepRow(screen.source.data(), static_cast<int>(y), screen, changes);
  }
  // The pages wholly inside the rows shown now hold what the copy holds.
  const uint64_t end = start + uint64_t{mode_.height} * mode_.bytes_per_line;
  if (end <= size) {
    for (uint64_t page = (start + kDirtyPage - 1) / kDirtyPage; page < end / kDirtyPage; ++page) {
      dirty_[page] = 0;
    }
  }
}

// The note is the card's own store as it was; a row that changed is masked to its 16 colours.
void VgaCard::UpdatePlanarRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const {
  const size_t width = mode_.width;
  screen.source.resize(width * mode_.height + width);
  uint8_t* row = screen.source.data() + width * mode_.height;
  for (uint32_t y = 0; y < mode_.height; ++y) {
    const uint8_t* store = planar_.data() + size_t{y} * kPlanarWidth;
    uint8_t* note = screen.source.data() + size_t{y} * width;
    if (!NoteChanged(store, note, width) && !fresh) continue;
    for (size_t x = 0; x < width; ++x) row[x] = store[x] & 15;
    KeepRow(row, static_cast<int>(y), screen, changes);
  }
}

// The note is the interleaved text memory, 80 bytes a line.
void VgaCard::UpdateCgaRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const {
  constexpr size_t kLineBytes = 80;
  const size_t width = mode_.width;
  screen.source.resize(kLineBytes * mode_.height + width);
  uint8_t* row = screen.source.data() + kLineBytes * mode_.height;
  for (uint32_t y = 0; y < mode_.height; ++y) {
    const uint8_t* line = text_.data() + (y & 1) * 0x2000 + (y >> 1) * kLineBytes;
    uint8_t* note = screen.source.data() + size_t{y} * kLineBytes;
    if (!NoteChanged(line, note, kLineBytes) && !fresh) continue;
    for (size_t x = 0; x < width; ++x) row[x] = kCgaColours[(line[x / 4] >> (6 - 2 * (x & 3))) & 3];
    KeepRow(row, static_cast<int>(y), screen, changes);
  }
}

// The note is the character and attribute words of each text row; a row that changed is drawn
// anew, every line of its glyphs.
void VgaCard::UpdateTextRows(IndexedScreen& screen, ScreenChanges& changes, bool fresh) const {
  const uint8_t* font = FontFor(mode_.char_height);
  const uint32_t columns = mode_.width / 8;
  const uint32_t rows = (mode_.height + mode_.char_height - 1) / mode_.char_height;
  const size_t row_bytes = size_t{columns} * 2;
  screen.source.resize(row_bytes * rows + mode_.width);
  uint8_t* pixels = screen.source.data() + row_bytes * rows;
  for (uint32_t row = 0; row < rows && (row + 1) * row_bytes <= kTextSize; ++row) {
    const uint8_t* cells = text_.data() + row * row_bytes;
    uint8_t* note = screen.source.data() + row * row_bytes;
    if (!NoteChanged(cells, note, row_bytes) && !fresh) continue;
    const uint32_t lines =
        std::min<uint32_t>(mode_.char_height, mode_.height - row * mode_.char_height);
    for (uint32_t line = 0; line < lines; ++line) {
      for (uint32_t column = 0; column < columns; ++column) {
        const uint8_t ch = cells[column * 2], attribute = cells[column * 2 + 1];
        const uint8_t bits = font[ch * mode_.char_height + line];
        const uint8_t fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
        for (int i = 0; i < 8; ++i) pixels[column * 8 + i] = (bits >> (7 - i)) & 1 ? fg : bg;
      }
      KeepRow(pixels, static_cast<int>(row * mode_.char_height + line), screen, changes);
    }
  }
}

uint64_t VgaCard::Generation() const {
  return (changes_ * 0x9E3779B97F4A7C15ull) ^ ShownMemoryHash();
}

}  // namespace platform
