#include "platform/host/sdl/x11_fullscreen.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(MAZE_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>
#endif

namespace platform {

#if defined(MAZE_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
namespace {

bool x_error = false;

int NoteXError(Display*, XErrorEvent*) {
  x_error = true;
  return 0;
}

// A property of 32-bit items (windows, atoms) of the given type; empty when it is not there.
std::vector<unsigned long> Items(Display* display, Window window, Atom property, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data) {
    // Xlib hands 32-bit items over as longs.
    if (actual == type && format == 32) {
      auto* values = reinterpret_cast<unsigned long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

}  // namespace

bool WindowSystemDoesFullscreen(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  Window root = DefaultRootWindow(display);
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  std::vector<unsigned long> manager = Items(display, root, check, XA_WINDOW);
  if (manager.empty()) return false;
  // A manager that has gone leaves its properties behind; its window names itself only while it
  // runs. Asking a window that no longer exists is an X error, which must not end the program.
  XSync(display, False);
  x_error = false;
  XErrorHandler previous = XSetErrorHandler(NoteXError);
  std::vector<unsigned long> itself = Items(display, manager[0], check, XA_WINDOW);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (x_error || itself.empty() || itself[0] != manager[0]) return false;
  std::vector<unsigned long> supported =
      Items(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  return std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
}

#else

bool WindowSystemDoesFullscreen(SDL_Window*) { return true; }

#endif

}  // namespace platform
