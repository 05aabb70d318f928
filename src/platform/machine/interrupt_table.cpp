/*
 * Maps interrupt vectors and far addresses to host handlers and runs them. The vectors live in
 * emulated memory while the handlers are kept by packed address, so a program can redirect an
 * interrupt simply by writing memory. Adding and removing both go through Retire, which keeps a
 * running handler alive until the outermost Run returns.
 */
#include "platform/machine/interrupt_table.h"

#include <utility>

namespace platform {
namespace {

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

}  // namespace

InterruptTable::InterruptTable(AddressSpace& memory, FarPtr rom_entries, FarPtr program_entries)
    : memory_(memory),
      next_rom_entry_(rom_entries),
      first_program_entry_(program_entries),
      next_program_entry_(program_entries) {}

FarPtr InterruptTable::GetVector(uint8_t n) const {
  const FarPtr at{static_cast<uint16_t>(n * 4), 0};
  // The four bytes in one read where the table is host memory, charged as four byte reads.
  if (const uint8_t* v = memory_.ReadDirect(at, 4)) {
    // The last byte is widened first, since shifting it by 24 as an int could reach the sign bit.
    return FarPtr::FromPacked(v[0] | v[1] << 8 | v[2] << 16 | uint32_t{v[3]} << 24);
  }
  return FarPtr::FromPacked(memory_.ReadDword(at));
}

void InterruptTable::SetVector(uint8_t n, FarPtr target) {
  memory_.WriteDword({static_cast<uint16_t>(n * 4), 0}, target.Packed());
}

void InterruptTable::AddEntryPoint(FarPtr at, Handler handler) {
  Retire(at.Packed());
  entries_[at.Packed()] = std::make_unique<Handler>(std::move(handler));
}

FarPtr InterruptTable::InstallInterrupt(uint8_t n, Handler handler) {
  const FarPtr at = next_rom_entry_;
  next_rom_entry_.offset += 16;
  AddEntryPoint(at, std::move(handler));
  SetVector(n, at);
  return at;
}

FarPtr InterruptTable::AddProgramEntryPoint(Handler handler) {
  const FarPtr at = next_program_entry_;
  next_program_entry_.offset += 16;
  AddEntryPoint(at, std::move(handler));
  return at;
}

void InterruptTable::RemoveEntryPoint(FarPtr at) { Retire(at.Packed()); }

void InterruptTable::RemoveProgramEntryPoints() {
  // Entry points already removed one by one are no trouble here, as Retire passes over an address
  // it does not find.
  for (FarPtr at = first_program_entry_; at.offset != next_program_entry_.offset; at.offset += 16) {
    Retire(at.Packed());
  }
  next_program_entry_ = first_program_entry_;
}

void InterruptTable::Retire(uint32_t target) {
  // Cleared even when the target has no entry: a vector may have remembered "no handler" for an
  // address that is about to get one.
  vector_entries_.fill({});
  auto it = entries_.find(target);
  if (it == entries_.end()) return;
  // The handler may be the one now running, so its object is moved aside instead of destroyed
  // under it.
  if (depth_ > 0) retired_.push_back(std::move(it->second));
  entries_.erase(it);
}

const Handler* InterruptTable::HandlerAt(uint32_t target) const {
  auto it = entries_.find(target);
  return it == entries_.end() ? nullptr : it->second.get();
}

void InterruptTable::Run(const Handler& handler, Regs& regs) {
  {
    HandlerScope scope(depth_);
    handler(regs);
  }
  // The scope above has closed, so depth 0 means no outer handler is running. If a handler throws,
  // this is skipped and the retired ones wait for a later outermost Run.
  if (depth_ == 0 && !retired_.empty()) retired_.clear();
}

}  // namespace platform
