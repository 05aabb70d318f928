#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_loop.h"
#include "platform/host/host_options.h"
#include "platform/host/host_window.h"
#include "platform/host/input_script.h"
#include "platform/host/picture_placement.h"
#include "platform/host/screen_picture.h"
#include "platform/host/sdl/sdl_bell.h"
#include "platform/host/sdl/sdl_clock.h"
#include "platform/host/sdl/sdl_presenter.h"

struct SDL_Window;
union SDL_Event;

namespace platform {

// The screen size the window is a multiple of with --scale N.
inline constexpr int kWindowBaseWidth = 640;
inline constexpr int kWindowBaseHeight = 480;

// The largest multiple of 640 x 480 whose window, with the frame the window manager puts round it
// (frame_width across, frame_height down), fits the usable desktop, from 1 to 16; up to 4 pixels
// of frame at each edge may lie beyond it. In the desktop's own units: a HiDPI desktop that counts
// in points gets a window of the same apparent size.
int FittingWindowScale(int usable_width, int usable_height, int frame_width = 0,
                       int frame_height = 0);

// The SDL2 window as the host loop's window: as large a multiple of 640 x 480 as fits the desktop
// with its frame, fullscreen on Alt+Enter (the window itself covers the display where no window
// manager does fullscreen), SDL's events as host events (keys by their place on the keyboard, the
// mouse in screen pixels, closing as quit), the console bell as a tone, sleeps that end for the
// window's input (SdlTimer); the picture is the presenter's (SdlPresenter). The test switch's
// watches (host_watch.h) read back what it shows.
class SdlWindow final : public HostWindow {
 public:
  // Starts SDL's video. nullptr with the reason in *error when there is no display to use.
  static std::unique_ptr<SdlWindow> Create(const HostOptions& options, std::string* error);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  HostTimer& timer() override { return timer_; }
  void Poll(std::vector<HostEvent>& events, uint8_t bios_flags) override;
  void FrameStarts() override;
  bool Open(std::vector<HostEvent>& events) override;
  void Present(const ScreenPicture& picture, bool changed) override;
  void Bell() override { bell_.Ring(); }
  void SetTitle(std::string_view title) override;

  bool ReadBack(const ScreenPicture& picture, bool changed, ScreenImage& image,
                std::string& reason) override;

  SDL_Window* window() const { return window_; }
  uint64_t presents() const { return presenter_ ? presenter_->presents() : 0; }
  bool presents_surface() const { return presenter_ && presenter_->presents_surface(); }
  const std::vector<PictureRect>& presented() const { return presenter_->presented(); }
  const SdlBell& bell() const { return bell_; }

 private:
  explicit SdlWindow(const HostOptions& options);
  void Translate(const SDL_Event& event, std::vector<HostEvent>& events);
  // The mouse at a point of the window, as a move in screen pixels; false before there is a
  // picture to point at.
  bool MouseTo(int window_x, int window_y);
  HostEvent MouseEvent() const;
  // The window's size: --scale or the largest that fits the desktop, with a note when --scale
  // asked for more.
  void ChooseScale();
  void SetFullscreen(bool on);
  bool fullscreen() const;

  SdlTimer timer_;
  SdlBell bell_;
  std::optional<int> asked_scale_;
  int scale_ = 1;
  bool start_fullscreen_ = false;
  bool integer_scale_ = false;
  KeyBindings keys_;
  // Fullscreen made by covering the display with the window, where no window manager does it.
  bool covering_ = false;
  int windowed_x_ = 0;
  int windowed_y_ = 0;
  int windowed_width_ = 0;
  int windowed_height_ = 0;
  std::string program_;  // for the messages
  std::string title_;

  SDL_Window* window_ = nullptr;
  std::unique_ptr<SdlPresenter> presenter_;
  // Alt+Enter was the window's own: the text it typed is dropped.
  bool drop_text_ = false;

  int16_t mouse_x_ = 0;
  int16_t mouse_y_ = 0;
  uint16_t mouse_buttons_ = 0;

};

// The host loop over the SDL window. nullptr with the reason in *error when there is no display.
std::unique_ptr<HostLoop> CreateSdlFrontEnd(const HostOptions& options, InputScript script,
                                            std::string* error);

}  // namespace platform
