/*
 * Serves extended memory to a real-mode program through two entry points: one answers the INT 2Fh
 * installation check and hands out the address of the other, which runs the function in AH. Blocks
 * live in a fixed table whose index plus one is the handle; each has a place in a notional KB
 * range, used for accounting, and its own byte vector, which holds the contents. Allocation, the
 * free-memory queries and moves all work from that table. A move first turns both its sides into a
 * block or a linear address, then copies.
 */
#include "platform/devices/xms_driver.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace platform {
namespace {

constexpr uint16_t kVersion = 0x0300;   // XMS 3.00, in BCD
constexpr uint16_t kRevision = 0x0100;  // the driver's own
constexpr uint8_t kInstalled = 0x80;
// One beyond the last byte a real-mode address can name (FFFF:FFFF).
constexpr uint64_t kRealModeEnd = 0x10FFF0;

// Walks [linear, linear + length) in runs that one segment:offset can cover.
void ForEachRun(uint32_t linear, uint32_t length,
                const std::function<void(FarPtr at, uint32_t done, uint32_t count)>& run) {
  uint32_t done = 0;
  while (done < length) {
    uint32_t at = linear + done;
    uint16_t segment = static_cast<uint16_t>(std::min<uint32_t>(at >> 4, 0xFFFF));
    uint32_t offset = at - (uint32_t{segment} << 4);
    uint32_t count = std::min(length - done, 0x10000 - offset);
    run(FarPtr{static_cast<uint16_t>(offset), segment}, done, count);
    done += count;
  }
}

}  // namespace

// The old INT 2Fh vector is read in the initialisers, before SetVector replaces it; read later, it
// would lead Multiplex back to itself. The handlers capture this, so the driver must outlive their
// use.
XmsDriver::XmsDriver(Machine& machine)
    : machine_(machine),
      previous_multiplex_(machine.interrupts().GetVector(0x2F)),
      total_kb_(std::min(machine.config().xms_kb, kMaxKb)) {
  machine.interrupts().AddEntryPoint(entry(), [this](Regs& r) { Serve(r); });
  FarPtr multiplex{0x0000, kSegment};
  machine.interrupts().AddEntryPoint(multiplex, [this](Regs& r) { Multiplex(r); });
  machine.interrupts().SetVector(0x2F, multiplex);
}

void XmsDriver::Multiplex(Regs& r) {
  machine_.Charge(machine_.costs().bios_call);
  switch (r.ax) {
    case 0x4300:
      r.set_al(kInstalled);
      break;
    case 0x4310:
      r.es = kSegment;
      r.bx = kEntryOffset;
      break;
    default:
      // The rest of the multiplex interrupt belongs to whoever had it before.
      if (previous_multiplex_ != FarPtr{}) machine_.FarCall(previous_multiplex_, r);
      break;
  }
}

void XmsDriver::Serve(Regs& r) {
  machine_.Charge(machine_.costs().xms_call);
  XmsError error = XmsError::kNone;
  switch (r.ah()) {
    case 0x00:
      r.ax = kVersion;
      r.bx = kRevision;
      r.dx = 0;  // no HMA from this driver
      return;
    case 0x08: {
      // The total is capped at kMaxKb, so both KB counts fit in 16 bits. This query returns sizes
      // in AX and DX and so skips the success flag set below.
      uint32_t free_kb = FreeKb();
      r.ax = static_cast<uint16_t>(LargestFreeKb());
      r.dx = static_cast<uint16_t>(free_kb);
      r.set_bl(static_cast<uint8_t>(free_kb == 0 ? XmsError::kOutOfMemory : XmsError::kNone));
      return;
    }
    case 0x09:
      error = Allocate(r);
      break;
    case 0x0A:
      error = Free(r.dx);
      break;
    case 0x0B:
      error = Move(r);
      break;
    default:
      error = XmsError::kNotImplemented;
      break;
  }
  // The functions that succeed or fail: AX = 1, or AX = 0 with the error in BL.
  if (error == XmsError::kNone) {
    r.ax = 1;
  } else {
    r.ax = 0;
    r.set_bl(static_cast<uint8_t>(error));
  }
}

uint32_t XmsDriver::FreeKb() const {
  uint32_t used = 0;
  for (const Block& b : blocks_) {
    if (b.open) used += b.size_kb;
  }
  return total_kb_ - used;
}

// Measures the gap before each placed block and the one after the last. Blocks of 0 KB are left
// out: they are stored at 0 and would break the walk's rule that starts never lie below the
// previous end.
uint32_t XmsDriver::LargestFreeKb() const {
  std::vector<const Block*> placed;
  for (const Block& b : blocks_) {
    if (b.open && b.size_kb > 0) placed.push_back(&b);
  }
  std::sort(placed.begin(), placed.end(),
            [](const Block* a, const Block* b) { return a->start_kb < b->start_kb; });
  uint32_t largest = 0;
  uint32_t at = 0;
  for (const Block* b : placed) {
    largest = std::max(largest, b->start_kb - at);
    at = b->start_kb + b->size_kb;
  }
  return std::max(largest, total_kb_ - at);
}

int XmsDriver::OpenHandles() const {
  return static_cast<int>(
      std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.open; }));
}

XmsError XmsDriver::Allocate(Regs& r) {
  uint32_t kb = r.dx;
  // A free slot is needed even for 0 KB, so running out of handles is reported before running out
  // of memory.
  auto slot = std::find_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.open; });
  if (slot == blocks_.end()) return XmsError::kOutOfHandles;
  // First fit, in address order; a block of 0 KB needs no room.
  uint32_t start = 0;
  if (kb > 0) {
    std::vector<const Block*> placed;
    for (const Block& b : blocks_) {
      if (b.open && b.size_kb > 0) placed.push_back(&b);
    }
    std::sort(placed.begin(), placed.end(),
              [](const Block* a, const Block* b) { return a->start_kb < b->start_kb; });
    bool found = false;
    // With blocks at 0..64 and 100..200, a request for 30 KB lands at 64, while one for 40 KB
    // passes that gap of 36 and tries the space from 200 on.
    for (const Block* b : placed) {
      if (b->start_kb - start >= kb) {
        found = true;
        break;
      }
      start = b->start_kb + b->size_kb;
    }
    if (!found && total_kb_ - start < kb) return XmsError::kOutOfMemory;
  }
  slot->open = true;
  slot->start_kb = start;
  slot->size_kb = kb;
  slot->data.assign(size_t{kb} * 1024, 0);
  // Handles start at 1 because Resolve takes 0 to mean conventional memory.
  r.dx = static_cast<uint16_t>(slot - blocks_.begin() + 1);
  return XmsError::kNone;
}

XmsDriver::Block* XmsDriver::Find(uint16_t handle) {
  if (handle == 0 || handle > kHandleCount) return nullptr;
  Block& b = blocks_[handle - 1];
  return b.open ? &b : nullptr;
}

XmsError XmsDriver::Free(uint16_t handle) {
  Block* b = Find(handle);
  if (!b) return XmsError::kInvalidHandle;
  *b = Block{};
  return XmsError::kNone;
}

XmsError XmsDriver::Resolve(uint16_t handle, uint32_t offset, uint32_t length, bool source,
                            Side& side) {
  XmsError bad_offset = source ? XmsError::kInvalidSourceOffset : XmsError::kInvalidDestOffset;
  if (handle == 0) {
    // Conventional memory: the offset is a real-mode address, segment in the high word.
    uint32_t linear = FarPtr::FromPacked(offset).Linear();
    if (uint64_t{linear} + length > kRealModeEnd) return bad_offset;
    side = {nullptr, linear};
    return XmsError::kNone;
  }
  Block* b = Find(handle);
  if (!b) return source ? XmsError::kInvalidSourceHandle : XmsError::kInvalidDestHandle;
  // Checking the length first keeps size - length from going below zero, and the offset test then
  // cannot overflow as offset + length could.
  uint64_t size = b->data.size();
  if (length > size) return XmsError::kInvalidLength;
  if (offset > size - length) return bad_offset;
  side = {b, offset};
  return XmsError::kNone;
}

XmsError XmsDriver::Move(const Regs& r) {
  AddressSpace& memory = machine_.memory();
  // DS:SI points to the length (4 bytes), then a handle (2) and offset (4) for the source and the
  // same for the destination.
  FarPtr move{r.si, r.ds};
  uint32_t length = memory.ReadDword(move);
  if (length % 2 != 0) return XmsError::kInvalidLength;
  // Both sides are resolved before anything is charged or copied, so a refused move leaves memory
  // as it was.
  Side from, to;
  if (XmsError e = Resolve(memory.ReadWord(move + 4), memory.ReadDword(move + 6), length, true,
                           from);
      e != XmsError::kNone) {
    return e;
  }
  if (XmsError e = Resolve(memory.ReadWord(move + 10), memory.ReadDword(move + 12), length,
                           false, to);
      e != XmsError::kNone) {
    return e;
  }

  // The conventional side's bytes cost what the address space charges; extended memory is RAM too.
  const CostTable& costs = machine_.costs();
  machine_.Charge(length * ((from.block ? costs.ram_read : 0) + (to.block ? costs.ram_write : 0)));
  if (from.block && to.block) {
    // Overlapping moves inside one block come out as if through a buffer.
    std::memmove(to.block->data.data() + to.offset, from.block->data.data() + from.offset, length);
  } else if (from.block) {
    const uint8_t* src = from.block->data.data() + from.offset;
    ForEachRun(to.offset, length, [&](FarPtr at, uint32_t done, uint32_t count) {
      memory.CopyIn(at, src + done, count);
    });
  } else if (to.block) {
    uint8_t* dst = to.block->data.data() + to.offset;
    ForEachRun(from.offset, length, [&](FarPtr at, uint32_t done, uint32_t count) {
      memory.CopyOut(at, dst + done, count);
    });
  } else {
    // The whole source is read before the first write, so overlapping conventional ranges also
    // copy correctly.
    std::vector<uint8_t> buffer(length);
    ForEachRun(from.offset, length, [&](FarPtr at, uint32_t done, uint32_t count) {
      memory.CopyOut(at, buffer.data() + done, count);
    });
    ForEachRun(to.offset, length, [&](FarPtr at, uint32_t done, uint32_t count) {
      memory.CopyIn(at, buffer.data() + done, count);
    });
  }
  return XmsError::kNone;
}

void XmsDriver::ReleaseProgramResources() {
  for (Block& b : blocks_) b = Block{};
}

void InstallXmsDriver(Machine& machine) {
  if (!machine.config().xms) return;
  machine.Install(std::make_unique<XmsDriver>(machine));
}

}  // namespace platform
