#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/machine/address_space.h"
#include "platform/machine/call_probe.h"
#include "platform/machine/clock.h"
#include "platform/machine/conventional_memory.h"
#include "platform/machine/cost_table.h"
#include "platform/machine/display.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/front_end.h"
#include "platform/machine/host_input.h"
#include "platform/machine/interrupt_table.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/program_images.h"
#include "platform/machine/regs.h"
#include "platform/machine/scheduler.h"

namespace platform {

// The settings of the emulated PC; the host options map onto them.
struct MachineConfig {
  uint32_t vram_kb = 4096;
  uint32_t granularity_kb = 64;
  bool vesa = true;
  uint32_t ems_kb = 4096;
  bool ems = true;
  uint32_t xms_kb = 16384;
  bool xms = true;
  std::filesystem::path dos_dir = ".";     // the DOS current directory
  std::filesystem::path data_dir;          // read-only data behind it; empty: none
  uint32_t start_time_of_day_s = 12 * 3600;  // headless runs start at noon
  CostTable costs = kPeriodPc;             // what the operations cost in emulated time
};

// The program ends: unwinds to main with the DOS exit code. The only exception that crosses
// module boundaries.
struct ProgramEnd {
  int exit_code = 0;
};

// The host ends the run from outside the program (the window closed, the script ran out).
struct HostEnd {
  int status = 0;
};

// An emulated device or driver. Devices live as long as the machine.
class Device {
 public:
  virtual ~Device() = default;
  // The program has ended: release what it left allocated (handles, blocks, handlers).
  virtual void ReleaseProgramResources() {}
  // A child program, at `depth` (1 for a child of the first program), has ended: release what
  // the device holds for it and its children, as DOS does when a program ends.
  virtual void ChildProgramEnded(int /*depth*/) {}
};

// The emulated PC's processor, memory and buses as the programs and devices see them: memory
// (`memory()`, the arena of the program's arrays), the instructions that reach the devices (INT,
// a far call, IN, OUT), each charged its cost, and the parts behind them: the interrupt table,
// the port bus, the scheduler and the programs' images. Devices are installed on it and found by
// type; it names none.
class Machine {
 public:
  // Fixed places of the memory map.
  static constexpr uint16_t kBiosDataSegment = 0x0040;
  static constexpr uint16_t kDriverSegment = 0x0070;   // resident drivers, 0070h..00FFh

  explicit Machine(MachineConfig config = {}, FrontEnd* front_end = nullptr);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  const CostTable& costs() const { return config_.costs; }
  FrontEnd* front_end() const { return front_end_; }
  const Clock& clock() const { return *clock_; }
  uint64_t NowUs() const { return clock_->NowUs(); }
  // Emulated time passes by the cost of an operation (config().costs); whole microseconds reach
  // the clock, the rest waits for the next charge (most charges are a port's fraction of one:
  // no division until a whole one is owed).
  void Charge(uint64_t ps) {
    owed_ps_ += ps;
    if (owed_ps_ >= kPsPerUs) {
      clock_->Charge(owed_ps_ / kPsPerUs);
      owed_ps_ %= kPsPerUs;
    }
  }

  AddressSpace& memory() { return memory_; }
  const AddressSpace& memory() const { return memory_; }
  // Writes into the system ROM at F000h (tables the BIOS carries, such as its 8 x 8 font).
  void LoadSystemRom(uint16_t offset, const void* data, uint32_t size);
  // Conventional memory for the running program's arrays (zero-filled). nullopt when it is
  // exhausted.
  std::optional<FarPtr> Allocate(uint32_t bytes);
  bool Free(FarPtr block);
  ConventionalMemory& arena() { return arena_; }

  InterruptTable& interrupts() { return interrupts_; }
  PortBus& ports() { return ports_; }
  Scheduler& scheduler() { return scheduler_; }
  ProgramImages& programs() { return programs_; }

  // INT n: the handler its vector leads to works on the record in place (what it does not set
  // keeps its value); a vector that leads nowhere changes nothing.
  void Interrupt(uint8_t n, Regs& regs);
  // (The copy at the caller, where its registers were just set one by one: a copy of the whole
  // record in the call would wait for those stores to land.)
  void Interrupt(uint8_t n, const Regs& in, Regs& out) {
    out = in;
    Interrupt(n, out);
  }
  void FarCall(FarPtr target, Regs& regs);

  uint8_t PortIn(uint16_t port) {
    PortBus::Port& p = ports_.At(port);
    Charge(memory_.TakeTraffic() + p.cost);
    if (probe_) [[unlikely]] probe_->PortRead(port);
    // A status register's known value asks nothing of the device.
    const uint8_t value = NowUs() < p.held_until_us || (p.status && p.NextStep(NowUs()))
                              ? p.held
                              : ReadDevice(p, port);
    // The same value again from a status register: the program is polling for its change.
    if (value == p.last_read && NowUs() < p.held_until_us) {
      scheduler_.IdleBriefly(p.held_until_us);
    }
    p.last_read = value;
    scheduler_.ServeIfDue();
    return value;
  }
  void PortOut(uint16_t port, uint8_t value) {
    PortBus::Port& p = ports_.At(port);
    Charge(memory_.TakeTraffic() + p.cost);
    if (probe_) [[unlikely]] probe_->PortWrite(port);
    scheduler_.Changed();
    if (p.writer) {
      p.writer(port, value);
    } else if (probe_) [[unlikely]] {
      probe_->UnservedPort(port);
    }
    ServicePoint();
  }

  // A service point (Scheduler): the memory traffic since the last one is charged, and the
  // devices' timed work and the front end run when due.
  void ServicePoint() {
    ChargeTraffic();
    scheduler_.ServeIfDue();
  }
  // Charges the memory traffic the program made since the last charge. Most follow an operation
  // that moved no memory: then the count of what is owed is left alone (a charge of nothing
  // would wait for the last charge's store).
  void ChargeTraffic() {
    if (const uint64_t ps = memory_.TakeTraffic()) Charge(ps);
  }

  // Devices, installed by whoever builds the machine and found by type.
  template <typename T>
  T* Find() const {
    auto it = devices_by_type_.find(std::type_index(typeid(T)));
    return it == devices_by_type_.end() ? nullptr : static_cast<T*>(it->second);
  }
  template <typename T>
  T& Install(std::unique_ptr<T> device) {
    T& ref = *device;
    devices_by_type_[std::type_index(typeid(T))] = device.get();
    devices_.push_back(std::move(device));
    return ref;
  }
  Display* display() const { return display_; }
  void SetDisplay(Display* display) { display_ = display; }

  // The program has ended: every device releases what the program left, and its records, its
  // entry points and its memory go.
  void ReleaseProgramResources();
  // A child program starts with records of its own.
  void StartChildProgram();
  // The child has ended: its records, its memory and what the devices hold for it go, and the
  // parent's records come back.
  void EndChildProgram();

  // From now on the machine counts what the program asks of it (a test's probe, made at the first
  // call); the readings below are the probe's.
  CallProbe& AttachProbe();
  uint64_t Calls(uint8_t n) const { return probe().Calls(n); }
  uint64_t CallsAx(uint8_t n, uint16_t ax) const { return probe().CallsAx(n, ax); }
  uint64_t CallsAh(uint8_t n, uint8_t ah) const { return probe().CallsAh(n, ah); }
  uint64_t UnservedCalls(uint8_t n) const { return probe().UnservedCalls(n); }
  uint64_t FarCalls(FarPtr target) const { return probe().FarCalls(target); }
  uint64_t PortReads(uint16_t port) const { return probe().PortReads(port); }
  uint64_t PortWrites(uint16_t port) const { return probe().PortWrites(port); }
  uint64_t UnservedPortAccesses(uint16_t port) const { return probe().UnservedPortAccesses(port); }

 private:
  // The probe the readings come from; a reading without one is a test's mistake, and says so.
  const CallProbe& probe() const;
  // Runs a handler; what the devices and the front end say may change while it runs.
  void RunHandler(const Handler& handler, Regs& regs) {
    scheduler_.Changed();
    interrupts_.Run(handler, regs);
    scheduler_.Changed();
  }
  // The device's answer, with the memory traffic it made charged.
  uint8_t ReadDevice(PortBus::Port& p, uint16_t port);
  // The running program's records changed: CurrentRecord pointers follow when this machine is
  // the current one.
  void ProgramChanged() const;

  MachineConfig config_;
  FrontEnd* front_end_;
  std::unique_ptr<VirtualClock> own_clock_;
  Clock* clock_;
  uint64_t owed_ps_ = 0;
  AddressSpace memory_;
  std::vector<uint8_t> ram_;
  std::vector<uint8_t> rom_;
  ConventionalMemory arena_;
  InterruptTable interrupts_;
  PortBus ports_;
  Scheduler scheduler_;
  ProgramImages programs_;
  std::unique_ptr<CallProbe> probe_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::unordered_map<std::type_index, Device*> devices_by_type_;
  Display* display_ = nullptr;
};

// The machine the subsystems talk to. Tests create a fresh one per case.
Machine& CurrentMachine();
bool HasCurrentMachine();

// Makes a bare machine current for its lifetime; the PC with its devices is ScopedPc.
class ScopedMachine {
 public:
  explicit ScopedMachine(MachineConfig config = {}, FrontEnd* front_end = nullptr);
  ~ScopedMachine();
  Machine& operator*() { return *machine_; }
  Machine* operator->() { return machine_.get(); }

 private:
  std::unique_ptr<Machine> machine_;
  Machine* previous_;
};

// The current machine's running program's record of type T through one pointer, for a library
// that reads its record on every span (ProgramImages::Record looks it up each time). The machine
// points it anew whenever that record may have moved: another machine made current or gone, a child
// program started or ended, the program's records released. nullptr while no machine is current.
// A library keeps one, a global that is only that pointer: its state is the record's.
void KeepPointedAtProgram(std::function<void()> point);

template <typename T>
class CurrentRecord {
 public:
  CurrentRecord() {
    KeepPointedAtProgram([this] {
      record_ = HasCurrentMachine() ? &CurrentMachine().programs().Record<T>() : nullptr;
    });
  }
  CurrentRecord(const CurrentRecord&) = delete;
  CurrentRecord& operator=(const CurrentRecord&) = delete;
  T& operator*() const { return *record_; }
  T* operator->() const { return record_; }
  T* get() const { return record_; }

 private:
  T* record_ = nullptr;
};

// The subsystems' narrow access to the current machine.
void Interrupt(uint8_t n, Regs& regs);
void Interrupt(uint8_t n, const Regs& in, Regs& out);
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
uint8_t PeekByte(FarPtr p);
uint16_t PeekWord(FarPtr p);
void PokeByte(FarPtr p, uint8_t v);
void PokeWord(FarPtr p, uint16_t v);

}  // namespace platform
