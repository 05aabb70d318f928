#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/host/host_watch.h"
#include "platform/host/host_window.h"
#include "platform/host/input_script.h"
#include "platform/host/paced_clock.h"
#include "platform/host/screen_picture.h"
#include "platform/machine/front_end.h"

namespace platform {

// What every front end with a window shares, over its window (HostWindow): the emulated PC held
// to real time (PacedClock), the input script played in real time, the host's keys and mouse to
// the BIOS and the mouse driver, a frame at up to 60 a second with only what changed
// (ScreenPicture), the window opened at the program's first graphics mode, the console text and
// the bell.
//
// Host input goes in at service points: polled every millisecond while the program runs, at once
// when it ended a sleep, and once a second at a frame for the window system's chores. Input the
// host brings before the program's first keyboard read (time 0 of a script or a recording) waits
// for it. Moves of the mouse are taken together; each change of its buttons goes to the driver
// at once, so a quick click is a press and a release.
class HostLoop final : public FrontEnd {
 public:
  static constexpr uint64_t kFrameUs = 16'667;  // at most 60 presents a second
  static constexpr uint64_t kPumpUs = 1'000;
  static constexpr uint64_t kChoresUs = 1'000'000;
  static constexpr uint64_t kPausedLookUs = 50'000;  // how often a pause looks at the host

  HostLoop(std::unique_ptr<HostWindow> window, const HostOptions& options, InputScript script,
           std::vector<std::unique_ptr<HostWatch>> watches = {});

  Clock& clock() override { return clock_; }
  void Service(Machine& machine) override;
  // The script's next event: a wait sleeps no longer (a frame is a service point's business).
  uint64_t NextEventUs() const override { return player_.NextEventUs(); }
  uint64_t NextServiceUs() const override;
  void WaitingForInput(Machine& machine) override;
  void FirstKeyboardRead(Machine& machine) override;
  void Bell() override { window_->Bell(); }
  void ConsoleText(std::string_view text) override;
  void FileWritten(const std::filesystem::path& path) override { window_->OfferFile(path); }

  // Opens the window if a graphics mode has been set, takes the screen and presents it, changed
  // or not (benchmarks and tests).
  void PresentNow(Machine& machine);

  HostWindow& window() { return *window_; }
  const ScreenPicture& picture() const { return picture_; }
  bool window_open() const { return open_; }
  // Changes of the shown screen taken from the display.
  uint64_t renders() const { return renders_; }

 private:
  struct PendingText {
    uint8_t scan_code = 0;
    uint8_t fallback = 0;
  };

  void Poll(Machine& machine);
  void Handle(Machine& machine, const HostEvent& event);
  void KeyDown(Machine& machine, const HostEvent& event);
  // The Pause key: emulated time stands still and the PC sees nothing until a key, which is the
  // host's and not given to the PC; the title says so meanwhile.
  void Pause(Machine& machine);
  void Text(Machine& machine, const std::string& utf8);
  void Push(Machine& machine, uint8_t scan_code, uint8_t character);
  // After a batch of events: a key still waiting for its text goes in, the mouse is reported,
  // and the microsecond is noted as the last one input went in at.
  void EndInput(Machine& machine);
  void ResolvePendingKey(Machine& machine);
  void ReportMouse(Machine& machine);
  void Frame(Machine& machine, uint64_t now_us);
  bool OpenWhenShown(Machine& machine);
  bool UpdatePicture(Machine& machine);
  uint64_t WatchesDueUs() const;
  void ServeWatches(Machine& machine, uint64_t now_us);

  std::unique_ptr<HostWindow> window_;
  std::string title_;
  bool pause_when_inactive_ = false;
  // The key that ended a pause: its release is the host's too.
  PhysicalKey resumed_by_ = PhysicalKey::kNone;
  std::vector<std::unique_ptr<HostWatch>> watches_;
  PacedClock clock_;
  InputPlayer player_;
  ScreenPicture picture_;
  bool open_ = false;
  uint64_t renders_ = 0;

  uint64_t next_frame_us_ = 0;
  uint64_t next_pump_us_ = 0;
  uint64_t next_chores_us_ = 0;
  uint64_t last_service_us_ = kNever;
  uint64_t input_end_us_ = kNever;  // when the host's input last went in
  bool script_started_ = false;
  // Input events that came before the program first read the keyboard.
  std::vector<HostEvent> early_;
  std::vector<HostEvent> events_;

  std::optional<PendingText> pending_;
  bool swallow_text_ = false;
  uint8_t text_scan_code_ = 0;

  int16_t mouse_x_ = 0;
  int16_t mouse_y_ = 0;
  uint16_t mouse_buttons_ = 0;
  bool mouse_moved_ = false;
};

// Console text as the host shows it: on standard output, at once, in order with the host's own
// messages on standard error.
void ShowConsoleText(std::string_view text);

}  // namespace platform
