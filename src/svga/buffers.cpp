#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/files.h"
#include "svga/svga.h"
#include "svga/svga_internal.h"
#include "video/video.h"

namespace svga {
namespace {

constexpr uint16_t kFontBufferBytes = 2051 * 2;

// The store's block, allocated at first use; false when there is none to be had.
bool HaveStore() {
  SvgaState& s = State();
  if (s.XmsHandle == 0 && !s.StoreMissing) XmsInit();
  return s.XmsHandle != 0;
}

// By the low byte only: handles 256 apart share their entries (docs/QUIRKS.md).
uint32_t LargestXEntry(int16_t handle) { return kLargestXTable + 2 * (handle & 255); }
uint32_t LargestYEntry(int16_t handle) { return kLargestYTable + 2 * (handle & 255); }
uint32_t KeyEntry(int16_t key) { return kKeyTable + 2 * (key & 255); }

// Entries go through a 16-bit variable in conventional memory, 2 bytes per move. The variable
// is cleared before a read, so an entry that cannot be read reads as 0.
int16_t ReadEntry(uint32_t offset) {
  SvgaState& s = State();
  if (!HaveStore()) return s.LocalTables[(offset - kLargestXTable) / 2];
  platform::PokeWord(s.XmsWord, 0);
  XmsGet(s.XmsHandle, s.XmsWord.Packed(), 2, offset);
  return static_cast<int16_t>(platform::PeekWord(s.XmsWord));
}

void WriteEntry(uint32_t offset, int16_t value) {
  SvgaState& s = State();
  if (!HaveStore()) {
    s.LocalTables[(offset - kLargestXTable) / 2] = value;
    return;
  }
  platform::PokeWord(s.XmsWord, static_cast<uint16_t>(value));
  XmsPut(s.XmsHandle, s.XmsWord.Packed(), 2, offset);
}

// The largest x and y of the buffer of `handle`, read in that order.
struct Sizes {
  int16_t a, b;
};
Sizes ReadSizes(int16_t handle) {
  int16_t a = ReadEntry(LargestXEntry(handle));
  int16_t b = ReadEntry(LargestYEntry(handle));
  return {a, b};
}

int16_t Distance(int16_t a, int16_t b) {
  int16_t d = static_cast<int16_t>(a - b);
  return static_cast<int16_t>(d < 0 ? -d : d);
}

}  // namespace

void XmsInit() {
  SvgaState& s = State();
  // One block for the run: a second allocation would lose the font and the tables.
  if (s.XmsHandle != 0) return;
  s.StoreMissing = false;
  if (XmsDetect() != 0) s.XmsHandle = XmsAlloc(static_cast<int32_t>(kXmsBlockBytes));
  s.StoreMissing = s.XmsHandle == 0;
}

void LoadFont(const std::string& name) {
  // Without the store there is nowhere to keep a font: text stays in the ROM font.
  if (!HaveStore()) return;
  SvgaState& s = State();
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kBinary);
  // Zero-filled, so a short file leaves the rest of the record 0.
  platform::FarPtr buffer = internal::AllocateOrFail(kFontBufferBytes);
  platform::Regs in, out;
  in.set_ah(0x3F);
  in.bx = platform::FileHandle(file);
  in.cx = kFontRecordBytes;
  in.ds = buffer.segment;
  in.dx = buffer.offset;
  platform::Interrupt(0x21, in, out);
  XmsPut(s.XmsHandle, buffer.Packed(), kFontRecordBytes, 0);
  s.CustomFontLoaded = 1;
  platform::CloseFile(file);
  platform::CurrentMachine().Free(buffer);
}

void DefineBuffer(int16_t handle, int16_t width, int16_t height, int16_t key) {
  WriteEntry(LargestXEntry(handle), static_cast<int16_t>(width - 1));
  WriteEntry(LargestYEntry(handle), static_cast<int16_t>(height - 1));
  WriteEntry(KeyEntry(key), handle);
}

// Handle 0 is the EMS driver's own: no buffer operation draws or copies through it.
void SaveScreenRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t handle) {
  if (handle == 0) return;
  // The distances are the largest x and y: one more pixel each way, from (x1, y1) on.
  int16_t a = Distance(x1, x2);
  int16_t b = Distance(y1, y2);
  WriteEntry(LargestXEntry(handle), a);
  WriteEntry(LargestYEntry(handle), b);
  video::GetEmsBlock(x1, y1, handle, 0, 0, a, b, a, b);
}

void SaveScreenRectInto(int16_t bx, int16_t by, int16_t handle, int16_t x1, int16_t y1,
                        int16_t x2, int16_t y2) {
  if (handle == 0) return;
  const auto [a, b] = ReadSizes(handle);
  video::GetEmsBlock(x1, y1, handle, bx, by, static_cast<int16_t>(bx + Distance(x1, x2)),
                     static_cast<int16_t>(by + Distance(y1, y2)), a, b);
}

void RestoreScreenRect(int16_t x, int16_t y, int16_t handle) {
  if (handle == 0) return;
  const auto [a, b] = ReadSizes(handle);
  video::PutEmsBlock(x, y, handle, 0, 0, a, b, a, b);
}

void RestoreScreenRectPart(int16_t x, int16_t y, int16_t handle, int16_t bx1, int16_t by1,
                           int16_t bx2, int16_t by2) {
  if (handle == 0) return;
  const auto [a, b] = ReadSizes(handle);
  video::PutEmsBlock(x, y, handle, bx1, by1, bx2, by2, a, b);
}

void DrawIntoBuffer(int16_t key) {
  int16_t handle = ReadEntry(KeyEntry(key));
  const auto [a, b] = ReadSizes(handle);
  if (handle == 0) return;
  video::SetActiveEmsPage(handle, static_cast<int16_t>(a + 1), static_cast<int16_t>(b + 1));
}

}  // namespace svga
