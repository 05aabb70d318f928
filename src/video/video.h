#pragma once

// The video device layer: the one owner of the graphics hardware. VESA modes and the page model
// (bank-switched video window or EMS-mapped bitmap), drawing primitives, images, spans, textured
// triangles, EMS bitmaps, font text, and the mouse state with the software cursor.
//
// All coordinates, colours and counts are 16-bit signed values taken by value; a memory reference
// (an offset and a segment) is a platform::FarPtr. Nothing is reported: the layer clips, clamps
// or ignores.

#include <array>
#include <cstdint>

#include "platform/machine/address_space.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace video {

inline constexpr uint16_t kVideoSegment = 0xA000;

// Byte offsets of the fields the layer reads in the VBE information blocks.
inline constexpr int kVbeSignature = 0;            // controller block, "VESA"
inline constexpr int kVbeTotalMemory = 18;         // controller block, word, 64 KB units
inline constexpr int kVbeWinGranularity = 4;       // mode block, word, KB
inline constexpr int kVbeBytesPerScanLine = 16;    // mode block, word
inline constexpr int kVbeXResolution = 18;         // mode block, word
inline constexpr int kVbeYResolution = 20;         // mode block, word
inline constexpr int kVbeNumberOfImagePages = 29;  // mode block, byte

// An image array: width - 1, height - 1 (16-bit words), then the pixels row by row.
inline constexpr uint32_t kImageHeaderBytes = 4;
// The cursor images: 16 x 16 pixels behind the header words 15, 15.
inline constexpr uint32_t kCursorPixels = 256;
using CursorArray = std::array<uint8_t, kImageHeaderBytes + kCursorPixels>;

// The initial arrow: 0 outline, 15 fill, 255 transparent under the cursor key 255.
constexpr CursorArray ArrowCursorImage() {
  constexpr const char* kRows[16] = {
      "00..............", "0F0.............", "0FF0............", "0FFF0...........",
      "0FFFF0..........", "0FFFFF0.........", "0FFFFFF0........", "0FFFFFFF0.......",
      "0FFFFFFFF0......", "0FFFF00000......", "0FF0FF0.........", "0F0.0FF0........",
      "00..0FF0........", ".....0FF0.......", ".....0FF0.......", "......000.......",
  };
  CursorArray image{15, 0, 15, 0};
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      char c = kRows[row][col];
      image[kImageHeaderBytes + row * 16 + col] = c == '0' ? 0 : c == 'F' ? 15 : 255;
    }
  }
  return image;
}

constexpr CursorArray EmptyCursorArray() { return CursorArray{15, 0, 15, 0}; }

// The layer's single state record. The VBE mode block's BytesPerScanLine, XResolution and
// YResolution double as the geometry of the current drawing target, its NumberOfImagePages as
// the highest video page number.
struct VideoStateRecord {
  std::array<uint8_t, 256> ControllerBlock{};  // as function 4F00h returned it
  std::array<uint8_t, 256> ModeBlock{};        // as function 4F01h returned it

  // Page model.
  uint16_t PageWidth = 0;
  uint16_t PageHeight = 0;
  uint16_t ModeHeight = 0;
  int16_t ActivePage = 0;
  uint16_t OriginLine = 0;  // first scan line of the drawing target
  uint16_t TargetSegment = kVideoSegment;
  uint16_t WindowShift = 0;  // log2(64 / WinGranularity)
  uint16_t WindowPos = 0;    // VESA window position programmed last
  uint16_t EmsHandle = 0;
  int16_t EmsBlock = -1;  // 64 KB block of the EMS bitmap mapped last; -1 none
  int16_t ShownPage = 0;
  uint16_t ShownOriginLine = 0;
  int16_t PanX = 0;
  int16_t PanY = 0;
  uint32_t FixedPages = 0;  // bit n: page n is shown without the pan offset

  // Images.
  int16_t TransparentColor = -1;

  // Font.
  platform::FarPtr FontPtr{};
  uint16_t FontWidth = 0;
  uint16_t FontHeight = 0;
  // Glyphs of codes 128..255 for the ROM 8 x 8 font, whose main table stops at 127; 0:0 none.
  platform::FarPtr FontUpperPtr{};
  bool RomFont8x8 = false;

  // Mouse, written by the event handler only.
  int16_t MouseEventX = 0;
  int16_t MouseEventY = 0;
  uint16_t MouseEventButtons = 0;
  // Where the event handler's entry was registered for the mouse driver; 0:0 not yet.
  platform::FarPtr MouseHandlerEntry{};

  // Software cursor.
  int16_t CursorVisible = 0;
  int16_t CursorX = 0;
  int16_t CursorY = 0;
  int16_t CursorKey = 255;
  CursorArray CursorImage = ArrowCursorImage();
  CursorArray CursorSave = EmptyCursorArray();
  CursorArray CursorSaveOld = EmptyCursorArray();
};

namespace internal {

// What the spans keep of the machine's memory, looked up again when the map or the target
// changes (video_internal.h). A generation no map has: nothing looked up yet.
inline constexpr uint64_t kNoGeneration = ~uint64_t{0};
// The host bytes of the window at TargetSegment (64 KB).
struct TargetWindow {
  uint64_t generation = kNoGeneration;
  uint16_t segment = 0;
  platform::AddressSpace::View view;
};
// The host bytes of the 16 KB of the address space that program bytes were last moved from or
// to (an EMS page, a stretch of conventional memory).
struct ProgramView {
  static constexpr uint32_t kBytes = 0x4000;
  uint64_t generation = kNoGeneration;
  uint32_t first = 0;  // linear address of view.data[0]
  platform::AddressSpace::View view;
};

}  // namespace internal

// Each program's copy of the layer (a child program has its own, a new machine a fresh one): its
// state and what its spans keep of that machine's memory.
struct VideoRecord : platform::ProgramRecord {
  VideoStateRecord state;
  internal::TargetWindow window;
  internal::ProgramView program_view;
};

namespace internal {
// The current machine's running program's record, which every span reads.
extern platform::CurrentRecord<VideoRecord> g_record;
}  // namespace internal

inline VideoStateRecord& CurrentVideoState() { return internal::g_record->state; }
// The layer's state, as the layer and its callers name it: the running program's record. A name
// for the call, so that `video::VideoState.PageWidth` reads the record of whichever program
// runs on whichever machine is current.
#define VideoState CurrentVideoState()

// The running program's record made fresh, as at its start.
void ResetVideoState();

// Device and pages.
int16_t VesaDetect();
uint32_t GetVideoMemorySize();
void SetVesaMode(int16_t mode);
void SetActivePage(int16_t page);
int16_t GetActivePage();
int16_t GetLastPage();
void SetActiveEmsPage(int16_t handle, int16_t width, int16_t height);
void ShowPage(int16_t page);
void SetPanOffset(int16_t x, int16_t y);
void PanHorizontally(int16_t dx);
void PanVertically(int16_t dy);
void FixPage(int16_t page);
void UnfixPage(int16_t page);
void SetVirtualScreen(int16_t width, int16_t height);
void VesaSetWindow(uint16_t block);
void EmsMapPage(uint16_t block);

// Drawing primitives.
void PutPixel(int16_t x, int16_t y, int16_t colour);
int16_t GetPixel(int16_t x, int16_t y);
void HLine(int16_t y, int16_t x1, int16_t x2, int16_t colour);
void ClearPage(int16_t colour);
void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour, int16_t style);
void DrawCircle(int16_t x, int16_t y, int16_t radius, int16_t colour);
void FillCircle(int16_t x, int16_t y, int16_t radius, int16_t colour);
void FillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  int16_t colour);
void ShadedHLine(int16_t y, int16_t x1, int16_t x2, int16_t c1, int16_t c2);
void FillShadedTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                        int16_t c1, int16_t c2, int16_t c3);

// Images, spans and EMS bitmaps.
void SetTransparentColor(int16_t colour);
void GetImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, platform::FarPtr image);
void PutImage(int16_t x, int16_t y, platform::FarPtr image);
void PutSpan(int16_t y, int16_t x1, int16_t x2, platform::FarPtr source);
void GetSpan(int16_t y, int16_t x1, int16_t x2, platform::FarPtr destination);
void TexturedHLine(int16_t y, int16_t x1, int16_t x2, int16_t tx1, int16_t tx2, int16_t ty1,
                   int16_t ty2, platform::FarPtr image);
void FillTexturedTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                          int16_t tx1, int16_t ty1, int16_t tx2, int16_t ty2, int16_t tx3,
                          int16_t ty3, platform::FarPtr image);
void PutEmsBlock(int16_t page_x, int16_t page_y, int16_t handle, int16_t x1, int16_t y1, int16_t x2,
                 int16_t y2, int16_t last_x, int16_t last_y);
void GetEmsBlock(int16_t page_x, int16_t page_y, int16_t handle, int16_t x1, int16_t y1, int16_t x2,
                 int16_t y2, int16_t last_x, int16_t last_y);

// Font text.
void SelectRomFont(int16_t n);
void SetFont(platform::FarPtr record);
void DrawString(int16_t x, int16_t y, platform::FarPtr text, int16_t foreground,
                int16_t background);

// Mouse state and software cursor.
int16_t MouseX();
int16_t MouseY();
int16_t MouseButtons();
void ShowMouse();
void HideMouse();
void UpdateMouse();
void SetMouseShape(platform::FarPtr shape);
void SetCursorTransparentColor(int16_t colour);
// Called by the mouse driver with x in CX, y in DX and the buttons in BX.
void MouseEventHandler(platform::Regs& regs);

}  // namespace video
