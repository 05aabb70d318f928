/*
 * Gives a program expanded memory through INT 67h, backing each logical page with host memory. The
 * constructor sizes the page pool, writes the device header and points the vector at an entry that
 * runs Serve. Serve picks the function from AH and returns its status there. Allocate and Release
 * move pages between the free count and a handle, while Map and Release change the page frame
 * through ShowPhysicalPage, which keeps frame_ and the address space in step.
 */
#include "platform/devices/ems_driver.h"

#include <algorithm>

namespace platform {
namespace {

constexpr uint8_t kVersion = 0x40;  // EMS 4.0, in BCD
// Given to Map as the logical page, this clears the physical page instead.
constexpr uint16_t kUnmap = 0xFFFF;

// The DOS device header at the start of the driver's segment.
constexpr uint16_t kHeaderEnd = 18;
constexpr uint16_t kCharacterDeviceWithIoctl = 0xC000;
// Eight characters without a closing zero, so sizeof copies exactly the name.
constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

uint32_t FrameLinear(int physical) {
  // Segment D000h is linear D0000h, so physical page 2 starts at D8000h.
  return (uint32_t{EmsDriver::kFrameSegment} << 4) + physical * EmsDriver::kPageBytes;
}

}  // namespace

EmsDriver::EmsDriver(Machine& machine) : machine_(machine) {
  // A page is 16 KB: 2048 KB give 128 pages, and a remainder below 16 KB is dropped. The cap also
  // keeps the count within 16 bits.
  uint32_t pages = std::min(machine.config().ems_kb / (kPageBytes / 1024), kMaxPages);
  total_pages_ = static_cast<uint16_t>(pages);
  free_pages_ = total_pages_;
  // Allocate searches from handle 1, so the system handle has to be opened here.
  handles_[0].open = true;

  AddressSpace& memory = machine.memory();
  FarPtr header{0, kSegment};
  memory.WriteDword(header, 0xFFFFFFFF);  // the last device of the chain
  memory.WriteWord(header + 4, kCharacterDeviceWithIoctl);
  // DOS sends this driver no device requests; both routines name the end of the header.
  memory.WriteWord(header + 6, kHeaderEnd);
  memory.WriteWord(header + 8, kHeaderEnd);
  memory.CopyIn(header + 10, kDeviceName, sizeof kDeviceName);

  // Offset 20h lies beyond the 18 bytes of the header, so the two do not overlap.
  FarPtr entry{kEntryOffset, kSegment};
  machine.interrupts().AddEntryPoint(entry, [this](Regs& r) { Serve(r); });
  machine.interrupts().SetVector(0x67, entry);
}

int EmsDriver::OpenHandles() const {
  return static_cast<int>(
      std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.open; }));
}

void EmsDriver::Serve(Regs& r) {
  const CostTable& costs = machine_.costs();
  EmsStatus status = EmsStatus::kOk;
  // Each function charges its own work, before it does it.
  switch (r.ah()) {
    case 0x40:  // status
      machine_.Charge(costs.ems_call);
      break;
    case 0x41:  // page frame segment
      machine_.Charge(costs.ems_call);
      r.bx = kFrameSegment;
      break;
    case 0x42:  // unallocated and total pages
      machine_.Charge(costs.ems_call);
      r.bx = free_pages_;
      r.dx = total_pages_;
      break;
    case 0x43:
      machine_.Charge(costs.ems_allocate);
      status = Allocate(r);
      break;
    case 0x44:
      machine_.Charge(costs.ems_map);
      status = Map(r.al(), r.bx, r.dx);
      break;
    case 0x45:
      machine_.Charge(costs.ems_allocate);
      status = Release(r.dx);
      break;
    case 0x46:
      machine_.Charge(costs.ems_call);
      r.set_al(kVersion);
      break;
    case 0x58:
      machine_.Charge(costs.ems_call);
      status = Mappable(r);
      break;
    default:
      machine_.Charge(costs.ems_call);
      status = EmsStatus::kUndefinedFunction;
      break;
  }
  // Only AH is replaced, so the version that function 46h left in AL survives.
  r.set_ah(static_cast<uint8_t>(status));
}

EmsStatus EmsDriver::Allocate(Regs& r) {
  uint16_t count = r.bx;
  if (count == 0) return EmsStatus::kZeroPages;
  // The total is tested before the free count, to tell a request that can never succeed from one
  // that might after a release. With 128 pages in all and 100 free, 130 gives kMoreThanTotal and
  // 110 gives kMoreThanFree.
  if (count > total_pages_) return EmsStatus::kMoreThanTotal;
  if (count > free_pages_) return EmsStatus::kMoreThanFree;
  for (uint16_t h = 1; h < kHandleCount; ++h) {
    Handle& handle = handles_[h];
    if (handle.open) continue;
    handle.open = true;
    handle.pages.clear();
    // Each page is its own zero-filled allocation, so its address stays fixed while the address
    // space refers to it, even when the vector grows.
    for (uint16_t i = 0; i < count; ++i) handle.pages.push_back(std::make_unique<Page>());
    free_pages_ = static_cast<uint16_t>(free_pages_ - count);
    r.dx = h;
    return EmsStatus::kOk;
  }
  return EmsStatus::kNoMoreHandles;
}

EmsStatus EmsDriver::Map(uint8_t physical, uint16_t logical, uint16_t handle) {
  // All checks come before the frame changes, so a failed call leaves the old mapping in place.
  // Clearing a page needs a valid handle too; handle 0 has no pages and can do nothing else here.
  if (!Valid(handle)) return EmsStatus::kInvalidHandle;
  if (physical >= kPhysicalPages) return EmsStatus::kPhysicalPageOutOfRange;
  Mapping mapping;
  if (logical != kUnmap) {
    if (logical >= handles_[handle].pages.size()) return EmsStatus::kLogicalPageOutOfRange;
    mapping = {handle, logical};
  }
  ShowPhysicalPage(physical, mapping);
  return EmsStatus::kOk;
}

EmsStatus EmsDriver::Release(uint16_t handle) {
  if (!Valid(handle)) return EmsStatus::kInvalidHandle;
  // The frame must not keep showing pages that are gone.
  for (int p = 0; p < kPhysicalPages; ++p) {
    if (frame_[p].handle == handle) ShowPhysicalPage(p, Mapping{});
  }
  Handle& h = handles_[handle];
  // The pages are counted back before clear() sets the size to zero. Clearing frees their host
  // memory, which is why the frame is unmapped first.
  free_pages_ = static_cast<uint16_t>(free_pages_ + h.pages.size());
  h.pages.clear();
  // The system handle is emptied but stays.
  if (handle != 0) h.open = false;
  return EmsStatus::kOk;
}

EmsStatus EmsDriver::Mappable(Regs& r) {
  switch (r.al()) {
    case 0x00: {
      // Entries of segment and physical page number, in order of segment.
      FarPtr at{r.di, r.es};
      // Writes D000h, D400h, D800h and DC00h with pages 0 to 3, so the buffer at ES:DI needs 16
      // bytes.
      for (int p = 0; p < kPhysicalPages; ++p) {
        machine_.memory().WriteWord(at, static_cast<uint16_t>(FrameLinear(p) >> 4));
        machine_.memory().WriteWord(at + 2, static_cast<uint16_t>(p));
        at = at + 4;
      }
      r.cx = kPhysicalPages;
      return EmsStatus::kOk;
    }
    case 0x01:
      r.cx = kPhysicalPages;
      return EmsStatus::kOk;
    default:
      return EmsStatus::kInvalidSubfunction;
  }
}

void EmsDriver::ShowPhysicalPage(int physical, const Mapping& mapping) {
  frame_[physical] = mapping;
  uint32_t linear = FrameLinear(physical);
  // A default Mapping has handle -1 and lands here.
  if (mapping.handle < 0) {
    machine_.memory().Unmap(linear, kPageBytes);
  } else {
    // Handle and logical page are not checked here: Map has done so, and Release passes an empty
    // mapping.
    Page& page = *handles_[mapping.handle].pages[mapping.logical];
    machine_.memory().Map(linear, kPageBytes, page.data(), true);
  }
}

void EmsDriver::ReleaseProgramResources() {
  // Release also clears the frame, so afterwards all pages are free and no physical page shows
  // anything. Handle 0 goes through it as well but stays open.
  for (uint16_t h = 0; h < kHandleCount; ++h) {
    if (handles_[h].open) Release(h);
  }
}

void InstallEmsDriver(Machine& machine) {
  if (!machine.config().ems) return;
  machine.Install(std::make_unique<EmsDriver>(machine));
}

}  // namespace platform
