// What the page's script calls in the module, on the browser's main thread: the link's address,
// and the picture's place in the page and the way back from a point of it, by the window's own
// rules (picture_placement.h). None of them takes a lock or allocates.
#include <emscripten.h>

#include <cstdint>

#include "platform/host/picture_placement.h"
#include "platform/host/web/page_link.h"
#include "platform/host/web/web_timer.h"

using platform::PictureRect;

// Once the module is loaded.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t maze_web_link() {
  return platform::web::PageAddress(&platform::web::ThePageLink());
}

// PlacePicture in device pixels of the picture area: the address of x, y, width and height, which
// hold until the next call. The page's main thread is the only caller.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t maze_place_picture(int output_width, int output_height,
                                                            int screen_width, int screen_height,
                                                            int whole_multiples) {
  static PictureRect placed;
  placed = platform::PlacePicture(output_width, output_height, screen_width, screen_height,
                                  whole_multiples != 0);
  return platform::web::PageAddress(&placed);
}

// OutputToScreen: the screen pixel of a point of the picture area (device pixels), x in the low
// 16 bits, y in the high ones.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t maze_screen_point(int x, int y, int picture_x,
                                                           int picture_y, int picture_width,
                                                           int picture_height, int screen_width,
                                                           int screen_height) {
  const platform::ScreenPoint p =
      platform::OutputToScreen(x, y, {picture_x, picture_y, picture_width, picture_height},
                               screen_width, screen_height);
  return static_cast<uint16_t>(p.x) | (uint32_t{static_cast<uint16_t>(p.y)} << 16);
}
