#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/key_translation.h"
#include "platform/host/paced_clock.h"
#include "platform/host/screen_picture.h"
#include "platform/machine/clock.h"
#include "platform/machine/display.h"

namespace platform {

// One thing the player did, in host terms, as a window reports it to the host loop.
struct HostEvent {
  enum class Kind : uint8_t {
    kKeyDown,  // key (as the BIOS means it), repeat, held; a kText key's text follows as kText
    kKeyUp,    // key, held
    kText,     // text: what the layout typed with the last key down (UTF-8)
    kMouse,    // x, y on the screen (its pixels), buttons (MouseDriver's bits)
    kFlags,    // the bits of `mask` in the BIOS flag byte are now `bits` (the locks, focus)
    kRedraw,   // the window lost what it showed: show the picture again at once
    kInactive, // the window lost the keyboard (its focus)
    kQuit,     // the window was closed: the run ends
  };
  Kind kind = Kind::kKeyDown;
  HostKey key = {};
  PhysicalKey physical = PhysicalKey::kNone;  // kKeyDown, kKeyUp: the key's place
  bool repeat = false;    // the host's key repeat
  uint8_t held = 0;       // Shift, Ctrl and Alt bits of the flag byte with the key
  std::string text = {};
  int16_t x = 0;
  int16_t y = 0;
  uint16_t buttons = 0;
  uint8_t mask = 0;
  uint8_t bits = 0;
};

// What the host loop needs of a front end that shows the program to a player: a window, or the
// web page. It sees no machine: pictures go out, host events come in, and real time and sleeping
// are its timer's.
class HostWindow {
 public:
  virtual ~HostWindow() = default;

  // Real time, sleeps until a time or host input, and whether input is waiting.
  virtual HostTimer& timer() = 0;
  // How the window takes a picture's pixels.
  virtual ScreenPicture::Order picture_order() const { return ScreenPicture::Order::kXrgb; }

  // The events since the last poll, in order. `bios_flags` is the PC's keyboard flag byte, for a
  // window that translates keys by the Num Lock the PC knows.
  virtual void Poll(std::vector<HostEvent>& events, uint8_t bios_flags) = 0;

  // Once a frame, before the picture: the window system's chores.
  virtual void FrameStarts() {}
  // Opens the window, at the program's first graphics mode; what the keyboard flags are then goes
  // into `events`. False, having said why on standard error, when it cannot.
  virtual bool Open(std::vector<HostEvent>& events) = 0;
  // Whether a new picture may be taken now (the page may still be copying the last one).
  virtual bool ReadyForPicture() const { return true; }
  // Shows the picture; `changed`: it was brought up to date, and its damage() says where.
  virtual void Present(const ScreenPicture& picture, bool changed) = 0;

  virtual void Bell() = 0;
  // What the window's title bar (or the page's tab) says.
  virtual void SetTitle(std::string_view title) = 0;
  // A file the program wrote (a screenshot), for a host whose files the player cannot see.
  virtual void OfferFile(const std::filesystem::path&) {}

  // What the window shows, read back as it presents the picture (`changed`: brought up to date),
  // for the test switch's watches (host_watch.h); false with the reason when it cannot.
  virtual bool ReadBack(const ScreenPicture&, bool, ScreenImage&, std::string& reason) {
    reason = "this window cannot be read back";
    return false;
  }
};

}  // namespace platform
