#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"
#include "platform/runtime/files.h"
#include "platform/runtime/number_reading.h"
#include "platform/runtime/number_text.h"
#include "platform/runtime/rounding.h"
#include "vga/vga.h"

namespace vga {
namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

// Two places below 10 ("05"), the number text with its blank sign position from 10 on (" 20").
std::string Field(int16_t v) {
  if (v < 10) return "0" + std::to_string(v);
  return platform::NumberText(v);
}

// The characters from 1-based position `first`, at most `count` of them, as MID$ takes them.
std::string_view Mid(std::string_view text, size_t first, size_t count) {
  if (first > text.size()) return {};
  return text.substr(first - 1, count);
}

uint8_t Component(std::string_view field) {
  return static_cast<uint8_t>(platform::WholePart<int16_t>(platform::ReadNumber(field)));
}

}  // namespace

void SavePaletteText(const std::string& name) {
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kOutput);
  for (int16_t i = 0; i < 256; ++i) {
    platform::PortOut(kDacReadIndex, static_cast<uint8_t>(i));
    int16_t red = platform::PortIn(kDacData);
    int16_t green = platform::PortIn(kDacData);
    int16_t blue = platform::PortIn(kDacData);
    platform::WriteLine(file, Field(red) + " " + Field(green) + " " + Field(blue));
  }
  platform::CloseFile(file);
}

void LoadPaletteText(const std::string& name) {
  int16_t file = platform::FreeFile();
  platform::OpenFile(file, name, platform::FileMode::kInput);
  for (int16_t i = 0; i < 256; ++i) {
    // The item has lost the first field's leading blank, so the three fields stand at 1, 4, 8.
    std::string item = platform::ReadItem(file);
    uint8_t red = Component(Mid(item, 1, 3));
    uint8_t green = Component(Mid(item, 4, 3));
    uint8_t blue = Component(Mid(item, 8, 3));
    platform::PortOut(kDacWriteIndex, static_cast<uint8_t>(i));
    platform::PortOut(kDacData, red);
    platform::PortOut(kDacData, green);
    platform::PortOut(kDacData, blue);
  }
  platform::CloseFile(file);
}

}  // namespace vga
