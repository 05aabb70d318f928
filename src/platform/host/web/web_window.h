#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/host/input_script.h"
#include "platform/host/paced_clock.h"
#include "platform/host/web/page_link.h"
#include "platform/machine/display.h"
#include "platform/machine/front_end.h"

namespace platform::web {

// The web page: the program runs in a worker of its own and the page's script, on the browser's
// main thread, shows it. Keys and the mouse come from the page through the link's ring, frames go
// to it at up to 60 a second when the picture changed (only what changed: ScreenPicture's
// rectangles), and so do the bell and the files the program wrote (the screenshot). The emulated
// PC is held to real time (PacedClock) by a timer whose sleeps end when the page sends input; an
// input script plays in real time.
class WebFrontEnd final : public FrontEnd {
 public:
  static constexpr uint64_t kFrameUs = 16'667;  // at most 60 frames a second
  static constexpr int kBellRate = 48'000;       // the bell's samples a second

  WebFrontEnd(PageLink& link, HostTimer& timer, const HostOptions& options, InputScript script);

  Clock& clock() override { return clock_; }
  void Service(Machine& machine) override;
  // The script's next event or the next frame, whichever comes first: a wait sleeps no longer.
  uint64_t NextEventUs() const override;
  // The next of those or the clock's next look at real time, at once when the page sent input.
  uint64_t NextServiceUs() const override;
  void FirstKeyboardRead(Machine& machine) override;
  void Bell() override;
  void ConsoleText(std::string_view text) override;
  void FileWritten(const std::filesystem::path& path) override;

  uint64_t frames() const { return frames_; }
  const FramePublisher& published() const { return publisher_; }
  const ScreenPicture& picture() const { return picture_; }
  const std::string& offered() const { return offered_; }

 private:
  void TakeInput(Machine& machine);
  void KeyDown(Machine& machine, const PageEvent& event);
  void KeyUp(Machine& machine, const PageEvent& event);
  // The held Shift, Ctrl and Alt keys, as the keys seen and the event's modifiers agree.
  void UpdateHeld(Machine& machine, const PageEvent& event);
  void ReportMouse(Machine& machine);
  void Frame(Machine& machine, uint64_t now_us);

  PageLink& link_;
  PacedClock clock_;
  InputPlayer player_;
  FramePublisher publisher_;
  ScreenPicture picture_;  // kept from frame to frame, the page's to copy from
  uint64_t next_frame_us_ = 0;
  uint64_t frames_ = 0;

  uint8_t held_ = 0;  // Shift, Ctrl and Alt bits of the flag byte
  bool left_alt_ = false;
  bool locks_seen_ = false;

  int16_t mouse_x_ = 0;
  int16_t mouse_y_ = 0;
  uint16_t mouse_buttons_ = 0;
  bool mouse_moved_ = false;

  std::string offered_;  // the path of the last file offered, read by the page
  std::vector<int16_t> bell_tone_;
};

}  // namespace platform::web
