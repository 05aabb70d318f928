#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/picture_placement.h"
#include "platform/host/screen_picture.h"
#include "platform/host/sdl/sdl_clock.h"
#include "platform/host/host_window.h"  // ScreenImage

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace platform {

// How the window shows the picture: 4:3 letterboxed with sharp pixels, placed by PlacePicture on
// the output size read at each present (whole multiples only with integer scaling), only what
// changed. With a GPU renderer the changed rectangles go into a texture and the renderer shows
// it whole; where rendering is done on the processor (no GPU, or SDL_RENDER_DRIVER=software) the
// window's own surface takes the changed rectangles, scaled here, and only those go to the
// window system.
class SdlPresenter {
 public:
  SdlPresenter(SdlTimer& timer, bool integer_scale) : timer_(timer), integer_scale_(integer_scale) {}
  ~SdlPresenter();
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // Chooses how to present into `window`; false when there is no way.
  bool Start(SDL_Window* window);
  // Takes what changed in the picture (its damage) into the texture, or notes it for the surface.
  void Upload(const ScreenPicture& picture);
  // Presents what changed since the last present, or everything after Invalidate.
  void Show();
  // The output must be shown again (exposed, resized, fullscreen); `whole_surface`: a new
  // surface, drawn whole, bars and all.
  void Invalidate(bool whole_surface);
  // What the window shows, read back as it presents.
  bool ReadBack(ScreenImage& image, std::string& reason);
  // A point of the window, in its units, as a screen pixel; false before there is a picture.
  bool ToScreen(int window_x, int window_y, ScreenPoint& point) const;

  // Presents made.
  uint64_t presents() const { return presents_; }
  // Whether the window's own surface is presented (rendering on the processor).
  bool presents_surface() const { return use_surface_; }
  // The window's output rectangles the last present put on the screen.
  const std::vector<PictureRect>& presented() const { return presented_; }

 private:
  // The size of the window's output in pixels.
  bool OutputSize(int* width, int* height) const;
  // Where the picture goes in the output now.
  PictureRect Picture() const;
  void Render();
  void Draw();
  void DrawSurface();
  // Screen rectangle `r` scaled into the surface at `place`; the output rectangle it covers.
  PictureRect ScaleIntoSurface(SDL_Surface* surface, const PictureRect& place, const ScreenRect& r);

  SdlTimer& timer_;
  bool integer_scale_;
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
  // Show the whole output again: the last frame, without taking it anew.
  bool redraw_ = false;
  uint64_t presents_ = 0;
};

}  // namespace platform
