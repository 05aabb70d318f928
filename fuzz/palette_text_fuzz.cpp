// LoadPaletteText on any file: it sets the DAC, or ends through the fatal run-time error report.

#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "platform/machine/machine.h"
#include "vga/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput("fuzz.pal", data, size);
  fuzz::ReusedPc::Get().Run([](platform::Machine& m) {
    fuzz::PushKey(m);
    try {
      vga::LoadPaletteText("fuzz.pal");
    } catch (const platform::ProgramEnd&) {
    }
  });
  return 0;
}
