/*
 * Turns what the page writes into the link's ring into host events, and hands frames, bells,
 * titles and offered files back through the link's words. Poll drains the ring and passes keys to
 * KeyDown and KeyUp, which share held_ and left_alt_ through UpdateHeld, so events must be handled
 * in the order they came. In the other direction, the data is stored first, then a count moves,
 * then the page is woken. Strings and samples are passed by address, so the window keeps them as
 * members.
 */
#include "platform/host/web/web_window.h"

#include "platform/host/bell_tone.h"

namespace platform::web {
namespace {

uint8_t LockFlags(int32_t modifiers) {
  uint8_t flags = 0;
  if (modifiers & PageEvent::kScrollLock) flags |= kFlagScrollLock;
  if (modifiers & PageEvent::kNumLock) flags |= kFlagNumLock;
  if (modifiers & PageEvent::kCapsLock) flags |= kFlagCapsLock;
  return flags;
}

// AltGr is no Ctrl and no Alt to the BIOS, whatever the browser reports with it.
bool Held(int32_t modifiers, int32_t bit) {
  return (modifiers & bit) != 0 && (modifiers & PageEvent::kAltGraph) == 0;
}

// Encodes one code point as one to four bytes, six bits to each trailing byte. For 0xE9 the lead
// byte is 0xC0 | 3 = 0xC3 and the second 0x80 | 0x29 = 0xA9.
std::string Utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

WebWindow::WebWindow(PageLink& link, HostTimer& timer, const HostOptions& options)
    : link_(link),
      timer_(timer),
      publisher_(link),
      bell_tone_(BellTone(kBellRate)),
      keys_(options.keys) {
  link_.options.store(options.integer_scale ? PageLink::kIntegerScale : 0);
  link_.bell_address.store(PageAddress(bell_tone_.data()));
  link_.bell_samples.store(static_cast<uint32_t>(bell_tone_.size()));
  link_.bell_rate.store(kBellRate);
}

// A count rather than a flag, so two rings before the page looks still show as two.
void WebWindow::Bell() {
  link_.bells.fetch_add(1, std::memory_order_release);
  link_.WakePage();
}

void WebWindow::SetTitle(std::string_view title) {
  // The page reads the title when the count moves; the string stays until the next one.
  title_ = title;
  link_.title_address.store(PageAddress(title_.c_str()), std::memory_order_relaxed);
  // The release pairs with the relaxed store of the address above: a reader that acquires the new
  // count also sees the new address.
  link_.titles.fetch_add(1, std::memory_order_release);
  link_.WakePage();
}

void WebWindow::OfferFile(const std::filesystem::path& path) {
  // The page reads the name when the count moves; the string stays until the next offer.
  offered_ = path.string();
  link_.offer_address.store(PageAddress(offered_.c_str()), std::memory_order_relaxed);
  link_.offers.fetch_add(1, std::memory_order_release);
  link_.WakePage();
}

// bios_flags is a copy for this call; KeyDown changes it by reference, so a lock pressed early in
// the ring already counts for the keys after it.
void WebWindow::Poll(std::vector<HostEvent>& events, uint8_t bios_flags) {
  while (std::optional<PageEvent> event = link_.TakeEvent()) {
    switch (event->kind) {
      case PageEvent::Kind::kKeyDown:
        KeyDown(events, *event, bios_flags);
        break;
      case PageEvent::Kind::kKeyUp:
        KeyUp(events, *event);
        break;
      case PageEvent::Kind::kMouse: {
        HostEvent mouse{.kind = HostEvent::Kind::kMouse};
        mouse.x = static_cast<int16_t>(event->x);
        mouse.y = static_cast<int16_t>(event->y);
        mouse.buttons = static_cast<uint16_t>(event->buttons & 7);
        events.push_back(mouse);
        break;
      }
      case PageEvent::Kind::kBlur:
        // Keys let go elsewhere never come back as releases.
        held_ = 0;
        left_alt_ = false;
        events.push_back({.kind = HostEvent::Kind::kFlags, .mask = kHeldFlags, .bits = 0});
        events.push_back({.kind = HostEvent::Kind::kInactive});
        break;
    }
  }
}

// The modifiers tell that a Shift is down but not which one, so the side comes from the keys seen.
// With neither side known, as after a blur, Left Shift is assumed; with no Shift reported, both
// bits go.
uint8_t WebWindow::UpdateHeld(const PageEvent& event) {
  const int32_t m = event.modifiers;
  if (!(m & PageEvent::kShift)) {
    held_ &= static_cast<uint8_t>(~(kFlagLeftShift | kFlagRightShift));
  } else if (!(held_ & (kFlagLeftShift | kFlagRightShift))) {
    held_ |= kFlagLeftShift;
  }
  if (Held(m, PageEvent::kCtrl)) {
    held_ |= kFlagCtrl;
  } else {
    held_ &= static_cast<uint8_t>(~kFlagCtrl);
  }
  if (Held(m, PageEvent::kAlt)) {
    held_ |= kFlagAlt;
  } else {
    held_ &= static_cast<uint8_t>(~kFlagAlt);
    left_alt_ = false;
  }
  return held_;
}

void WebWindow::KeyDown(std::vector<HostEvent>& events, const PageEvent& event,
                        uint8_t& bios_flags) {
  const PhysicalKey physical = PhysicalKeyByName(event.Code());
  if (!locks_seen_) {
    // The lock keys' state is known from the first key on; after that the presses toggle it.
    locks_seen_ = true;
    const uint8_t locks = LockFlags(event.modifiers);
    events.push_back({.kind = HostEvent::Kind::kFlags, .mask = kLockFlags, .bits = locks});
    bios_flags = static_cast<uint8_t>((bios_flags & ~kLockFlags) | locks);
  }
  if (physical == PhysicalKey::kAltLeft) left_alt_ = true;
  // Letters go to the bindings in lower case ('A', 65, becomes 97), with Shift told apart in mods;
  // any other character gives 0.
  const char letter = event.text >= 'A' && event.text <= 'Z'   ? static_cast<char>(event.text + 32)
                      : event.text >= 'a' && event.text <= 'z' ? static_cast<char>(event.text)
                                                               : 0;
  KeyModifiers mods;
  mods.shift = (event.modifiers & PageEvent::kShift) != 0;
  mods.ctrl = Held(event.modifiers, PageEvent::kCtrl);
  mods.left_alt = left_alt_ && Held(event.modifiers, PageEvent::kAlt);
  // Num Lock is taken from the BIOS flags, not from the event, so it follows the toggles made
  // during this poll.
  mods.num_lock = (bios_flags & kFlagNumLock) != 0;
  HostEvent down{.kind = HostEvent::Kind::kKeyDown};
  down.key = keys_.Translate(physical, letter, mods);
  down.physical = physical;
  down.repeat = event.repeat != 0;
  // The press toggles its lock in the BIOS, which the next key of this poll goes by.
  if (!down.repeat) bios_flags ^= down.key.toggles;
  // The key's own bits go in before UpdateHeld, which would otherwise take a Shift it has no side
  // for as the left one.
  held_ |= down.key.held;
  down.held = UpdateHeld(event);
  events.push_back(down);
  // No character (a dead key) leaves the key's own, if it has one.
  if (event.text) {
    events.push_back({.kind = HostEvent::Kind::kText, .text = Utf8(static_cast<uint32_t>(event.text))});
  }
}

void WebWindow::KeyUp(std::vector<HostEvent>& events, const PageEvent& event) {
  const PhysicalKey physical = PhysicalKeyByName(event.Code());
  HostEvent up{.kind = HostEvent::Kind::kKeyUp};
  up.key = keys_.Translate(physical, 0, KeyModifiers{});
  up.physical = physical;
  // Only this key's bits are dropped: with both Shifts down, letting one go leaves the other's
  // bit, which UpdateHeld keeps while the event still reports Shift.
  held_ &= static_cast<uint8_t>(~up.key.held);
  if (physical == PhysicalKey::kAltLeft) left_alt_ = false;
  up.held = UpdateHeld(event);
  events.push_back(up);
}

void WebWindow::Present(const ScreenPicture& picture, bool changed) {
  // An unchanged picture publishes nothing, so the page isn't woken and frames_ counts published
  // frames only.
  if (!changed) return;
  publisher_.Publish(picture);
  ++frames_;
}

}  // namespace platform::web
