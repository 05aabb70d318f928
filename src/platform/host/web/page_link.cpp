/*
 * Carries events from the page to the program through a ring, and frames the other way through
 * published addresses. Each side stores its data first and moves a counter last with release
 * order, so whoever sees the new count also sees the data.
 */
#include "platform/host/web/page_link.h"

#include <climits>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>
#endif

namespace platform::web {

// A name that fills the whole array has no NUL, so the length stops at the array's size.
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
  // The counters run on and wrap at 32 bits; unsigned subtraction still gives the fill. With 2
  // written and 0xFFFFFFFE taken, 4 events wait.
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

// An empty picture leaves frame_seq alone, so the page is never owed a copy of it. The rectangles'
// storage is reused, so the last frame must have been taken before the next call.
void FramePublisher::Publish(const ScreenPicture& picture) {
  if (picture.width() <= 0 || picture.height() <= 0) return;
  rects_.clear();
  for (const ScreenRect& r : picture.damage()) {
    rects_.insert(rects_.end(), {r.x, r.y, r.width, r.height});
  }
  // A new size moves the picture; the page reads where it is with each frame.
  link_.frame_address.store(PageAddress(picture.pixels()), std::memory_order_relaxed);
  link_.frame_width.store(static_cast<uint32_t>(picture.width()), std::memory_order_relaxed);
  link_.frame_height.store(static_cast<uint32_t>(picture.height()), std::memory_order_relaxed);
  link_.rects_address.store(PageAddress(rects_.data()), std::memory_order_relaxed);
  link_.frame_rects.store(static_cast<uint32_t>(picture.damage().size()),
                          std::memory_order_relaxed);
  link_.frame_seq.fetch_add(1, std::memory_order_release);
  link_.WakePage();
}

}  // namespace platform::web
