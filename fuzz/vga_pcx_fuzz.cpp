// LoadPcxVga on any file, on the 320 x 200 screen: it draws, or ends with its message. Nothing
// outside the video segment changes: a block of the program's memory keeps its bytes.

#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "vga/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunVgaLoader("fuzz.pcx", data, size, vga::LoadPcxVga);
  return 0;
}
