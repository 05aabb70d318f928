#include "platform/host/web/page_link.h"

#include <climits>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>
#endif

namespace platform::web {

std::string_view PageEvent::Code() const {
  return std::string_view(code.data(), strnlen(code.data(), code.size()));
}

std::optional<PageEvent> PageLink::TakeEvent() {
  const uint32_t taken = events_taken.load(std::memory_order_relaxed);
  if (events_written.load(std::memory_order_acquire) == taken) return std::nullopt;
  PageEvent event = ring[taken % kRingEvents];
  events_taken.store(taken + 1, std::memory_order_release);
  return event;
}

bool PageLink::SendEvent(const PageEvent& event) {
  const uint32_t written = events_written.load(std::memory_order_relaxed);
  if (written - events_taken.load(std::memory_order_acquire) >= kRingEvents) return false;
  ring[written % kRingEvents] = event;
  events_written.store(written + 1, std::memory_order_release);
  input.fetch_add(1, std::memory_order_release);
  return true;
}

void PageLink::WakePage() {
  page_wake.fetch_add(1, std::memory_order_release);
#ifdef __EMSCRIPTEN__
  emscripten_futex_wake(&page_wake, INT_MAX);
#endif
}

uint32_t PageAddress(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

void FramePublisher::Publish(const ScreenImage& image) {
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  if (image.width <= 0 || image.height <= 0 || image.rgb.size() != pixels * 3) return;
  // Odd while the bytes change: a page that copies meanwhile sees the number move and drops it.
  link_.frame_seq.fetch_add(1, std::memory_order_acq_rel);
  std::atomic_thread_fence(std::memory_order_release);
  // A larger picture moves the buffer; the page reads the address only once the number is even.
  if (rgba_.size() < pixels * 4) rgba_.resize(pixels * 4);
  const uint8_t* in = image.rgb.data();
  uint8_t* out = rgba_.data();
  for (size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
  }
  link_.frame_address.store(PageAddress(rgba_.data()), std::memory_order_relaxed);
  link_.frame_width.store(static_cast<uint32_t>(image.width), std::memory_order_relaxed);
  link_.frame_height.store(static_cast<uint32_t>(image.height), std::memory_order_relaxed);
  link_.frame_seq.fetch_add(1, std::memory_order_release);
  link_.WakePage();
}

}  // namespace platform::web
