/*
 * Gives the picture loaders and screen dumps their shared helpers: 16-bit words, default file
 * extensions, DAC output and two fatal endings that close the open file through a callback.
 */
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"
#include "platform/runtime/files.h"
#include "vga/loaders_internal.h"

namespace vga::loaders {
namespace {

constexpr uint16_t kDacData = 0x3C9;

}  // namespace

uint16_t Word(std::span<const uint8_t> b, size_t at) {
  // Low byte first: 0x40, 0x01 gives 0x0140, or 320. The caller must keep at + 1 inside the span.
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

std::string WithExtension(std::string name, std::string_view extension) {
  // A dot in a directory part counts too, so "..\PIC" stays as it is.
  if (name.find('.') == std::string::npos) name += extension;
  return name;
}

void EndAfterKey(int16_t file, std::string_view message) {
  platform::EndInFailure({.message = message,
                          .before_key = [file] { platform::CloseFile(file); },
                          .wait_for_key = true});
}

void EndAtOnce(int16_t file, std::string_view message) {
  platform::EndInFailure({.message = message, .before_key = [file] { platform::CloseFile(file); }});
}

double DacQuotient(uint8_t v) { return v / static_cast<double>(4.05f); }

void DacData(uint8_t v) { platform::PortOut(kDacData, v); }

}  // namespace vga::loaders
