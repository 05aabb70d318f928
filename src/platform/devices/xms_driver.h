#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace platform {

// Error codes of the extended memory manager, returned in BL with AX = 0.
enum class XmsError : uint8_t {
  kNone = 0x00,
  kNotImplemented = 0x80,
  kOutOfMemory = 0xA0,  // all extended memory is allocated (or no free block is large enough)
  kOutOfHandles = 0xA1,
  kInvalidHandle = 0xA2,
  kInvalidSourceHandle = 0xA3,
  kInvalidSourceOffset = 0xA4,
  kInvalidDestHandle = 0xA5,
  kInvalidDestOffset = 0xA6,
  kInvalidLength = 0xA7,
};

// The extended memory manager (XMS 3.0): found through INT 2Fh AX = 4300h / 4310h, called far
// at its entry point with the function in AH. It hands out blocks of extended memory in whole
// KB and moves bytes between them and conventional memory. The HMA is not managed by it.
class XmsDriver : public Device {
 public:
  static constexpr uint16_t kSegment = Machine::kDriverSegment + 0x80;  // 00F0h
  static constexpr uint16_t kEntryOffset = 0x0010;
  static constexpr int kHandleCount = 32;
  static constexpr uint32_t kMaxKb = 65535;  // what DX can report

  explicit XmsDriver(Machine& machine);

  FarPtr entry() const { return {kEntryOffset, kSegment}; }
  uint32_t TotalKb() const { return total_kb_; }
  uint32_t FreeKb() const;
  uint32_t LargestFreeKb() const;
  int OpenHandles() const;

  // The program has ended: every block it allocated is freed.
  void ReleaseProgramResources() override;

 private:
  struct Block {
    bool open = false;
    uint32_t start_kb = 0;
    uint32_t size_kb = 0;
    std::vector<uint8_t> data;
  };
  // One side of a move: a block and an offset in it, or a conventional-memory address.
  struct Side {
    Block* block = nullptr;
    uint32_t offset = 0;  // into the block, or the linear address
  };

  void Multiplex(Regs& r);
  void Serve(Regs& r);
  XmsError Allocate(Regs& r);
  XmsError Free(uint16_t handle);
  XmsError Move(const Regs& r);
  XmsError Resolve(uint16_t handle, uint32_t offset, uint32_t length, bool source, Side& side);
  Block* Find(uint16_t handle);

  Machine& machine_;
  FarPtr previous_multiplex_;
  uint32_t total_kb_;
  std::array<Block, kHandleCount> blocks_{};
};

// Installs the driver unless the machine has no extended memory (then INT 2Fh knows no XMS).
void InstallXmsDriver(Machine& machine);

}  // namespace platform
