// What a new user meets beside the game: the demo started by hand, a picture the viewer refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "fixtures/outside_pictures.h"
#include "game/game.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

template <size_t N>
std::string Bytes(const unsigned char (&bytes)[N]) {
  return std::string(reinterpret_cast<const char*>(bytes), N);
}

TEST(FirstStepsE2e, TheDemoAloneSaysTheGameStartsItAndNamesItsToken) {
  e2e::Sandbox box;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless"}, std::vector<std::string>{"--headless", "guess"}}) {
    e2e::RunResult run = box.Run(e2e::Program("ripplex"), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("mazegame"));
    EXPECT_THAT(run.out, HasSubstr(std::string("ripplex ") + game::kRipplexToken));
  }
  box.Write("play.txt", "key space\n");
  e2e::RunResult run = box.Run(e2e::Program("ripplex"),
                               {"--headless", "--input", "play.txt", game::kRipplexToken});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
}

// The kinds most pictures come in are the ones the loaders refuse: each refusal says what to make
// of the file, and a picture that is shown says nothing.
TEST(FirstStepsE2e, ARefusedPictureGetsTheConversionToMake) {
  std::string deep_bmp = Bytes(outside_pictures::kMagick8Bmp);
  deep_bmp[28] = 24;
  // The same picture kept top row first: its height negative.
  std::string top_down = Bytes(outside_pictures::kMagick8Bmp);
  uint32_t height = 0;
  for (int i = 3; i >= 0; --i) height = height << 8 | static_cast<uint8_t>(top_down[22 + i]);
  height = ~height + 1;
  for (int i = 0; i < 4; ++i) top_down[22 + i] = static_cast<char>(height >> (8 * i));
  const std::string gif = Bytes(outside_pictures::kMagickGif);
  struct Case {
    std::string name, bytes;
    bool vga;
    int status;
    std::string says;  // empty: nothing on the console
  };
  const std::vector<Case> cases = {
      {"deep.bmp", deep_bmp, false, 1, "convert deep.bmp -type Palette -compress None BMP3:"},
      {"rle.bmp", Bytes(outside_pictures::kMagickRleBmp), false, 1, "BMP3:"},
      {"top.bmp", top_down, false, 1, "top.bmp keeps its top row first (a negative height)"},
      {"top.bmp", top_down, true, 1, "convert top.bmp -type Palette -compress None BMP3:"},
      {"new.gif", "GIF89a" + gif.substr(6), false, 1, "convert new.gif GIF87:"},
      {"new.gif", "GIF89a" + gif.substr(6), true, 1, "picview /VGA reads uncompressed 8-bit BMP"},
      {"old.gif", gif, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.vga ? " /VGA" : ""));
    e2e::Sandbox box;
    box.Write(c.name, c.bytes);
    box.Write("play.txt", "key enter\n");
    std::vector<std::string> args{"--headless", "--input", "play.txt", "--"};
    if (c.vga) args.push_back("/VGA");
    args.push_back(c.name);
    e2e::RunResult run = box.Run(e2e::Program("picview"), args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.says.empty()) {
      EXPECT_THAT(run.out, Not(HasSubstr("convert")));
    } else {
      EXPECT_THAT(run.out, HasSubstr(c.says));
    }
  }
}

}  // namespace
