#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/host/host_window.h"
#include "platform/host/paced_clock.h"
#include "platform/host/web/page_link.h"

namespace platform::web {

// The web page as the host loop's window: the program runs in a worker of its own and the page's
// script, on the browser's main thread, shows it. Keys and the mouse come from the page through
// the link's ring; frames go to it (only what changed: ScreenPicture's rectangles) once the page
// has taken the last one, and so do the bell and the files the program wrote (the screenshot).
// The timer's sleeps end when the page sends input.
class WebWindow final : public HostWindow {
 public:
  static constexpr int kBellRate = 48'000;  // the bell's samples a second

  WebWindow(PageLink& link, HostTimer& timer, const HostOptions& options);

  HostTimer& timer() override { return timer_; }
  ScreenPicture::Order picture_order() const override { return ScreenPicture::Order::kRgba; }
  void Poll(std::vector<HostEvent>& events, uint8_t bios_flags) override;
  bool Open(std::vector<HostEvent>&) override { return true; }
  // The page copies from the picture itself, which may change only once it has the last frame:
  // what the display changes meanwhile comes with the next one.
  bool ReadyForPicture() const override { return publisher_.PageTookLast(); }
  void Present(const ScreenPicture& picture, bool changed) override;
  void Bell() override;
  void SetTitle(std::string_view title) override;
  void OfferFile(const std::filesystem::path& path) override;

  uint64_t frames() const { return frames_; }
  const FramePublisher& published() const { return publisher_; }
  const std::string& offered() const { return offered_; }
  const std::string& title() const { return title_; }

 private:
  void KeyDown(std::vector<HostEvent>& events, const PageEvent& event, uint8_t& bios_flags);
  void KeyUp(std::vector<HostEvent>& events, const PageEvent& event);
  // The held Shift, Ctrl and Alt keys, as the keys seen and the event's modifiers agree.
  uint8_t UpdateHeld(const PageEvent& event);

  PageLink& link_;
  HostTimer& timer_;
  FramePublisher publisher_;
  uint64_t frames_ = 0;

  uint8_t held_ = 0;  // Shift, Ctrl and Alt bits of the flag byte
  bool left_alt_ = false;
  bool locks_seen_ = false;

  std::string offered_;  // the path of the last file offered, read by the page
  std::string title_;    // the last title, read by the page
  KeyBindings keys_;
  std::vector<int16_t> bell_tone_;
};

}  // namespace platform::web
