#include "platform/host/sdl/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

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

// Whether a GPU could draw for an OpenGL renderer. On Linux a GPU is reached through a render
// node (/dev/dri/renderD128 and on) or the proprietary NVIDIA driver's device; with neither, the
// OpenGL renderer could only be Mesa's software rasteriser, and loading it just to find that out
// keeps tens of megabytes of it in the process. Elsewhere the renderer is asked.
bool GpuMayAnswer() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  std::error_code error;
  if (std::filesystem::exists("/dev/nvidia0", error)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
#else
  return true;
#endif
}

}  // namespace

SdlPresenter::~SdlPresenter() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

bool SdlPresenter::Start(SDL_Window* window) {
  window_ = window;
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool software_asked = asked && std::strcmp(asked, "software") == 0;
  // A renderer the user names is made as asked; the default one only where a GPU may draw it.
  if (!software_asked && ((asked && *asked) || GpuMayAnswer())) {
    // No vertical sync: a present never waits for the host's monitor.
    renderer_ = SDL_CreateRenderer(window, -1, 0);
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
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    // Pixels as the picture keeps them: 0x00RRGGBB words, nothing in the top byte.
    use_surface_ = surface && surface->format->format == SDL_PIXELFORMAT_RGB888;
    if (!use_surface_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  redraw_ = true;
  return renderer_ || use_surface_;
}

void SdlPresenter::Invalidate(bool whole_surface) {
  redraw_ = true;
  if (whole_surface) whole_surface_ = true;
}

void SdlPresenter::Show() {
  if (redraw_ || !to_show_.empty()) Draw();
}

bool SdlPresenter::ToScreen(int window_x, int window_y, ScreenPoint& point) const {
  if (screen_width_ == 0 || !window_) return false;
  // Window units are points; on a HiDPI desktop the output has more pixels than that.
  int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
  SDL_GetWindowSize(window_, &window_w, &window_h);
  if (!OutputSize(&output_w, &output_h) || window_w <= 0 || window_h <= 0) return false;
  const int x = static_cast<int>(int64_t{window_x} * output_w / window_w);
  const int y = static_cast<int>(int64_t{window_y} * output_h / window_h);
  point = OutputToScreen(x, y, Picture(), screen_width_, screen_height_);
  return true;
}

void SdlPresenter::Upload(const ScreenPicture& picture) {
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

bool SdlPresenter::OutputSize(int* width, int* height) const {
  if (renderer_) return SDL_GetRendererOutputSize(renderer_, width, height) == 0;
  if (!window_) return false;
  SDL_GetWindowSizeInPixels(window_, width, height);
  return true;
}

PictureRect SdlPresenter::Picture() const {
  int w = 0, h = 0;
  if (!OutputSize(&w, &h)) return {};
  return PlacePicture(w, h, screen_width_, screen_height_, integer_scale_);
}

// The picture at its place in the output, black round it; the output's size is read anew each
// time, as a resize or fullscreen may have changed it.
void SdlPresenter::Render() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (!texture_) return;
  PictureRect picture = Picture();
  SDL_Rect to{picture.x, picture.y, picture.width, picture.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &to);
}

void SdlPresenter::Draw() {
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

PictureRect SdlPresenter::ScaleIntoSurface(SDL_Surface* surface, const PictureRect& place,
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
void SdlPresenter::DrawSurface() {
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

bool SdlPresenter::ReadBack(ScreenImage& image, std::string& reason) {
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
