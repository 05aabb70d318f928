#include "platform/host/host_loop.h"

#include <algorithm>
#include <cstdio>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

// Input for the program, which waits until it first reads the keyboard (where the time of input,
// in a recording as in a script, begins).
bool ForTheProgram(const HostEvent& event) {
  return event.kind != HostEvent::Kind::kRedraw && event.kind != HostEvent::Kind::kQuit &&
         event.kind != HostEvent::Kind::kInactive;
}

}  // namespace

void ShowConsoleText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

HostLoop::HostLoop(std::unique_ptr<HostWindow> window, const HostOptions& options,
                   InputScript script, std::vector<std::unique_ptr<HostWatch>> watches)
    : window_(std::move(window)),
      watches_(std::move(watches)),
      clock_(window_->timer(), options.speed),
      player_(std::move(script)),
      picture_(window_->picture_order()),
      title_(options.program),
      pause_when_inactive_(options.pause_when_inactive) {
  if (!title_.empty()) window_->SetTitle(title_);
}

void HostLoop::Service(Machine& machine) {
  // Host input goes in at the first service of a microsecond only, and after the microsecond in
  // which the last input went in: a recording keeps the microsecond, and its replay delivers at
  // the first service point of it, with whatever else came due while input went in.
  const bool takes_input = clock_.NowUs() != last_service_us_ &&
                           (input_end_us_ == kNever || clock_.NowUs() > input_end_us_);
  last_service_us_ = clock_.NowUs();
  do {
    const uint64_t now = clock_.NowUs();
    player_.Deliver(machine, now);
    if (!watches_.empty()) ServeWatches(machine, now);
    const bool frame_due = now >= next_frame_us_;
    if (frame_due || now >= next_pump_us_ || window_->timer().InputArrived()) {
      next_pump_us_ = now + kPumpUs;
      // The picture of this moment shows when real time gets here; input ends the wait early.
      if (frame_due) clock_.HoldTo(now);
      // Events are polled when input may be there, and now and then for the window system's own
      // chores (such as keeping the screen saver off).
      const bool chores_due = frame_due && now >= next_chores_us_;
      if (takes_input && (chores_due || window_->timer().InputMayWait())) {
        if (chores_due) next_chores_us_ = now + kChoresUs;
        Poll(machine);
      }
      if (frame_due) {
        Frame(machine, now);
        // A key that came while the window system took the frame goes in now (presenting may
        // wait for its answer, which reads what else came with it).
        if (takes_input && window_->timer().InputQueued()) Poll(machine);
      }
    }
  } while (clock_.Pace());
}

uint64_t HostLoop::NextServiceUs() const {
  // Input that came goes in at the next microsecond's service (see Service).
  if (window_->timer().InputArrived()) return last_service_us_ == kNever ? 0 : last_service_us_ + 1;
  return std::min({player_.NextEventUs(), next_frame_us_, next_pump_us_, clock_.NextLookUs(),
                   WatchesDueUs()});
}

void HostLoop::WaitingForInput(Machine&) {
  for (const auto& watch : watches_) watch->WaitingForInput();
}

void HostLoop::FirstKeyboardRead(Machine& machine) {
  const uint64_t now = clock_.NowUs();
  player_.Start(now);
  script_started_ = true;
  for (const auto& watch : watches_) watch->ScriptStarted(now);
  player_.Deliver(machine, now);
  // What the host brought before goes in now, in its order.
  std::vector<HostEvent> early = std::move(early_);
  for (const HostEvent& event : early) Handle(machine, event);
  EndInput(machine);
  if (!watches_.empty()) ServeWatches(machine, now);
}

void HostLoop::ConsoleText(std::string_view text) { ShowConsoleText(text); }

void HostLoop::Poll(Machine& machine) {
  events_.clear();
  window_->Poll(events_, ShiftFlags(machine));
  for (const HostEvent& event : events_) {
    if (!script_started_ && ForTheProgram(event)) {
      early_.push_back(event);
    } else {
      Handle(machine, event);
    }
  }
  EndInput(machine);
}

void HostLoop::Handle(Machine& machine, const HostEvent& event) {
  switch (event.kind) {
    case HostEvent::Kind::kKeyDown:
      if (event.physical == PhysicalKey::kPause) {
        Pause(machine);
        break;
      }
      KeyDown(machine, event);
      break;
    case HostEvent::Kind::kKeyUp:
      if (event.physical != PhysicalKey::kNone && event.physical == resumed_by_) {
        resumed_by_ = PhysicalKey::kNone;
        break;
      }
      if (event.physical == PhysicalKey::kPause) break;
      SetShiftFlags(machine, kHeldFlags, event.held);
      ReleaseKey(machine, event.key);
      break;
    case HostEvent::Kind::kText:
      Text(machine, event.text);
      break;
    case HostEvent::Kind::kMouse:
      if (event.x != mouse_x_ || event.y != mouse_y_) mouse_moved_ = true;
      mouse_x_ = event.x;
      mouse_y_ = event.y;
      if (event.buttons != mouse_buttons_) {
        mouse_buttons_ = event.buttons;
        ReportMouse(machine);
      }
      break;
    case HostEvent::Kind::kFlags:
      SetShiftFlags(machine, event.mask, event.bits);
      break;
    case HostEvent::Kind::kRedraw:
      // The program draws only on input: the last frame is shown again at once.
      next_frame_us_ = 0;
      break;
    case HostEvent::Kind::kInactive:
      if (pause_when_inactive_) Pause(machine);
      break;
    case HostEvent::Kind::kQuit:
      // Closing the window ends the run wherever the program waits; the runner releases the rest.
      throw HostEnd{0};
  }
}

void HostLoop::Pause(Machine& machine) {
  HostTimer& timer = window_->timer();
  const uint64_t since = timer.NowUs();
  window_->SetTitle(title_.empty() ? "paused" : title_ + ": paused");
  std::vector<HostEvent> events;
  bool resumed = false;
  while (!resumed) {
    timer.SleepUntil(timer.NowUs() + kPausedLookUs);
    events.clear();
    window_->Poll(events, ShiftFlags(machine));
    for (const HostEvent& event : events) {
      switch (event.kind) {
        case HostEvent::Kind::kQuit:
          throw HostEnd{0};
        case HostEvent::Kind::kRedraw:
          if (open_) window_->Present(picture_, false);
          break;
        case HostEvent::Kind::kKeyDown:
          // The Pause key's own repeat goes on pausing.
          if (event.physical != PhysicalKey::kPause && !event.repeat) {
            resumed = true;
            resumed_by_ = event.physical;
          }
          break;
        default:
          break;  // the mouse, text and the keys' releases are the paused host's
      }
    }
  }
  clock_.Resume(since);
  window_->SetTitle(title_);
}

void HostLoop::KeyDown(Machine& machine, const HostEvent& event) {
  ResolvePendingKey(machine);
  swallow_text_ = false;
  SetShiftFlags(machine, kHeldFlags, event.held);
  if (!machine.Find<KeyboardBios>()) return;
  const HostKey& key = event.key;
  PressKey(machine, key, event.repeat);
  switch (key.kind) {
    case HostKey::Kind::kNone:
      // Alt with a letter still sends its text; the BIOS has nothing for it either way.
      swallow_text_ = true;
      break;
    case HostKey::Kind::kFlags:
      break;
    case HostKey::Kind::kDirect:
      Push(machine, key.buffer_scan_code, key.character);
      swallow_text_ = true;
      break;
    case HostKey::Kind::kText:
      pending_ = PendingText{key.buffer_scan_code, key.character};
      text_scan_code_ = key.buffer_scan_code;
      break;
  }
}

void HostLoop::Text(Machine& machine, const std::string& utf8) {
  if (swallow_text_) {
    swallow_text_ = false;
    pending_.reset();
    return;
  }
  // The layout's text is what the key shows; the scan code is the physical key's.
  const uint8_t scan = pending_ ? pending_->scan_code : text_scan_code_;
  pending_.reset();
  for (uint8_t c : TextToCodePage437(utf8)) Push(machine, scan, c);
}

void HostLoop::ResolvePendingKey(Machine& machine) {
  if (!pending_) return;
  // No text came (a dead key waits for the next one; some keys have a character of their own).
  if (pending_->fallback) Push(machine, pending_->scan_code, pending_->fallback);
  pending_.reset();
}

void HostLoop::Push(Machine& machine, uint8_t scan_code, uint8_t character) {
  // Repeats queue up while the program is busy (docs/QUIRKS.md).
  PushKey(machine, scan_code, character);
  for (const auto& watch : watches_) watch->KeyPushed(scan_code, character);
}

void HostLoop::EndInput(Machine& machine) {
  ResolvePendingKey(machine);
  swallow_text_ = false;
  if (mouse_moved_) ReportMouse(machine);
  input_end_us_ = clock_.NowUs();
}

void HostLoop::ReportMouse(Machine& machine) {
  mouse_moved_ = false;
  if (MouseDriver* mouse = machine.Find<MouseDriver>()) {
    mouse->HostUpdate(mouse_x_, mouse_y_, mouse_buttons_);
  }
}

uint64_t HostLoop::WatchesDueUs() const {
  uint64_t due = kNever;
  for (const auto& watch : watches_) due = std::min(due, watch->DueUs());
  return due;
}

void HostLoop::ServeWatches(Machine& machine, uint64_t now_us) {
  // Only an open window takes the picture: what changes before it opens, it takes whole then.
  const HostWatch::ReadBack read_back = [&](ScreenImage& image, std::string& reason) {
    if (!open_) {
      reason = "no window yet";
      return false;
    }
    return window_->ReadBack(picture_, UpdatePicture(machine), image, reason);
  };
  for (const auto& watch : watches_) {
    while (watch->DueUs() <= now_us) watch->Due(read_back);
  }
}

bool HostLoop::UpdatePicture(Machine& machine) {
  Display* display = machine.display();
  if (!display || !picture_.Update(*display)) return false;
  ++renders_;
  return true;
}

bool HostLoop::OpenWhenShown(Machine& machine) {
  if (open_) return true;
  // The window opens at the first graphics mode: a program that only prints shows none.
  const Display* display = machine.display();
  if (!display || !display->GraphicsModeSeen()) return false;
  std::vector<HostEvent> events;
  if (!window_->Open(events)) throw HostEnd{1};
  open_ = true;
  for (const HostEvent& event : events) Handle(machine, event);
  return true;
}

void HostLoop::Frame(Machine& machine, uint64_t now_us) {
  next_frame_us_ = now_us + kFrameUs;
  window_->FrameStarts();
  if (!OpenWhenShown(machine) || !window_->ReadyForPicture()) return;
  window_->Present(picture_, UpdatePicture(machine));
}

void HostLoop::PresentNow(Machine& machine) {
  try {
    if (!OpenWhenShown(machine)) return;
  } catch (const HostEnd&) {
    return;
  }
  UpdatePicture(machine);
  window_->Present(picture_, true);
}

}  // namespace platform
