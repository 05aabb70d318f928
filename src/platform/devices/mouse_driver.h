#pragma once

#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace platform {

// The mouse driver behind INT 33h: a two-button driver with the functions programs of its time
// call (reset, show/hide counter, position and buttons, ranges, the user event handler,
// sensitivity, disable/enable). The front end reports the host mouse in screen pixels through
// HostUpdate; the driver clamps it to its ranges and calls the program's event handler for the
// events its mask selects, as the real driver does from its hardware interrupt.
//
// The driver draws no cursor of its own in any mode: programs of this system draw their own
// arrow (the VESA modes have no hardware pointer), so functions 1 and 2 only keep the counter.
class MouseDriver : public Device {
 public:
  // Event bits of the call mask and of AX in a handler call.
  static constexpr uint16_t kMoved = 0x0001;
  static constexpr uint16_t kLeftPressed = 0x0002;
  static constexpr uint16_t kLeftReleased = 0x0004;
  static constexpr uint16_t kRightPressed = 0x0008;
  static constexpr uint16_t kRightReleased = 0x0010;
  static constexpr uint16_t kMiddlePressed = 0x0020;
  static constexpr uint16_t kMiddleReleased = 0x0040;
  // Button bits of BX.
  static constexpr uint16_t kLeftButton = 1;
  static constexpr uint16_t kRightButton = 2;
  static constexpr uint16_t kMiddleButton = 4;

  struct State {
    int16_t x = 320;
    int16_t y = 100;
    uint16_t buttons = 0;
    int16_t min_x = 0;
    int16_t max_x = 639;
    int16_t min_y = 0;
    int16_t max_y = 199;
    int16_t cursor_counter = -1;  // the cursor shows while it is 0
    uint16_t event_mask = 0;
    FarPtr handler{};
    uint16_t sensitivity_x = 50;
    uint16_t sensitivity_y = 50;
    uint16_t double_speed_threshold = 50;
    // Raw motion since the reset, in mickeys: 8 per 8 pixels across, 16 per 8 pixels down.
    int16_t mickeys_x = 0;
    int16_t mickeys_y = 0;
    bool enabled = true;
    // Where the host mouse was at its last report, before clamping.
    bool host_seen = false;
    int16_t host_x = 0;
    int16_t host_y = 0;
  };

  explicit MouseDriver(Machine& machine);

  // The host mouse, in screen pixels, with the buttons as BX reports them (1 left, 2 right,
  // 4 middle). Front ends call it from their Service; the event handler runs from here.
  void HostUpdate(int16_t x, int16_t y, uint16_t buttons);

  const State& state() const { return state_; }

  // The program has ended: its event handler must not be called any more.
  void ReleaseProgramResources() override;

 private:
  void Serve(Regs& r);
  void Reset(Regs& r);
  void SetHorizontalRange(int16_t a, int16_t b);
  void SetVerticalRange(int16_t a, int16_t b);
  void ClampPosition();

  Machine& machine_;
  State state_;
};

void InstallMouseDriver(Machine& machine);

}  // namespace platform
