// The video device: VESA detection and mode set, the page model, page flipping, panning, the
// virtual screen, and the window and EMS block caches.

#include <algorithm>
#include <cstring>
#include <optional>

#include "video/video.h"
#include "video/video_internal.h"

namespace video {

platform::CurrentRecord<VideoRecord> internal::g_record;

void ResetVideoState() {
  if (VideoRecord* record = internal::g_record.get()) {
    record->state = VideoStateRecord{};
    record->window = internal::TargetWindow{};
    record->program_view = internal::ProgramView{};
  }
}

namespace {

using internal::CallInterrupt;
using platform::FarPtr;
using platform::Regs;

constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint16_t kMouseEvents = 0x001F;  // movement, left and right pressed and released

// Fills `block` with what a VBE function returns at ES:DI. The BIOS writes into the program's
// memory, so the call goes through a buffer that lives for the call (512 bytes: a VBE 2 BIOS may
// write that much).
void VbeQuery(uint16_t ax, uint16_t cx, std::array<uint8_t, 256>& block) {
  platform::Machine& machine = platform::CurrentMachine();
  std::optional<FarPtr> buffer = machine.Allocate(512);
  block.fill(0);
  if (!buffer) return;
  Regs in;
  in.ax = ax;
  in.cx = cx;
  in.es = buffer->segment;
  in.di = buffer->offset;
  CallInterrupt(0x10, in);
  machine.memory().CopyOut(*buffer, block.data(), static_cast<uint32_t>(block.size()));
  machine.Free(*buffer);
}

uint16_t CurrentVesaMode() {
  Regs in;
  in.ax = 0x4F03;
  return CallInterrupt(0x10, in).bx;
}

// 64 KB is halved WindowShift times to give the granularity. Granularities that are not a power
// of two from 1 to 64 KB take the shift of the next smaller power of two (64 KB for 0 or above).
uint16_t ShiftForGranularity(uint16_t granularity_kb) {
  uint16_t shift = 0;
  while (shift < 6 && (64u >> shift) > granularity_kb && granularity_kb != 0) ++shift;
  return shift;
}

// The ranges end one beyond the last pixel, as the system sets them (docs/QUIRKS.md).
void SetMouseRanges() {
  Regs in;
  in.ax = 0x0007;
  in.cx = 0;
  in.dx = internal::XResolution();
  CallInterrupt(0x33, in);
  in.ax = 0x0008;
  in.dx = internal::YResolution();
  CallInterrupt(0x33, in);
}

void InstallMouseHandler() {
  if (VideoState.MouseHandlerEntry == FarPtr{}) {
    VideoState.MouseHandlerEntry =
        platform::CurrentMachine().interrupts().AddProgramEntryPoint(&MouseEventHandler);
  }
  Regs in;
  in.ax = 0x000C;
  in.cx = kMouseEvents;
  in.es = VideoState.MouseHandlerEntry.segment;
  in.dx = VideoState.MouseHandlerEntry.offset;
  CallInterrupt(0x33, in);
}

void SetDisplayStart(uint16_t column, uint16_t line) {
  Regs in;
  in.ax = 0x4F07;
  in.bx = 0x0000;
  in.cx = column;
  in.dx = line;
  CallInterrupt(0x10, in);
}

// Page numbers are taken modulo 32 (docs/QUIRKS.md).
bool PageFixed(int16_t page) { return (VideoState.FixedPages >> (page & 31)) & 1; }

void WaitForRetraceStart() {
  while (platform::PortIn(kInputStatusPort) & kVerticalRetrace) {
  }
  while (!(platform::PortIn(kInputStatusPort) & kVerticalRetrace)) {
  }
}

void ReprogramPan() {
  if (PageFixed(VideoState.ShownPage)) return;
  SetDisplayStart(static_cast<uint16_t>(VideoState.PanX),
                  static_cast<uint16_t>(VideoState.ShownOriginLine + VideoState.PanY));
}

int16_t NotNegative(int16_t v) { return v <= 0 ? 0 : v; }

}  // namespace

int16_t VesaDetect() {
  VbeQuery(0x4F00, 0, VideoState.ControllerBlock);
  return std::memcmp(VideoState.ControllerBlock.data() + kVbeSignature, "VESA", 4) == 0 ? -1 : 0;
}

uint32_t GetVideoMemorySize() {
  return uint32_t{internal::BlockWord(VideoState.ControllerBlock, kVbeTotalMemory)} << 16;
}

void SetVesaMode(int16_t mode) {
  VideoState.OriginLine = 0;
  VideoState.ShownOriginLine = 0;
  VideoState.PanX = 0;
  VideoState.PanY = 0;
  bool mode_set = false;
  if (mode == 0x13) {
    if (CurrentVesaMode() != 0x13) {
      Regs in;
      in.ax = 0x0013;
      CallInterrupt(0x10, in);
      mode_set = true;
    }
    internal::SetBytesPerScanLine(320);
    internal::SetXResolution(320);
    internal::SetYResolution(200);
    internal::SetNumberOfImagePages(0);
  } else {
    uint16_t number = static_cast<uint16_t>(mode);
    VbeQuery(0x4F01, number, VideoState.ModeBlock);
    if (CurrentVesaMode() != number) {
      Regs in;
      in.ax = 0x0012;
      CallInterrupt(0x10, in);
      in.ax = 0x4F02;
      in.bx = number;
      CallInterrupt(0x10, in);
      mode_set = true;
    }
    VideoState.WindowShift =
        ShiftForGranularity(internal::BlockWord(VideoState.ModeBlock, kVbeWinGranularity));
  }
  // A mode set puts the window and the display start back to 0: the caches follow the card.
  if (mode_set) {
    VideoState.WindowPos = 0;
    VideoState.ShownPage = 0;
  }
  // The geometry is now the mode's, so drawing goes to video page 0, which OriginLine 0 names.
  VideoState.TargetSegment = kVideoSegment;
  VideoState.ActivePage = 0;
  VideoState.PageWidth = internal::XResolution();
  VideoState.PageHeight = internal::YResolution();
  VideoState.ModeHeight = internal::YResolution();
  InstallMouseHandler();
  SetMouseRanges();
}

void SetActivePage(int16_t page) {
  VideoState.TargetSegment = kVideoSegment;
  internal::SetXResolution(VideoState.PageWidth);
  // The width is the line length too (docs/QUIRKS.md).
  internal::SetBytesPerScanLine(VideoState.PageWidth);
  internal::SetYResolution(VideoState.PageHeight);
  int16_t p = static_cast<int8_t>(page & 0xFF);  // 256 is page 0 (docs/QUIRKS.md)
  if (p > internal::NumberOfImagePages()) p = internal::NumberOfImagePages();
  if (p < 0) p = 0;
  VideoState.ActivePage = p;
  VideoState.OriginLine = static_cast<uint16_t>(p * internal::YResolution());
}

int16_t GetActivePage() { return VideoState.ActivePage; }

int16_t GetLastPage() { return internal::NumberOfImagePages(); }

void SetActiveEmsPage(int16_t handle, int16_t width, int16_t height) {
  Regs in;
  in.ax = 0x4100;
  Regs out = CallInterrupt(0x67, in);
  if (out.ah() != 0) return;
  VideoState.TargetSegment = out.bx;
  VideoState.EmsHandle = static_cast<uint16_t>(handle);
  VideoState.EmsBlock = -1;
  VideoState.OriginLine = 0;
  internal::SetBytesPerScanLine(static_cast<uint16_t>(width));
  internal::SetXResolution(static_cast<uint16_t>(width));
  internal::SetYResolution(static_cast<uint16_t>(height));
}

void ShowPage(int16_t page) {
  // A negative page is not rejected (docs/QUIRKS.md).
  if (page > internal::NumberOfImagePages() || page == VideoState.ShownPage) return;
  VideoState.ShownPage = page;
  bool cursor = VideoState.CursorVisible == 1;
  uint16_t old_origin = VideoState.ShownOriginLine;
  int16_t old_x = VideoState.CursorX;
  int16_t old_y = VideoState.CursorY;
  // The page height, not the target's: an EMS bitmap target has its own YResolution.
  VideoState.ShownOriginLine = static_cast<uint16_t>(page * VideoState.PageHeight);
  if (cursor) {
    std::copy(VideoState.CursorSave.begin() + kImageHeaderBytes, VideoState.CursorSave.end(),
              VideoState.CursorSaveOld.begin() + kImageHeaderBytes);
    VideoState.CursorVisible = 0;
    ShowMouse();
  }
  uint16_t column = 0;
  uint16_t line = VideoState.ShownOriginLine;
  if (!PageFixed(page)) {
    column = static_cast<uint16_t>(VideoState.PanX);
    line = static_cast<uint16_t>(line + VideoState.PanY);
  }
  SetDisplayStart(column, line);
  if (cursor) {
    // The arrow leaves the page no longer shown once the monitor shows the new one.
    WaitForRetraceStart();
    internal::PutBackUnderArrow(old_origin, old_x, old_y, VideoState.CursorSaveOld);
  }
}

void SetPanOffset(int16_t x, int16_t y) {
  VideoState.PanX = NotNegative(x);
  VideoState.PanY = NotNegative(y);
  ReprogramPan();
}

void PanHorizontally(int16_t dx) {
  VideoState.PanX = NotNegative(static_cast<int16_t>(VideoState.PanX + dx));
  ReprogramPan();
}

void PanVertically(int16_t dy) {
  VideoState.PanY = NotNegative(static_cast<int16_t>(VideoState.PanY + dy));
  ReprogramPan();
}

void FixPage(int16_t page) { VideoState.FixedPages |= uint32_t{1} << (page & 31); }

void UnfixPage(int16_t page) { VideoState.FixedPages &= ~(uint32_t{1} << (page & 31)); }

void SetVirtualScreen(int16_t width, int16_t height) {
  if (static_cast<uint16_t>(width) != internal::XResolution()) {
    Regs in;
    in.ax = 0x4F06;
    in.bx = 0x0000;
    in.cx = static_cast<uint16_t>(width);
    Regs out = CallInterrupt(0x10, in);
    internal::SetBytesPerScanLine(out.cx);
    internal::SetXResolution(out.cx);
  }
  Regs in;
  in.ax = 0x4F06;
  in.bx = 0x0001;
  uint16_t max_lines = CallInterrupt(0x10, in).dx;
  if (height != static_cast<int16_t>(internal::YResolution())) {
    int32_t lines = height;
    if (lines <= VideoState.ModeHeight) lines = VideoState.ModeHeight;
    if (lines > max_lines) lines = max_lines;
    internal::SetYResolution(static_cast<uint16_t>(lines));
  }
  uint16_t y_resolution = internal::YResolution();
  // No geometry yet (the mode not set): a single page rather than a division by zero.
  int32_t last = y_resolution == 0 ? 0 : max_lines / y_resolution - 1;
  internal::SetNumberOfImagePages(static_cast<uint8_t>(std::clamp(last, 0, 255)));
  VideoState.PageWidth = internal::XResolution();
  VideoState.PageHeight = internal::YResolution();
  SetMouseRanges();
}

void VesaSetWindow(uint16_t block) {
  uint16_t position = static_cast<uint16_t>(block << VideoState.WindowShift);
  if (position == VideoState.WindowPos) return;
  VideoState.WindowPos = position;
  CallInterrupt(0x10, {.ax = 0x4F05, .bx = 0x0000, .dx = position});
  CallInterrupt(0x10, {.ax = 0x4F05, .bx = 0x0001, .dx = position});
}

void EmsMapPage(uint16_t block) {
  if (static_cast<int16_t>(block) == VideoState.EmsBlock) return;
  VideoState.EmsBlock = static_cast<int16_t>(block);
  for (uint16_t i = 0; i < 4; ++i) {
    CallInterrupt(0x67, {.ax = static_cast<uint16_t>(0x4400 | i),
                         .bx = static_cast<uint16_t>(4 * block + i),
                         .dx = VideoState.EmsHandle});
  }
}

namespace internal {

SavedTarget EnterVideoPage(uint16_t origin_line) {
  SavedTarget saved{VideoState.OriginLine, VideoState.TargetSegment, BytesPerScanLine(),
                    XResolution(), YResolution()};
  if (VideoState.TargetSegment != kVideoSegment) {
    // The arrow belongs on the shown video page, never in an EMS bitmap.
    VideoState.TargetSegment = kVideoSegment;
    SetBytesPerScanLine(VideoState.PageWidth);
    SetXResolution(VideoState.PageWidth);
    SetYResolution(VideoState.PageHeight);
  }
  VideoState.OriginLine = origin_line;
  return saved;
}

void LeaveVideoPage(const SavedTarget& saved) {
  VideoState.OriginLine = saved.origin_line;
  VideoState.TargetSegment = saved.target_segment;
  SetBytesPerScanLine(saved.bytes_per_scan_line);
  SetXResolution(saved.x_resolution);
  SetYResolution(saved.y_resolution);
}

}  // namespace internal

}  // namespace video
