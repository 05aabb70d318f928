#pragma once

#include <filesystem>
#include <string>

#include "platform/machine/display.h"

namespace platform {

// Writes image as an 8-bit RGB PNG: compressed by libpng where the build has it, else (the web
// build) as EncodeStoredPng. A file already at `path` is replaced only when it is a PNG itself,
// never written through when it is a link (*refused). On failure returns false with the reason in
// *error (when given) and leaves any old file as it was.
bool WritePng(const std::filesystem::path& path, const ScreenImage& image,
              std::string* error = nullptr, bool* refused = nullptr);

// The PNG file of image without compression (deflate's stored blocks), which needs no zlib;
// empty for an empty or malformed image.
std::string EncodeStoredPng(const ScreenImage& image);

}  // namespace platform
