#pragma once

#include <filesystem>
#include <string>

#include "platform/machine/display.h"

namespace platform {

// Writes image as an 8-bit RGB PNG. On failure returns false with the reason in *error (when
// given) and leaves no partial file behind.
bool WritePng(const std::filesystem::path& path, const ScreenImage& image,
              std::string* error = nullptr);

}  // namespace platform
