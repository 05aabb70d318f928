/*
 * Reaches extended memory through the XMS driver, whose far entry point and move structure live in
 * the shared SvgaState. XmsDetect stores that entry point, so it has to succeed before any other
 * call here. The rest load registers and go through CallDriver, the two copy directions by way of
 * Move.
 */
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "svga/svga.h"

namespace svga {
namespace {

constexpr uint8_t kMultiplex = 0x2F;
constexpr uint8_t kInstalled = 0x80;
constexpr uint8_t kQueryFree = 0x08;
constexpr uint8_t kAllocate = 0x09;
constexpr uint8_t kFree = 0x0A;
constexpr uint8_t kMove = 0x0B;

// A far call to the driver's entry point with the function in AH.
platform::Regs CallDriver(platform::Regs regs, uint8_t function) {
  regs.set_ah(function);
  platform::CurrentMachine().FarCall(State().XmsEntry, regs);
  return regs;
}

// The move structure: length, source handle and offset, destination handle and offset.
int16_t Move(uint32_t length, uint16_t source_handle, uint32_t source_offset,
             uint16_t destination_handle, uint32_t destination_offset) {
  platform::AddressSpace& memory = platform::CurrentMachine().memory();
  // The state must already point XmsMove at 16 writable bytes, and each copy overwrites them.
  platform::FarPtr move = State().XmsMove;
  memory.WriteDword(move, length);
  memory.WriteWord(move + 4, source_handle);
  memory.WriteDword(move + 6, source_offset);
  memory.WriteWord(move + 10, destination_handle);
  memory.WriteDword(move + 12, destination_offset);
  platform::Regs regs;
  regs.ds = move.segment;
  regs.si = move.offset;
  return static_cast<int16_t>(CallDriver(regs, kMove).ax);
}

}  // namespace

int16_t XmsDetect() {
  SvgaState& s = State();
  s.InRegs = platform::Regs{};
  s.InRegs.ax = 0x4300;
  CallInterrupt(kMultiplex);
  // Without this answer the second call's ES:BX would not be an entry point, so XmsEntry keeps its
  // old value.
  if (s.OutRegs.al() != kInstalled) return 0;
  s.InRegs = platform::Regs{};
  s.InRegs.ax = 0x4310;
  CallInterrupt(kMultiplex);
  s.XmsEntry = {s.OutRegs.bx, s.OutRegs.es};
  return -1;
}

uint16_t XmsAlloc(int32_t size) {
  platform::Regs regs;
  // The driver counts in kilobytes and the division drops the remainder: 5000 bytes ask for 4 KB.
  regs.dx = static_cast<uint16_t>(size / 1024);
  regs = CallDriver(regs, kAllocate);
  // A refused allocation hands out no handle (the driver's DX is then no handle at all).
  return regs.ax == 1 ? regs.dx : 0;
}

int16_t XmsFree(uint16_t handle) {
  platform::Regs regs;
  regs.dx = handle;
  return static_cast<int16_t>(CallDriver(regs, kFree).ax);
}

int32_t XmsQuery() {
  platform::Regs regs = CallDriver(platform::Regs{}, kQueryFree);
  // DX is the total free kilobytes, cut to whole 64 KB units: 1000 gives 15 units, 983040 bytes.
  return static_cast<int32_t>(regs.dx / 64) * 65536;
}

int16_t XmsPut(uint16_t handle, uint32_t source, uint32_t length, uint32_t offset) {
  // Handle 0 marks conventional memory, where the offset is read as a packed segment:offset
  // address.
  return Move(length, 0, source, handle, offset);
}

int16_t XmsGet(uint16_t handle, uint32_t destination, uint32_t length, uint32_t offset) {
  Move(length, handle, offset, 0, destination);
  // This is the low 16 bits of the length, not the driver's status as in XmsPut.
  return static_cast<int16_t>(length);
}

}  // namespace svga
