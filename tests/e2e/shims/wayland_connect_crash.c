// Preloaded in place of libwayland-client's wl_display_connect: SDL's Wayland driver crashes in
// its start, as Debian's SDL can under a Wayland compositor.
#include <signal.h>
#include <stddef.h>

struct wl_display;

struct wl_display* wl_display_connect(const char* name) {
  (void)name;
  raise(SIGSEGV);
  return NULL;
}
