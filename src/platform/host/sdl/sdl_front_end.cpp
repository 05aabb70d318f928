#include "platform/host/sdl/sdl_front_end.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/host/png_writer.h"
#include "platform/host/sdl/sdl_keys.h"
#include "platform/host/sdl/x11_fullscreen.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kInsertScan = 0x52;
constexpr uint8_t kLockFlags = kFlagScrollLock | kFlagNumLock | kFlagCapsLock;
constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 240;

uint8_t ReadFlags(const Machine& machine) {
  return machine.memory().ReadByte({KeyboardBios::kShiftFlags, Machine::kBiosDataSegment});
}

uint16_t ButtonBit(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return MouseDriver::kLeftButton;
    case SDL_BUTTON_RIGHT:
      return MouseDriver::kRightButton;
    case SDL_BUTTON_MIDDLE:
      return MouseDriver::kMiddleButton;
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

// RGB bytes to 0x00RRGGBB words, four bytes loaded at a time; the last pixel of the image has no
// fourth byte after it.
void CopyToXrgb(const ScreenImage& image, uint8_t* out, int pitch) {
  static_assert(std::endian::native == std::endian::little);
  const uint8_t* in = image.rgb.data();
  const size_t width = static_cast<size_t>(image.width);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + size_t(y) * pitch);
    const bool last_row = y == image.height - 1;
    const size_t fast = last_row ? width - 1 : width;
    const uint8_t* p = in;
    for (size_t x = 0; x < fast; ++x, p += 3) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      row[x] = __builtin_bswap32(v) >> 8;
    }
    if (last_row) row[width - 1] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    in += width * 3;
  }
}

}  // namespace

// Read by the leak checker of the sanitizer builds only: D-Bus, which SDL starts for the screen
// saver and input methods, keeps a buffer of its connection until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Nor does it count them on standard error at the end, which a player's run keeps clean.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

LogicalSize LogicalSizeFor(int screen_width, int screen_height) {
  if (screen_width <= 0 || screen_height <= 0) return {kWindowBaseWidth, kWindowBaseHeight};
  return {screen_width, std::max(1, screen_width * 3 / 4)};
}

PictureRect PlacePicture(int output_width, int output_height, int screen_width, int screen_height,
                         bool whole_multiples) {
  if (output_width <= 0 || output_height <= 0) return {};
  const LogicalSize area = LogicalSizeFor(screen_width, screen_height);
  const int64_t lw = area.width, lh = area.height, ow = output_width, oh = output_height;
  if (whole_multiples) {
    const int64_t n = std::min(ow / lw, oh / lh);
    if (n >= 1) {
      return {static_cast<int>((ow - n * lw) / 2), static_cast<int>((oh - n * lh) / 2),
              static_cast<int>(n * lw), static_cast<int>(n * lh)};
    }
  }
  if (ow * lh >= oh * lw) {
    // Wider than the tube: full height, bars left and right.
    const int w = static_cast<int>((oh * lw + lh / 2) / lh);
    return {(output_width - w) / 2, 0, w, output_height};
  }
  const int h = static_cast<int>((ow * lh + lw / 2) / lw);
  return {0, (output_height - h) / 2, output_width, h};
}

ScreenPoint OutputToScreen(int output_x, int output_y, const PictureRect& picture,
                           int screen_width, int screen_height) {
  auto along = [](int at, int start, int length, int pixels) {
    if (length <= 0 || pixels <= 0) return 0;
    const int64_t inside = std::clamp<int64_t>(at - start, 0, length - 1);
    return static_cast<int>(inside * pixels / length);
  };
  return {static_cast<int16_t>(along(output_x, picture.x, picture.width, screen_width)),
          static_cast<int16_t>(along(output_y, picture.y, picture.height, screen_height))};
}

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

std::unique_ptr<SdlFrontEnd> SdlFrontEnd::Create(const HostOptions& options, InputScript script,
                                                 std::string* error) {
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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("cannot open a window: no display (") + SDL_GetError() +
             "); use --headless to run without one";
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
  return std::unique_ptr<SdlFrontEnd>(new SdlFrontEnd(options, std::move(script)));
}

SdlFrontEnd::SdlFrontEnd(const HostOptions& options, InputScript script)
    : clock_(timer_, ClockSpeed::kPeriod),
      asked_scale_(options.scale),
      start_fullscreen_(options.fullscreen),
      integer_scale_(options.integer_scale),
      title_(program_invocation_short_name) {
  if (const char* dir = std::getenv("MAZE_WINDOW_SNAP"); dir && *dir) {
    capture_dir_ = dir;
    for (const ScriptEvent& event : script.events) {
      if (event.kind == ScriptEvent::Kind::kSnap) snaps_.push_back({event.at_us, event.file});
    }
  }
  player_ = InputPlayer(std::move(script));
  if (const char* log = std::getenv("MAZE_WINDOW_INPUT_LOG"); log && *log) {
    input_log_ = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

SdlFrontEnd::~SdlFrontEnd() {
  if (input_log_ >= 0) close(input_log_);
  timer_.Watch(nullptr);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlFrontEnd::Service(Machine& machine) {
  do {
    const uint64_t now = clock_.NowUs();
    player_.Deliver(machine, now);
    if (next_snap_ < snaps_.size()) CaptureDueSnaps(machine, now);
    const bool frame_due = now >= next_frame_us_;
    if (frame_due || now >= next_pump_us_ || timer_.input_arrived()) {
      next_pump_us_ = now + kPumpUs;
      // Every frame pumps, for SDL's own chores; between frames only when input may be there.
      if (frame_due || timer_.InputMayWait()) Pump(machine);
      if (frame_due) Frame(machine, now);
    }
  } while (clock_.Pace());
}

uint64_t SdlFrontEnd::NextEventUs() const {
  return std::min(player_.NextEventUs(), next_frame_us_);
}

void SdlFrontEnd::WaitingForInput(Machine&) {
  if (input_log_ < 0 || !log_next_wait_) return;
  log_next_wait_ = false;
  LogInput("wait");
}

void SdlFrontEnd::LogInput(const char* what) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  int n = std::snprintf(line, sizeof line, "%lld %s\n",
                        static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000, what);
  // One write a line: a reader never sees half of one.
  if (n > 0 && write(input_log_, line, static_cast<size_t>(n)) < 0) {
    close(input_log_);
    input_log_ = -1;
  }
}

void SdlFrontEnd::FirstKeyboardRead(Machine& machine) {
  uint64_t now = clock_.NowUs();
  player_.Start(now);
  script_started_ = true;
  script_start_us_ = now;
  player_.Deliver(machine, now);
  if (next_snap_ < snaps_.size()) CaptureDueSnaps(machine, now);
}

void SdlFrontEnd::ConsoleText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void SdlFrontEnd::Pump(Machine& machine) {
  timer_.InputTaken();
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    Handle(machine, event);
  }
  ResolvePendingKey(machine);
  swallow_text_ = false;
  if (mouse_moved_) ReportMouse(machine);
}

void SdlFrontEnd::Handle(Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window ends the run wherever the program waits; the runner releases the rest.
      throw HostEnd{0};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw HostEnd{0};
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The program draws only on input: show the last frame again at once.
          redraw_ = true;
          next_frame_us_ = 0;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys let go elsewhere never come back as releases.
          SetHeldFlags(machine, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SetHeldFlags(machine, static_cast<uint16_t>(SDL_GetModState()));
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      KeyDown(machine, event);
      break;
    case SDL_KEYUP:
      KeyUp(machine, event);
      break;
    case SDL_TEXTINPUT:
      Text(machine, event.text.text);
      break;
    case SDL_MOUSEMOTION:
      MouseTo(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint16_t bit = ButtonBit(event.button.button);
      MouseTo(event.button.x, event.button.y);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        mouse_buttons_ |= bit;
      } else {
        mouse_buttons_ &= static_cast<uint16_t>(~bit);
      }
      // Each change goes to the driver at once: a quick click is a press and a release.
      ReportMouse(machine);
      break;
    }
    default:
      break;
  }
}

void SdlFrontEnd::KeyDown(Machine& machine, const SDL_Event& event) {
  ResolvePendingKey(machine);
  swallow_text_ = false;
  const SDL_Keysym& keysym = event.key.keysym;
  const bool repeat = event.key.repeat != 0;
  SetHeldFlags(machine, keysym.mod);
  if (IsEnter(keysym.scancode) && (keysym.mod & KMOD_ALT) && !(keysym.mod & KMOD_CTRL)) {
    if (!repeat && window_) SetFullscreen(!fullscreen());
    swallow_text_ = true;
    return;
  }
  KeyboardBios* keyboard = machine.Find<KeyboardBios>();
  if (!keyboard) return;
  HostKey key = TranslateKey(keysym.scancode, keysym.sym, keysym.mod);
  if (key.scan_code) keyboard->SetPortScanCode(key.scan_code);
  switch (key.kind) {
    case HostKey::Kind::kNone:
      // Alt with a letter still sends its text; the BIOS has nothing for it either way.
      swallow_text_ = true;
      break;
    case HostKey::Kind::kFlags:
      if (!repeat && key.toggles) {
        keyboard->SetShiftFlags(static_cast<uint8_t>(ReadFlags(machine) ^ key.toggles));
      }
      break;
    case HostKey::Kind::kDirect:
      if (!repeat && key.scan_code == kInsertScan && key.buffer_scan_code == kInsertScan) {
        keyboard->SetShiftFlags(static_cast<uint8_t>(ReadFlags(machine) ^ kFlagInsert));
      }
      Push(machine, key.buffer_scan_code, key.character);
      swallow_text_ = true;
      break;
    case HostKey::Kind::kText:
      pending_ = PendingText{key.buffer_scan_code, key.character, key.buffer_scan_code};
      text_scan_code_ = key.buffer_scan_code;
      break;
  }
}

void SdlFrontEnd::KeyUp(Machine& machine, const SDL_Event& event) {
  const SDL_Keysym& keysym = event.key.keysym;
  SetHeldFlags(machine, keysym.mod);
  KeyboardBios* keyboard = machine.Find<KeyboardBios>();
  if (!keyboard) return;
  HostKey key = TranslateKey(keysym.scancode, keysym.sym, keysym.mod);
  if (key.scan_code) keyboard->SetPortScanCode(key.scan_code | kBreakBit);
}

void SdlFrontEnd::Text(Machine& machine, const char* utf8) {
  if (swallow_text_) {
    swallow_text_ = false;
    pending_.reset();
    return;
  }
  // The layout's text is what the key shows; the scan code is the physical key's.
  uint8_t scan = pending_ ? pending_->scan_code : text_scan_code_;
  pending_.reset();
  for (uint8_t c : TextToCodePage437(utf8)) Push(machine, scan, c);
}

void SdlFrontEnd::ResolvePendingKey(Machine& machine) {
  if (!pending_) return;
  // No text came (a dead key waits for the next one; some keys have a character of their own).
  if (pending_->fallback) Push(machine, pending_->fallback_scan, pending_->fallback);
  pending_.reset();
}

void SdlFrontEnd::Push(Machine& machine, uint8_t scan_code, uint8_t character) {
  // A full buffer drops the key, as the BIOS does; repeats queue up meanwhile (docs/QUIRKS.md).
  if (KeyboardBios* keyboard = machine.Find<KeyboardBios>())
    keyboard->PushKey(scan_code, character);
  if (input_log_ >= 0) {
    char what[16];
    std::snprintf(what, sizeof what, "key %02x%02x", scan_code, character);
    LogInput(what);
    log_next_wait_ = true;
  }
}

void SdlFrontEnd::SetHeldFlags(Machine& machine, uint16_t mods) {
  KeyboardBios* keyboard = machine.Find<KeyboardBios>();
  if (!keyboard) return;
  uint8_t old = ReadFlags(machine);
  // The lock bits are the BIOS's own, toggled by the lock keys, so a program may set them.
  uint8_t flags = static_cast<uint8_t>((old & ~kHeldFlags) | HeldFlags(mods));
  if (flags != old) keyboard->SetShiftFlags(flags);
}

void SdlFrontEnd::MouseTo(int window_x, int window_y) {
  if (screen_width_ == 0 || !window_) return;
  // Window units are points; on a HiDPI desktop the output has more pixels than that.
  int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
  SDL_GetWindowSize(window_, &window_w, &window_h);
  if (SDL_GetRendererOutputSize(renderer_, &output_w, &output_h) != 0 || window_w <= 0 ||
      window_h <= 0) {
    return;
  }
  int x = static_cast<int>(int64_t{window_x} * output_w / window_w);
  int y = static_cast<int>(int64_t{window_y} * output_h / window_h);
  ScreenPoint p = OutputToScreen(x, y, Picture(), screen_width_, screen_height_);
  if (p.x != mouse_x_ || p.y != mouse_y_) {
    mouse_x_ = p.x;
    mouse_y_ = p.y;
    mouse_moved_ = true;
  }
}

void SdlFrontEnd::ReportMouse(Machine& machine) {
  mouse_moved_ = false;
  if (MouseDriver* mouse = machine.Find<MouseDriver>()) {
    mouse->HostUpdate(mouse_x_, mouse_y_, mouse_buttons_);
  }
}

void SdlFrontEnd::Frame(Machine& machine, uint64_t now_us) {
  next_frame_us_ = now_us + kFrameUs;
  bell_.Idle();
  if (!window_) {
    const Display* display = machine.display();
    if (!display || !display->GraphicsModeSeen()) return;
    if (!OpenWindow(machine)) throw HostEnd{1};
  }
  Update(machine);
  if (redraw_) Draw();
}

void SdlFrontEnd::PresentNow(Machine& machine) {
  if (!window_) {
    const Display* display = machine.display();
    if (!display || !display->GraphicsModeSeen() || !OpenWindow(machine)) return;
  }
  Update(machine);
  Draw();
}

void SdlFrontEnd::ChooseScale() {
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

bool SdlFrontEnd::OpenWindow(Machine& machine) {
  ChooseScale();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Hidden until it has its place: fullscreen or not, and the size that fits.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kWindowBaseWidth * scale_, kWindowBaseHeight * scale_, flags);
  if (window_) {
    // No vertical sync: a present never waits for the host's monitor.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (renderer_ && !(asked && *asked) && SoftwareGl(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
    if (!renderer_) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (!renderer_) {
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
  if (KeyboardBios* keyboard = machine.Find<KeyboardBios>()) {
    uint16_t mods = static_cast<uint16_t>(SDL_GetModState());
    uint8_t old = ReadFlags(machine);
    keyboard->SetShiftFlags(static_cast<uint8_t>((old & ~(kLockFlags | kHeldFlags)) |
                                                 LockFlags(mods) | HeldFlags(mods)));
  }
  redraw_ = true;
  return true;
}

void SdlFrontEnd::Update(Machine& machine) {
  const Display* display = machine.display();
  if (!display) return;
  uint64_t generation = display->Generation();
  if (have_generation_ && generation == generation_ && texture_) return;
  ScreenImage& image = picture_;
  display->RenderInto(image);
  ++renders_;
  if (image.width <= 0 || image.height <= 0) return;
  if (!texture_ || image.width != screen_width_ || image.height != screen_height_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 image.width, image.height);
    if (!texture_) return;
    screen_width_ = image.width;
    screen_height_ = image.height;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  CopyToXrgb(image, static_cast<uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(texture_);
  generation_ = generation;
  have_generation_ = true;
  redraw_ = true;
}

PictureRect SdlFrontEnd::Picture() const {
  int w = 0, h = 0;
  if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return {};
  return PlacePicture(w, h, screen_width_, screen_height_, integer_scale_);
}

bool SdlFrontEnd::fullscreen() const {
  return covering_ || (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0);
}

void SdlFrontEnd::SetFullscreen(bool on) {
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
  next_frame_us_ = 0;
}

// The picture at its place in the output, black round it; the output's size is read anew each
// time, as a resize or fullscreen may have changed it.
void SdlFrontEnd::Render() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (!texture_) return;
  PictureRect picture = Picture();
  SDL_Rect to{picture.x, picture.y, picture.width, picture.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &to);
}

void SdlFrontEnd::Draw() {
  if (!renderer_) return;
  Render();
  SDL_RenderPresent(renderer_);
  ++presents_;
  redraw_ = false;
}

void SdlFrontEnd::CaptureDueSnaps(Machine& machine, uint64_t now_us) {
  while (script_started_ && next_snap_ < snaps_.size() &&
         script_start_us_ + snaps_[next_snap_].at_us <= now_us) {
    const Snap& snap = snaps_[next_snap_++];
    CaptureWindow(machine, capture_dir_ / snap.file.filename());
  }
}

// What the window shows, read back from the renderer as it presents, for checking the window
// against the program's own snap of the same moment.
void SdlFrontEnd::CaptureWindow(Machine& machine, const std::filesystem::path& file) {
  if (!window_) {
    std::fflush(stdout);
    std::fprintf(stderr, "window snap %s: no window yet\n", file.c_str());
    return;
  }
  Update(machine);
  Render();
  ScreenImage image;
  if (SDL_GetRendererOutputSize(renderer_, &image.width, &image.height) != 0) {
    std::fprintf(stderr, "window snap %s: %s\n", file.c_str(), SDL_GetError());
    return;
  }
  image.rgb.resize(size_t(image.width) * image.height * 3);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(),
                           image.width * 3) != 0) {
    std::fprintf(stderr, "window snap %s: %s\n", file.c_str(), SDL_GetError());
  } else {
    std::string error;
    if (!WritePng(file, image, &error))
      std::fprintf(stderr, "window snap %s: %s\n", file.c_str(), error.c_str());
  }
  SDL_RenderPresent(renderer_);
  ++presents_;
  redraw_ = false;
}

}  // namespace platform
