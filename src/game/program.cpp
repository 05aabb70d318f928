#include <string>
#include <string_view>

#include "ems/ems.h"
#include "game/game.h"
#include "game/game_internal.h"
#include "game/trace_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/command_line.h"
#include "platform/runtime/number_reading.h"
#include "platform/runtime/rounding.h"
#include "platform/runtime/timer_event.h"
#include "platform/runtime/work.h"
#include "svga/svga.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {
namespace {

// What the program holds of the machine is given back on every way out: the mouse driver stops
// calling the event handler and the sky's EMS block is released.
void ReleaseResources() {
  GameState& s = State();
  svga::MouseEventsOff();
  if (s.StarHandle != 0 && ems::EmsPresent() != 0) {
    const int16_t handle = s.StarHandle;
    s.StarHandle = 0;
    ems::EmsRelease(handle);
  }
}

}  // namespace

int16_t ColumnWidthFromTail(std::string_view tail) {
  size_t start = tail.find_first_not_of(' ');
  tail = start == std::string_view::npos ? std::string_view{} : tail.substr(start);
  tail = tail.substr(0, tail.find('\r'));
  if (tail.empty()) return 16;
  int16_t width = platform::nearest<int16_t>(platform::ReadNumber(tail));
  // 0 would never advance the column loop and the mouse corners keep 1..320.
  if (width < 1) return 1;
  if (width > 320) return 320;
  return width;
}

void SetBiosVideoMode(int16_t mode) {
  platform::Regs in, out;
  in.ax = static_cast<uint16_t>(mode & 0xFF);
  platform::Interrupt(0x10, in, out);
}

void WaitForKey() {
  platform::Regs in, out;
  in.ax = 0x0000;
  platform::Interrupt(0x16, in, out);
}

void EndProgram(int exit_code) {
  ReleaseResources();
  throw platform::ProgramEnd{exit_code};
}

void RunIntro() {
  platform::RunCommandLine(std::string(kRipplexProgram) + " " + kRipplexToken);
  SetBiosVideoMode(0x13);
  for (int i = 0; i <= 150; ++i) {
    while ((platform::PortIn(0x3DA) & 1) == 0) {
    }
  }
}

void RunGame(std::string_view command_tail) {
  try {
    RunIntro();
    CreateArrays();
    platform::SetTimerEvent(FpsTick);
    platform::EnableTimerEvent(true);
    PrepareStartScreen();
    GameState& s = State();
    s.PageFlag = 0;
    SetColumnWidth(ColumnWidthFromTail(command_tail));
    s.FineDivisor = 48;
    // A pass of the idle loop besides its calls: the key's string taken and compared, the level
    // raised, tested and rounded (docs/SPEED.md).
    const platform::WorkPrice idle_pass({.add = 1, .compare = 1, .round = 1, .clocks = 200});
    do {
      do {
        idle_pass.Charge();
        video::UpdateMouse();
        s.LastKey = ReadKeyNoWait();
        s.PulseLevel = s.PulseLevel + 0.01f;
        if (s.PulseLevel > 255) s.PulseLevel = 0;
        const int16_t g = platform::WholePart<int16_t>(s.PulseLevel);
        vga::SetPaletteEntry(255, g, g, g);
        ReadMouseZones();
      } while (s.LastKey.empty());
      if (s.LastKey == kKeyEscape) {
        SetBiosVideoMode(4);
        EndProgram(0);
      }
      ApplyCommand();
      RenderView();
      // After the walls, before the HUD: the picture has no HUD, compass or map.
      if (UpperCase(s.LastKey) == "S") {
        std::string name = kScreenshotName;
        svga::SaveScreenshot(name);
      }
      DrawHudAndFlip();
      WriteTraceLine();
    } while (s.QuitFlag == 0);
    FailureEnding();
  } catch (const platform::ProgramEnd&) {
    // The run-time error report and the fatal messages of the libraries end here too.
    ReleaseResources();
    throw;
  }
}

}  // namespace game
