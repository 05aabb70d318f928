// The letter commands are read in upper case, by letters a..z only; the extended keys, whose scan
// codes can be lower-case letters, are taken as read.

#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"

namespace game {
namespace {

TEST(UpperCase, OnlyTheLettersAToZChange) {
  const struct Case {
    std::string in, out;
  } cases[] = {
      {"a", "A"},
      {"z", "Z"},
      {"sRm", "SRM"},
      {"`{@[", "`{@["},  // the neighbours of both ranges
      {"\xe4\xfe\xff", "\xe4\xfe\xff"},
      {std::string("\0h", 2), std::string("\0H", 2)},  // the scan code too: Alt+F1 becomes up
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UpperCase(c.in), c.out);
  }
}

class LetterKeys : public GameTest {
 protected:
  LetterKeys() {
    WriteOpenLevel(0);
    LoadLevel();
  }
};

TEST_F(LetterKeys, ExtendedKeysWithLowerCaseScanCodesDoNothing) {
  // Alt+F1, Alt+F4, Alt+F6 and Alt+F9 would read as the four arrows in upper case; Alt+F8 and
  // Ctrl+PrtSc end in the letters of the two maze keys.
  for (char scan : {'h', 'k', 'm', 'o', 'p', 'r'}) {
    SCOPED_TRACE(scan);
    GameState& s = State();
    s.PlayerX = 5;
    s.PlayerY = 5;
    s.Heading = 90;
    s.MoveCount = 0;
    const MazeGrid before = Grid();
    Command(std::string(1, '\0') + scan);
    EXPECT_EQ(s.PlayerX, 5);
    EXPECT_EQ(s.PlayerY, 5);
    EXPECT_EQ(s.Heading, 90);
    EXPECT_EQ(s.MoveCount, 0);
    EXPECT_EQ(s.ShadingOn, 0);
    EXPECT_EQ(Grid().cells, before.cells);
  }
  EXPECT_EQ(front_end_.bells, 0);
}

}  // namespace
}  // namespace game
