// Mouse state from the driver's event handler, and the software arrow that lives on the shown
// page: saved, drawn and restored through the image operations.

#include "video/video.h"
#include "video/video_internal.h"

namespace video {

namespace {

using internal::HostBytes;

// Draws the arrow on the shown page at the latest mouse position, saving what lies under it first.
void DrawArrow() {
  internal::SavedTarget saved = internal::EnterVideoPage(VideoState.ShownOriginLine);
  int16_t x = VideoState.MouseEventX;
  int16_t y = VideoState.MouseEventY;
  VideoState.CursorX = x;
  VideoState.CursorY = y;
  internal::GetImageInto(x, y, x + 15, y + 15, HostBytes(VideoState.CursorSave.data()));
  internal::PutImageFrom(x, y, HostBytes(VideoState.CursorImage.data()),
                         internal::ImageKey(VideoState.CursorKey));
  internal::LeaveVideoPage(saved);
}

}  // namespace

namespace internal {

void PutBackUnderArrow(uint16_t origin_line, int16_t x, int16_t y, CursorArray& save) {
  SavedTarget saved = EnterVideoPage(origin_line);
  PutImageFrom(x, y, HostBytes(save.data()), -1);
  LeaveVideoPage(saved);
}

}  // namespace internal

int16_t MouseX() { return VideoState.MouseEventX; }

int16_t MouseY() { return VideoState.MouseEventY; }

int16_t MouseButtons() { return static_cast<int16_t>(VideoState.MouseEventButtons); }

void MouseEventHandler(platform::Regs& regs) {
  VideoState.MouseEventX = static_cast<int16_t>(regs.cx);
  VideoState.MouseEventY = static_cast<int16_t>(regs.dx);
  VideoState.MouseEventButtons = regs.bx;
}

void ShowMouse() {
  if (VideoState.CursorVisible == 1) return;
  VideoState.CursorVisible = 1;
  DrawArrow();
}

void HideMouse() {
  if (VideoState.CursorVisible == 0) return;
  VideoState.CursorVisible = 0;
  internal::PutBackUnderArrow(VideoState.ShownOriginLine, VideoState.CursorX, VideoState.CursorY,
                              VideoState.CursorSave);
}

void UpdateMouse() {
  if (VideoState.CursorVisible == 0) return;
  if (VideoState.CursorX == VideoState.MouseEventX &&
      VideoState.CursorY == VideoState.MouseEventY) {
    return;
  }
  internal::PutBackUnderArrow(VideoState.ShownOriginLine, VideoState.CursorX, VideoState.CursorY,
                              VideoState.CursorSave);
  DrawArrow();
}

void SetMouseShape(platform::FarPtr shape) {
  internal::ReadBytes(internal::ProgramBytes(shape), 0,
                      VideoState.CursorImage.data() + kImageHeaderBytes, kCursorPixels);
}

void SetCursorTransparentColor(int16_t colour) { VideoState.CursorKey = colour; }

}  // namespace video
