// picview: shows one BMP, PCX or GIF picture in the smallest 256-colour mode of the card that
// holds it (the largest one when none does), or with /VGA through the VGA module's loaders in the
// 320 x 200 mode 13h, waits for a key and goes back to the text screen.

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/program_runner.h"
#include "platform/host/front_end_factory.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "platform/runtime/console.h"
#include "platform/runtime/files.h"
#include "svga/svga.h"
#include "vga/vga.h"

namespace {

constexpr platform::ProgramInfo kInfo{
    .name = "picview",
    .summary = "Shows a BMP, PCX or GIF87a picture on an emulated PC until a key is pressed.",
    .usage = "[/VGA] FILE",
    .command_tail = "[/VGA] FILE, as in picview photo.gif",
    .details =
        "It reads uncompressed 8-bit (or 4-bit) BMP, 8-bit PCX and GIF87a files, by their\n"
        "extension; convert another picture to one of these first, for example with ImageMagick:\n"
        "  convert photo.jpg -type Palette -compress None BMP3:photo.bmp\n"
        "/VGA (in any case, before the name) shows the picture with the VGA loaders instead, on\n"
        "the 320 x 200 screen: 8-bit BMP, 8-bit PCX and GIF87a.\n",
    .writes_trace = false,
};

// What to do with a picture the loaders refuse: most pictures today are 24-bit, compressed or
// GIF89a, and ImageMagick makes each kind the loaders read.
void PrintConvertHint(const std::string& name, bool vga) {
  platform::PrintLine("picview: " + name + " cannot be shown. picview" + (vga ? " /VGA" : "") +
                      " reads uncompressed " + (vga ? "8-bit" : "8-bit (or 4-bit)") + " BMP,");
  platform::PrintLine("8-bit PCX and GIF87a files; convert it to one of these, for example:");
  platform::PrintLine("  convert " + name + " -type Palette -compress None BMP3:picture.bmp");
  platform::PrintLine("  convert " + name + " GIF87:picture.gif");
}

enum class Kind { kBmp, kPcx, kGif };

struct TableMode {
  int width, height;
  void (*set)();
};

// The mode table of the SVGA module.
constexpr std::array<TableMode, 14> kModes = {{
    {320, 200, svga::SetMode320x200},
    {320, 240, svga::SetMode320x240},
    {320, 400, svga::SetMode320x400},
    {320, 480, svga::SetMode320x480},
    {400, 300, svga::SetMode400x300},
    {512, 384, svga::SetMode512x384},
    {640, 350, svga::SetMode640x350},
    {640, 400, svga::SetMode640x400},
    {640, 480, svga::SetMode640x480},
    {800, 600, svga::SetMode800x600},
    {1024, 768, svga::SetMode1024x768},
    {1152, 864, svga::SetMode1152x864},
    {1280, 1024, svga::SetMode1280x1024},
    {1600, 1200, svga::SetMode1600x1200},
}};

[[noreturn]] void Usage() {
  platform::PrintLine("Usage: picview [HOST OPTIONS] [--] [/VGA] FILE (a .bmp, .pcx or .gif picture)");
  throw platform::ProgramEnd{1};
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<Kind> KindOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "bmp") return Kind::kBmp;
  if (extension == "pcx") return Kind::kPcx;
  if (extension == "gif") return Kind::kGif;
  return std::nullopt;
}

// The loaders create a missing file; a viewer says so instead.
bool Exists(const std::string& name) {
  platform::Machine& machine = platform::CurrentMachine();
  std::optional<platform::FarPtr> text = machine.Allocate(static_cast<uint32_t>(name.size() + 1));
  if (!text) return false;
  machine.memory().CopyIn(*text, name.data(), static_cast<uint32_t>(name.size()));
  platform::Regs in, out;
  in.ax = 0x3D00;  // open for reading
  in.ds = text->segment;
  in.dx = text->offset;
  platform::Interrupt(0x21, in, out);
  machine.Free(*text);
  if (out.carry()) return false;
  in = platform::Regs{};
  in.set_ah(0x3E);
  in.bx = out.ax;
  platform::Interrupt(0x21, in, out);
  return true;
}

struct Size {
  int width = 0, height = 0;
};

using Header = std::array<uint8_t, 128>;

Header ReadHeader(const std::string& name) {
  Header h{};
  const int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kInput);
  platform::ReadBytes(file, h);
  platform::CloseFile(file);
  return h;
}

// A BMP whose height is negative keeps its top row first; the loaders draw such a file as no
// rows at all, so the viewer says so instead of showing nothing.
bool TopRowFirst(const Header& h) { return (h[25] & 0x80) != 0; }

// The picture's size from its header, as each format records it.
Size PictureSize(const Header& h, Kind kind) {
  auto u16 = [&](size_t at) { return h[at] | h[at + 1] << 8; };
  auto s16 = [&](size_t at) { return static_cast<int16_t>(u16(at)); };
  auto s32 = [&](size_t at) {
    return static_cast<int32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16);
  };
  switch (kind) {
    case Kind::kBmp:
      // A negative height (a top-down file) is as many rows.
      return {std::max(s32(18), 0), s32(22) == INT32_MIN ? INT32_MAX : std::abs(s32(22))};
    case Kind::kPcx:
      return {std::abs(s16(8) - s16(4)) + 1, std::abs(s16(10) - s16(6)) + 1};
    case Kind::kGif:
      return {u16(6), u16(8)};
  }
  return {};
}

// The 8-bit modes of the table that the video BIOS offers.
std::vector<TableMode> OfferedModes() {
  std::vector<TableMode> offered;
  for (int16_t i = 0;; ++i) {
    const std::string text = svga::ModeDescription(i);
    if (text.empty()) break;
    int width = 0, height = 0, bits = 0;
    if (std::sscanf(text.c_str(), "%dx%d %d", &width, &height, &bits) != 3 || bits != 8) continue;
    for (const TableMode& mode : kModes) {
      if (mode.width == width && mode.height == height &&
          std::none_of(offered.begin(), offered.end(),
                       [&](const TableMode& m) { return m.set == mode.set; })) {
        offered.push_back(mode);
      }
    }
  }
  return offered;
}

// The smallest offered mode that holds the picture, else the largest one; 320 x 200 (which the
// module can always set) when the BIOS offers none of the table.
TableMode ModeFor(Size picture) {
  const std::vector<TableMode> offered = OfferedModes();
  auto area = [](const TableMode& m) { return m.width * m.height; };
  std::optional<TableMode> best;
  for (const TableMode& m : offered) {
    if (m.width >= picture.width && m.height >= picture.height &&
        (!best || area(m) < area(*best))) {
      best = m;
    }
  }
  if (best) return *best;
  for (const TableMode& m : offered) {
    if (!best || area(m) > area(*best)) best = m;
  }
  return best ? *best : kModes[0];
}

void WaitForKey() {
  platform::Regs in, out;
  in.set_ah(0x00);
  platform::Interrupt(0x16, in, out);
}

// The command tail: an optional /VGA switch (any case) before the file name.
struct Request {
  bool vga = false;
  std::string name;
};

Request ParseTail(std::string_view command_tail) {
  std::string_view tail = Trimmed(command_tail);
  constexpr std::string_view kSwitch = "/vga";
  Request request;
  const std::string_view first = tail.substr(0, tail.find_first_of(" \t"));
  if (first.size() == kSwitch.size() &&
      std::equal(first.begin(), first.end(), kSwitch.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      })) {
    request.vga = true;
    tail = Trimmed(tail.substr(first.size()));
  }
  request.name = std::string(tail);
  return request;
}

// The SVGA module's loaders, in the mode that fits the picture.
void LoadSvga(std::string& name, Kind kind) {
  ModeFor(PictureSize(ReadHeader(name), kind)).set();
  switch (kind) {
    case Kind::kBmp:
      svga::LoadBmp(name, 0, 0);
      break;
    case Kind::kPcx:
      svga::LoadPcx(name, 0, 0);
      break;
    case Kind::kGif:
      svga::LoadGif(name, static_cast<int16_t>(svga::ModeInfoWord(svga::kXResolution)),
                    static_cast<int16_t>(svga::ModeInfoWord(svga::kYResolution)));
      break;
  }
}

// The VGA module's loaders on the 320 x 200 screen; the GIF loader sets the mode itself.
void LoadVga(const std::string& name, Kind kind) {
  if (kind != Kind::kGif) {
    platform::Regs in, out;
    in.ax = 0x0013;
    platform::Interrupt(0x10, in, out);
  }
  switch (kind) {
    case Kind::kBmp:
      vga::LoadBmpVga(name);
      break;
    case Kind::kPcx:
      vga::LoadPcxVga(name);
      break;
    case Kind::kGif:
      vga::LoadGifVga(name);
      break;
  }
}

void ShowPicture(std::string_view command_tail) {
  Request request = ParseTail(command_tail);
  std::string& name = request.name;
  if (name.empty()) Usage();
  const std::optional<Kind> kind = KindOf(name);
  if (!kind) Usage();
  if (!Exists(name)) {
    platform::PrintLine("picview: cannot open " + name);
    throw platform::ProgramEnd{1};
  }
  if (*kind == Kind::kBmp && TopRowFirst(ReadHeader(name))) {
    platform::PrintLine("picview: " + name +
                        " keeps its top row first (a negative height), which the BMP loaders "
                        "draw as nothing.");
    PrintConvertHint(name, request.vga);
    throw platform::ProgramEnd{1};
  }
  try {
    if (request.vga) {
      LoadVga(name, *kind);
    } else {
      LoadSvga(name, *kind);
    }
  } catch (const platform::ProgramEnd& end) {
    // The loader has said what it refuses, on the graphics screen; the text screen says what to
    // do about it.
    if (end.exit_code != 0) PrintConvertHint(name, request.vga);
    throw;
  }
  WaitForKey();
  svga::RestoreTextMode();
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(
      argc, argv, kInfo, platform::CreateFrontEnd,
      [](std::string_view command_tail, const platform::HostOptions&) { ShowPicture(command_tail); });
}
