#include <cstdint>
#include <string>

#include "platform/machine/machine.h"
#include "svga/svga.h"
#include "svga/svga_internal.h"
#include "video/video.h"

namespace svga {
namespace {

// The longest string the language holds; it also keeps the copy inside one segment.
constexpr size_t kMaxText = 32767;
constexpr uint16_t kFontBufferBytes = 2051 * 2;

}  // namespace

void DrawText(int16_t x, int16_t y, const std::string& text, int16_t foreground,
              int16_t background) {
  SvgaState& s = State();
  platform::Machine& machine = platform::CurrentMachine();
  // The layer draws zero-terminated strings: the text up to its first zero byte, and a zero.
  size_t length = std::min(text.find('\0'), std::min(text.size(), kMaxText));
  platform::FarPtr copy = internal::AllocateOrFail(static_cast<uint32_t>(length + 1));
  machine.memory().CopyIn(copy, text.data(), static_cast<uint32_t>(length));
  if (s.CustomFontLoaded != 0) {
    if (s.FontBuffer == platform::FarPtr{}) s.FontBuffer = internal::AllocateOrFail(kFontBufferBytes);
    XmsGet(s.XmsHandle, s.FontBuffer.Packed(), kFontRecordBytes, 0);
    video::SetFont(s.FontBuffer);
  }
  video::DrawString(x, y, copy, foreground, background);
  machine.Free(copy);
}

}  // namespace svga
