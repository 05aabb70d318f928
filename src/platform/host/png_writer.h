#pragma once

#include <filesystem>
#include <string>

#include "platform/machine/display.h"

namespace platform {

// Writes image as an 8-bit RGB PNG: compressed by libpng where the build has it, else (the web
// build) as EncodeStoredPng. On failure returns false with the reason in *error (when given) and
// leaves no partial file behind.
bool WritePng(const std::filesystem::path& path, const ScreenImage& image,
              std::string* error = nullptr);

// The PNG file of image without compression (deflate's stored blocks), which needs no zlib;
// empty for an empty or malformed image.
std::string EncodeStoredPng(const ScreenImage& image);

}  // namespace platform
