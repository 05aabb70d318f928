#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "ems/ems.h"
#include "game/game.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/command_line.h"
#include "platform/runtime/number_reading.h"
#include "platform/runtime/rounding.h"
#include "platform/runtime/timer_event.h"
#include "svga/svga.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {
namespace {

struct Trace {
  std::unique_ptr<std::ofstream> file;
  int64_t frame = 0;
};

Trace& TheTrace() {
  static Trace trace;
  return trace;
}

// The frame's command as a player would name it.
std::string KeyName(const std::string& key) {
  if (key == kKeyUp) return "up";
  if (key == kKeyDown) return "down";
  if (key == kKeyLeft) return "left";
  if (key == kKeyRight) return "right";
  if (key == kKeyEscape) return "esc";
  if (key == kKeySpace) return "space";
  if (key == "\r") return "enter";
  if (key == "\t") return "tab";
  if (key == "\b") return "backspace";
  if (key.size() == 2 && key[0] == '\0' && key[1] >= ';' && key[1] <= 'D') {
    return "f" + std::to_string(key[1] - ';' + 1);
  }
  return key;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

template <typename T>
std::string Shortest(T v) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

void WriteTraceLine() {
  Trace& trace = TheTrace();
  ++trace.frame;
  if (!trace.file) return;
  const GameState& s = State();
  *trace.file << "{\"frame\":" << trace.frame << ",\"key\":" << JsonString(KeyName(s.LastKey))
              << ",\"PlayerX\":" << Shortest(s.PlayerX) << ",\"PlayerY\":" << Shortest(s.PlayerY)
              << ",\"Heading\":" << s.Heading << ",\"Level\":" << s.Level
              << ",\"MoveCount\":" << s.MoveCount << ",\"ColumnWidth\":" << s.ColumnWidth
              << ",\"ShadingOn\":" << s.ShadingOn << ",\"ExitX\":" << s.ExitX
              << ",\"ExitY\":" << s.ExitY << ",\"QuitFlag\":" << Shortest(s.QuitFlag)
              << ",\"FpsShown\":" << s.FpsShown << "}\n";
  trace.file->flush();
}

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

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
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

void SetTraceFile(const std::filesystem::path& path) {
  Trace& trace = TheTrace();
  trace = Trace{};
  if (!path.empty()) {
    trace.file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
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
    do {
      do {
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
