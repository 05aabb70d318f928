// svga::LoadPcx on any file (runs, rows and the palette) on a 320 x 200 screen with the colour
// key set: it draws, or ends with its message (exit code 1). A block of the program's memory
// keeps its bytes.

#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "svga/svga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunSvgaLoader("fuzz.pcx", data, size, svga::LoadPcx, -3, 5);
  return 0;
}
