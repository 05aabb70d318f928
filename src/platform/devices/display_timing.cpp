#include "platform/devices/display_timing.h"

#include <algorithm>

namespace platform {
namespace {

// The 25.175 MHz dot clock: 800 dots a line, 640 of them visible.
constexpr uint64_t kVgaLineNs = 31778;
constexpr uint32_t kVga70HzLines = 449;
constexpr uint64_t kFrame60HzNs = 16683000;

}  // namespace

// Modes of 200, 350 and 400 lines scan at 70 Hz (200 lines twice each), the others at 60 Hz, with
// the vertical retrace a quarter into the blanking and two lines long. The status changes only
// where a line or its visible part begins or ends: those are the scan's steps.
void DisplayTiming::SetMode(const CardMode& mode) {
  if (mode.vga_timing_70hz) {
    line_ns_ = kVgaLineNs;
    total_lines_ = kVga70HzLines;
    active_lines_ = mode.height == 350 ? 350 : 400;
  } else {
    uint32_t scanned = mode.height < 400 ? 2u * mode.height : mode.height;
    active_lines_ = std::max<uint32_t>(scanned, 1);
    total_lines_ = active_lines_ * 525 / 480;
    line_ns_ = kFrame60HzNs / total_lines_;
  }
  retrace_start_ = active_lines_ + (total_lines_ - active_lines_) / 4;
  retrace_lines_ = 2;
  active_ns_ = line_ns_ * 8 / 10;

  scan_.clear();
  for (uint64_t line = 0; line < total_lines_; ++line) {
    for (uint64_t at : {line * line_ns_, line * line_ns_ + active_ns_}) {
      const uint8_t status = StatusAtNs(at);
      if (scan_.empty() || scan_.back().status != status) scan_.push_back({at, status});
    }
  }
  // The next frame's first step ends the last one.
  scan_.push_back({frame_ns(), scan_.front().status});
  walk_frame_ns_ = 0;
  walk_step_ = 0;
}

uint8_t DisplayTiming::StatusAtNs(uint64_t t) const {
  uint64_t line = t / line_ns_;
  uint64_t dot = t % line_ns_;
  uint8_t status = 0;
  if (line >= active_lines_ || dot >= active_ns_) status |= kDisplayDisabled;
  if (line >= retrace_start_ && line < retrace_start_ + retrace_lines_) status |= kVerticalRetrace;
  return status;
}

uint64_t DisplayTiming::NextRetraceUs(uint64_t now_us) const {
  const uint64_t frame = frame_ns();
  uint64_t at = now_us * 1000;
  uint64_t retrace = at - at % frame + retrace_start_ * line_ns_;
  if (retrace <= at) retrace += frame;
  return (retrace + 999) / 1000;
}

void DisplayTiming::Steps(uint64_t now_us, std::span<PortBus::Step> out) {
  const uint64_t frame = frame_ns();
  const ScanStep* scan = scan_.data();
  const size_t steps = scan_.size() - 1;
  auto next = [&](uint64_t& f, size_t& i) {
    if (++i == steps) {
      i = 0;
      f += frame;
    }
  };
  auto end_of = [&](uint64_t f, size_t i) { return f + scan[i + 1].offset_ns; };
  // The walk in locals: the steps written to `out` could otherwise alias it.
  uint64_t f = walk_frame_ns_;
  size_t i = walk_step_;
  const uint64_t t = now_us * 1000;
  if (t < f + scan[i].offset_ns || t >= f + 2 * frame) {
    // Not from the last call on: found afresh.
    f = t - t % frame;
    const uint64_t offset = t - f;
    auto after = std::upper_bound(scan, scan + steps, offset,
                                  [](uint64_t o, const ScanStep& s) { return o < s.offset_ns; });
    i = static_cast<size_t>(after - scan) - 1;
  }
  while (t >= end_of(f, i)) next(f, i);
  // Each status on to the first whole microsecond that reads otherwise, which begins the next.
  for (PortBus::Step& step : out) {
    const uint8_t status = scan[i].status;
    uint64_t us;
    do {
      us = (end_of(f, i) + 999) / 1000;
      next(f, i);
      while (us * 1000 >= end_of(f, i)) next(f, i);
    } while (scan[i].status == status);
    step = {us, status};
  }
  walk_frame_ns_ = f;
  walk_step_ = i;
}

}  // namespace platform
