#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine/machine.h"

namespace platform {

// The system timer: the BIOS tick count, channel 0 of the interval timer, the time of day and
// the one-second event.
//
// The tick count at 0040:006C (dword) counts 1193182 / 65536 ticks a second (about 18.2) since
// midnight, starting from MachineConfig::start_time_of_day_s and advancing with the machine's
// clock. The count is advanced in memory by the ticks that have passed, as the BIOS's tick
// interrupt would, so a program that writes it keeps its value. At 1573040 ticks (midnight) it
// returns to 0 and the rollover byte 0040:0070 is set. INT 1Ah AH = 00h reads the count
// (CX:DX, AL = rollover byte, which the read clears); AH = 01h sets it from CX:DX.
//
// Port 40h reads channel 0, a down-counter from 65536 at 1193182 Hz that reaches 0 as each tick
// begins. It starts in the BIOS's setting, low byte then high byte: successive reads alternate
// between the two bytes of the count. A write to port 43h selects channel 0's access mode (low
// byte, high byte, or both, which restarts with the low byte) or latches the count for the reads
// that follow. Commands for channels 1 and 2, and new reload values written to port 40h, are
// accepted and change nothing: the tick rate stays that of the BIOS.
//
// INT 1Ch, the user tick hook, points at a handler that returns at once.
class Timer : public Device {
 public:
  static constexpr uint16_t kTickCount = 0x006C;
  static constexpr uint16_t kRollover = 0x0070;
  static constexpr uint32_t kTicksPerDay = 1573040;
  static constexpr uint64_t kInputHz = 1193182;

  explicit Timer(Machine& machine);

  // Seconds since midnight, from the tick count (so in steps of one tick, as the BIOS keeps it).
  double TimeOfDaySeconds();

  // The one-second event: the handler runs once a second while the event is enabled, always at a
  // service point between two steps of the program (never inside an interrupt or far-call
  // handler, never inside another service hook). The first second counts from the enable.
  void SetSecondHandler(std::function<void()> handler);
  void EnableSecondEvent(bool on);

 private:
  uint64_t PitClocks() const;
  uint64_t TickStartUs(uint64_t tick) const;
  void UpdateTicks();
  // The tick count brought up to date and the one-second event run when due; when next due.
  uint64_t ServiceHook();
  uint16_t Count() const;
  uint8_t ReadPort();
  void WriteControl(uint8_t value);
  void Service(Regs& regs);

  Machine& machine_;
  uint64_t ticks_seen_ = 0;  // ticks since midnight of day 0 that the count holds
  uint64_t next_tick_us_ = 0;  // when the tick after ticks_seen_ begins

  enum class Access : uint8_t { kLow = 1, kHigh = 2, kLowHigh = 3 };
  Access access_ = Access::kLowHigh;
  bool read_high_next_ = false;
  bool latched_ = false;
  uint16_t latch_ = 0;

  std::function<void()> second_handler_;
  bool second_enabled_ = false;
  uint64_t next_second_us_ = kNever;
};

}  // namespace platform
