#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/machine/address_space.h"
#include "platform/machine/clock.h"
#include "platform/machine/conventional_memory.h"
#include "platform/machine/cost_table.h"
#include "platform/machine/display.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/front_end.h"
#include "platform/machine/regs.h"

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

// A record of the running program's own: the state of a library linked into it. Each DOS program
// had its own copy of its libraries in memory, so each program on the machine has its own records.
struct ProgramRecord {
  virtual ~ProgramRecord() = default;
};

// Input the host hands the devices: a key into the BIOS buffer, a code at port 60h, the shift and
// lock flags, the mouse. What a recording of the run keeps.
struct HostInput {
  enum class Kind : uint8_t { kBiosKey, kPortCode, kShiftFlags, kMouse };
  Kind kind = Kind::kBiosKey;
  uint8_t scan_code = 0;  // kBiosKey
  uint8_t character = 0;  // kBiosKey
  uint8_t code = 0;       // kPortCode, kShiftFlags
  int16_t x = 0;          // kMouse, with y and buttons
  int16_t y = 0;
  uint16_t buttons = 0;
};

using Handler = std::function<void(Regs&)>;
using PortReader = std::function<uint8_t(uint16_t port)>;
using PortWriter = std::function<void(uint16_t port, uint8_t value)>;

class Machine {
 public:
  // Fixed places of the memory map.
  static constexpr uint16_t kBiosDataSegment = 0x0040;
  static constexpr uint16_t kDriverSegment = 0x0070;   // resident drivers, 0070h..00FFh
  static constexpr uint16_t kProgramCodeSegment = 0x0100;  // entry points of the program's handlers
  static constexpr uint16_t kArenaSegment = 0x0800;    // the program's arrays, up to 9FFFh
  static constexpr uint16_t kArenaEnd = 0xA000;
  static constexpr uint16_t kBiosRomSegment = 0xF000;

  explicit Machine(MachineConfig config = {}, FrontEnd* front_end = nullptr);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  AddressSpace& memory() { return memory_; }
  const AddressSpace& memory() const { return memory_; }
  FrontEnd* front_end() const { return front_end_; }
  const Clock& clock() const { return *clock_; }
  uint64_t NowUs() const { return clock_->NowUs(); }
  const CostTable& costs() const { return config_.costs; }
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

  // Writes into the system ROM at F000h (tables the BIOS carries, such as its 8 x 8 font).
  void LoadSystemRom(uint16_t offset, const void* data, uint32_t size);

  // Conventional memory for the running program's arrays (zero-filled). nullopt when it is
  // exhausted.
  std::optional<FarPtr> Allocate(uint32_t bytes);
  bool Free(FarPtr block);
  ConventionalMemory& arena() { return arena_; }

  // Interrupt vectors and entry points. A vector that leads to no registered entry point is
  // served by nobody: the call changes nothing and is counted as unserved.
  FarPtr GetVector(uint8_t n) const;
  void SetVector(uint8_t n, FarPtr target);
  void AddEntryPoint(FarPtr at, Handler handler);
  // An entry point at a fresh address in the BIOS ROM, with the vector pointing at it.
  FarPtr InstallInterrupt(uint8_t n, Handler handler);
  // An entry point at a fresh address in the program's code segment (event handlers).
  FarPtr AddProgramEntryPoint(Handler handler);
  void RemoveEntryPoint(FarPtr at);

  // The handler works on the record in place: what it does not set keeps its value.
  void Interrupt(uint8_t n, Regs& regs);
  // (The copy at the caller, where its registers were just set one by one: a copy of the whole
  // record in the call would wait for those stores to land.)
  void Interrupt(uint8_t n, const Regs& in, Regs& out) {
    out = in;
    Interrupt(n, out);
  }
  void FarCall(FarPtr target, Regs& regs);
  // True while an interrupt or far-call handler runs, that is inside one step of the program.
  // Events that call back into the program wait until the step is over.
  bool InsideHandler() const { return handler_depth_ > 0; }

  // Call counters, by interrupt and function (AX, or AH summed over AL).
  uint64_t Calls(uint8_t n) const;
  uint64_t CallsAx(uint8_t n, uint16_t ax) const;
  uint64_t CallsAh(uint8_t n, uint8_t ah) const;
  uint64_t UnservedCalls(uint8_t n) const { return unserved_interrupts_[n]; }
  uint64_t FarCalls(FarPtr target) const;

  void MapPort(uint16_t port, PortReader reader, PortWriter writer);
  // What an IN or OUT of the ports first..last costs (their bus's speed); every other port costs
  // costs().isa_port.
  void SetPortCost(uint16_t first, uint16_t last, uint64_t ps);
  uint8_t PortIn(uint16_t port) {
    Port& p = PortAt(port);
    Charge(memory_.TakeTraffic() + p.cost);
    ++p.reads;
    // A status register's known value asks nothing of the device.
    const uint8_t value =
        NowUs() < p.held_until_us || (p.status && NextStep(p)) ? p.held : ReadDevice(p, port);
    // The same value again from a status register: the program is polling for its change.
    if (value == p.last_read && NowUs() < p.held_until_us) IdleBriefly(p.held_until_us);
    p.last_read = value;
    ServeIfDue();
    return value;
  }
  void PortOut(uint16_t port, uint8_t value) {
    Port& p = PortAt(port);
    Charge(memory_.TakeTraffic() + p.cost);
    ++p.writes;
    Changed();
    if (p.writer) {
      p.writer(port, value);
    } else {
      ++p.unserved;
    }
    ServicePoint();
  }
  // A status register: its reads change nothing in the device, and what it reads from now on is
  // known: each step's value until the step's end, in order (at most kStatusSteps are kept).
  // Its reader is asked again once they have run out, and may say the next ones. A program
  // that reads the same value twice in a row is polling for the change: time runs to the end of
  // the step (see Idle), as if it had polled all that time.
  struct PortStep {
    uint64_t until_us;
    uint8_t value;
  };
  static constexpr size_t kStatusSteps = 32;
  void HoldPortValues(uint16_t port, std::span<const PortStep> steps);
  uint64_t PortReads(uint16_t port) const;
  uint64_t PortWrites(uint16_t port) const;
  uint64_t UnservedPortAccesses(uint16_t port) const;

  // A service point: the memory traffic since the last one is charged, timer events that are due
  // run (between steps of the program, never inside one), the front end delivers input and
  // presents. Until the earliest time a hook or the front end said it has work, a service point
  // is a comparison.
  void ServicePoint() {
    ChargeTraffic();
    ServeIfDue();
  }
  // A service point with no memory traffic to charge.
  void ServeIfDue() {
    if (clock_->NowUs() >= service_due_us_) Serve();
  }
  // The program waits for something that will not happen before `until_us`: time passes to the
  // earliest of that, the next event a device or the front end knows of, then a service point
  // runs. Waiting is the same as polling all that time: nothing the program sees changes before.
  void Idle(uint64_t until_us = kNever);
  // The program polled for input and found none: the poll's own cost has passed; with
  // costs().idle_poll, that much more time passes.
  void IdleForInput();
  // The program waits for input (a BIOS key wait): time passes to the next event.
  void WaitForInput();
  void NoteKeyboardRead();
  // When the program first read the keyboard (time 0 of input scripts); kNever until then.
  uint64_t FirstKeyboardReadUs() const { return first_keyboard_read_us_; }

  // The devices report the host's input here; one observer (a recording) may watch it.
  void NoteHostInput(const HostInput& input) {
    ++host_inputs_;
    Changed();
    if (input_observer_) input_observer_(input);
  }
  void ObserveHostInput(std::function<void(const HostInput&)> observer) {
    input_observer_ = std::move(observer);
  }

  // Work a device does at service points (the timer updating the tick count, ...): the hook
  // returns the next time it has work (kNever: none it knows of), and is not called before.
  // Whatever makes it due sooner between two calls must come through a service of its own.
  void AddServiceHook(std::function<uint64_t()> hook);
  // The next time at which some device's state changes by itself (retrace edge, timer event).
  void AddWakeSource(std::function<uint64_t()> next_us);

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

  // The program has ended: every device releases what the program left, and its records and
  // memory go.
  void ReleaseProgramResources();

  // The running program's record of type T, made at first use.
  template <typename T>
  T& Record() {
    // Each record type has a slot of its own, the same on every machine.
    static const size_t slot = NewRecordSlot();
    std::vector<std::unique_ptr<ProgramRecord>>& records = images_.back().records;
    if (slot >= records.size()) records.resize(slot + 1);
    std::unique_ptr<ProgramRecord>& record = records[slot];
    if (!record) record = std::make_unique<T>();
    return static_cast<T&>(*record);
  }
  // 0 for the program the host started, 1 while a child of it runs, ...
  int ProgramDepth() const { return static_cast<int>(images_.size()) - 1; }
  // A child program starts with records of its own.
  void StartChildProgram();
  // The child has ended: its records, its memory and what the devices hold for it go, and the
  // parent's records come back.
  void EndChildProgram();

 private:
  MachineConfig config_;
  FrontEnd* front_end_;
  std::unique_ptr<VirtualClock> own_clock_;
  Clock* clock_;
  AddressSpace memory_;
  std::vector<uint8_t> ram_;
  std::vector<uint8_t> rom_;
  ConventionalMemory arena_;
  // The handlers by entry point. A handler stays where it is while it runs, also when it
  // replaces its own entry point: the one replaced waits in retired_ until no handler runs.
  std::unordered_map<uint32_t, std::unique_ptr<Handler>> entries_;
  std::vector<std::unique_ptr<Handler>> retired_;
  // The entry point each vector led to last and its handler (nullptr: none), so that a call
  // finds its handler without a look-up; emptied whenever an entry point changes.
  struct VectorEntry {
    uint32_t target = 0;
    const Handler* handler = nullptr;
    bool known = false;
  };
  std::array<VectorEntry, 256> vector_entries_{};
  const Handler* FindEntry(uint32_t target) const;
  void Retire(uint32_t target);
  void RunHandler(const Handler& handler, Regs& regs);
  uint16_t next_rom_entry_ = 0xE000;
  uint16_t next_program_entry_ = 0;
  std::array<std::unique_ptr<std::array<uint32_t, 0x10000>>, 256> call_counts_{};
  std::array<uint64_t, 256> unserved_interrupts_{};
  std::unordered_map<uint32_t, uint64_t> far_calls_;
  struct Port {
    PortReader reader;
    PortWriter writer;
    uint64_t cost = 0;  // of an IN or OUT
    uint64_t reads = 0, writes = 0, unserved = 0;
    // A status register (HoldPortValues): its value until held_until_us, and the steps after.
    uint64_t held_until_us = 0;
    uint8_t held = 0;
    uint16_t last_read = 0x100;  // none yet
    struct Steps {
      std::array<PortStep, kStatusSteps> steps;
      size_t at = 0, end = 0;
    };
    std::unique_ptr<Steps> status;  // nullptr for other ports
  };
  // The step of a status register that holds now, made its held value; false when the known
  // ones have run out.
  bool NextStep(Port& p) {
    Port::Steps& s = *p.status;
    while (s.at < s.end && s.steps[s.at].until_us <= NowUs()) ++s.at;
    if (s.at == s.end) return false;
    p.held = s.steps[s.at].value;
    p.held_until_us = s.steps[s.at].until_us;
    return true;
  }
  // The device's answer, with the memory traffic it made charged.
  uint8_t ReadDevice(Port& p, uint16_t port);
  // Ports in blocks of 256, each made when one of its ports is first used.
  static constexpr uint32_t kPortBlock = 256;
  std::array<std::unique_ptr<std::array<Port, kPortBlock>>, 0x10000 / kPortBlock> ports_{};
  Port& PortAt(uint16_t port) {
    std::unique_ptr<std::array<Port, kPortBlock>>& block = ports_[port / kPortBlock];
    if (!block) NewPortBlock(block);
    return (*block)[port % kPortBlock];
  }
  const Port* FindPort(uint16_t port) const;
  void NewPortBlock(std::unique_ptr<std::array<Port, kPortBlock>>& block) const;
  // Runs the hooks and the front end's Service, and notes when they are next due.
  void Serve();
  // Idle(until_us), with no memory traffic to charge, for a wait that ends before anything else
  // could happen: a jump of the clock and a service point. What could happen is known from the
  // last look at the wake sources and the front end (IdleBound), taken again after any operation
  // but a status register's read.
  void IdleBriefly(uint64_t until_us) {
    if (until_us > IdleBound() || until_us > NowUs() + kLongestWaitUs) {
      Idle(until_us);
      return;
    }
    if (NowUs() < until_us && clock_->WaitUntil(until_us)) {
      // The clock slept: host input may have come, which the front end looks at now.
      const uint64_t inputs = host_inputs_;
      service_due_us_ = 0;
      ServicePoint();
      if (host_inputs_ == inputs && NowUs() < until_us) Idle(until_us);
      return;
    }
    ServeIfDue();
  }
  // The earliest time a wake source or the front end has something (kNever: nothing known).
  uint64_t IdleBound() {
    if (!idle_bound_known_) {
      idle_bound_us_ = LookForWakes();
      idle_bound_known_ = true;
    }
    return idle_bound_us_;
  }
  uint64_t LookForWakes() const;
  // The earliest time a wake source or the front end's input has something (kNever: none).
  uint64_t NextWakeUs() const;
  // Devices or the front end may have changed: the next brief wait looks at them again.
  void Changed() { idle_bound_known_ = false; }
  // How far an idle wait goes when no device and no front end knows of anything to come.
  static constexpr uint64_t kLongestWaitUs = 10'000;
  uint64_t idle_bound_us_ = 0;
  bool idle_bound_known_ = false;
  std::vector<std::function<uint64_t()>> service_hooks_;
  uint64_t service_due_us_ = 0;
  uint64_t host_inputs_ = 0;  // what NoteHostInput has seen
  std::vector<std::function<uint64_t()>> wake_sources_;
  bool in_service_ = false;
  uint64_t owed_ps_ = 0;
  // Charges the memory traffic the program made; what follows until DropTraffic is the devices'
  // or the host's own and costs nothing.
  // Most service points follow an operation that moved no memory: then the count of what is
  // owed is left alone (a charge of nothing would wait for the last charge's store).
  void ChargeTraffic() {
    if (const uint64_t ps = memory_.TakeTraffic()) Charge(ps);
  }
  void DropTraffic() { memory_.TakeTraffic(); }
  int handler_depth_ = 0;
  bool keyboard_read_seen_ = false;
  uint64_t first_keyboard_read_us_ = kNever;
  std::function<void(const HostInput&)> input_observer_;
  static size_t NewRecordSlot();
  struct Image {
    std::vector<std::unique_ptr<ProgramRecord>> records;  // by Record's slot
  };
  // The running program's records changed: CurrentRecord pointers follow when this machine is
  // the current one.
  void ProgramChanged() const;
  std::vector<Image> images_ = std::vector<Image>(1);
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
// that reads its record on every span (Machine::Record looks it up each time). The machine points
// it anew whenever that record may have moved: another machine made current or gone, a child
// program started or ended, the program's records released. nullptr while no machine is current.
// A library keeps one, a global that is only that pointer: its state is the record's.
void KeepPointedAtProgram(std::function<void()> point);

template <typename T>
class CurrentRecord {
 public:
  CurrentRecord() {
    KeepPointedAtProgram(
        [this] { record_ = HasCurrentMachine() ? &CurrentMachine().Record<T>() : nullptr; });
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
