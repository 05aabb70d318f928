/*
 * Joins the emulated memory, interrupts, ports, scheduler and program records into one machine,
 * and keeps the global pointer to the current one. An interrupt or far call charges the pending
 * memory traffic with its own cost, then runs the handler it finds on the caller's registers.
 * ScopedMachine sets the current machine, which the free functions at the end need before they are
 * called. Wherever the running program's records are replaced, the registered pointer updates must
 * run afterwards.
 */
#include "platform/machine/machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

Machine* g_current = nullptr;

// What points the CurrentRecord pointers at the current machine's running program's records,
// one for each pointer, registered at start-up.
std::vector<std::function<void()>>& RecordPointers() {
  // Built at the first call, so global CurrentRecords in other source files can register in
  // whatever order they are initialised.
  static std::vector<std::function<void()>> pointers;
  return pointers;
}

void PointRecords() {
  for (const std::function<void()>& point : RecordPointers()) point();
}

// The memory map.
constexpr uint32_t kRamSize = 0xA0000;
constexpr uint32_t kHmaBase = 0x100000;
constexpr uint32_t kHmaSize = 0x10000;
// The video card answers A000h..BFFFh, the windows onto its memory, on its own bus.
constexpr uint32_t kVideoMemoryBase = 0xA0000;
constexpr uint32_t kVideoMemorySize = 0x20000;
constexpr uint16_t kProgramCodeSegment = 0x0100;  // entry points of the program's handlers
constexpr uint16_t kArenaSegment = 0x0800;        // the program's arrays, up to 9FFFh
constexpr uint16_t kArenaEnd = 0xA000;
constexpr uint16_t kBiosRomSegment = 0xF000;
constexpr uint16_t kFirstRomEntry = 0xE000;       // the BIOS's interrupt entry points

}  // namespace

// The members are built in the order of their declaration: config_ is filled first, and later ones
// read it because the parameter has been moved from.
Machine::Machine(MachineConfig config, FrontEnd* front_end)
    : config_(std::move(config)),
      front_end_(front_end),
      own_clock_(front_end ? nullptr : std::make_unique<VirtualClock>()),
      clock_(front_end ? &front_end->clock() : own_clock_.get()),
      ram_(kRamSize + kHmaSize, 0),
      rom_(0x10000, 0xFF),
      arena_(kArenaSegment, kArenaEnd),
      interrupts_(memory_, {kFirstRomEntry, kBiosRomSegment}, {0, kProgramCodeSegment}),
      ports_(*clock_, config_.costs.isa_port),
      scheduler_(*this, *clock_, front_end) {
  memory_.Map(0, kRamSize, ram_.data(), true);
  // This region's bytes follow conventional memory in the same vector: ram_[A0000h] appears at
  // address 100000h.
  memory_.Map(kHmaBase, kHmaSize, ram_.data() + kRamSize, true);
  memory_.Map(uint32_t{kBiosRomSegment} << 4, 0x10000, rom_.data(), false);
  const CostTable& costs = config_.costs;
  memory_.SetSpeed(0, AddressSpace::kSize, costs.ram_read, costs.ram_write);
  // Comes after the call for the whole address space, which covers this range too.
  memory_.SetSpeed(kVideoMemoryBase, kVideoMemorySize, costs.video_read, costs.video_write);
}

Machine::~Machine() {
  // The body runs before the members are destroyed, so the record pointers are already null when
  // the records go.
  if (g_current == this) {
    g_current = nullptr;
    PointRecords();
  }
}

void Machine::LoadSystemRom(uint16_t offset, const void* data, uint32_t size) {
  // Cuts the copy at the end of the 64 KB ROM: at offset FFF0h, a size of 20h becomes 10h.
  size = std::min<uint32_t>(size, 0x10000 - offset);
  std::memcpy(rom_.data() + offset, data, size);
}

std::optional<FarPtr> Machine::Allocate(uint32_t bytes) {
  // The depth marks the owner, by which FreeOwnedFrom finds the blocks when a program ends.
  std::optional<FarPtr> block = arena_.Allocate(bytes, programs_.Depth());
  if (block) memory_.Fill(*block, 0, bytes);
  return block;
}

bool Machine::Free(FarPtr block) { return arena_.Free(block); }

void Machine::Interrupt(uint8_t n, Regs& regs) {
  Charge(memory_.TakeTraffic() + config_.costs.interrupt);
  if (probe_) [[unlikely]] probe_->Interrupt(n, regs.ax);
  if (const Handler* handler = interrupts_.HandlerOf(n)) {
    RunHandler(*handler, regs);
  } else if (probe_) [[unlikely]] {
    probe_->UnservedInterrupt(n);
  }
  ServicePoint();
}

void Machine::FarCall(FarPtr target, Regs& regs) {
  Charge(memory_.TakeTraffic() + config_.costs.far_call);
  if (probe_) [[unlikely]] probe_->FarCall(target);
  // A target without a handler leaves the registers alone, but the call has still been charged.
  if (const Handler* handler = interrupts_.HandlerAt(target.Packed())) RunHandler(*handler, regs);
}

uint8_t Machine::ReadDevice(PortBus::Port& p, uint16_t port) {
  // A status register's reads change nothing that the wake sources or the front end say.
  if (!p.status) scheduler_.Changed();
  uint8_t value = 0xFF;  // nothing answers: the bus floats high
  if (p.reader) {
    value = p.reader(port);
  } else if (probe_) [[unlikely]] {
    probe_->UnservedPort(port);
  }
  // Charged before PortIn compares the time with the held value's end, so that the device's own
  // traffic counts.
  ChargeTraffic();
  return value;
}

CallProbe& Machine::AttachProbe() {
  if (!probe_) probe_ = std::make_unique<CallProbe>();
  return *probe_;
}

const CallProbe& Machine::probe() const {
  if (!probe_) throw std::logic_error("the machine counts calls only once a probe is attached");
  return *probe_;
}

void Machine::ReleaseProgramResources() {
  for (auto& device : devices_) device->ReleaseProgramResources();
  interrupts_.RemoveProgramEntryPoints();
  programs_.ClearRecords();
  // The registered pointers still lead to the cleared records here; on the current machine,
  // pointing them again makes fresh ones.
  ProgramChanged();
  arena_.FreeOwnedFrom(programs_.Depth());
}

void Machine::StartChildProgram() {
  scheduler_.Changed();
  // The list of images may move as it grows, but the parent's records stay where they are, each
  // held by its own pointer.
  programs_.StartChild();
  ProgramChanged();
}

void Machine::EndChildProgram() {
  scheduler_.Changed();
  const int depth = programs_.Depth();
  // The first program has no parent to return to, and its image must stay in the list.
  if (depth == 0) return;
  for (auto& device : devices_) device->ChildProgramEnded(depth);
  arena_.FreeOwnedFrom(depth);
  std::vector<std::unique_ptr<ProgramRecord>> child = programs_.EndChild();
  ProgramChanged();
  // The child's records die only now, when the pointers lead to the parent's.
  child.clear();
}

void Machine::ProgramChanged() const {
  if (g_current == this) PointRecords();
}

void KeepPointedAtProgram(std::function<void()> point) {
  // Called before the move, which would leave it empty; it also sets the pointer at once if a
  // machine is already current.
  point();
  RecordPointers().push_back(std::move(point));
}

Machine& CurrentMachine() { return *g_current; }
bool HasCurrentMachine() { return g_current != nullptr; }

ScopedMachine::ScopedMachine(MachineConfig config, FrontEnd* front_end)
    : machine_(std::make_unique<Machine>(std::move(config), front_end)), previous_(g_current) {
  g_current = machine_.get();
  PointRecords();
}

ScopedMachine::~ScopedMachine() {
  // Destroyed while still current, so its destructor clears the pointers before the previous
  // machine comes back.
  machine_.reset();
  g_current = previous_;
  PointRecords();
}

void Interrupt(uint8_t n, Regs& regs) { g_current->Interrupt(n, regs); }
void Interrupt(uint8_t n, const Regs& in, Regs& out) { g_current->Interrupt(n, in, out); }
uint8_t PortIn(uint16_t port) { return g_current->PortIn(port); }
void PortOut(uint16_t port, uint8_t value) { g_current->PortOut(port, value); }
uint8_t PeekByte(FarPtr p) { return g_current->memory().ReadByte(p); }
uint16_t PeekWord(FarPtr p) { return g_current->memory().ReadWord(p); }
void PokeByte(FarPtr p, uint8_t v) { g_current->memory().WriteByte(p, v); }
void PokeWord(FarPtr p, uint16_t v) { g_current->memory().WriteWord(p, v); }

}  // namespace platform
