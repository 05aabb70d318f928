// svga::LoadGif on any file (blocks, the colour map and the LZW codes) on a 320 x 200 screen
// with the colour key set: it draws, or ends with its message (exit code 1). A block of the
// program's memory keeps its bytes.

#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "svga/svga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunSvgaLoader("fuzz.gif", data, size, svga::LoadGif, 320, 200);
  return 0;
}
