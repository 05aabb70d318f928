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

// An OpenGL that runs on the processor (no GPU, a virtual machine, a remote X server) costs many
// times more per frame than SDL's own software renderer, in threads of its own.
bool SoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, software)) return true;
  }
  return false;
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
      title_(program_invocation_short_name) {
}

SdlWindow::~SdlWindow() {
  timer_.Watch(nullptr);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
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
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          events.push_back({.kind = HostEvent::Kind::kQuit});
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // A new size is a new surface, drawn whole.
          whole_surface_ = true;
          [[fallthrough]];
        case SDL_WINDOWEVENT_EXPOSED:
          redraw_ = true;
          events.push_back({.kind = HostEvent::Kind::kRedraw});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys let go elsewhere never come back as releases.
          events.push_back({.kind = HostEvent::Kind::kFlags, .mask = kHeldFlags, .bits = 0});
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
      down.key = TranslateKey(keysym.scancode, keysym.sym, keysym.mod);
      down.repeat = repeat;
      down.held = HeldFlags(keysym.mod);
      events.push_back(down);
      break;
    }
    case SDL_KEYUP: {
      const SDL_Keysym& keysym = event.key.keysym;
      HostEvent up{.kind = HostEvent::Kind::kKeyUp};
      up.key = TranslateKey(keysym.scancode, keysym.sym, keysym.mod);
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
  if (screen_width_ == 0 || !window_) return false;
  // Window units are points; on a HiDPI desktop the output has more pixels than that.
  int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
  SDL_GetWindowSize(window_, &window_w, &window_h);
  if (!OutputSize(&output_w, &output_h) || window_w <= 0 || window_h <= 0) return false;
  int x = static_cast<int>(int64_t{window_x} * output_w / window_w);
  int y = static_cast<int>(int64_t{window_y} * output_h / window_h);
  ScreenPoint p = OutputToScreen(x, y, Picture(), screen_width_, screen_height_);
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

void SdlWindow::Present(const ScreenPicture& picture, bool changed) {
  picture_ = &picture;
  if (changed) Upload(picture);
  if (redraw_ || !to_show_.empty()) Draw();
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
  if (window_) {
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool software_asked = asked && std::strcmp(asked, "software") == 0;
    if (!software_asked) {
      // No vertical sync: a present never waits for the host's monitor.
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      SDL_RendererInfo info;
      if (renderer_ && (SDL_GetRendererInfo(renderer_, &info) != 0 ||
                        (info.flags & SDL_RENDERER_SOFTWARE) ||
                        (!(asked && *asked) && SoftwareGl(renderer_)))) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
      }
    }
    if (!renderer_) {
      // On the processor: the window's own surface in the window system's memory, which takes
      // changed rectangles (a surface made through a renderer would be presented whole).
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      SDL_Surface* surface = SDL_GetWindowSurface(window_);
      // Pixels as the picture keeps them: 0x00RRGGBB words, nothing in the top byte.
      use_surface_ = surface && surface->format->format == SDL_PIXELFORMAT_RGB888;
      if (!use_surface_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (!renderer_ && !use_surface_) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: cannot open the window: %s\n", title_.c_str(), SDL_GetError());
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
                 title_.c_str(), *asked_scale_, usable.w, usable.h, scale_);
  }
  // The program draws its own pointer.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  const auto mods = static_cast<uint16_t>(SDL_GetModState());
  events.push_back({.kind = HostEvent::Kind::kFlags,
                    .mask = kLockFlags | kHeldFlags,
                    .bits = static_cast<uint8_t>(LockFlags(mods) | HeldFlags(mods))});
  redraw_ = true;
  return true;
}

void SdlWindow::Upload(const ScreenPicture& picture) {
  picture_ = &picture;
  screen_width_ = picture.width();
  screen_height_ = picture.height();
  if (screen_width_ <= 0 || screen_height_ <= 0) return;
  if (use_surface_) {
    to_show_.insert(to_show_.end(), picture_->damage().begin(), picture_->damage().end());
    // Changes piled up unshown (no surface to draw into) are as good as everything.
    if (picture_->taken_whole() || to_show_.size() > ScreenPicture::kMaxRects) {
      whole_surface_ = true;
      redraw_ = true;
      to_show_.clear();
    }
    return;
  }
  int texture_w = 0, texture_h = 0;
  if (texture_) SDL_QueryTexture(texture_, nullptr, nullptr, &texture_w, &texture_h);
  if (!texture_ || texture_w != screen_width_ || texture_h != screen_height_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 screen_width_, screen_height_);
    if (!texture_) return;
    const SDL_Rect all{0, 0, screen_width_, screen_height_};
    SDL_UpdateTexture(texture_, &all, picture_->pixels(), screen_width_ * 4);
  } else {
    for (const ScreenRect& r : picture_->damage()) {
      const SDL_Rect rect{r.x, r.y, r.width, r.height};
      SDL_UpdateTexture(texture_, &rect, picture_->pixels() + size_t(r.y) * screen_width_ + r.x,
                        screen_width_ * 4);
    }
  }
  redraw_ = true;
}

bool SdlWindow::OutputSize(int* width, int* height) const {
  if (renderer_) return SDL_GetRendererOutputSize(renderer_, width, height) == 0;
  if (!window_) return false;
  SDL_GetWindowSizeInPixels(window_, width, height);
  return true;
}

PictureRect SdlWindow::Picture() const {
  int w = 0, h = 0;
  if (!OutputSize(&w, &h)) return {};
  return PlacePicture(w, h, screen_width_, screen_height_, integer_scale_);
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
  redraw_ = true;
  whole_surface_ = true;
}

// The picture at its place in the output, black round it; the output's size is read anew each
// time, as a resize or fullscreen may have changed it.
void SdlWindow::Render() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (!texture_) return;
  PictureRect picture = Picture();
  SDL_Rect to{picture.x, picture.y, picture.width, picture.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &to);
}

void SdlWindow::Draw() {
  if (use_surface_) {
    DrawSurface();
    return;
  }
  if (!renderer_) return;
  Render();
  SDL_RenderPresent(renderer_);
  ++presents_;
  redraw_ = false;
  int w = 0, h = 0;
  OutputSize(&w, &h);
  presented_.assign(1, PictureRect{0, 0, w, h});
}

namespace {

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

PictureRect SdlWindow::ScaleIntoSurface(SDL_Surface* surface, const PictureRect& place,
                                          const ScreenRect& r) {
  const int64_t sw = screen_width_, sh = screen_height_;
  // The output pixels whose screen pixel, as OutputToScreen finds it, lies in r.
  const int x0 = static_cast<int>(CeilDiv(int64_t{r.x} * place.width, sw));
  const int x1 = static_cast<int>(CeilDiv(int64_t{r.x + r.width} * place.width, sw));
  const int y0 = static_cast<int>(CeilDiv(int64_t{r.y} * place.height, sh));
  const int y1 = static_cast<int>(CeilDiv(int64_t{r.y + r.height} * place.height, sh));
  const uint32_t* picture = picture_->pixels();
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const uint32_t* previous = nullptr;
  for (int y = y0; y < y1; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(base + size_t(place.y + y) * surface->pitch) + place.x;
    const int source = row_source_[y];
    // A screen row shown on several output rows is scaled once and copied.
    if (previous && row_source_[y - 1] == source) {
      std::memcpy(out + x0, previous + x0, size_t(x1 - x0) * 4);
    } else {
      const uint32_t* in = picture + size_t(source) * screen_width_;
      if (place.width == 2 * screen_width_) {
        // Twice across, the default window's scale: each pixel a pair of words.
        for (int x = x0 / 2; x < x1 / 2; ++x) {
          const uint64_t pair = in[x] | (uint64_t{in[x]} << 32);
          std::memcpy(out + 2 * x, &pair, 8);
        }
      } else {
        for (int x = x0; x < x1; ++x) out[x] = in[column_source_[x]];
      }
    }
    previous = out;
  }
  return {place.x + x0, place.y + y0, x1 - x0, y1 - y0};
}

// The changed rectangles scaled into the window's surface and handed to the window system; the
// whole surface, bars and all, when it is new or the picture's place in it moved.
void SdlWindow::DrawSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || screen_width_ <= 0 || screen_height_ <= 0) return;
  const PictureRect place =
      PlacePicture(surface->w, surface->h, screen_width_, screen_height_, integer_scale_);
  const bool whole = whole_surface_ || surface != shown_surface_ || !(place == shown_place_) ||
                     int(column_source_.size()) != place.width ||
                     int(row_source_.size()) != place.height;
  if (!whole && to_show_.empty() && !redraw_) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  presented_.clear();
  if (whole) {
    column_source_.resize(std::max(0, place.width));
    row_source_.resize(std::max(0, place.height));
    for (int x = 0; x < place.width; ++x) {
      column_source_[x] = static_cast<int>(int64_t{x} * screen_width_ / place.width);
    }
    for (int y = 0; y < place.height; ++y) {
      row_source_[y] = static_cast<int>(int64_t{y} * screen_height_ / place.height);
    }
    SDL_FillRect(surface, nullptr, 0);
    ScaleIntoSurface(surface, place, {0, 0, screen_width_, screen_height_});
    presented_.push_back({0, 0, surface->w, surface->h});
  } else if (!to_show_.empty()) {
    for (const ScreenRect& r : to_show_) presented_.push_back(ScaleIntoSurface(surface, place, r));
  } else {
    presented_.push_back({0, 0, surface->w, surface->h});  // shown again as it is
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  std::vector<SDL_Rect> rects;
  rects.reserve(presented_.size());
  for (const PictureRect& r : presented_) rects.push_back({r.x, r.y, r.width, r.height});
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  // SDL's X11 surface waits for the server after putting the picture.
  timer_.ServerAnswered();
  ++presents_;
  shown_surface_ = surface;
  shown_place_ = place;
  whole_surface_ = false;
  to_show_.clear();
  redraw_ = false;
}

bool SdlWindow::ReadBack(const ScreenPicture& picture, bool changed, ScreenImage& image,
                         std::string& reason) {
  timer_.RequestsMade();
  if (changed) Upload(picture);
  if (use_surface_) {
    DrawSurface();
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || SDL_MUSTLOCK(surface)) {
      reason = "no surface to read";
      return false;
    }
    image.width = surface->w;
    image.height = surface->h;
    image.rgb.resize(size_t(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    const auto* pixels = static_cast<const uint8_t*>(surface->pixels);
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * surface->pitch);
      for (int x = 0; x < surface->w; ++x, out += 3) {
        out[0] = static_cast<uint8_t>(row[x] >> 16);
        out[1] = static_cast<uint8_t>(row[x] >> 8);
        out[2] = static_cast<uint8_t>(row[x]);
      }
    }
    return true;
  }
  Render();
  if (SDL_GetRendererOutputSize(renderer_, &image.width, &image.height) != 0) {
    reason = SDL_GetError();
    return false;
  }
  image.rgb.resize(size_t(image.width) * image.height * 3);
  const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24,
                                         image.rgb.data(), image.width * 3) == 0;
  if (!read) reason = SDL_GetError();
  SDL_RenderPresent(renderer_);
  ++presents_;
  redraw_ = false;
  return read;
}

}  // namespace platform
