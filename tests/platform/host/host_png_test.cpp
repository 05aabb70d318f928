#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/png_writer.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class PngTest : public testing::Test {
 protected:
  support::TempDir dir_;
};

TEST_F(PngTest, RoundTripsEightBitRgbRowByRow) {
  ScreenImage image{3, 2, {}};
  for (int i = 0; i < 3 * 2 * 3; ++i) image.rgb.push_back(static_cast<uint8_t>(i * 14 + 1));
  fs::path file = dir_ / "out.png";
  std::string error;
  ASSERT_TRUE(WritePng(file, image, &error)) << error;

  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str()));
  EXPECT_EQ(png.format, PNG_FORMAT_RGB);  // stored as RGB, no alpha, 8 bits
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb, image.rgb);
}

TEST_F(PngTest, RefusesMalformedImagesAndUnwritablePaths) {
  std::string error;
  EXPECT_FALSE(WritePng(dir_ / "a.png", ScreenImage{}, &error));
  EXPECT_FALSE(WritePng(dir_ / "b.png", ScreenImage{2, 2, std::vector<uint8_t>(11)}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir_ / "a.png") || fs::exists(dir_ / "b.png"));
  error.clear();
  EXPECT_FALSE(WritePng(dir_ / "no" / "c.png", ScreenImage{1, 1, {1, 2, 3}}, &error));
  EXPECT_FALSE(error.empty());
}

// The writer of the web build, which has no zlib: stored deflate blocks, read back by libpng. The
// picture spans several blocks of at most 65535 bytes, one of them cut inside a row.
TEST_F(PngTest, TheStoredEncodingReadsBackAsTheSamePicture) {
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{200, 150}, std::pair{640, 480}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ScreenImage image{width, height, {}};
    for (int i = 0; i < width * height * 3; ++i) {
      image.rgb.push_back(static_cast<uint8_t>((i * 7 + i / 991) & 0xFF));
    }
    const std::string bytes = EncodeStoredPng(image);
    ASSERT_FALSE(bytes.empty());
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) << png.message;
    EXPECT_EQ(png.format, PNG_FORMAT_RGB);
    EXPECT_EQ(png.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(height));
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    // libpng checks every chunk's CRC and the stream's Adler-32 on the way.
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) << png.message;
    EXPECT_EQ(rgb, image.rgb);
  }
  EXPECT_TRUE(EncodeStoredPng(ScreenImage{2, 2, std::vector<uint8_t>(11)}).empty());
}

}  // namespace
}  // namespace platform
