#include "ems/ems.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/fatal_error.h"
#include "platform/runtime/number_reading.h"
#include "svga/svga.h"

namespace ems {
namespace {

constexpr uint8_t kEmsInterrupt = 0x67;
constexpr uint8_t kOutOfPagesInSystem = 0x87;
constexpr uint32_t kPageBytes = 16384;
constexpr uint16_t kDeviceNameOffset = 10;
constexpr std::string_view kDeviceName = "EMMXXXX0";
constexpr std::string_view kCriticalError = "EMM:Critical Error";
constexpr std::string_view kOutOfMemory = "Error:Out of expanded memory";

[[noreturn]] void EndWithMessage(std::string_view message) {
  svga::RestoreTextMode();
  platform::EndInFailure({.message = message});
}

// Every request first makes sure there is a driver to ask.
platform::Regs Request(const platform::Regs& in) {
  if (EmsPresent() == 0) EndWithMessage(kCriticalError);
  platform::Regs out;
  platform::Interrupt(kEmsInterrupt, in, out);
  return out;
}

platform::Regs RequestAx(uint16_t ax) {
  platform::Regs in;
  in.ax = ax;
  return Request(in);
}

void FailIf(bool failed) {
  if (failed) EndWithMessage(kCriticalError);
}

// A request with AL = 0 whose failure is any nonzero AX.
platform::Regs RequestAxOrFail(uint16_t ax) {
  platform::Regs out = RequestAx(ax);
  FailIf(out.ax != 0);
  return out;
}

}  // namespace

int16_t EmsPresent() {
  platform::Regs in, out;
  in.ax = 0x3567;  // get the interrupt 67h vector
  platform::Interrupt(0x21, in, out);
  std::string name;
  for (uint16_t i = 0; i < kDeviceName.size(); ++i) {
    name += static_cast<char>(platform::PeekByte({static_cast<uint16_t>(kDeviceNameOffset + i), out.es}));
  }
  return name == kDeviceName ? -1 : 0;
}

int16_t EmsPageFrame() {
  return static_cast<int16_t>(RequestAxOrFail(0x4100).bx);
}

int16_t EmsMappableCount() {
  platform::Regs out = RequestAx(0x5801);
  FailIf(out.ah() != 0);
  return static_cast<int16_t>(out.cx);
}

void EmsMappableTable(platform::FarPtr buffer) {
  platform::Regs in;
  in.ax = 0x5800;
  in.es = buffer.segment;
  in.di = buffer.offset;
  platform::Regs out;
  bool failed = EmsPresent() == 0;
  if (!failed) {
    platform::Interrupt(kEmsInterrupt, in, out);
    failed = out.ax != 0;
  }
  if (failed) {
    // The one request that leaves the screen as it is.
    platform::EndInFailure({.message = kCriticalError});
  }
}

int16_t EmsAllocate(int32_t byte_count) {
  // One page more than the whole pages the bytes fill, also for an exact multiple.
  platform::Regs in;
  in.ax = 0x4300;
  in.bx = static_cast<uint16_t>(byte_count / static_cast<int32_t>(kPageBytes) + 1);
  platform::Regs out = Request(in);
  if (out.ah() == 0) return static_cast<int16_t>(out.dx);
  if (out.ah() == kOutOfPagesInSystem) EndWithMessage(kOutOfMemory);
  // Any other refusal: the text screen, no message, no handle (docs/QUIRKS.md).
  svga::RestoreTextMode();
  return 0;
}

void EmsRelease(int16_t handle) {
  platform::Regs in;
  in.ax = 0x4500;
  in.dx = static_cast<uint16_t>(handle);
  FailIf(Request(in).ax != 0);
}

float EmsVersion() {
  platform::Regs out = RequestAx(0x4600);
  FailIf(out.ah() != 0);
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The BCD digits read as a number text: a digit above 9 reads as 0.
  uint8_t v = out.al();
  std::string text{kHex[v / 16], '.', kHex[v % 16]};
  return static_cast<float>(platform::ReadNumber(text));
}

void EmsMapHandlePage(int16_t handle, int16_t physical_page, int16_t logical_page) {
  // The physical page goes in AL only. Added to 4400h, a page of -1 or 256 would become another
  // request (43h allocates, 45h releases); a page AL cannot hold is refused as the driver refuses
  // one it has not got (docs/QUIRKS.md).
  FailIf(physical_page < 0 || physical_page > 0xFF);
  platform::Regs in;
  in.ax = static_cast<uint16_t>(0x4400 | physical_page);
  in.bx = static_cast<uint16_t>(logical_page);
  in.dx = static_cast<uint16_t>(handle);
  FailIf(Request(in).ah() != 0);
}

int16_t EmsTotalPages() {
  return static_cast<int16_t>(RequestAxOrFail(0x4200).dx);
}

int16_t EmsFreePages() {
  return static_cast<int16_t>(RequestAxOrFail(0x4200).bx);
}

}  // namespace ems
