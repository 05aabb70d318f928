/*
 * Checks LoadGif by feeding it GIF files built in memory and reading back the page's pixels, the
 * DAC and the name argument. Most tests turn pixels or hand-written codes into an LZW stream, cut
 * it into sub-blocks, wrap it in a file and load it through the fixture, which writes the file and
 * prepares the screen first. The expected pixels come from the same pattern function or array that
 * made the stream, so a wrong order, width or position shows as a mismatch. The last tests turn to
 * names, error messages and damaged files, where a load may end the program instead of returning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "svga/fixtures/picture_files.h"
#include "svga/fixtures/reference_gifs.h"
#include "svga/loader_test_support.h"
#include "svga/svga.h"
#include "video/video.h"

namespace svga {
namespace {

using picture_files::Gif;
using picture_files::GifImage;
using picture_files::LzwCodes;
using picture_files::PackCodes;
using picture_files::Rgb;
using picture_files::SubBlocks;
using Codes = std::vector<std::pair<uint16_t, int>>;

// Load leaves the page holding `page` wherever the loader drew nothing, so a test can tell
// untouched pixels from the background box by giving the two different values.
class GifLoader : public svga_test::LoaderTest {
 protected:
  // Loads `file` as pic.gif on a fresh 640 x 480 page cleared to `page`.
  void Load(const std::string& file, int16_t limit_x = 640, int16_t limit_y = 480,
            uint8_t page = 0) {
    dir().Write("pic.gif", file);
    SetMode640x480();
    video::ClearPage(page);
    std::string name = "pic.gif";
    LoadGif(name, limit_x, limit_y);
  }
  // Reads n pixels rightwards from (x, y). The caller keeps x + n within the 640 columns, or the
  // row runs on past the edge.
  std::vector<uint8_t> Row(int x, int y, int n) {
    std::vector<uint8_t> r;
    for (int i = 0; i < n; ++i) r.push_back(Pixel(x + i, y));
    return r;
  }
};

// The three components of entry i differ in their low two bits only, so dividing by 4 gives (i, i,
// i) in the DAC: entry 15 is 60, 61, 62 and becomes 15, 15, 15. Up to 64 entries fit, since 63 * 4
// + 2 is 254.
std::vector<Rgb> Greys(int n) {
  std::vector<Rgb> colours;
  for (int i = 0; i < n; ++i)
    colours.push_back({uint8_t(i * 4), uint8_t(i * 4 + 1), uint8_t(i * 4 + 2)});
  return colours;
}

// One image of width x height at (left, top) with the codes given, background colour 9.
std::string WithCodes(const Codes& codes, uint16_t width, int root_size = 3, uint16_t left = 2,
                      uint16_t top = 2, uint16_t height = 1) {
  // Left, top, width, height, interlaced, root size, data. The codes are packed as given, without
  // a clear or end code being added, so a test can leave either out.
  GifImage image{left, top, width, height, false, root_size, SubBlocks(PackCodes(codes))};
  return Gif(100, 100, 4, Greys(16), 9, image);
}

TEST_F(GifLoader, FilesOfAnotherEncoderShowTheirPicture) {
  using picture_files::kReferenceHeight;
  using picture_files::kReferenceWidth;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    const std::string file = interlaced
                                 ? std::string(std::begin(picture_files::kReferenceInterlacedGif),
                                               std::end(picture_files::kReferenceInterlacedGif))
                                 : std::string(std::begin(picture_files::kReferenceGif),
                                               std::end(picture_files::kReferenceGif));
    // 13 bytes of header and screen descriptor, then 64 colours of 3 bytes, then byte 9 of the
    // image descriptor: its flags, where 0x40 means interlaced. This makes sure that the two
    // fixtures really are of different kinds.
    ASSERT_EQ((file[13 + 3 * 64 + 9] & 0x40) != 0, interlaced);
    Load(file);
    for (int y = 0; y < kReferenceHeight; ++y) {
      for (int x = 0; x < kReferenceWidth; ++x) {
        // Colours are compared through the DAC instead of pixel values, because another encoder
        // may number its colours differently. The DAC holds 6 bits a component, hence the division
        // by 4.
        const auto want = picture_files::ReferenceColour(picture_files::ReferencePixel(x, y));
        ASSERT_EQ(DacEntry(Pixel(x, y)),
                  (std::vector<uint8_t>{uint8_t(want[0] / 4), uint8_t(want[1] / 4),
                                        uint8_t(want[2] / 4)}))
            << x << "," << y;
      }
    }
  }
}

TEST_F(GifLoader, CodesGrowToTwelveBitsThroughClearCodesAndSmallSubBlocks) {
  // A fixed seed gives the same picture on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const int width = 128, height = 128;
  std::vector<uint8_t> pixels(width * height);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % 16);
  // How often the encoder is told to put in a clear code, and how many data bytes go into a
  // sub-block. Blocks of 1 and 7 bytes make codes straddle block borders.
  struct Case {
    int clear_every;
    size_t block;
  } cases[] = {{0, 255}, {300, 1}, {0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clear_every);
    const Codes codes = LzwCodes(pixels, 4, c.clear_every);
    int widest = 0, clears = 0;
    for (auto [code, size] : codes) {
      widest = std::max(widest, size);
      // With roots of 4 bits the clear code is 1 << 4 = 16.
      clears += code == 16;
    }
    // Looks at the encoder's output before the loader's: without 12-bit codes and a second clear
    // code in the stream, the pixels below could match without those paths being run.
    ASSERT_EQ(widest, c.clear_every == 0 ? 12 : 9);
    ASSERT_GE(clears, 2);
    GifImage image{3, 4, width, height, false, 4, SubBlocks(PackCodes(codes), c.block)};
    Load(Gif(320, 200, 4, Greys(16), 0, image));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(Pixel(3 + x, 4 + y), pixels[y * width + x]) << x << "," << y;
    }
    EXPECT_EQ(DacEntry(15), (std::vector<uint8_t>{15, 15, 15}));  // 60, 61, 62 divided by 4
  }
}

TEST_F(GifLoader, StringsOfEveryLengthLandWholeInsideAndAcrossRows) {
  // A pattern that repeats with a period of 13 makes the strings grow by one pixel at a time;
  // rows of 37 pixels put their ends everywhere in a string.
  const int width = 37, height = 60;
  std::vector<uint8_t> pixels(width * height);
  // Values run from 1 to 5 and never reach 0, so a pixel left undrawn on the page of zeros cannot
  // pass for a drawn one.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 13 % 5 + 1);
  std::vector<int> lengths;
  const Codes codes = LzwCodes(pixels, 3, 0, &lengths);
  // The stream must really hold strings of all lengths from 1 to 20, or the test would cover less
  // than its name says.
  for (int n = 1; n <= 20; ++n) {
    ASSERT_NE(std::find(lengths.begin(), lengths.end(), n), lengths.end()) << n;
  }
  GifImage image{3, 4, width, height, false, 3, SubBlocks(PackCodes(codes))};
  Load(Gif(320, 200, 4, Greys(16), 0, image));
  for (int y = 0; y < height; ++y) {
    EXPECT_EQ(Row(3, 4 + y, width),
              std::vector<uint8_t>(pixels.begin() + y * width, pixels.begin() + (y + 1) * width))
        << y;
  }
  EXPECT_TRUE(NothingOutside(3, 4, 3 + width - 1, 4 + height - 1));
}

TEST_F(GifLoader, HandWrittenCodeSequences) {
  // With roots of 3 bits, 8 clears, 9 ends and 10 is the first free code. In the first case 5
  // draws one pixel, then 10 is used before it is complete: it stands for the previous string plus
  // that string's first pixel, 5 5, which makes three. In "growth" 4 clears and 5 ends; 2
  // completes code 6 as 1 2, 3 completes code 7 as 2 3, and from there codes are read as 4 bits.
  struct Case {
    const char* what;
    // Each pair is a code and the number of bits it is written in.
    Codes codes;
    std::vector<uint8_t> row;  // the 8 pixels at (2, 2), background 9
    int root_size = 3;
  } cases[] = {
      {"clear, 5, the free code", {{8, 4}, {5, 4}, {10, 4}, {9, 4}}, {5, 5, 5, 9, 9, 9, 9, 9}},
      // With roots of 2 bits the codes widen to 4 bits once code 7 is taken.
      {"growth",
       {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {8, 4}, {5, 4}},
       {1, 2, 3, 1, 2, 3, 1, 9},
       2},
      {"a clear after a clear", {{8, 4}, {8, 4}, {5, 4}, {9, 4}}, {5, 9, 9, 9, 9, 9, 9, 9}},
      {"the end right after a clear", {{8, 4}, {9, 4}, {3, 4}}, {9, 9, 9, 9, 9, 9, 9, 9}},
      {"no clear first", {{1, 4}, {2, 4}, {10, 4}, {9, 4}}, {1, 2, 1, 2, 9, 9, 9, 9}},
      {"a code beyond the free code",
       {{8, 4}, {1, 4}, {2, 4}, {13, 4}, {3, 4}, {9, 4}},
       {1, 2, 9, 9, 9, 9, 9, 9}},
      {"a table code right after a clear",
       {{8, 4}, {1, 4}, {2, 4}, {8, 4}, {10, 4}, {1, 4}},
       {1, 2, 9, 9, 9, 9, 9, 9}},
      {"no end code", {{8, 4}, {1, 4}, {2, 4}, {3, 4}}, {1, 2, 3, 9, 9, 9, 9, 9}},
      {"roots of 12 bits", {{4096, 13}, {1, 13}, {4097, 13}}, {9, 9, 9, 9, 9, 9, 9, 9}, 12},
      // A root above 255 is drawn as its low byte, in a string made from it too.
      {"roots of 9 bits",
       {{512, 10}, {300, 10}, {2, 10}, {514, 10}, {513, 10}},
       {0x2C, 2, 0x2C, 2, 9, 9, 9, 9},
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(WithCodes(c.codes, 8, c.root_size));
    EXPECT_EQ(Row(2, 2, 8), c.row);
    // The image is one row high, so the row below it must show only the background.
    EXPECT_EQ(Row(2, 3, 8), std::vector<uint8_t>(8, 9));
  }
}

TEST_F(GifLoader, ImageDataEndsAtItsLastSubBlock) {
  // Bytes after the size-0 block that would read as more codes, and a file that ends inside a
  // sub-block: decoding stops there.
  const std::string data = PackCodes({{8, 4}, {1, 4}, {2, 4}, {3, 4}});
  std::string file = Gif(100, 100, 4, Greys(16), 9, {2, 2, 8, 1, false, 3, SubBlocks(data)});
  // Goes in before the file's last byte, after the size-0 block: a block of one byte, 0x33, which
  // as two 4-bit codes would draw two more pixels of 3.
  file.insert(file.size() - 1, "\x01\x33", 2);
  Load(file);
  EXPECT_EQ(Row(2, 2, 8), (std::vector<uint8_t>{1, 2, 3, 9, 9, 9, 9, 9}));
  // The length byte promises 5 bytes, but only the 2 bytes of codes follow once the last byte of
  // the file is cut off.
  std::string cut = Gif(100, 100, 4, Greys(16), 9, {2, 2, 8, 1, false, 3, "\x05" + data});
  Load(cut.substr(0, cut.size() - 1));
  EXPECT_EQ(Row(2, 2, 8), (std::vector<uint8_t>{1, 2, 3, 9, 9, 9, 9, 9}));
}

TEST_F(GifLoader, InterlacedRowsLandInPassOrderWhateverTheHeight) {
  // Interlaced passes start at rows 0, 4, 2 and 1, so low pictures leave some passes empty: height
  // 1 has only the first, and row 4 first exists at height 5.
  for (int height : {1, 2, 3, 4, 5, 8, 13}) {
    SCOPED_TRACE(height);
    // No two pixels share a value, so a misplaced row cannot go unnoticed. The largest, 1 + 12 * 3
    // + 2 = 39, fits the 6-bit roots.
    auto pixel = [](int x, int y) { return static_cast<uint8_t>(1 + y * 3 + x); };
    const auto order = picture_files::InterlacedOrder(3, height, pixel);
    GifImage image{5, 7, 3, uint16_t(height), true, 6, SubBlocks(PackCodes(LzwCodes(order, 6)))};
    Load(Gif(100, 100, 6, Greys(64), 0, image));
    for (int y = 0; y < height; ++y) {
      EXPECT_EQ(Row(5, 7 + y, 3), (std::vector<uint8_t>{pixel(0, y), pixel(1, y), pixel(2, y)}))
          << y;
    }
    EXPECT_TRUE(NothingOutside(5, 7, 7, 7 + height - 1));
  }
}

TEST_F(GifLoader, PixelsRightOfTheLimitAreDecodedButNotDrawn) {
  // Values stay within 1 to 60, apart from both the empty page (0) and the background (63).
  auto pixel = [](int x, int y) { return static_cast<uint8_t>(1 + (x + 2 * y) % 60); };
  GifImage image{600,
                 5,
                 80,
                 3,
                 false,
                 6,
                 SubBlocks(PackCodes(LzwCodes(picture_files::RowOrder(80, 3, pixel), 6)))};
  Load(Gif(680, 10, 6, Greys(64), 63, image), 620, 100);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Pixel(600 + x, 5 + y), pixel(x, y)) << x << "," << y;
    // The background box reaches column 620 itself.
    EXPECT_EQ(Pixel(620, 5 + y), 63);
    EXPECT_EQ(Pixel(621, 5 + y), 0);
  }
}

TEST_F(GifLoader, TheRowLimitStopsAfterTheCodeThatReachesIt) {
  // One colour: the codes stand for ever longer strings, so the code that completes row 9
  // carries on into row 10, and its pixels there are drawn; the codes after it are not.
  std::vector<int> lengths;
  const Codes codes = LzwCodes(std::vector<uint8_t>(4 * 20, 1), 2, 0, &lengths);
  int drawn = 0;
  // Adds up string lengths until 10 rows of 4 pixels are covered. The strings are 1, 2, 3 and so
  // on pixels long, so the sum passes 40 at 1 + 2 + ... + 9 = 45.
  for (int n : lengths) {
    drawn += n;
    if (drawn >= 40) break;
  }
  // If a string ended exactly at the limit, stopping at the row and stopping after the code would
  // look the same.
  ASSERT_GT(drawn, 40);
  GifImage image{0, 3, 4, 20, false, 2, SubBlocks(PackCodes(codes))};
  Load(Gif(4, 30, 2, Greys(4), 2, image), 640, 3 + 10);
  // The background is 2, so pixels of 1 can only come from the image.
  int ones = 0;
  for (int y = 3; y < 3 + 20; ++y) {
    for (int x = 0; x < 4; ++x) ones += Pixel(x, y) == 1;
  }
  EXPECT_EQ(ones, drawn);
  EXPECT_EQ(Pixel(0, 13), 1);
  EXPECT_EQ(Pixel(3, 12), 1);

  // An image that starts at the limit draws nothing.
  Load(Gif(4, 30, 2, Greys(4), 2, image), 640, 3);
  // Column 0 lies left of the background box, which starts at column 1, so the page's own 0 is
  // still there.
  EXPECT_EQ(Pixel(0, 3), 0);
}

TEST_F(GifLoader, BlocksColourMapsAndTheBackgroundBox) {
  const std::string data = SubBlocks(PackCodes({{4, 3}, {1, 3}, {0, 3}, {5, 3}}));
  // The literals are split because a hex escape takes in all hex digits after it: "\x03abc" would
  // be a single escape. The closing zero is added as a char, since it would end a C string.
  const std::string comment = std::string("\x21\xFE\x03") + "abc" + "\x02" + "de" + '\0';
  // A colour map of two entries (6 bytes) when the low bits are 0, an extension skipped.
  Load(Gif(10, 10, 1, {{252, 0, 8}, {4, 128, 255}}, 3, {20, 10, 2, 1, false, 2, data}, comment), 50,
       40);
  EXPECT_EQ(Row(20, 10, 2), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(DacEntry(0), (std::vector<uint8_t>{63, 0, 2}));
  EXPECT_EQ(DacEntry(1), (std::vector<uint8_t>{1, 32, 63}));
  // The box runs from (1, 1) to the limits themselves.
  EXPECT_EQ(Pixel(0, 0), 0);
  EXPECT_EQ(Pixel(1, 0), 0);
  EXPECT_EQ(Pixel(1, 1), 3);
  EXPECT_EQ(Pixel(50, 40), 3);
  EXPECT_EQ(Pixel(51, 40), 0);
  EXPECT_EQ(Pixel(50, 41), 0);

  // Without a global colour map the DAC keeps its colours.
  const uint8_t before = Dac(1, 1);
  std::string no_map = Gif(10, 10, 1, {}, 3, {20, 10, 2, 1, false, 2, data});
  Load(no_map, 50, 40);
  EXPECT_EQ(Dac(1, 1), before);
  EXPECT_EQ(Row(20, 10, 2), (std::vector<uint8_t>{1, 0}));
}

TEST_F(GifLoader, NamesGetGifUnlessTheyEndInIt) {
  const std::string file = WithCodes({{8, 4}, {5, 4}, {9, 4}}, 1);
  SetMode640x480();
  // The ending is compared without regard to case, and a name with another extension keeps it and
  // gets .GIF after it. LoadGif writes the completed name back into its argument.
  struct Case {
    const char* given;
    const char* used;
  } cases[] = {{"PIC", "PIC.GIF"},
               {"pic.gif", "pic.gif"},
               {"PIC.Gif", "PIC.Gif"},
               {"pic.bmp", "pic.bmp.GIF"}};
  for (const Case& c : cases) {
    dir().Write(c.used, file);
    std::string name = c.given;
    LoadGif(name, 640, 480);
    EXPECT_EQ(name, c.used);
  }
  EXPECT_EQ(Pixel(2, 2), 5);
}

TEST_F(GifLoader, WrongFilesEndWithTheirMessage) {
  const std::string good = WithCodes({{8, 4}, {5, 4}, {9, 4}}, 1);
  std::string newer = good;
  // Turns the signature GIF87a into GIF89a.
  newer[4] = '9';
  std::string reserved = good;
  reserved[12] = 1;
  std::string trailer_first = good;
  // 13 bytes of header and 16 colours of 3 bytes lead to the byte that says which kind of block
  // follows.
  trailer_first[13 + 48] = ';';
  std::string local_map = good;
  // Sets the flag for a local colour map in the image descriptor.
  local_map[13 + 48 + 9] = static_cast<char>(0x80);
  auto load = [](std::string& name) { LoadGif(name, 640, 480); };
  ExpectLoadMessages("bad.gif", load,
                     {
                         {newer, "Not a GIF87a file.(GIF89a)"},
                         {reserved, "Bad screen descriptor."},
                         {trailer_first, "Unknown extension type."},
                         {local_map, "Can't handle local colormaps."},
                         {"GIF8", "Not a GIF87a file.(GIF8)"},
                         {"", "Not a GIF87a file.()"},
                         {"GIF87a", "Unknown extension type."},  // what follows reads as 0
                     });
  ExpectLoadMessage("missing", load, "Not a GIF87a file.()");
  // The missing file has been created, empty, under the completed name.
  EXPECT_EQ(dir().Read("missing.GIF").size(), 0u);
}

TEST_F(GifLoader, CutAndScrambledFilesEndCleanly) {
  auto pixel = [](int x, int y) { return static_cast<uint8_t>(1 + (x * 3 + y * 5) % 60); };
  const std::vector<uint8_t> order = picture_files::RowOrder(20, 10, pixel);
  const std::string good =
      Gif(40, 30, 6, Greys(64), 0,
          {10, 10, 20, 10, false, 6, SubBlocks(PackCodes(LzwCodes(order, 6)))});
  SetMode640x480();
  auto load = [&](const std::string& file) {
    dir().Write("bad.gif", file);
    video::ClearPage(0);
    // The error ending waits for a key, so one has to be queued before the load.
    PushKey();
    try {
      std::string name = "bad.gif";
      LoadGif(name, 100, 50);
    } catch (const platform::ProgramEnd&) {
      // The error ending leaves the screen in text mode, and the next load needs the graphics page
      // again.
      SetMode640x480();
      return;
    }
    // Nothing right of the limit; rows after the limit only from the code that reached it.
    ASSERT_TRUE(NothingOutside(0, 0, 100, 479));
  };
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    load(good.substr(0, length));
  }
  std::mt19937 random(11);
  // Skips the header, the 64 colours, the 10-byte image descriptor and the root size byte.
  // Scrambling thus hits sub-block lengths and codes, while the header stays valid and the decoder
  // is reached.
  const size_t data_at = 13 + 3 * 64 + 10 + 1;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::string file = good;
    for (size_t i = data_at; i < file.size(); ++i) {
      if (random() % 4 == 0) file[i] = static_cast<char>(random());
    }
    load(file);
  }
}

}  // namespace
}  // namespace svga
