#pragma once

struct SDL_Window;

namespace platform {

// Whether the window system makes the window fullscreen when SDL asks. Not on an X server without a
// window manager that offers _NET_WM_STATE_FULLSCREEN: nobody answers SDL's request there, and the
// window keeps its size and place while SDL draws for the whole display, so the window shows the
// top-left corner of the picture, and SDL does not give the old size back on the way out.
bool WindowSystemDoesFullscreen(SDL_Window* window);

}  // namespace platform
