#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/host/input_script.h"
#include "platform/host/sdl/sdl_bell.h"
#include "platform/host/paced_clock.h"
#include "platform/host/picture_placement.h"
#include "platform/host/screen_picture.h"
#include "platform/host/sdl/sdl_clock.h"
#include "platform/machine/front_end.h"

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

// The SDL2 window: the shown screen at up to 60 frames a second when it changed, keyboard and
// mouse to the BIOS and the mouse driver, the console bell, the emulated PC held to real time
// (PacedClock), and an input script played in real time.
//
// Only what changed is presented (ScreenPicture). With a GPU renderer the changed rectangles go
// into the texture and the renderer shows it whole; where rendering is done on the processor (no
// GPU, or SDL_RENDER_DRIVER=software) the window's own surface takes the changed rectangles,
// scaled here with sharp pixels, and only those go to the window system.
class SdlFrontEnd final : public FrontEnd {
 public:
  static constexpr uint64_t kFrameUs = 16'667;  // at most 60 presents a second
  // Host events are looked at every millisecond while the program runs; a sleep ends for them.
  static constexpr uint64_t kPumpUs = 1'000;
  // Without input, events are still pumped once a second, for SDL's own chores.
  static constexpr uint64_t kChoresUs = 1'000'000;

  // Starts SDL's video. nullptr with the reason in *error when there is no display to use.
  static std::unique_ptr<SdlFrontEnd> Create(const HostOptions& options, InputScript script,
                                             std::string* error);
  ~SdlFrontEnd() override;
  SdlFrontEnd(const SdlFrontEnd&) = delete;
  SdlFrontEnd& operator=(const SdlFrontEnd&) = delete;

  Clock& clock() override { return clock_; }
  void Service(Machine& machine) override;
  // The script's next event or the next frame (which also pauses the bell after its tone),
  // whichever comes first: a wait sleeps no longer.
  uint64_t NextEventUs() const override;
  uint64_t NextServiceUs() const override;
  void WaitingForInput(Machine& machine) override;
  void FirstKeyboardRead(Machine& machine) override;
  void Bell() override { bell_.Ring(); }
  void ConsoleText(std::string_view text) override;

  // Opens the window if a graphics mode has been set, takes the screen and presents it, changed
  // or not (benchmarks and tests).
  void PresentNow(Machine& machine);

  bool window_open() const { return window_ != nullptr; }
  SDL_Window* window() const { return window_; }
  // Presents made, and changes of the shown screen taken from the display.
  uint64_t presents() const { return presents_; }
  uint64_t renders() const { return renders_; }
  const ScreenPicture& picture() const { return picture_; }
  // Whether the window's own surface is presented (rendering on the processor).
  bool presents_surface() const { return use_surface_; }
  // The window's output rectangles the last present put on the screen.
  const std::vector<PictureRect>& presented() const { return presented_; }
  const SdlBell& bell() const { return bell_; }

 private:
  struct Snap {
    uint64_t at_us = 0;
    std::filesystem::path file;
  };
  struct PendingText {
    uint8_t scan_code = 0;
    uint8_t fallback = 0;
    uint8_t fallback_scan = 0;
  };

  SdlFrontEnd(const HostOptions& options, InputScript script);
  void Pump(Machine& machine);
  // After a batch of events: a key still waiting for its text goes in, the mouse is reported,
  // and the microsecond is noted as the last one input went in at.
  void EndInput(Machine& machine);
  void Handle(Machine& machine, const SDL_Event& event);
  void KeyDown(Machine& machine, const SDL_Event& event);
  void KeyUp(Machine& machine, const SDL_Event& event);
  void Text(Machine& machine, const char* utf8);
  void ResolvePendingKey(Machine& machine);
  void Push(Machine& machine, uint8_t scan_code, uint8_t character);
  void SetHeldFlags(Machine& machine, uint16_t mods);
  void MouseTo(int window_x, int window_y);
  void ReportMouse(Machine& machine);
  void Frame(Machine& machine, uint64_t now_us);
  bool OpenWindow(Machine& machine);
  // The window's size: --scale or the largest that fits the desktop, with a note when --scale
  // asked for more.
  void ChooseScale();
  void SetFullscreen(bool on);
  bool fullscreen() const;
  // The size of the window's output in pixels.
  bool OutputSize(int* width, int* height) const;
  // Where the picture goes in the output now.
  PictureRect Picture() const;
  // Takes what changed on the display into the picture, and into the texture with a renderer.
  void Update(Machine& machine);
  void Render();
  void Draw();
  void DrawSurface();
  // Screen rectangle `r` scaled into the surface at `place`; the output rectangle it covers.
  PictureRect ScaleIntoSurface(SDL_Surface* surface, const PictureRect& place, const ScreenRect& r);
  void CaptureWindow(Machine& machine, const std::filesystem::path& file);
  void CaptureDueSnaps(Machine& machine, uint64_t now_us);
  void LogInput(const char* what);

  SdlTimer timer_;
  PacedClock clock_;
  InputPlayer player_;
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
  ScreenPicture picture_;  // kept from present to present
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
  uint64_t next_pump_us_ = 0;
  uint64_t next_chores_us_ = 0;
  uint64_t last_service_us_ = kNever;
  uint64_t input_end_us_ = kNever;  // when the host's input last went in
  // Input events that came before the program first read the keyboard.
  std::vector<SDL_Event> early_;
  static bool ForTheProgram(const SDL_Event& event);
  uint64_t next_frame_us_ = 0;
  uint64_t presents_ = 0;
  uint64_t renders_ = 0;

  std::optional<PendingText> pending_;
  bool swallow_text_ = false;
  uint8_t text_scan_code_ = 0;

  int16_t mouse_x_ = 0;
  int16_t mouse_y_ = 0;
  uint16_t mouse_buttons_ = 0;
  bool mouse_moved_ = false;

  // Script snaps that also capture the window (MAZE_WINDOW_SNAP names the folder).
  std::filesystem::path capture_dir_;
  std::vector<Snap> snaps_;
  size_t next_snap_ = 0;
  bool script_started_ = false;
  uint64_t script_start_us_ = 0;

  // MAZE_WINDOW_INPUT_LOG names a file that gets a line, stamped with the host's monotonic clock,
  // for each host key put into the BIOS buffer and for the first poll after it that finds no key
  // (how the benchmarks see when a key arrived and when the program is ready for the next).
  int input_log_ = -1;
  bool log_next_wait_ = true;
};

}  // namespace platform
