#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace platform {

// Statuses of the expanded memory manager, returned in AH.
enum class EmsStatus : uint8_t {
  kOk = 0x00,
  kInternalError = 0x80,
  kInvalidHandle = 0x83,
  kUndefinedFunction = 0x84,
  kNoMoreHandles = 0x85,
  kMoreThanTotal = 0x87,
  kMoreThanFree = 0x88,
  kZeroPages = 0x89,
  kLogicalPageOutOfRange = 0x8A,
  kPhysicalPageOutOfRange = 0x8B,
  kInvalidSubfunction = 0x8F,
};

// The expanded memory manager behind INT 67h (LIM EMS 4.0): 16 KB logical pages owned by
// handles, four physical pages in a 64 KB page frame at D000h. Mapping is live: the frame's
// address-space pages are backed by the logical pages themselves.
//
// It is a resident character device: the vector points into its own segment, which begins with
// a DOS device header named "EMMXXXX0" (the name at offset 10), which programs look for to find
// the driver. Handle 0 is the system handle; it always exists and owns no pages. Expanded memory
// is at most the 32 MB of EMS 4.0.
class EmsDriver : public Device {
 public:
  static constexpr uint16_t kSegment = Machine::kDriverSegment + 0x70;  // 00E0h
  static constexpr uint16_t kEntryOffset = 0x0020;
  static constexpr uint16_t kFrameSegment = 0xD000;
  static constexpr uint32_t kPageBytes = 16384;
  static constexpr int kPhysicalPages = 4;
  static constexpr int kHandleCount = 255;  // 0..254, handle 0 the system's
  static constexpr uint32_t kMaxPages = 2048;

  explicit EmsDriver(Machine& machine);

  uint16_t TotalPages() const { return total_pages_; }
  uint16_t FreePages() const { return free_pages_; }
  // Handles in use, the system handle included.
  int OpenHandles() const;

  // The program has ended: every handle it allocated is released.
  void ReleaseProgramResources() override;

 private:
  using Page = std::array<uint8_t, kPageBytes>;
  struct Handle {
    bool open = false;
    std::vector<std::unique_ptr<Page>> pages;
  };
  struct Mapping {
    int handle = -1;  // -1: the physical page shows nothing
    uint16_t logical = 0;
  };

  void Serve(Regs& r);
  EmsStatus Allocate(Regs& r);
  EmsStatus Map(uint8_t physical, uint16_t logical, uint16_t handle);
  EmsStatus Release(uint16_t handle);
  EmsStatus Mappable(Regs& r);
  bool Valid(uint16_t handle) const { return handle < kHandleCount && handles_[handle].open; }
  void ShowPhysicalPage(int physical, const Mapping& mapping);

  Machine& machine_;
  uint16_t total_pages_;
  uint16_t free_pages_;
  std::array<Handle, kHandleCount> handles_{};
  std::array<Mapping, kPhysicalPages> frame_{};
};

// Installs the driver unless the machine has no expanded memory (then INT 67h stays 0000:0000).
void InstallEmsDriver(Machine& machine);

}  // namespace platform
