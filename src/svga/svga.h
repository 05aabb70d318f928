#pragma once

// The SVGA graphics module: VESA modes chosen by resolution and colour depth, the text screen,
// text drawing, image wrappers and rotation, the BMP screenshot writer, the XMS store with the
// EMS image buffers, the BMP, PCX and GIF picture loaders. Built on the video device layer.
//
// Arguments are passed by value, except the ones an operation writes back, which are
// references (SetMouseRange's corners, SaveScreenshot's name). An image array is the address of
// its element 0.

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"

namespace svga {

// Offsets of the VBE mode information fields the module reads in ModeInfo.
inline constexpr uint16_t kModeInfoBytes = 256;
inline constexpr uint16_t kBytesPerScanLine = 16;
inline constexpr uint16_t kXResolution = 18;
inline constexpr uint16_t kYResolution = 20;
inline constexpr uint16_t kBitsPerPixel = 25;
inline constexpr uint16_t kRedMaskSize = 31;
inline constexpr uint16_t kGreenMaskSize = 33;
inline constexpr uint16_t kBlueMaskSize = 35;

// A font record: width, height, then 4096 glyph bytes.
inline constexpr uint16_t kFontRecordBytes = 4100;
// The XMS block and the tables in it.
inline constexpr uint32_t kXmsBlockBytes = 65536;
inline constexpr uint32_t kLargestXTable = 4100;
inline constexpr uint32_t kLargestYTable = 4612;
inline constexpr uint32_t kKeyTable = 5124;

// The module's state: a record of the running program's on the machine, so every program (and
// every machine) starts with a fresh one, and the blocks it keeps in conventional memory are
// that program's.
struct SvgaState final : platform::ProgramRecord {
  SvgaState();

  int16_t ColorDepth = 0;
  // 256 bytes of conventional memory: the VBE mode information of the mode set last.
  platform::FarPtr ModeInfo;
  // The records of the general software-interrupt call.
  platform::Regs InRegs;
  platform::Regs OutRegs;

  int16_t CustomFontLoaded = 0;

  // XMS store.
  uint16_t XmsHandle = 0;
  platform::FarPtr XmsEntry;  // the driver's entry point, from XmsDetect
  platform::FarPtr XmsMove;   // the 16-byte move structure, in conventional memory
  platform::FarPtr XmsWord;   // the 16-bit variable that size and key entries pass through
  // The store was looked for and is not there (no driver, or the 64 KB were refused): the size
  // and key tables are then kept here, and no font can be loaded.
  bool StoreMissing = false;
  std::array<int16_t, 3 * 256> LocalTables{};
  // The copy of the font that DrawText hands to the video layer, kept for the run (the layer
  // keeps pointing at it between calls).
  platform::FarPtr FontBuffer;
};

// The current machine's record, created at first use.
SvgaState& State();

// ModeInfo fields.
uint16_t ModeInfoWord(uint16_t offset);
uint8_t ModeInfoByte(uint16_t offset);

// Mode table and mode switching.
void SetColorDepth(int16_t depth);
void SetScreenMode(int16_t width, int16_t height);
void SetMode320x200();
void SetMode320x240();
void SetMode320x400();
void SetMode320x480();
void SetMode400x300();
void SetMode512x384();
void SetMode640x350();
void SetMode640x400();
void SetMode640x480();
void SetMode800x600();
void SetMode1024x768();
void SetMode1152x864();
void SetMode1280x1024();
void SetMode1600x1200();
void RestoreTextMode();
std::string ModeDescription(int16_t index);
// shape: the 16 x 16 cursor image, 256 bytes.
void LoadMouseCursor(const std::string& shape);
void SetMousePosition(int16_t x, int16_t y);
// Puts each pair in order, writing the exchange back, then sets the ranges.
void SetMouseRange(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2);
void SetMouseSpeed(int16_t horizontal, int16_t vertical);
void MouseEventsOff();
// The general software-interrupt call: InRegs in, OutRegs out.
void CallInterrupt(uint8_t number);

// Text.
void DrawText(int16_t x, int16_t y, const std::string& text, int16_t foreground,
              int16_t background);

// Image wrappers and rotation.
void GrabImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, platform::FarPtr image);
void DrawImage(int16_t x, int16_t y, platform::FarPtr image);
void DrawImageTriangle(int16_t sx0, int16_t sy0, int16_t sx1, int16_t sy1, int16_t sx2,
                       int16_t sy2, int16_t ix0, int16_t iy0, int16_t ix1, int16_t iy1,
                       int16_t ix2, int16_t iy2, platform::FarPtr image);
void DrawImageRotated(int16_t x, int16_t y, int16_t angle, float scale, platform::FarPtr image);
void DrawImageRotatedInBox(int16_t x, int16_t y, int16_t angle, float scale,
                           platform::FarPtr image);

// Screenshot: an 8-bit BMP of the active page. A name without "." gets ".bmp" (written back).
void SaveScreenshot(std::string& name);

// XMS interface.
int16_t XmsDetect();
uint16_t XmsAlloc(int32_t size);
int16_t XmsFree(uint16_t handle);
int32_t XmsQuery();
int16_t XmsPut(uint16_t handle, uint32_t source, uint32_t length, uint32_t offset);
int16_t XmsGet(uint16_t handle, uint32_t destination, uint32_t length, uint32_t offset);

// XMS store and EMS image buffers.
void XmsInit();
void LoadFont(const std::string& name);
void DefineBuffer(int16_t handle, int16_t width, int16_t height, int16_t key);
void SaveScreenRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t handle);
void SaveScreenRectInto(int16_t bx, int16_t by, int16_t handle, int16_t x1, int16_t y1,
                        int16_t x2, int16_t y2);
void RestoreScreenRect(int16_t x, int16_t y, int16_t handle);
void RestoreScreenRectPart(int16_t x, int16_t y, int16_t handle, int16_t bx1, int16_t by1,
                           int16_t bx2, int16_t by2);
void DrawIntoBuffer(int16_t key);

// Picture loaders: a picture file drawn on the active page, its colours loaded into the DAC. The
// name is completed with the loader's default extension and written back. A file that is not of
// the loader's kind ends the program with a message on the graphics screen and a wait for a key.
// LoadBmp: 8- or 4-bit BMP with its top-left corner at (x, y); nothing in text mode or for an
// empty name; ".bmp" for a name without ".".
void LoadBmp(std::string& name, int16_t x, int16_t y);
// LoadPcx: 8-bit run-length PCX at (x, y); nothing in text mode or for an empty file; ".PCX" for
// a name without ".".
void LoadPcx(std::string& name, int16_t x, int16_t y);
// LoadGif: the first image of a GIF87a file where the file places it, pixels left of limit_x
// only, until its rows reach limit_y; ".GIF" unless the name ends in it.
void LoadGif(std::string& name, int16_t limit_x, int16_t limit_y);

}  // namespace svga
