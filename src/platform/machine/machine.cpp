#include "platform/machine/machine.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {
namespace {

Machine* g_current = nullptr;

// What points the CurrentRecord pointers at the current machine's running program's records,
// one for each pointer, registered at start-up.
std::vector<std::function<void()>>& RecordPointers() {
  static std::vector<std::function<void()>> pointers;
  return pointers;
}

void PointRecords() {
  for (const std::function<void()>& point : RecordPointers()) point();
}

// Counts a handler as running for as long as it does, also when it throws ProgramEnd.
class HandlerScope {
 public:
  explicit HandlerScope(int& depth) : depth_(depth) { ++depth_; }
  ~HandlerScope() { --depth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  int& depth_;
};

constexpr uint32_t kRamSize = 0xA0000;
constexpr uint32_t kHmaBase = 0x100000;
constexpr uint32_t kHmaSize = 0x10000;
// The video card answers A000h..BFFFh, the windows onto its memory, on its own bus.
constexpr uint32_t kVideoMemoryBase = 0xA0000;
constexpr uint32_t kVideoMemorySize = 0x20000;

}  // namespace

Machine::Machine(MachineConfig config, FrontEnd* front_end)
    : config_(std::move(config)),
      front_end_(front_end),
      own_clock_(front_end ? nullptr : std::make_unique<VirtualClock>()),
      clock_(front_end ? &front_end->clock() : own_clock_.get()),
      ram_(kRamSize + kHmaSize, 0),
      rom_(0x10000, 0xFF),
      arena_(kArenaSegment, kArenaEnd) {
  memory_.Map(0, kRamSize, ram_.data(), true);
  memory_.Map(kHmaBase, kHmaSize, ram_.data() + kRamSize, true);
  memory_.Map(uint32_t{kBiosRomSegment} << 4, 0x10000, rom_.data(), false);
  const CostTable& costs = config_.costs;
  memory_.SetSpeed(0, AddressSpace::kSize, costs.ram_read, costs.ram_write);
  memory_.SetSpeed(kVideoMemoryBase, kVideoMemorySize, costs.video_read, costs.video_write);
}

Machine::~Machine() {
  if (g_current == this) {
    g_current = nullptr;
    PointRecords();
  }
}

void Machine::LoadSystemRom(uint16_t offset, const void* data, uint32_t size) {
  size = std::min<uint32_t>(size, 0x10000 - offset);
  std::memcpy(rom_.data() + offset, data, size);
}

std::optional<FarPtr> Machine::Allocate(uint32_t bytes) {
  std::optional<FarPtr> block = arena_.Allocate(bytes, ProgramDepth());
  if (block) memory_.Fill(*block, 0, bytes);
  return block;
}

bool Machine::Free(FarPtr block) { return arena_.Free(block); }

FarPtr Machine::GetVector(uint8_t n) const {
  const FarPtr at{static_cast<uint16_t>(n * 4), 0};
  // The four bytes in one read where the table is host memory, charged as four byte reads.
  if (const uint8_t* v = memory_.ReadDirect(at, 4)) {
    return FarPtr::FromPacked(v[0] | v[1] << 8 | v[2] << 16 | uint32_t{v[3]} << 24);
  }
  return FarPtr::FromPacked(memory_.ReadDword(at));
}

void Machine::SetVector(uint8_t n, FarPtr target) {
  memory_.WriteDword({static_cast<uint16_t>(n * 4), 0}, target.Packed());
}

void Machine::AddEntryPoint(FarPtr at, Handler handler) {
  Retire(at.Packed());
  entries_[at.Packed()] = std::make_unique<Handler>(std::move(handler));
}

void Machine::Retire(uint32_t target) {
  vector_entries_.fill({});
  auto it = entries_.find(target);
  if (it == entries_.end()) return;
  if (handler_depth_ > 0) retired_.push_back(std::move(it->second));
  entries_.erase(it);
}

const Handler* Machine::FindEntry(uint32_t target) const {
  auto it = entries_.find(target);
  return it == entries_.end() ? nullptr : it->second.get();
}

void Machine::RunHandler(const Handler& handler, Regs& regs) {
  Changed();
  {
    HandlerScope scope(handler_depth_);
    handler(regs);
  }
  Changed();
  if (handler_depth_ == 0 && !retired_.empty()) retired_.clear();
}

FarPtr Machine::InstallInterrupt(uint8_t n, Handler handler) {
  FarPtr at{next_rom_entry_, kBiosRomSegment};
  next_rom_entry_ += 16;
  AddEntryPoint(at, std::move(handler));
  SetVector(n, at);
  return at;
}

FarPtr Machine::AddProgramEntryPoint(Handler handler) {
  FarPtr at{next_program_entry_, kProgramCodeSegment};
  next_program_entry_ += 16;
  AddEntryPoint(at, std::move(handler));
  return at;
}

void Machine::RemoveEntryPoint(FarPtr at) { Retire(at.Packed()); }

void Machine::Interrupt(uint8_t n, Regs& regs) {
  Charge(memory_.TakeTraffic() + config_.costs.interrupt);
  auto& counts = call_counts_[n];
  if (!counts) counts = std::make_unique<std::array<uint32_t, 0x10000>>();
  ++(*counts)[regs.ax];
  const uint32_t target = GetVector(n).Packed();
  VectorEntry& entry = vector_entries_[n];
  if (!entry.known || entry.target != target) entry = {target, FindEntry(target), true};
  if (entry.handler) {
    RunHandler(*entry.handler, regs);
  } else {
    ++unserved_interrupts_[n];
  }
  ServicePoint();
}

void Machine::FarCall(FarPtr target, Regs& regs) {
  Charge(memory_.TakeTraffic() + config_.costs.far_call);
  ++far_calls_[target.Packed()];
  if (const Handler* handler = FindEntry(target.Packed())) RunHandler(*handler, regs);
}

uint64_t Machine::Calls(uint8_t n) const {
  const auto& counts = call_counts_[n];
  if (!counts) return 0;
  uint64_t sum = 0;
  for (uint32_t c : *counts) sum += c;
  return sum;
}

uint64_t Machine::CallsAx(uint8_t n, uint16_t ax) const {
  const auto& counts = call_counts_[n];
  return counts ? (*counts)[ax] : 0;
}

uint64_t Machine::CallsAh(uint8_t n, uint8_t ah) const {
  const auto& counts = call_counts_[n];
  if (!counts) return 0;
  uint64_t sum = 0;
  for (uint32_t al = 0; al < 256; ++al) sum += (*counts)[(uint32_t{ah} << 8) | al];
  return sum;
}

uint64_t Machine::FarCalls(FarPtr target) const {
  auto it = far_calls_.find(target.Packed());
  return it == far_calls_.end() ? 0 : it->second;
}

const Machine::Port* Machine::FindPort(uint16_t port) const {
  const std::unique_ptr<std::array<Port, kPortBlock>>& block = ports_[port / kPortBlock];
  return block ? &(*block)[port % kPortBlock] : nullptr;
}

void Machine::NewPortBlock(std::unique_ptr<std::array<Port, kPortBlock>>& block) const {
  block = std::make_unique<std::array<Port, kPortBlock>>();
  for (Port& p : *block) p.cost = config_.costs.isa_port;
}

void Machine::SetPortCost(uint16_t first, uint16_t last, uint64_t ps) {
  for (uint32_t port = first; port <= last; ++port) PortAt(static_cast<uint16_t>(port)).cost = ps;
}

void Machine::MapPort(uint16_t port, PortReader reader, PortWriter writer) {
  Port& p = PortAt(port);
  p.reader = std::move(reader);
  p.writer = std::move(writer);
}

void Machine::HoldPortValues(uint16_t port, std::span<const PortStep> steps) {
  Port& p = PortAt(port);
  if (!p.status) p.status = std::make_unique<Port::Steps>();
  p.status->end = std::min(steps.size(), kStatusSteps);
  std::copy_n(steps.begin(), p.status->end, p.status->steps.begin());
  p.status->at = 0;
  p.held_until_us = 0;
  NextStep(p);
}

uint8_t Machine::ReadDevice(Port& p, uint16_t port) {
  // A status register's reads change nothing that the wake sources or the front end say.
  if (!p.status) Changed();
  uint8_t value = 0xFF;  // nothing answers: the bus floats high
  if (p.reader) {
    value = p.reader(port);
  } else {
    ++p.unserved;
  }
  ChargeTraffic();
  return value;
}

uint64_t Machine::PortReads(uint16_t port) const {
  const Port* p = FindPort(port);
  return p ? p->reads : 0;
}

uint64_t Machine::PortWrites(uint16_t port) const {
  const Port* p = FindPort(port);
  return p ? p->writes : 0;
}

uint64_t Machine::UnservedPortAccesses(uint16_t port) const {
  const Port* p = FindPort(port);
  return p ? p->unserved : 0;
}

void Machine::Serve() {
  // Events do not nest: a handler's own I/O only passes time.
  if (in_service_) return;
  in_service_ = true;
  struct Reset {
    Machine& machine;
    ~Reset() {
      // What the timer's tick and the host's input do to memory is not the program's time.
      machine.DropTraffic();
      machine.in_service_ = false;
    }
  } reset{*this};
  uint64_t due = kNever;
  for (auto& hook : service_hooks_) due = std::min(due, hook());
  if (front_end_) {
    front_end_->Service(*this);
    due = std::min(due, front_end_->NextServiceUs());
  }
  service_due_us_ = due;
  Changed();
}

uint64_t Machine::NextWakeUs() const {
  uint64_t next = kNever;
  for (auto& source : wake_sources_) next = std::min(next, source());
  return front_end_ ? std::min(next, front_end_->NextEventUs()) : next;
}

uint64_t Machine::LookForWakes() const {
  const uint64_t next = NextWakeUs();
  return front_end_ ? std::min(next, front_end_->NextServiceUs()) : next;
}

void Machine::Idle(uint64_t until_us) {
  ChargeTraffic();
  // Nothing known to come: time still passes, a wait at a time.
  const uint64_t longest = clock_->NowUs() + kLongestWaitUs;
  for (;;) {
    const uint64_t now = clock_->NowUs();
    // The wait ends where the program, a device or the front end's input has something: then the
    // program goes on.
    const uint64_t target = std::min({until_us, longest, NextWakeUs()});
    // The front end's own moments (its pictures, its looks at the host) come on the way; one that
    // is already here is the service after the wait's.
    uint64_t stop = target;
    if (front_end_) {
      const uint64_t service = front_end_->NextServiceUs();
      if (service > now) stop = std::min(stop, service);
    }
    if (stop <= now) break;
    if (!clock_->WaitUntil(stop) && stop == target) break;
    // The front end's moment, or the clock slept and host input may have come: the front end
    // looks at once. Input ends the wait; anything else (a picture, the window system's own
    // events) does not, so that the program's time line is the same in a window as without one,
    // and the one its recording replays.
    const uint64_t inputs = host_inputs_;
    service_due_us_ = 0;
    ServicePoint();
    if (host_inputs_ != inputs || clock_->NowUs() >= target) return;
  }
  ServicePoint();
}

void Machine::IdleForInput() {
  Changed();
  if (front_end_) front_end_->WaitingForInput(*this);
  if (config_.costs.idle_poll > 0) {
    Idle(clock_->NowUs() + std::max<uint64_t>(1, config_.costs.idle_poll / kPsPerUs));
  } else {
    ServicePoint();
  }
}

void Machine::WaitForInput() {
  Changed();
  if (front_end_) front_end_->WaitingForInput(*this);
  Idle();
}

void Machine::NoteKeyboardRead() {
  if (keyboard_read_seen_) return;
  keyboard_read_seen_ = true;
  first_keyboard_read_us_ = clock_->NowUs();
  Changed();
  if (front_end_) front_end_->FirstKeyboardRead(*this);
  // The input script's time has begun: its events are due from now.
  service_due_us_ = 0;
}

void Machine::AddServiceHook(std::function<uint64_t()> hook) {
  service_hooks_.push_back(std::move(hook));
  service_due_us_ = 0;
  Changed();
}

void Machine::AddWakeSource(std::function<uint64_t()> next_us) {
  wake_sources_.push_back(std::move(next_us));
  Changed();
}

void Machine::ReleaseProgramResources() {
  for (auto& device : devices_) device->ReleaseProgramResources();
  images_.back().records.clear();
  ProgramChanged();
  arena_.FreeOwnedFrom(ProgramDepth());
}

void Machine::StartChildProgram() {
  Changed();
  images_.emplace_back();
  ProgramChanged();
}

void Machine::EndChildProgram() {
  Changed();
  if (images_.size() < 2) return;
  const int depth = ProgramDepth();
  for (auto& device : devices_) device->ChildProgramEnded(depth);
  arena_.FreeOwnedFrom(depth);
  Image child = std::move(images_.back());
  images_.pop_back();
  ProgramChanged();
  child.records.clear();
}

void Machine::ProgramChanged() const {
  if (g_current == this) PointRecords();
}

size_t Machine::NewRecordSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

void KeepPointedAtProgram(std::function<void()> point) {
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
