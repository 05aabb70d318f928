#include "platform/host/web/web_front_end.h"

#include <algorithm>
#include <cstdio>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/host/bell_tone.h"
#include "platform/host/web/web_keys.h"
#include "platform/machine/machine.h"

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

}  // namespace

WebFrontEnd::WebFrontEnd(PageLink& link, HostTimer& timer, const HostOptions& options,
                         InputScript script)
    : link_(link),
      clock_(timer, options.speed),
      player_(std::move(script)),
      publisher_(link),
      picture_(ScreenPicture::Order::kRgba),
      bell_tone_(BellTone(kBellRate)) {
  link_.options.store(options.integer_scale ? PageLink::kIntegerScale : 0);
  link_.bell_address.store(PageAddress(bell_tone_.data()));
  link_.bell_samples.store(static_cast<uint32_t>(bell_tone_.size()));
  link_.bell_rate.store(kBellRate);
}

void WebFrontEnd::Service(Machine& machine) {
  do {
    const uint64_t now = clock_.NowUs();
    player_.Deliver(machine, now);
    const bool frame_due = now >= next_frame_us_;
    // The picture of this moment shows when real time gets here; input ends the wait early.
    if (frame_due) clock_.HoldTo(now);
    if (link_.EventsWaiting()) TakeInput(machine);
    if (frame_due) Frame(machine, now);
  } while (clock_.Pace());
}

uint64_t WebFrontEnd::NextEventUs() const { return player_.NextEventUs(); }

uint64_t WebFrontEnd::NextServiceUs() const {
  if (link_.EventsWaiting()) return 0;
  return std::min({player_.NextEventUs(), next_frame_us_, clock_.NextLookUs()});
}

void WebFrontEnd::FirstKeyboardRead(Machine& machine) {
  player_.Start(clock_.NowUs());
  player_.Deliver(machine, clock_.NowUs());
}

void WebFrontEnd::Bell() {
  link_.bells.fetch_add(1, std::memory_order_release);
  link_.WakePage();
}

void WebFrontEnd::ConsoleText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WebFrontEnd::FileWritten(const std::filesystem::path& path) {
  // The page reads the name when the count moves; the string stays until the next offer.
  offered_ = path.string();
  link_.offer_address.store(PageAddress(offered_.c_str()), std::memory_order_relaxed);
  link_.offers.fetch_add(1, std::memory_order_release);
  link_.WakePage();
}

void WebFrontEnd::TakeInput(Machine& machine) {
  while (std::optional<PageEvent> event = link_.TakeEvent()) {
    switch (event->kind) {
      case PageEvent::Kind::kKeyDown:
        KeyDown(machine, *event);
        break;
      case PageEvent::Kind::kKeyUp:
        KeyUp(machine, *event);
        break;
      case PageEvent::Kind::kMouse: {
        const auto buttons = static_cast<uint16_t>(event->buttons & 7);
        if (event->x != mouse_x_ || event->y != mouse_y_) mouse_moved_ = true;
        mouse_x_ = static_cast<int16_t>(event->x);
        mouse_y_ = static_cast<int16_t>(event->y);
        // Each change of the buttons goes to the driver at once: a quick click is a press and a
        // release. Moves in between are taken together.
        if (buttons != mouse_buttons_) {
          mouse_buttons_ = buttons;
          ReportMouse(machine);
        }
        break;
      }
      case PageEvent::Kind::kBlur:
        // Keys let go elsewhere never come back as releases.
        held_ = 0;
        left_alt_ = false;
        SetShiftFlags(machine, kHeldFlags, 0);
        break;
    }
  }
  if (mouse_moved_) ReportMouse(machine);
}

void WebFrontEnd::UpdateHeld(Machine& machine, const PageEvent& event) {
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
  SetShiftFlags(machine, kHeldFlags, held_);
}

void WebFrontEnd::KeyDown(Machine& machine, const PageEvent& event) {
  if (!machine.Find<KeyboardBios>()) return;
  const PhysicalKey physical = KeyOfCode(event.Code());
  if (!locks_seen_) {
    // The lock keys' state is known from the first key on; after that the presses toggle it.
    locks_seen_ = true;
    SetShiftFlags(machine, kLockFlags, LockFlags(event.modifiers));
  }
  if (physical == PhysicalKey::kAltLeft) left_alt_ = true;
  const char letter = event.text >= 'A' && event.text <= 'Z'   ? static_cast<char>(event.text + 32)
                      : event.text >= 'a' && event.text <= 'z' ? static_cast<char>(event.text)
                                                               : 0;
  KeyModifiers mods;
  mods.shift = (event.modifiers & PageEvent::kShift) != 0;
  mods.ctrl = Held(event.modifiers, PageEvent::kCtrl);
  mods.left_alt = left_alt_ && Held(event.modifiers, PageEvent::kAlt);
  mods.num_lock = (ShiftFlags(machine) & kFlagNumLock) != 0;
  const HostKey key = TranslateKey(physical, letter, mods);
  held_ |= key.held;
  UpdateHeld(machine, event);
  PressKey(machine, key, event.repeat != 0);
  switch (key.kind) {
    case HostKey::Kind::kNone:
    case HostKey::Kind::kFlags:
      break;
    case HostKey::Kind::kDirect:
      PushKey(machine, key.buffer_scan_code, key.character);
      break;
    case HostKey::Kind::kText: {
      // The layout's character is what the key shows; the scan code is the physical key's. No
      // character (a dead key) leaves the key's own, if it has one.
      const uint8_t c = event.text ? CodePage437(static_cast<uint32_t>(event.text)) : key.character;
      if (c) PushKey(machine, key.buffer_scan_code, c);
      break;
    }
  }
}

void WebFrontEnd::KeyUp(Machine& machine, const PageEvent& event) {
  const PhysicalKey physical = KeyOfCode(event.Code());
  const HostKey key = TranslateKey(physical, 0, KeyModifiers{});
  held_ &= static_cast<uint8_t>(~key.held);
  if (physical == PhysicalKey::kAltLeft) left_alt_ = false;
  UpdateHeld(machine, event);
  ReleaseKey(machine, key);
}

void WebFrontEnd::ReportMouse(Machine& machine) {
  mouse_moved_ = false;
  if (MouseDriver* mouse = machine.Find<MouseDriver>()) {
    mouse->HostUpdate(mouse_x_, mouse_y_, mouse_buttons_);
  }
}

void WebFrontEnd::Frame(Machine& machine, uint64_t now_us) {
  next_frame_us_ = now_us + kFrameUs;
  const Display* display = machine.display();
  // As the window opens only at the first graphics mode, the page shows nothing before it.
  if (!display || !display->GraphicsModeSeen()) return;
  // The page copies from the picture itself, which changes only once the page has the last frame:
  // what the display changes meanwhile comes with the next one.
  if (!publisher_.PageTookLast() || !picture_.Update(*display)) return;
  publisher_.Publish(picture_);
  ++frames_;
}

}  // namespace platform::web
