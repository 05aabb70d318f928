#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "vga/loaders_internal.h"
#include "vga/vga.h"

namespace vga {
namespace {

using loaders::kScreenBytes;
using loaders::kVideoSegment;
using loaders::Word;

}  // namespace

void SaveScreenVga(const std::string& name) {
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kOutput);
  constexpr std::array<uint8_t, 7> kHeader = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
  platform::WriteBytes(file, kHeader);
  platform::WriteBytes(file, platform::FarPtr{0, kVideoSegment}, kScreenBytes);
  platform::CloseFile(file);
}

void LoadScreenVga(const std::string& name) {
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kInput);
  std::array<uint8_t, 7> header{};
  platform::ReadBytes(file, header);
  // The tag is not tested and the segment and offset are not used: it always goes to A000:0000.
  platform::ReadBytes(file, platform::FarPtr{0, kVideoSegment}, Word(header, 5));
  platform::CloseFile(file);
}

}  // namespace vga
