#include "platform/devices/timer.h"

namespace platform {
namespace {

constexpr uint64_t kUsPerSecond = 1000000;
constexpr uint64_t kPitClocksPerTick = 65536;

FarPtr Bda(uint16_t offset) { return {offset, Machine::kBiosDataSegment}; }

}  // namespace

Timer::Timer(Machine& machine) : machine_(machine) {
  ticks_seen_ = PitClocks() / kPitClocksPerTick;
  machine.memory().WriteDword(Bda(kTickCount), static_cast<uint32_t>(ticks_seen_ % kTicksPerDay));
  machine.memory().WriteByte(Bda(kRollover), 0);
  machine.interrupts().InstallInterrupt(0x1A, [this](Regs& regs) { Service(regs); });
  // The user's tick handler: nothing but the return.
  machine.interrupts().InstallInterrupt(
      0x1C, [&machine](Regs&) { machine.Charge(machine.costs().bios_call); });
  machine.ports().Map(0x40, [this](uint16_t) { return ReadPort(); }, [](uint16_t, uint8_t) {});
  machine.ports().Map(0x43, nullptr, [this](uint16_t, uint8_t value) { WriteControl(value); });
  machine.scheduler().AddServiceHook([this] { return ServiceHook(); });
  machine.scheduler().AddWakeSource([this] {
    return second_enabled_ && second_handler_ && !machine_.interrupts().InsideHandler()
               ? next_second_us_
               : kNever;
  });
}

// Input clocks of the interval timer since midnight of the day the machine started.
uint64_t Timer::PitClocks() const {
  unsigned __int128 us = static_cast<unsigned __int128>(machine_.config().start_time_of_day_s) *
                             kUsPerSecond +
                         machine_.NowUs();
  return static_cast<uint64_t>(us * kInputHz / kUsPerSecond);
}

// The first microsecond of the machine's clock at which tick `tick` (since midnight of day 0)
// has begun: the least us with PitClocks(us) >= tick * 65536.
uint64_t Timer::TickStartUs(uint64_t tick) const {
  const unsigned __int128 day_us =
      static_cast<unsigned __int128>(machine_.config().start_time_of_day_s) * kUsPerSecond;
  const unsigned __int128 clocks = static_cast<unsigned __int128>(tick) * kPitClocksPerTick;
  const unsigned __int128 us = (clocks * kUsPerSecond + kInputHz - 1) / kInputHz;
  return us > day_us ? static_cast<uint64_t>(us - day_us) : 0;
}

void Timer::UpdateTicks() {
  // Every service point comes here: between two ticks, one comparison.
  if (machine_.NowUs() < next_tick_us_) return;
  uint64_t ticks = PitClocks() / kPitClocksPerTick;
  next_tick_us_ = TickStartUs(ticks + 1);
  if (ticks <= ticks_seen_) return;
  uint64_t passed = ticks - ticks_seen_;
  ticks_seen_ = ticks;
  AddressSpace& memory = machine_.memory();
  uint64_t count = memory.ReadDword(Bda(kTickCount)) + passed;
  if (count >= kTicksPerDay) {
    count %= kTicksPerDay;
    memory.WriteByte(Bda(kRollover), 1);
  }
  memory.WriteDword(Bda(kTickCount), static_cast<uint32_t>(count));
}

uint64_t Timer::ServiceHook() {
  UpdateTicks();
  if (!second_enabled_ || !second_handler_) return next_tick_us_;
  // Inside a handler the event waits for the next service point.
  if (machine_.interrupts().InsideHandler()) return 0;
  uint64_t now = machine_.NowUs();
  if (now >= next_second_us_) {
    // One call however late we are (a wall clock that stalled); the next stays on the beat.
    uint64_t late = now - next_second_us_;
    next_second_us_ += (late / kUsPerSecond + 1) * kUsPerSecond;
    second_handler_();
  }
  // Enabling the event later sets it a second ahead, never before the next tick.
  return std::min(next_tick_us_, second_enabled_ ? next_second_us_ : kNever);
}

double Timer::TimeOfDaySeconds() {
  UpdateTicks();
  return machine_.memory().ReadDword(Bda(kTickCount)) * static_cast<double>(kPitClocksPerTick) /
         static_cast<double>(kInputHz);
}

void Timer::SetSecondHandler(std::function<void()> handler) {
  second_handler_ = std::move(handler);
}

void Timer::EnableSecondEvent(bool on) {
  if (on && !second_enabled_) next_second_us_ = machine_.NowUs() + kUsPerSecond;
  second_enabled_ = on;
}

uint16_t Timer::Count() const {
  // 65536 reads as 0, as the 16-bit counter holds it.
  return static_cast<uint16_t>(kPitClocksPerTick - PitClocks() % kPitClocksPerTick);
}

uint8_t Timer::ReadPort() {
  uint16_t count = latched_ ? latch_ : Count();
  bool high = access_ == Access::kHigh || (access_ == Access::kLowHigh && read_high_next_);
  if (access_ == Access::kLowHigh) read_high_next_ = !read_high_next_;
  // A latch holds until its bytes have been read.
  if (latched_ && (access_ != Access::kLowHigh || !read_high_next_)) latched_ = false;
  return static_cast<uint8_t>(high ? count >> 8 : count);
}

void Timer::WriteControl(uint8_t value) {
  if ((value >> 6) != 0) return;  // channels 1, 2 and the read-back command are not emulated
  uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    if (!latched_) {
      latch_ = Count();
      latched_ = true;
    }
    return;
  }
  access_ = static_cast<Access>(access);
  read_high_next_ = false;
  latched_ = false;
}

void Timer::Service(Regs& regs) {
  machine_.Charge(machine_.costs().bios_call);
  UpdateTicks();
  AddressSpace& memory = machine_.memory();
  switch (regs.ah()) {
    case 0x00: {
      uint32_t count = memory.ReadDword(Bda(kTickCount));
      regs.cx = static_cast<uint16_t>(count >> 16);
      regs.dx = static_cast<uint16_t>(count);
      regs.set_al(memory.ReadByte(Bda(kRollover)));
      memory.WriteByte(Bda(kRollover), 0);
      break;
    }
    case 0x01:
      memory.WriteDword(Bda(kTickCount), (uint32_t{regs.cx} << 16) | regs.dx);
      memory.WriteByte(Bda(kRollover), 0);
      break;
    default:
      break;
  }
}

}  // namespace platform
