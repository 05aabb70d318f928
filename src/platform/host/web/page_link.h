#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/screen_picture.h"

namespace platform::web {

// What the page (the browser's main thread) sends the program: one event of the ring.
struct PageEvent {
  enum class Kind : int32_t {
    kKeyDown = 1,  // code, text, modifiers, repeat
    kKeyUp = 2,    // code, modifiers
    kMouse = 3,    // x, y in screen pixels, buttons (1 left, 2 right, 4 middle)
    kBlur = 4,     // the page lost the keyboard: held keys come up unseen
  };
  // Bits of `modifiers`, from the browser's KeyboardEvent.
  static constexpr int32_t kShift = 1;
  static constexpr int32_t kCtrl = 2;
  static constexpr int32_t kAlt = 4;
  static constexpr int32_t kAltGraph = 8;
  static constexpr int32_t kCapsLock = 16;
  static constexpr int32_t kNumLock = 32;
  static constexpr int32_t kScrollLock = 64;
  static constexpr size_t kCodeBytes = 32;

  Kind kind = Kind::kKeyDown;
  int32_t modifiers = 0;
  int32_t repeat = 0;
  // The character the key types (KeyboardEvent.key when it is one character), 0 for none.
  int32_t text = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t buttons = 0;
  int32_t reserved = 0;
  // KeyboardEvent.code, the physical key ("KeyA", "ArrowUp"), NUL-padded.
  std::array<char, kCodeBytes> code{};

  std::string_view Code() const;
};
static_assert(sizeof(PageEvent) == 64, "the page writes events as 16 words");

// The memory the page and the program share, laid out in 32-bit words that the page's script
// reads and writes with Atomics at fixed indices (page/maze_page.js keeps the same numbers).
//
// Input: the page writes an event into the ring at `events_written`, then bumps it and `input`
// and wakes whoever waits on `input`: the program's sleeps wait on that word. Frames: the
// program publishes its picture (RGBA words, kept by a ScreenPicture) and the rectangles that
// changed by moving `frame_seq`; the page copies those rectangles at its next animation frame and
// hands the frame back by storing its number in `frame_taken`. Until then the program leaves the
// picture as it is, and what changes meanwhile goes into the next frame. A frame, a bell or an
// offer (or a title) moves `page_wake` and wakes the page, which waits on it: an idle page does nothing at all.
struct PageLink {
  static constexpr uint32_t kRingEvents = 256;
  // Bits of `options`: how the page places the picture.
  static constexpr uint32_t kIntegerScale = 1;  // whole multiples only (--integer-scale)

  std::atomic<uint32_t> input{0};           // word 0
  std::atomic<uint32_t> events_written{0};  // word 1: by the page
  std::atomic<uint32_t> events_taken{0};    // word 2: by the program
  std::atomic<uint32_t> frame_seq{0};       // word 3: frames published so far
  std::atomic<uint32_t> frame_address{0};   // word 4: RGBA bytes, width * height * 4
  std::atomic<uint32_t> frame_width{0};     // word 5
  std::atomic<uint32_t> frame_height{0};    // word 6
  std::atomic<uint32_t> bells{0};           // word 7: rings so far
  std::atomic<uint32_t> offers{0};          // word 8: files offered so far
  std::atomic<uint32_t> offer_address{0};   // word 9: the last one's path, NUL-ended
  std::atomic<uint32_t> options{0};         // word 10: kIntegerScale
  // Word 11: moves with every frame, bell and offer; the page sleeps on it between them.
  std::atomic<uint32_t> page_wake{0};
  std::atomic<uint32_t> frame_taken{0};     // word 12: by the page, the last frame it copied
  std::atomic<uint32_t> frame_rects{0};     // word 13: how many rectangles changed
  std::atomic<uint32_t> rects_address{0};   // word 14: x, y, width, height, 32 bits each
  // Words 15..17: the bell's tone (BellTone), signed 16-bit samples, for the page to play.
  std::atomic<uint32_t> bell_address{0};
  std::atomic<uint32_t> bell_samples{0};
  std::atomic<uint32_t> bell_rate{0};
  std::atomic<uint32_t> titles{0};          // word 18: titles set so far
  std::atomic<uint32_t> title_address{0};   // word 19: the last one, UTF-8, NUL-ended
  std::array<uint32_t, 12> reserved{};       // words 20..31
  std::array<PageEvent, kRingEvents> ring{};  // from word 32

  // The next event the page sent, if any. The program's side only.
  std::optional<PageEvent> TakeEvent();
  // The page's side, for tests: false when the ring is full.
  bool SendEvent(const PageEvent& event);
  // The program's side: something new for the page (WakePage wakes it).
  void WakePage();
  bool EventsWaiting() const {
    return events_written.load(std::memory_order_acquire) !=
           events_taken.load(std::memory_order_relaxed);
  }
};
static_assert(offsetof(PageLink, ring) == 32 * 4);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// Frames as the page draws them: a picture of Order::kRgba and the rectangles its last Update
// changed, for the page to copy from the picture itself.
class FramePublisher {
 public:
  explicit FramePublisher(PageLink& link) : link_(link) {}
  // The page has copied the last frame: the picture may change again.
  bool PageTookLast() const {
    return link_.frame_taken.load(std::memory_order_acquire) ==
           link_.frame_seq.load(std::memory_order_relaxed);
  }
  // A new frame of `picture`, which must stay as it is until PageTookLast.
  void Publish(const ScreenPicture& picture);
  // The rectangles of the last frame, as the page reads them.
  const std::vector<int32_t>& rects() const { return rects_; }

 private:
  PageLink& link_;
  std::vector<int32_t> rects_;
};

// A wasm address as the page sees it: an index into the memory (pointers are 32 bits there).
uint32_t PageAddress(const void* p);

}  // namespace platform::web
