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

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;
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

// The SDL2 window as the host loop's window: the picture with sharp pixels at 4:3, keys by their
// place on the keyboard, the mouse in screen pixels, Alt+Enter for fullscreen, the console bell
// as a tone, and sleeps that end for the window's input (SdlTimer).
//
// Only what changed is presented. With a GPU renderer the changed rectangles go into the texture
// and the renderer shows it whole; where rendering is done on the processor (no GPU, or
// SDL_RENDER_DRIVER=software) the window's own surface takes the changed rectangles, scaled here
// with sharp pixels, and only those go to the window system.
//
// The test switch's watches (host_watch.h) read back what it shows.
class SdlWindow final : public HostWindow {
 public:
  // Starts SDL's video. nullptr with the reason in *error when there is no display to use.
  static std::unique_ptr<SdlWindow> Create(const HostOptions& options, std::string* error);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  HostTimer& timer() override { return timer_; }
  bool InputArrived() const override { return timer_.input_arrived(); }
  bool InputMayWait() override { return timer_.InputMayWait(); }
  bool InputQueued() const override { return timer_.InputQueued(); }
  void Poll(std::vector<HostEvent>& events, uint8_t bios_flags) override;
  void FrameStarts() override;
  bool Open(std::vector<HostEvent>& events) override;
  void Present(const ScreenPicture& picture, bool changed) override;
  void Bell() override { bell_.Ring(); }

  bool ReadBack(const ScreenPicture& picture, bool changed, ScreenImage& image,
                std::string& reason) override;

  SDL_Window* window() const { return window_; }
  // Presents made.
  uint64_t presents() const { return presents_; }
  // Whether the window's own surface is presented (rendering on the processor).
  bool presents_surface() const { return use_surface_; }
  // The window's output rectangles the last present put on the screen.
  const std::vector<PictureRect>& presented() const { return presented_; }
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
  // The size of the window's output in pixels.
  bool OutputSize(int* width, int* height) const;
  // Where the picture goes in the output now.
  PictureRect Picture() const;
  // Takes what changed in the picture into the texture, or notes it for the surface.
  void Upload(const ScreenPicture& picture);
  void Render();
  void Draw();
  void DrawSurface();
  // Screen rectangle `r` scaled into the surface at `place`; the output rectangle it covers.
  PictureRect ScaleIntoSurface(SDL_Surface* surface, const PictureRect& place, const ScreenRect& r);

  SdlTimer timer_;
  SdlBell bell_;
  std::optional<int> asked_scale_;
  int scale_ = 1;
  bool start_fullscreen_ = false;
  bool integer_scale_ = false;
  // Fullscreen made by covering the display with the window, where no window manager does it.
  bool covering_ = false;
  int windowed_x_ = 0;
  int windowed_y_ = 0;
  int windowed_width_ = 0;
  int windowed_height_ = 0;
  std::string title_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool use_surface_ = false;
  const ScreenPicture* picture_ = nullptr;  // the host loop's, shown by the last present
  int screen_width_ = 0;
  int screen_height_ = 0;
  // The surface path: the rectangles changed since the last present, and what the surface holds.
  std::vector<ScreenRect> to_show_;
  bool whole_surface_ = true;
  SDL_Surface* shown_surface_ = nullptr;
  PictureRect shown_place_;
  std::vector<int> column_source_;  // the screen column of each output column of the picture
  std::vector<int> row_source_;
  std::vector<PictureRect> presented_;
  // Show the whole output again (exposed, resized): the last frame, without taking it anew.
  bool redraw_ = false;
  uint64_t presents_ = 0;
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
