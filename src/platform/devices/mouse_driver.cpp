#include "platform/devices/mouse_driver.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace platform {
namespace {

constexpr uint16_t kInstalled = 0xFFFF;
constexpr uint16_t kButtonCount = 2;
constexpr uint16_t kDefaultSensitivity = 50;
constexpr FarPtr kBiosVideoMode{0x0049, Machine::kBiosDataSegment};

// Pixels to mickeys at the driver's default ratios (8 mickeys per 8 pixels across, 16 down).
constexpr int kMickeysPer8PixelsX = 8;
constexpr int kMickeysPer8PixelsY = 16;

// The screen the driver assumes after a reset: 640 pixels across in every mode, as many lines
// as the BIOS mode has (the CGA-sized 200 for text and the low-resolution modes).
int16_t DefaultScreenHeight(uint8_t bios_mode) {
  switch (bios_mode) {
    case 0x0F:
    case 0x10:
      return 350;
    case 0x11:
    case 0x12:
      return 480;
    default:
      return 200;
  }
}

}  // namespace

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {
  machine_.interrupts().InstallInterrupt(0x33, [this](Regs& r) { Serve(r); });
}

void MouseDriver::Serve(Regs& r) {
  const CostTable& costs = machine_.costs();
  // A reset drives the mouse's hardware; every other function is the driver's own work.
  machine_.Charge(r.ax == 0x0000 ? costs.mouse_reset : costs.mouse_call);
  switch (r.ax) {
    case 0x0000:
      Reset(r);
      break;
    case 0x0001:
      // Counted only: the program draws its own pointer (docs/QUIRKS.md).
      if (state_.cursor_counter < 0) ++state_.cursor_counter;
      break;
    case 0x0002:
      --state_.cursor_counter;
      break;
    case 0x0003:
      r.bx = state_.buttons;
      r.cx = static_cast<uint16_t>(state_.x);
      r.dx = static_cast<uint16_t>(state_.y);
      break;
    case 0x0004:
      state_.x = static_cast<int16_t>(r.cx);
      state_.y = static_cast<int16_t>(r.dx);
      ClampPosition();
      break;
    case 0x0007:
      SetHorizontalRange(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      break;
    case 0x0008:
      SetVerticalRange(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      break;
    case 0x000C:
      state_.event_mask = r.cx;
      state_.handler = r.cx == 0 ? FarPtr{} : FarPtr{r.dx, r.es};
      break;
    case 0x001A:
      // Kept and reported, not applied to the absolute host pointer (docs/QUIRKS.md).
      state_.sensitivity_x = r.bx;
      state_.sensitivity_y = r.cx;
      state_.double_speed_threshold = r.dx;
      break;
    case 0x001B:
      r.bx = state_.sensitivity_x;
      r.cx = state_.sensitivity_y;
      r.dx = state_.double_speed_threshold;
      break;
    case 0x001F:
      // Disabled, the driver stops following the mouse; there was no INT 33h before it.
      state_.enabled = false;
      r.ax = 0x001F;
      r.bx = 0;
      r.es = 0;
      break;
    case 0x0020:
      state_.enabled = true;
      r.ax = kInstalled;
      break;
    default:
      break;  // functions the driver does not know leave the registers alone
  }
}

void MouseDriver::Reset(Regs& r) {
  int16_t height = DefaultScreenHeight(machine_.memory().ReadByte(kBiosVideoMode));
  state_.min_x = 0;
  state_.max_x = 639;
  state_.min_y = 0;
  state_.max_y = static_cast<int16_t>(height - 1);
  state_.x = 320;
  state_.y = static_cast<int16_t>(height / 2);
  state_.cursor_counter = -1;
  state_.event_mask = 0;
  state_.handler = FarPtr{};
  state_.sensitivity_x = kDefaultSensitivity;
  state_.sensitivity_y = kDefaultSensitivity;
  state_.double_speed_threshold = kDefaultSensitivity;
  state_.mickeys_x = 0;
  state_.mickeys_y = 0;
  r.ax = kInstalled;
  r.bx = kButtonCount;
}

void MouseDriver::SetHorizontalRange(int16_t a, int16_t b) {
  state_.min_x = std::min(a, b);
  state_.max_x = std::max(a, b);
  ClampPosition();
}

void MouseDriver::SetVerticalRange(int16_t a, int16_t b) {
  state_.min_y = std::min(a, b);
  state_.max_y = std::max(a, b);
  ClampPosition();
}

void MouseDriver::ClampPosition() {
  state_.x = std::clamp(state_.x, state_.min_x, state_.max_x);
  state_.y = std::clamp(state_.y, state_.min_y, state_.max_y);
}

void MouseDriver::HostUpdate(int16_t x, int16_t y, uint16_t buttons) {
  machine_.scheduler().NoteHostInput(
      {.kind = HostInput::Kind::kMouse, .x = x, .y = y, .buttons = buttons});
  if (!state_.enabled) return;
  buttons &= kLeftButton | kRightButton | kMiddleButton;

  // The host pointer is absolute: the driver's position follows it, inside the ranges. Its
  // first report counts as a movement from wherever the driver's position was.
  uint16_t events = 0;
  int16_t from_x = state_.host_seen ? state_.host_x : state_.x;
  int16_t from_y = state_.host_seen ? state_.host_y : state_.y;
  if (x != from_x || y != from_y) {
    int dx = x - from_x;
    int dy = y - from_y;
    state_.mickeys_x = static_cast<int16_t>(state_.mickeys_x + dx * kMickeysPer8PixelsX / 8);
    state_.mickeys_y = static_cast<int16_t>(state_.mickeys_y + dy * kMickeysPer8PixelsY / 8);
    state_.x = x;
    state_.y = y;
    ClampPosition();
    events |= kMoved;
  }
  state_.host_seen = true;
  state_.host_x = x;
  state_.host_y = y;

  uint16_t pressed = buttons & ~state_.buttons;
  uint16_t released = state_.buttons & ~buttons;
  if (pressed & kLeftButton) events |= kLeftPressed;
  if (released & kLeftButton) events |= kLeftReleased;
  if (pressed & kRightButton) events |= kRightPressed;
  if (released & kRightButton) events |= kRightReleased;
  if (pressed & kMiddleButton) events |= kMiddlePressed;
  if (released & kMiddleButton) events |= kMiddleReleased;
  state_.buttons = buttons;

  // One call per report, with every selected event of it in AX, as from one hardware packet.
  uint16_t selected = events & state_.event_mask;
  if (selected == 0 || state_.handler == FarPtr{}) return;
  Regs regs;
  regs.ax = selected;
  regs.bx = state_.buttons;
  regs.cx = static_cast<uint16_t>(state_.x);
  regs.dx = static_cast<uint16_t>(state_.y);
  regs.si = static_cast<uint16_t>(state_.mickeys_x);
  regs.di = static_cast<uint16_t>(state_.mickeys_y);
  machine_.FarCall(state_.handler, regs);
}

void MouseDriver::ReleaseProgramResources() {
  state_.event_mask = 0;
  state_.handler = FarPtr{};
}

void InstallMouseDriver(Machine& machine) {
  machine.Install(std::make_unique<MouseDriver>(machine));
}

}  // namespace platform
