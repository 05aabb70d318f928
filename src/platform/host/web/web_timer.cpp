#include "platform/host/web/web_timer.h"

#include <emscripten.h>
#include <emscripten/threading.h>

namespace platform::web {
namespace {

// Zero-initialised with the module, before the page's script first asks for it.
constinit PageLink page_link;

}  // namespace

PageLink& ThePageLink() { return page_link; }

uint64_t WebTimer::NowUs() const { return static_cast<uint64_t>(emscripten_get_now() * 1000.0); }

bool WebTimer::SleepUntil(uint64_t until_us) {
  for (;;) {
    // Read before looking at the ring: the page bumps the word after writing an event, so a wait
    // on the value read here ends at once if one came meanwhile.
    const uint32_t seen = link_.input.load(std::memory_order_acquire);
    if (link_.EventsWaiting()) return true;
    const uint64_t now = NowUs();
    if (now >= until_us) return false;
    emscripten_futex_wait(&link_.input, seen, static_cast<double>(until_us - now) / 1000.0);
  }
}

}  // namespace platform::web
