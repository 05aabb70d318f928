#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "video/video.h"
#include "video_fixture.h"

namespace video::testing {
namespace {

class ImagesTest : public VideoTest {
 protected:
  void SetUp() override {
    Set640x480();
    SetActivePage(0);
  }
};

TEST_F(ImagesTest, GetImageAndPutImageRoundTripAndClip) {
  for (int y = 10; y <= 11; ++y) {
    for (int x = 10; x <= 12; ++x) PutPixel(x, y, static_cast<int16_t>(y * 16 + x));
  }
  auto a = AllocateGuarded(10, 0x77);
  auto b = AllocateGuarded(10, 0x77);
  GetImage(10, 10, 12, 11, a.at);
  GetImage(12, 11, 10, 10, b.at);
  EXPECT_EQ(Word(a.at, 0), 2);
  EXPECT_EQ(Word(a.at, 2), 1);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(Byte(a.at, i), Byte(b.at, i)) << i;
  PutImage(100, 50, a.at);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PagePixel(0, 100 + x, 50 + y), (10 + y) * 16 + 10 + x);
  }
  EXPECT_EQ(PagePixel(0, 103, 50), 0);
  ExpectCanariesIntact(a);
  ExpectCanariesIntact(b);

  // Left of the page: the header keeps the full size, the array row the off-page bytes.
  for (int x = 0; x < 4; ++x) PutPixel(x, 0, static_cast<int16_t>(x + 1));
  auto c = AllocateGuarded(4 + 8, 0x77);
  GetImage(-4, 0, 3, 0, c.at);
  EXPECT_EQ(Word(c.at, 0), 7);
  EXPECT_EQ(Word(c.at, 2), 0);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Byte(c.at, 4 + i), 0x77);
  for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(Byte(c.at, 4 + i), i - 3);
  ExpectCanariesIntact(c);

  auto d = AllocateGuarded(4 + 16, 0x77);
  GetImage(-20, 0, -5, 0, d.at);
  EXPECT_EQ(Word(d.at, 0), 15);
  EXPECT_EQ(Word(d.at, 2), 0);
  for (uint32_t i = 4; i < 20; ++i) EXPECT_EQ(Byte(d.at, i), 0x77);
  ExpectCanariesIntact(d);

  // Rows below the page keep their array bytes too.
  auto e = AllocateGuarded(4 + 6, 0x77);
  PutPixel(1, 479, 3);
  GetImage(0, 478, 1, 480, e.at);
  EXPECT_EQ(Word(e.at, 2), 2);
  EXPECT_EQ(Byte(e.at, 4 + 3), 3);
  EXPECT_EQ(Byte(e.at, 4 + 4), 0x77);
  EXPECT_EQ(Byte(e.at, 4 + 5), 0x77);
  ExpectCanariesIntact(e);
}

TEST_F(ImagesTest, PutImageClipsAtEveryEdge) {
  std::vector<uint8_t> pixels(10 * 2);
  std::iota(pixels.begin(), pixels.end(), 1);
  auto image = MakeImage(10, 2, pixels);
  PutImage(-3, 5, image.at);
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(PagePixel(0, x, 5), x + 4) << x;
    EXPECT_EQ(PagePixel(0, x, 6), x + 14) << x;
  }
  EXPECT_EQ(PagePixel(0, 7, 5), 0);

  PutImage(-10, 20, image.at);
  PutImage(640, 20, image.at);
  PutImage(0, -2, image.at);
  PutImage(0, 480, image.at);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(PagePixel(0, x, 20), 0);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(PagePixel(1, x, 0), 0);

  PutImage(0, -1, image.at);  // only its last row
  EXPECT_EQ(PagePixel(0, 0, 0), 11);
  PutImage(635, 479, image.at);  // five columns of its first row
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PagePixel(0, 635 + x, 479), x + 1);
  EXPECT_EQ(PagePixel(1, 0, 0), 0);
  ExpectCanariesIntact(image);
}

TEST_F(ImagesTest, ColourKeyRulesOfImagesAndSpans) {
  const std::vector<uint8_t> pixels = {0, 1, 2, 0};
  auto image = MakeImage(4, 1, pixels);
  auto span = AllocateGuarded(4);
  for (uint32_t i = 0; i < 4; ++i) SetByte(span.at, i, pixels[i]);
  struct Case {
    int16_t key;
    std::vector<uint8_t> image_row, span_row;
  };
  const Case cases[] = {
      {-1, {0, 1, 2, 0}, {0, 1, 2, 0}},
      {0, {9, 1, 2, 9}, {9, 1, 2, 9}},
      {2, {0, 1, 9, 0}, {0, 1, 9, 0}},
      {256, {0, 1, 2, 0}, {9, 1, 2, 9}},  // PutImage ignores it; PutSpan uses its low byte
      {-256, {0, 1, 2, 0}, {0, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    FillBox(0, 0, 3, 1, 9);
    SetTransparentColor(c.key);
    PutImage(0, 0, image.at);
    PutSpan(1, 0, 3, span.at);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(PagePixel(0, x, 0), c.image_row[x]) << "key " << c.key << " x " << x;
      EXPECT_EQ(PagePixel(0, x, 1), c.span_row[x]) << "key " << c.key << " x " << x;
    }
  }
  ExpectCanariesIntact(image);
  ExpectCanariesIntact(span);
}

TEST_F(ImagesTest, SpansOrderTheirEndsAndClipWithTheMemoryPointer) {
  auto source = AllocateGuarded(16);
  for (uint32_t i = 0; i < 16; ++i) SetByte(source.at, i, static_cast<uint8_t>(i + 1));
  PutSpan(3, 10, 5, source.at);
  for (int x = 5; x <= 10; ++x) EXPECT_EQ(PagePixel(0, x, 3), x - 4);
  EXPECT_EQ(PagePixel(0, 4, 3), 0);
  EXPECT_EQ(PagePixel(0, 11, 3), 0);
  PutSpan(4, -3, 2, source.at);
  for (int x = 0; x <= 2; ++x) EXPECT_EQ(PagePixel(0, x, 4), x + 4);

  auto dest = AllocateGuarded(16, 0x77);
  GetSpan(4, 2, -3, dest.at);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Byte(dest.at, i), 0x77);
  for (uint32_t i = 3; i < 6; ++i) EXPECT_EQ(Byte(dest.at, i), i + 1);
  EXPECT_EQ(Byte(dest.at, 6), 0x77);
  GetSpan(480, 0, 3, dest.at);
  EXPECT_EQ(Byte(dest.at, 0), 0x77);
  ExpectCanariesIntact(source);
  ExpectCanariesIntact(dest);
}

TEST_F(ImagesTest, TexturedSpansLeaveOutOfImageTexelsUnchanged) {
  auto image = MakeImage(4, 2, {11, 12, 13, 14, 21, 22, 23, 24});
  FillBox(0, 0, 20, 3, 9);
  // tx runs -3..6 over x 0..9: texels 0..3 land on x 3..6.
  TexturedHLine(0, 0, 9, -3, 6, 0, 0, image.at);
  const uint8_t row0[] = {9, 9, 9, 11, 12, 13, 14, 9, 9, 9};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(PagePixel(0, x, 0), row0[x]) << x;
  // Reversed ends, texture row 1; ty 2 lies below the image.
  TexturedHLine(1, 3, 0, 0, 3, 1, 1, image.at);
  const uint8_t row1[] = {24, 23, 22, 21};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PagePixel(0, x, 1), row1[x]) << x;
  TexturedHLine(2, 0, 3, 0, 3, 2, 2, image.at);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PagePixel(0, x, 2), 9);
  // Clipped on the left: the texture coordinate still runs from the unclipped end.
  TexturedHLine(3, -2, 1, 0, 3, 0, 0, image.at);
  EXPECT_EQ(PagePixel(0, 0, 3), 13);
  EXPECT_EQ(PagePixel(0, 1, 3), 14);
  // Texture coordinates round down: half a texel left of the image is outside it.
  TexturedHLine(3, 10, 14, -1, 1, 0, 0, image.at);
  const uint8_t row3[] = {9, 9, 11, 11, 12};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PagePixel(0, 10 + x, 3), row3[x]) << x;
  // The key of PutImage.
  SetTransparentColor(12);
  TexturedHLine(0, 10, 13, 0, 3, 0, 0, image.at);
  EXPECT_EQ(PagePixel(0, 10, 0), 11);
  EXPECT_EQ(PagePixel(0, 11, 0), 9);
  SetTransparentColor(-1);

  // A triangle mapped one texel per pixel onto coordinates that run far outside the image.
  ClearPage(9);
  FillTexturedTriangle(100, 100, 140, 100, 100, 140, 0, 0, 40, 0, 0, 40, image.at);
  for (int y = 95; y <= 145; ++y) {
    for (int x = 95; x <= 145; ++x) {
      int u = x - 100, v = y - 100;
      uint8_t expected = u >= 0 && u < 4 && v >= 0 && v < 2 ? 11 + 10 * v + u : 9;
      ASSERT_EQ(PagePixel(0, x, y), expected) << x << ", " << y;
    }
  }
  ExpectCanariesIntact(image);
}

// The game's sky: a 641 x 241 bitmap put whole, wherever it lands on the page, each row as its
// span puts it (the page clipping it, PutSpan's colour key), one map call per logical page.
TEST_F(ImagesTest, PutEmsBlockPutsEveryRowAsItsSpanWhereverItLands) {
  constexpr uint32_t kWidth = 641, kHeight = 241;
  const uint16_t handle = AllocateEms(10, 0);
  for (uint16_t page = 0; page < 10; ++page) {
    MapEms(handle, page);
    for (uint32_t i = 0; i < 16384; ++i) {
      SetByte({0, 0xD000}, i, static_cast<uint8_t>((page * 16384u + i) % 251));
    }
  }
  VideoState.EmsBlock = -1;
  struct Case {
    int16_t page_x, page_y, key;
  } cases[] = {{0, 0, -1}, {-7, 300, -1}, {5, -20, 7}, {0, 239, 263}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.page_x << ", " << c.page_y << ", key " << c.key);
    ClearPage(200);
    SetTransparentColor(c.key);
    const uint64_t maps = machine().CallsAx(0x67, 0x4400);
    PutEmsBlock(c.page_x, c.page_y, static_cast<int16_t>(handle), 0, 0, kWidth - 1, kHeight - 1,
                kWidth - 1, kHeight - 1);
    EXPECT_EQ(machine().CallsAx(0x67, 0x4400) - maps, 10u);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int r = y - c.page_y, col = x - c.page_x;
        uint8_t want = 200;
        if (r >= 0 && r < int{kHeight} && col >= 0 && col < int{kWidth}) {
          const uint8_t pixel = static_cast<uint8_t>((r * kWidth + col) % 251);
          if (c.key < 0 || pixel != (c.key & 0xFF)) want = pixel;
        }
        wrong += PagePixel(0, x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  SetTransparentColor(-1);
}

TEST_F(ImagesTest, PutEmsBlockSplitsARowAcrossTwoLogicalPages) {
  uint16_t handle = AllocateEms(19, 0);
  // A 640 x 480 bitmap whose byte n holds n mod 251.
  for (uint32_t page = 0; page < 19; ++page) {
    MapEms(handle, static_cast<uint16_t>(page));
    for (uint32_t i = 0; i < 16384; ++i) {
      SetByte({0, 0xD000}, i, static_cast<uint8_t>((page * 16384 + i) % 251));
    }
  }
  uint64_t maps = machine().CallsAx(0x67, 0x4400);
  // Row 25 is bytes 16000..16639: 384 from logical page 0, 256 from logical page 1.
  PutEmsBlock(0, 7, static_cast<int16_t>(handle), 0, 25, 639, 25, 639, 479);
  EXPECT_EQ(machine().CallsAx(0x67, 0x4400), maps + 2);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(PagePixel(0, x, 7), (16000 + x) % 251) << x;

  // Clipping on the bitmap side moves the page origin.
  PutEmsBlock(10, 10, static_cast<int16_t>(handle), -2, -1, 3, 0, 639, 479);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PagePixel(0, 12 + x, 11), x);
  EXPECT_EQ(PagePixel(0, 11, 11), 0);
  EXPECT_EQ(PagePixel(0, 16, 11), 0);

  // The copy back, into a bitmap of another size: row 1 of a 20 x 3 bitmap.
  uint16_t small = AllocateEms(1, 0xEE);
  FillBox(50, 60, 69, 60, 33);
  GetEmsBlock(50, 60, static_cast<int16_t>(small), 0, 1, 19, 1, 19, 2);
  std::vector<uint8_t> bytes = EmsBytes(small, 0, 80);
  for (uint32_t i = 0; i < 80; ++i) EXPECT_EQ(bytes[i], i >= 20 && i < 40 ? 33 : 0xEE) << i;
}

}  // namespace
}  // namespace video::testing
