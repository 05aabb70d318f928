// LoadScreenVga on any file, on the 320 x 200 screen: it draws, or ends with its message. Nothing
// outside the video segment changes: a block of the program's memory keeps its bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_machine.h"
#include "platform/machine/machine.h"
#include "vga/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kCanaryBytes = 4096;
  fuzz::WriteInput("fuzz.dmp", data, size);
  platform::ScopedMachine m(fuzz::Config());
  fuzz::PushKey(*m);
  platform::FarPtr canary = *m->Allocate(kCanaryBytes);
  for (uint32_t i = 0; i < kCanaryBytes; ++i)
    m->memory().WriteByte(canary + i, static_cast<uint8_t>(i * 7));
  platform::Regs r;
  r.ax = 0x0013;
  m->Interrupt(0x10, r, r);
  try {
    vga::LoadScreenVga("fuzz.dmp");
  } catch (const platform::ProgramEnd&) {
  }
  for (uint32_t i = 0; i < kCanaryBytes; ++i) {
    if (m->memory().ReadByte(canary + i) != static_cast<uint8_t>(i * 7)) std::abort();
  }
  return 0;
}
