// One frame of the maze game as the main loop draws it: the ray-cast view, the HUD with the
// flip, and the next page's background (the star sky from EMS, the floor). Set against the same
// frame drawn natively (the game's own ray march and bar arithmetic, every span stored straight
// into a host 640 x 480 buffer, no machine: a bar's short rows inline, longer ones by memset and
// memcpy) and against its memory traffic alone (the native frame's spans replayed with the same
// stores). Levels 0 and 8, a near wall and a long corridor,
// column widths 16 and 1. Before it is timed, the native frame is checked against the page the
// game drew.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/devices/pc.h"
#include "platform/devices/vga_card.h"
#include "platform/machine/machine.h"
#include "platform/runtime/rounding.h"
#include "support/figures.h"
#include "support/native_shading.h"
#include "svga/svga.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Viewpoint {
  const char* name;
  int16_t level;
  double x, y;
  int16_t heading;
};
// Inside the shipped levels: a wall a step ahead, and the longest view down a corridor.
constexpr Viewpoint kViewpoints[] = {
    {"level0_near_wall", 0, 2, 2, 0},
    {"level0_corridor", 0, 6, 18, 90},
    {"level8_near_wall", 8, 3, 24, 270},
    {"level8_corridor", 8, 21, 1, 90},
};

// What the frame needs from the machine, copied once: the sky bitmap, the map image, the glyphs.
struct FrameData {
  std::vector<uint8_t> sky;  // 641 x 241
  uint16_t map_width = 0, map_height = 0;
  std::vector<uint8_t> map;
  std::vector<uint8_t> glyphs;  // 256 glyphs of font_height rows
  uint16_t font_height = 0;
};

// The C library's memset and memcpy, called as such: the compiler would put its own inline
// string stores in place of some calls, slower for these sizes than the library's.
void* (*volatile host_memset)(void*, int, size_t) = std::memset;
void* (*volatile host_memcpy)(void*, const void*, size_t) = std::memcpy;

// A span the native frame stored: row, first column, length, and the bytes (for the traffic
// replay: a fill value, or where a copy came from); a fill may be the same span on `rows` rows
// one below the other (a bar).
struct Span {
  uint8_t* to;
  const uint8_t* from;  // nullptr: a fill
  uint32_t count;
  uint8_t value;
  uint32_t rows = 1;
};

// `rows` rows of `count` bytes of one colour, a page's row apart, as the fastest plain code
// stores them: a bar's short rows (16 bytes and fewer) inline in a few overlapping stores chosen
// once for the bar, as the video layer stores them; longer rows by the library's memset.
void FillRows(uint8_t* to, uint8_t value, uint32_t count, uint32_t rows) {
  if (count > 16) {
    for (uint32_t r = 0; r < rows; ++r) host_memset(to + r * kWidth, value, count);
  } else {
    video::internal::FillRowsOf(to, kWidth, value, count, rows);
  }
}

// The frame drawn by the host alone, with the game's arithmetic and the layer's clipping rules.
class NativeFrame {
 public:
  explicit NativeFrame(const FrameData& data) : data_(data), page_(kWidth * kHeight) {}
  uint8_t* page() { return page_.data(); }
  std::vector<Span>* log = nullptr;

  // A bar: rows y1..y2 (ordered) of columns x1..x2, clipped once.
  void Bar(int32_t x1, int32_t x2, int32_t y1, int32_t y2, uint8_t colour) {
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, kWidth - 1);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, kHeight - 1);
    if (x1 > x2 || y1 > y2) return;
    uint8_t* to = &page_[y1 * kWidth + x1];
    const uint32_t count = static_cast<uint32_t>(x2 - x1 + 1);
    const uint32_t rows = static_cast<uint32_t>(y2 - y1 + 1);
    FillRows(to, colour, count, rows);
    if (log) log->push_back({to, nullptr, count, colour, rows});
  }
  void Plot(int32_t x, int32_t y, uint8_t colour) {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
    page_[y * kWidth + x] = colour;
    if (log) log->push_back({&page_[y * kWidth + x], nullptr, 1, colour});
  }
  void Copy(int32_t y, int32_t x, const uint8_t* from, uint32_t count) {
    host_memcpy(&page_[y * kWidth + x], from, count);
    if (log) log->push_back({&page_[y * kWidth + x], from, count, 0});
  }

  void Bars(const game::GameState& s, const game::MazeGrid& grid) {
    const int16_t w = s.ColumnWidth;
    double angle = s.Heading - 30;
    float hit_distance = 0;
    for (float x = 0; x <= 640; x += w) {
      double rx = s.PlayerX;
      double ry = s.PlayerY;
      double sx = std::sin(angle / game::kDegreesPerRadian) / 7;
      double sy = std::cos(angle / game::kDegreesPerRadian) / 7;
      float hit = 0;
      for (;;) {
        rx = rx + sx;
        ry = ry - sy;
        if (hit_distance > 100 || rx < 0 || ry < 0 || rx > game::kGridMax || ry > game::kGridMax) break;
        if (grid.Get(platform::nearest<int16_t>(rx), platform::nearest<int16_t>(ry)) != 0) break;
      }
      rx = rx - sx;
      ry = ry + sy;
      sx = sx / s.FineDivisor;
      sy = sy / s.FineDivisor;
      while (hit == 0) {
        rx = rx + sx;
        ry = ry - sy;
        if (hit_distance > 100 || rx < 0 || ry < 0 || rx > game::kGridMax || ry > game::kGridMax) break;
        if (sx < 0.9f && sy < 0.9f) {
          sx = sx * 1.1f;
          sy = sy * 1.1f;
        }
        int16_t code = grid.Get(platform::nearest<int16_t>(rx), platform::nearest<int16_t>(ry));
        if (code != 0) {
          hit_distance = static_cast<float>(game::RayDistance(s.PlayerX, s.PlayerY, rx, ry));
          const float h = game::BarHeight(hit_distance);
          const int16_t x1 = platform::nearest<int16_t>(x);
          const int16_t x2 = platform::nearest<int16_t>(w - 1 + x);
          int16_t y1 = platform::nearest<int16_t>(240 - h);
          int16_t y2 = platform::nearest<int16_t>(240 + h);
          const uint8_t colour = static_cast<uint8_t>(game::BarColour(code, h, s.ShadingOn));
          if (y1 > y2) std::swap(y1, y2);
          Bar(x1, x2, y1, y2, colour);
          hit = 1;
        }
      }
      angle = angle + s.AngleStep;
    }
  }

  void Text(int32_t x, int32_t y, const std::string& text, uint8_t fg, uint8_t bg) {
    for (unsigned char c : text) {
      for (int r = 0; r < data_.font_height; ++r) {
        const uint8_t bits = data_.glyphs[c * data_.font_height + r];
        for (int col = 0; col < 8; ++col) Plot(x + col, y + r, (bits << col) & 0x80 ? fg : bg);
      }
      x += 8;
    }
  }

  void Line(game::CompassPoint a, game::CompassPoint b, uint8_t colour) {
    int32_t dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    bool x_major = dy < dx;
    int32_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    int32_t step_x = a.x > b.x ? -1 : 1, step_y = a.y > b.y ? -1 : 1;
    int32_t d = 2 * minor - major;
    int32_t x = a.x, y = a.y;
    for (int32_t i = 0; i <= major; ++i) {
      Plot(x, y, colour);
      if (d < 0) {
        d += 2 * minor;
        (x_major ? x : y) += x_major ? step_x : step_y;
      } else {
        d += 2 * (minor - major);
        x += step_x;
        y += step_y;
      }
    }
  }

  void Hud(const game::GameState& s) {
    Text(0, 0, game::HudLine(s.FpsShown, s.ColumnWidth), 4, 0);
    const game::Compass c = game::CompassFor(s.Heading);
    Line(c.tail, c.head, 255);
    Line(c.tail, c.p1, 255);
    Line(c.tail, c.p2, 255);
    Line(c.p1, c.p2, 255);
    Line(c.head, c.q1, 255);
    Line(c.head, c.q2, 255);
    for (int r = 0; r < data_.map_height; ++r) {
      Copy(50 + r, 50, &data_.map[size_t(r) * data_.map_width], data_.map_width);
    }
    Plot(platform::nearest<int16_t>(2 * s.PlayerX + 50), platform::nearest<int16_t>(2 * s.PlayerY + 50),
         255);
  }

  // The floor as the layer shades it.
  void ShadedTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                      int16_t c1, int16_t c2, int16_t c3) {
    bench::NativeShadedTriangle(page_.data(), kWidth, kHeight, x1, y1, x2, y2, x3, y3, c1, c2, c3,
                                [this](uint8_t* row, uint32_t n) {
                                  if (log) log->push_back({row, nullptr, n, row[0]});
                                });
  }

  void Background() {
    host_memset(page_.data(), 0, page_.size());
    if (log) log->push_back({page_.data(), nullptr, static_cast<uint32_t>(page_.size()), 0});
    for (int r = 0; r <= 240; ++r) Copy(r, 0, &data_.sky[size_t(r) * 641], kWidth);
    ShadedTriangle(0, 240, 0, 480, 640, 480, 65, 254, 254);
    ShadedTriangle(640, 240, 0, 240, 640, 480, 65, 65, 254);
  }

  void Frame(const game::GameState& s, const game::MazeGrid& grid) {
    Bars(s, grid);
    Hud(s);
    Background();
  }

 private:
  const FrameData& data_;
  std::vector<uint8_t> page_;
};

// The game on a PC, at the start screen of `v.level` with the player put at the viewpoint.
class Game {
 public:
  Game(const Viewpoint& v, int16_t width, uint32_t granularity_kb) : pc_(Config(granularity_kb)) {
    video::ResetVideoState();
    game::ResetState();
    game::CreateArrays();
    game::State().Level = v.level;
    game::PrepareStartScreen();
    game::GameState& s = game::State();
    s.PageFlag = 0;
    game::SetColumnWidth(width);
    s.FineDivisor = 48;
    s.PlayerX = v.x;
    s.PlayerY = v.y;
    s.Heading = v.heading;
  }
  ~Game() { video::ResetVideoState(); }

  static void Frame() {
    game::RenderView();
    game::DrawHudAndFlip();
  }

  // The page on show, as the card holds it.
  std::vector<uint8_t> ShownPage() {
    const platform::VgaCard& card = *pc_->Find<platform::VgaCard>();
    const uint32_t at = uint32_t{video::VideoState.ShownOriginLine} * kWidth;
    return {card.vram().begin() + at, card.vram().begin() + at + kWidth * kHeight};
  }

  FrameData Data() {
    FrameData d;
    platform::AddressSpace& memory = pc_->memory();
    // The background just painted on the active page holds the sky's rows 0..240 as stored.
    const platform::VgaCard& card = *pc_->Find<platform::VgaCard>();
    const uint32_t at = uint32_t{video::VideoState.OriginLine} * kWidth;
    d.sky.assign(641 * 241, 0);
    for (int r = 0; r <= 240; ++r) {
      std::copy_n(card.vram().begin() + at + r * kWidth, kWidth, d.sky.begin() + r * 641);
    }
    const platform::FarPtr map = game::MapImage();
    d.map_width = static_cast<uint16_t>(memory.ReadWord(map) + 1);
    d.map_height = static_cast<uint16_t>(memory.ReadWord(map + 2) + 1);
    d.map.resize(size_t(d.map_width) * d.map_height);
    memory.CopyOut(map + 4, d.map.data(), static_cast<uint32_t>(d.map.size()));
    d.font_height = video::VideoState.FontHeight;
    d.glyphs.resize(256u * d.font_height);
    for (uint32_t i = 0; i < d.glyphs.size(); ++i) d.glyphs[i] = memory.ReadByte(video::VideoState.FontPtr + i);
    memory.TakeTraffic();
    return d;
  }

 private:
  static platform::MachineConfig Config(uint32_t granularity_kb) {
    platform::MachineConfig config;
    config.data_dir = MAZE_BENCH_DATA_DIR;
    config.granularity_kb = granularity_kb;
    return config;
  }
  platform::ScopedPc pc_;
};

void Measured(benchmark::State& state, Viewpoint v, int16_t width) {
  Game g(v, width, 64);
  for (auto _ : state) Game::Frame();
}

// The native frame, checked once against the page the game showed after the same frame.
bool NativeMatches(const Viewpoint& v, int16_t width, FrameData& data) {
  Game g(v, width, 64);
  Game::Frame();
  data = g.Data();
  NativeFrame native(data);
  native.Background();
  native.Bars(game::State(), game::Grid());
  native.Hud(game::State());
  // The frame drawn first (FpsShown 0) is the one on show now.
  return g.ShownPage() == std::vector<uint8_t>(native.page(), native.page() + kWidth * kHeight);
}

void Native(benchmark::State& state, Viewpoint v, int16_t width) {
  FrameData data;
  if (!NativeMatches(v, width, data)) {
    state.SkipWithError("the native frame differs from the game's");
    return;
  }
  Game g(v, width, 64);  // the game's state, for the arithmetic
  NativeFrame native(data);
  for (auto _ : state) {
    native.Frame(game::State(), game::Grid());
    benchmark::DoNotOptimize(native.page());
    benchmark::ClobberMemory();
  }
}

void Traffic(benchmark::State& state, Viewpoint v, int16_t width) {
  FrameData data;
  if (!NativeMatches(v, width, data)) {
    state.SkipWithError("the native frame differs from the game's");
    return;
  }
  Game g(v, width, 64);
  NativeFrame native(data);
  std::vector<Span> spans;
  native.log = &spans;
  native.Frame(game::State(), game::Grid());
  for (auto _ : state) {
    for (const Span& s : spans) {
      if (s.from) {
        host_memcpy(s.to, s.from, s.count);
      } else {
        FillRows(s.to, s.value, s.count, s.rows);
      }
    }
    benchmark::DoNotOptimize(native.page());
    benchmark::ClobberMemory();
  }
}

const bool kRegistered = [] {
  for (const Viewpoint& v : kViewpoints) {
    for (int16_t width : {16, 1}) {
      const std::string name = std::string("Frame/") + v.name + "/width" + std::to_string(width);
      bench::RegisterPair(
          name, bench::Figure::kTimeAtMost, 1.4,
          [v, width](benchmark::State& s) { Measured(s, v, width); },
          [v, width](benchmark::State& s) { Native(s, v, width); });
      benchmark::RegisterBenchmark((name + "/traffic").c_str(),
                                   [v, width](benchmark::State& s) { Traffic(s, v, width); });
    }
  }
  return true;
}();

}  // namespace
