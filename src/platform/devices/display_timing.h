#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/devices/card_mode.h"
#include "platform/machine/machine.h"

namespace platform {

// The frame the card scans in a mode, as the input status register (port 3DAh) shows it: bit 0
// while the display is disabled (horizontal or vertical blanking), bit 3 in the vertical retrace.
class DisplayTiming {
 public:
  static constexpr uint8_t kDisplayDisabled = 0x01;
  static constexpr uint8_t kVerticalRetrace = 0x08;

  explicit DisplayTiming(const CardMode& mode) { SetMode(mode); }
  void SetMode(const CardMode& mode);

  // What the register reads at a time of the machine clock.
  uint8_t StatusAt(uint64_t now_us) const { return StatusAtNs((now_us * 1000) % frame_ns()); }
  // The start of the next vertical retrace after `now_us`.
  uint64_t NextRetraceUs(uint64_t now_us) const;
  // What the register reads from now_us on, a step for each of its values (out.size() of them):
  // each value until the first whole microsecond that reads otherwise. The walk's position stays
  // at the start of the step after them, so that a call at the next edge goes on from there.
  void Steps(uint64_t now_us, std::span<PortBus::Step> out);

 private:
  uint64_t frame_ns() const { return line_ns_ * total_lines_; }
  uint8_t StatusAtNs(uint64_t t) const;  // t from the frame's start

  uint64_t line_ns_ = 0;
  uint64_t active_ns_ = 0;  // visible part of a line
  uint32_t total_lines_ = 0, active_lines_ = 0, retrace_start_ = 0, retrace_lines_ = 0;
  // Each step of the frame from its offset to the next one's, the last followed by the next
  // frame's first at the frame's length; and the walk: the frame that began at walk_frame_ns_, at
  // step walk_step_.
  struct ScanStep {
    uint64_t offset_ns;
    uint8_t status;
  };
  std::vector<ScanStep> scan_;
  uint64_t walk_frame_ns_ = 0;
  size_t walk_step_ = 0;
};

}  // namespace platform
