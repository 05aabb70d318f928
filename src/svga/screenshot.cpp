#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/rounding.h"
#include "svga/svga.h"
#include "svga/svga_internal.h"
#include "video/video.h"

namespace svga {
namespace {

constexpr uint32_t kHeaderBytes = 54;
constexpr uint32_t kColourTableBytes = 1024;
constexpr uint32_t kPixelOffset = kHeaderBytes + kColourTableBytes;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacData = 0x3C9;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// A 6-bit DAC component as 8 bits: v times 4.05 held in single precision, the product not
// rounded to single before it goes to the nearest integer (10 gives 41, not 40).
uint8_t Scaled(uint8_t v) {
  constexpr float kScale = 4.05f;
  return platform::nearest<uint8_t>(static_cast<double>(v) * kScale);
}

// INT 21h AH = 40h on the file's handle; the outcome is not examined. A count of 0 sets the end
// of the file at the current position.
void DosWrite(uint16_t handle, platform::FarPtr data, uint16_t count) {
  platform::Regs in, out;
  in.set_ah(0x40);
  in.bx = handle;
  in.cx = count;
  in.ds = data.segment;
  in.dx = data.offset;
  platform::Interrupt(0x21, in, out);
}

}  // namespace

void SaveScreenshot(std::string& name) {
  const uint16_t width = ModeInfoWord(kXResolution);
  const uint16_t height = ModeInfoWord(kYResolution);
  if (width == 0) return;
  if (name.empty()) return;
  if (name.find('.') == std::string::npos) {
    name.erase(name.find_last_not_of(' ') + 1);
    name += ".bmp";
  }

  // BMP rows are whole 4-byte units; every width of the mode table already is one.
  const uint32_t stride = (uint32_t{width} + 3) & ~uint32_t{3};
  const uint32_t image_bytes = stride * height;
  std::array<uint8_t, kHeaderBytes> header{};
  header[0] = 'B';
  header[1] = 'M';
  Put32(&header[2], kPixelOffset + image_bytes);
  Put32(&header[10], kPixelOffset);
  Put32(&header[14], 40);
  Put32(&header[18], width);
  Put32(&header[22], height);
  Put16(&header[26], 1);
  Put16(&header[28], 8);
  Put32(&header[34], image_bytes);

  std::array<uint8_t, kColourTableBytes> colours{};
  for (int i = 0; i < 256; ++i) {
    platform::PortOut(kDacReadIndex, static_cast<uint8_t>(i));
    uint8_t red = platform::PortIn(kDacData);
    uint8_t green = platform::PortIn(kDacData);
    uint8_t blue = platform::PortIn(kDacData);
    colours[4 * i] = Scaled(blue);
    colours[4 * i + 1] = Scaled(green);
    colours[4 * i + 2] = Scaled(red);
  }

  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kBinary);
  platform::WriteBytes(file, header);
  platform::WriteBytes(file, colours);

  // The image header and one row; never smaller than what GetImage writes into it.
  const uint32_t row_bytes =
      (video::kImageHeaderBytes + std::max<uint32_t>(ModeInfoWord(kBytesPerScanLine), stride) + 3) &
      ~uint32_t{3};
  platform::FarPtr row = internal::AllocateOrFail(row_bytes);
  const uint16_t handle = platform::FileHandle(file);
  const int16_t last_x = static_cast<int16_t>(width - 1);
  for (int32_t y = int32_t{height} - 1; y >= 0; --y) {
    video::GetImage(0, static_cast<int16_t>(y), last_x, static_cast<int16_t>(y), row);
    DosWrite(handle, row + video::kImageHeaderBytes, static_cast<uint16_t>(stride));
  }
  // An older, longer file of the same name loses its excess.
  DosWrite(handle, row, 0);
  platform::CloseFile(file);
  platform::CurrentMachine().Free(row);
}

}  // namespace svga
