// LoadFont on any file: the record in the XMS block is the file's first 4100 bytes followed by
// zeros, and text drawn with it stays on the screen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_machine.h"
#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "video/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput("fuzz.fnt", data, size);
  fuzz::ReusedPc::Get().Run([&](platform::Machine& m) {
    fuzz::PushKey(m);
    try {
      svga::SetMode320x200();
      svga::LoadFont("fuzz.fnt");
      platform::FarPtr back = *m.Allocate(svga::kFontRecordBytes);
      svga::XmsGet(svga::State().XmsHandle, back.Packed(), svga::kFontRecordBytes, 0);
      std::vector<uint8_t> record(svga::kFontRecordBytes);
      m.memory().CopyOut(back, record.data(), svga::kFontRecordBytes);
      for (size_t i = 0; i < record.size(); ++i) {
        uint8_t want = i < size ? data[i] : 0;
        if (record[i] != want) std::abort();
      }
      // The layer draws every cell pixel by pixel; keep the cells small enough to finish quickly.
      uint32_t width = record[0] | record[1] << 8;
      uint32_t height = record[2] | record[3] << 8;
      if (width * height <= 4096) svga::DrawText(300, 190, "Ag\xFF", 15, 0);
    } catch (const platform::ProgramEnd&) {
    }
  });
  return 0;
}
