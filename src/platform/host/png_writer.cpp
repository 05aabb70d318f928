#include "platform/host/png_writer.h"

#include <png.h>

#include <cstring>

namespace platform {

bool WritePng(const std::filesystem::path& path, const ScreenImage& image, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
    return fail("the screen image is empty or malformed");
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  int ok = png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr);
  std::string message = png.message;
  png_image_free(&png);
  // libpng removes a file it could not finish.
  if (!ok) return fail(message.empty() ? std::string("cannot write the file") : message);
  return true;
}

}  // namespace platform
