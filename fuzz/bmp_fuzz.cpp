// svga::LoadBmp on any file (8- and 4-bit rows, the colour table) on a 320 x 200 screen with
// the colour key set: it draws, or ends with its message (exit code 1). A block of the
// program's memory keeps its bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_machine.h"
#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "video/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kCanaryBytes = 4096;
  fuzz::WriteInput("fuzz.bmp", data, size);
  platform::ScopedMachine m(fuzz::Config());
  video::ResetVideoState();
  fuzz::PushKey(*m);
  platform::FarPtr canary = *m->Allocate(kCanaryBytes);
  for (uint32_t i = 0; i < kCanaryBytes; ++i) {
    m->memory().WriteByte(canary + i, static_cast<uint8_t>(i * 7));
  }
  try {
    svga::SetMode320x200();
    video::SetTransparentColor(0);
    std::string name = "fuzz.bmp";
    svga::LoadBmp(name, -3, 5);
    if (name != "fuzz.bmp") std::abort();
  } catch (const platform::ProgramEnd& end) {
    if (end.exit_code != 1) std::abort();
  }
  for (uint32_t i = 0; i < kCanaryBytes; ++i) {
    if (m->memory().ReadByte(canary + i) != static_cast<uint8_t>(i * 7)) std::abort();
  }
  video::ResetVideoState();
  return 0;
}
