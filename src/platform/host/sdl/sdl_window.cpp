#include "platform/host/sdl/sdl_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/sdl/sdl_keys.h"
#include "platform/host/sdl/x11_fullscreen.h"

namespace platform {
namespace {

constexpr int kMinWindowWidth = 320;
// The mouse driver's button bits.
constexpr uint16_t kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 4;
constexpr int kMinWindowHeight = 240;

uint16_t ButtonBit(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return kMouseLeft;
    case SDL_BUTTON_RIGHT:
      return kMouseRight;
    case SDL_BUTTON_MIDDLE:
      return kMouseMiddle;
    default:
      return 0;
  }
}

bool IsEnter(SDL_Scancode code) {
  return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
}

// The video drivers SDL is to try, unless the user named them in SDL_VIDEODRIVER: X11 wherever
// an X server is named (Debian's SDL can crash starting its Wayland driver, and a Wayland desktop
// has Xwayland), Wayland only where a compositor alone is.
std::string PreferredVideoDrivers(bool x_display, bool wayland_display) {
  if (x_display) return wayland_display ? "x11,wayland" : "x11";
  return wayland_display ? "wayland" : "";
}

// What a crash in SDL's video start leaves on standard error. A signal handler may only write,
// so the text is made before the start.
std::array<char, 512> crash_message;
size_t crash_message_length = 0;
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::array<struct sigaction, kCrashSignals.size()> handlers_before;

extern "C" void VideoStartCrashed(int signal) {
  ssize_t written = write(STDERR_FILENO, crash_message.data(), crash_message_length);
  (void)written;
  // The handler that was there before (the default one: the crash and its core dump, or a
  // sanitizer's report) takes the same signal when this one returns.
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == signal) sigaction(signal, &handlers_before[i], nullptr);
  }
  raise(signal);
}

// SDL's video start, with a word on standard error, naming the drivers tried, should it crash.
bool StartVideo(const std::string& drivers) {
  std::snprintf(crash_message.data(), crash_message.size(),
                "%s: SDL crashed starting its video driver (%s); SDL_VIDEODRIVER=x11 with an X "
                "server (Xwayland) may work, or --headless runs without a window\n",
                program_invocation_short_name, drivers.c_str());
  crash_message_length = std::strlen(crash_message.data());
  struct sigaction guard {};
  guard.sa_handler = VideoStartCrashed;
  sigemptyset(&guard.sa_mask);
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &guard, &handlers_before[i]);
  }
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &handlers_before[i], nullptr);
  }
  return started;
}

}  // namespace


int FittingWindowScale(int usable_width, int usable_height, int frame_width, int frame_height) {
  // A thin border may hang over the desktop's edge (1280 x 960 in a frame a pixel wide still suits
  // a 1280 x 1024 desktop); a title bar may not.
  constexpr int kOverhang = 2 * 4;
  frame_width = std::max(0, frame_width - kOverhang);
  frame_height = std::max(0, frame_height - kOverhang);
  int n = std::min((usable_width - frame_width) / kWindowBaseWidth,
                   (usable_height - frame_height) / kWindowBaseHeight);
  return std::clamp(n, kHostMinScale, kHostMaxScale);
}

std::unique_ptr<SdlWindow> SdlWindow::Create(const HostOptions& options, std::string* error) {
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? value : nullptr;
  };
  const bool driver_asked = named("SDL_VIDEODRIVER") != nullptr;
  const bool display_named = named("DISPLAY") || named("WAYLAND_DISPLAY");
  if (!driver_asked && !display_named) {
    *error =
        "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "use --headless to run without one";
    return nullptr;
  }
  std::string drivers;
  if (driver_asked) {
    drivers = named("SDL_VIDEODRIVER");
  } else {
    drivers = PreferredVideoDrivers(named("DISPLAY"), named("WAYLAND_DISPLAY"));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (!StartVideo(drivers)) {
    *error = "cannot open a window: no display (SDL's video driver " + drivers + ": " +
             SDL_GetError() + "); use --headless to run without one";
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; only someone who asks for one gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver_asked && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char* name = named("DISPLAY") ? named("DISPLAY") : named("WAYLAND_DISPLAY");
    *error = std::string("cannot open a window: display ") + name +
             " cannot be reached; use --headless to run without one";
    return nullptr;
  }
  return std::unique_ptr<SdlWindow>(new SdlWindow(options));
}

std::unique_ptr<HostLoop> CreateSdlFrontEnd(const HostOptions& options, InputScript script,
                                            std::string* error) {
  std::unique_ptr<SdlWindow> window = SdlWindow::Create(options, error);
  if (!window) return nullptr;
  std::vector<std::unique_ptr<HostWatch>> watches = WatchesFromEnvironment(script);
  return std::make_unique<HostLoop>(std::move(window), options, std::move(script),
                                    std::move(watches));
}

SdlWindow::SdlWindow(const HostOptions& options)
    : asked_scale_(options.scale),
      start_fullscreen_(options.fullscreen),
      integer_scale_(options.integer_scale),
      keys_(options.keys),
      program_(program_invocation_short_name),
      title_(program_) {
}

SdlWindow::~SdlWindow() {
  timer_.Watch(nullptr);
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::Poll(std::vector<HostEvent>& events, uint8_t) {
  timer_.InputTaken();
  // Handling events may ask things of the window system (fullscreen, the window's size).
  timer_.RequestsMade();
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    Translate(event, events);
  }
  drop_text_ = false;
}

void SdlWindow::Translate(const SDL_Event& event, std::vector<HostEvent>& events) {
  switch (event.type) {
    case SDL_QUIT:
      events.push_back({.kind = HostEvent::Kind::kQuit});
      break;
    case SDL_WINDOWEVENT:
      if (!presenter_) break;  // events of a window that is not (yet) this one's
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          events.push_back({.kind = HostEvent::Kind::kQuit});
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // A new size is a new surface, drawn whole.
          presenter_->Invalidate(true);
          events.push_back({.kind = HostEvent::Kind::kRedraw});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          presenter_->Invalidate(false);
          events.push_back({.kind = HostEvent::Kind::kRedraw});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys let go elsewhere never come back as releases.
          events.push_back({.kind = HostEvent::Kind::kFlags, .mask = kHeldFlags, .bits = 0});
          events.push_back({.kind = HostEvent::Kind::kInactive});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          events.push_back({.kind = HostEvent::Kind::kFlags,
                            .mask = kHeldFlags,
                            .bits = HeldFlags(static_cast<uint16_t>(SDL_GetModState()))});
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      const bool repeat = event.key.repeat != 0;
      drop_text_ = false;
      if (IsEnter(keysym.scancode) && (keysym.mod & KMOD_ALT) && !(keysym.mod & KMOD_CTRL)) {
        drop_text_ = true;
        events.push_back(
            {.kind = HostEvent::Kind::kFlags, .mask = kHeldFlags, .bits = HeldFlags(keysym.mod)});
        if (!repeat && window_) {
          SetFullscreen(!fullscreen());
          events.push_back({.kind = HostEvent::Kind::kRedraw});
        }
        break;
      }
      HostEvent down{.kind = HostEvent::Kind::kKeyDown};
      down.key = TranslateKey(keysym.scancode, keysym.sym, keysym.mod, keys_);
      down.physical = static_cast<PhysicalKey>(keysym.scancode);
      down.repeat = repeat;
      down.held = HeldFlags(keysym.mod);
      events.push_back(down);
      break;
    }
    case SDL_KEYUP: {
      const SDL_Keysym& keysym = event.key.keysym;
      HostEvent up{.kind = HostEvent::Kind::kKeyUp};
      up.key = TranslateKey(keysym.scancode, keysym.sym, keysym.mod, keys_);
      up.physical = static_cast<PhysicalKey>(keysym.scancode);
      up.held = HeldFlags(keysym.mod);
      events.push_back(up);
      break;
    }
    case SDL_TEXTINPUT:
      if (drop_text_) {
        drop_text_ = false;
        break;
      }
      events.push_back({.kind = HostEvent::Kind::kText, .text = event.text.text});
      break;
    case SDL_MOUSEMOTION:
      if (MouseTo(event.motion.x, event.motion.y)) events.push_back(MouseEvent());
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint16_t bit = ButtonBit(event.button.button);
      MouseTo(event.button.x, event.button.y);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        mouse_buttons_ |= bit;
      } else {
        mouse_buttons_ &= static_cast<uint16_t>(~bit);
      }
      events.push_back(MouseEvent());
      break;
    }
    default:
      break;
  }
}

bool SdlWindow::MouseTo(int window_x, int window_y) {
  ScreenPoint p;
  if (!presenter_ || !presenter_->ToScreen(window_x, window_y, p)) return false;
  mouse_x_ = p.x;
  mouse_y_ = p.y;
  return true;
}

HostEvent SdlWindow::MouseEvent() const {
  HostEvent mouse{.kind = HostEvent::Kind::kMouse};
  mouse.x = mouse_x_;
  mouse.y = mouse_y_;
  mouse.buttons = mouse_buttons_;
  return mouse;
}

void SdlWindow::FrameStarts() {
  timer_.RequestsMade();
  bell_.Idle();
}

void SdlWindow::SetTitle(std::string_view title) {
  title_ = title;
  if (window_) SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlWindow::Present(const ScreenPicture& picture, bool changed) {
  if (changed) presenter_->Upload(picture);
  presenter_->Show();
}

bool SdlWindow::ReadBack(const ScreenPicture& picture, bool changed, ScreenImage& image,
                         std::string& reason) {
  timer_.RequestsMade();
  if (changed) presenter_->Upload(picture);
  return presenter_->ReadBack(image, reason);
}

void SdlWindow::ChooseScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    scale_ = asked_scale_.value_or(kHostMinScale);
    return;
  }
  int frame_w = 0, frame_h = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window_ && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
    frame_w = left + right;
    frame_h = top + bottom;
  }
  const int fits = FittingWindowScale(usable.w, usable.h, frame_w, frame_h);
  scale_ = std::min(asked_scale_.value_or(kHostMaxScale), fits);
}

bool SdlWindow::Open(std::vector<HostEvent>& events) {
  ChooseScale();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Hidden until it has its place: fullscreen or not, and the size that fits.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kWindowBaseWidth * scale_, kWindowBaseHeight * scale_, flags);
  if (window_) presenter_ = std::make_unique<SdlPresenter>(timer_, integer_scale_);
  if (!window_ || !presenter_->Start(window_)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: cannot open the window: %s\n", program_.c_str(), SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
  timer_.Watch(window_);
  if (start_fullscreen_) SetFullscreen(true);
  SDL_ShowWindow(window_);
  // The window manager's frame is known once the window is shown and its events are in: a window
  // that fits only without it gets the next size down. The events stay queued for Pump.
  SDL_PumpEvents();
  const int first_scale = scale_;
  ChooseScale();
  if (scale_ != first_scale) {
    if (covering_) {
      windowed_width_ = kWindowBaseWidth * scale_;
      windowed_height_ = kWindowBaseHeight * scale_;
    } else {
      SDL_SetWindowSize(window_, kWindowBaseWidth * scale_, kWindowBaseHeight * scale_);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  if (asked_scale_ && *asked_scale_ > scale_) {
    SDL_Rect usable{};
    SDL_GetDisplayUsableBounds(0, &usable);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: --scale %d does not fit the %d x %d desktop; using %d\n",
                 program_.c_str(), *asked_scale_, usable.w, usable.h, scale_);
  }
  // The program draws its own pointer.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  const auto mods = static_cast<uint16_t>(SDL_GetModState());
  events.push_back({.kind = HostEvent::Kind::kFlags,
                    .mask = kLockFlags | kHeldFlags,
                    .bits = static_cast<uint8_t>(LockFlags(mods) | HeldFlags(mods))});
  return true;
}

bool SdlWindow::fullscreen() const {
  return covering_ || (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0);
}

void SdlWindow::SetFullscreen(bool on) {
  if (!window_ || on == fullscreen()) return;
  if (on && !WindowSystemDoesFullscreen(window_)) {
    // Nobody would answer SDL's request: the window itself covers its display, and gets its old
    // place and size back on the way out.
    SDL_Rect display;
    const int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayBounds(index, &display) != 0) return;
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_RaiseWindow(window_);
    covering_ = true;
  } else if (!on && covering_) {
    SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
    covering_ = false;
  } else {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  presenter_->Invalidate(true);
}

}  // namespace platform
