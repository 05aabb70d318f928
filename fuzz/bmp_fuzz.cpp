// svga::LoadBmp on any file (8- and 4-bit rows, the colour table) on a 320 x 200 screen with
// the colour key set: it draws, or ends with its message (exit code 1). A block of the
// program's memory keeps its bytes.

#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "svga/svga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunSvgaLoader("fuzz.bmp", data, size, svga::LoadBmp, -3, 5);
  return 0;
}
