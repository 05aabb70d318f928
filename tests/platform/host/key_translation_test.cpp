// Host keys to BIOS keys, as both front ends translate them: the physical key and the held
// modifiers give the make code and the BIOS buffer's word, the layout's text becomes code page 437.
#include "platform/host/key_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using K = HostKey::Kind;
using P = PhysicalKey;

struct KeyCase {
  PhysicalKey key;
  char letter;
  KeyModifiers mods;
  HostKey::Kind kind;
  uint8_t scan_code;         // port 60h
  uint8_t character;         // the buffer word, or the fallback of a text key
  uint8_t buffer_scan_code;  // the buffer word
};

constexpr KeyModifiers kPlain, kShift{.shift = true}, kCtrl{.ctrl = true},
    kAlt{.left_alt = true}, kNum{.num_lock = true}, kNumShift{.shift = true, .num_lock = true};

void ExpectTranslations(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.key)) + " " + std::to_string(c.mods.shift) +
                 std::to_string(c.mods.ctrl) + std::to_string(c.mods.left_alt) +
                 std::to_string(c.mods.num_lock) + " letter " + std::to_string(c.letter));
    const HostKey key = TranslateKey(c.key, c.letter, c.mods);
    EXPECT_EQ(key.kind, c.kind);
    EXPECT_EQ(key.scan_code, c.scan_code);
    EXPECT_EQ(key.character, c.character);
    EXPECT_EQ(key.buffer_scan_code, c.buffer_scan_code);
  }
}

TEST(KeyTranslation, KeysBecomeTheBiosWordsOfTheirModifiers) {
  ExpectTranslations({
      {P::kF1, 0, kPlain, K::kDirect, 0x3B, 0, 0x3B},
      {P::kF1, 0, kShift, K::kDirect, 0x3B, 0, 0x54},
      {P::kF10, 0, kCtrl, K::kDirect, 0x44, 0, 0x67},
      {P::kF12, 0, kAlt, K::kDirect, 0x58, 0, 0x8C},
      {P::kEscape, 0, kPlain, K::kDirect, 0x01, 27, 0x01},
      {P::kEnter, 0, kPlain, K::kDirect, 0x1C, 13, 0x1C},
      {P::kEnter, 0, kCtrl, K::kDirect, 0x1C, 10, 0x1C},
      {P::kNumpadEnter, 0, kPlain, K::kDirect, 0x1C, 13, 0x1C},
      {P::kNumpadEnter, 0, kAlt, K::kDirect, 0x1C, 0, 0xA6},
      {P::kBackspace, 0, kCtrl, K::kDirect, 0x0E, 0x7F, 0x0E},
      {P::kTab, 0, kShift, K::kDirect, 0x0F, 0, 0x0F},
      // Character keys take the layout's text; Alt and Ctrl combinations are the BIOS's own.
      {P::kKeyA, 'a', kPlain, K::kText, 0x1E, 0, 0x1E},
      {P::kKeyA, 'a', kAlt, K::kDirect, 0x1E, 0, 0x1E},
      {P::kKeyA, 'a', kCtrl, K::kDirect, 0x1E, 1, 0x1E},
      {P::kKeyQ, 'a', kCtrl, K::kDirect, 0x10, 1, 0x10},  // a key the layout calls a
      {P::kDigit2, 0, kCtrl, K::kDirect, 0x03, 0, 0x03},
      {P::kDigit6, 0, kCtrl, K::kDirect, 0x07, 0x1E, 0x07},
      {P::kDigit1, 0, kCtrl, K::kNone, 0x02, 0, 0},  // Ctrl+1 stores nothing
      {P::kDigit1, 0, kAlt, K::kDirect, 0x02, 0, 0x78},
      {P::kEqual, 0, kAlt, K::kDirect, 0x0D, 0, 0x83},
      {P::kBackslash, 0, kCtrl, K::kDirect, 0x2B, 0x1C, 0x2B},
      {P::kIsoHash, 0, kPlain, K::kText, 0x2B, 0, 0x2B},
      {P::kIntlBackslash, 0, kPlain, K::kText, 0x56, 0, 0x56},
      {P::kSpace, 0, kPlain, K::kText, 0x39, ' ', 0x39},
      {P::kComma, 0, kPlain, K::kText, 0x33, 0, 0x33},
      {P::kPeriod, 0, kPlain, K::kText, 0x34, 0, 0x34},
      // The grey keys beside the cursor keys, and the keypad's with and without Num Lock
      // (Shift inverts it).
      {P::kDelete, 0, kAlt, K::kDirect, 0x53, 0, 0xA3},
      {P::kNumpad8, 0, kPlain, K::kDirect, 0x48, 0, 0x48},
      {P::kNumpad8, 0, kNum, K::kText, 0x48, 0, 0x48},
      {P::kNumpad8, 0, kNumShift, K::kDirect, 0x48, 0, 0x48},
      {P::kNumpad5, 0, kPlain, K::kNone, 0x4C, 0, 0},
      {P::kNumpadAdd, 0, kPlain, K::kText, 0x4E, '+', 0x4E},
      {P::kNumpadMultiply, 0, kCtrl, K::kDirect, 0x37, 0, 0x96},
      {P::kShiftLeft, 0, kShift, K::kFlags, 0x2A, 0, 0},
      {P::kCapsLock, 0, kPlain, K::kFlags, 0x3A, 0, 0},
      // Keys the BIOS has no code for.
      {P::kMetaLeft, 0, kPlain, K::kNone, 0, 0, 0},
      {P::kPause, 0, kPlain, K::kNone, 0, 0, 0},
      {P::kNone, 0, kPlain, K::kNone, 0, 0, 0},
  });
}

// The grey arrows: the make code, then the buffer word as the enhanced BIOS stores it, E0h as
// the character unless Alt is held.
TEST(KeyTranslation, EveryArrowPlainAndWithEachModifier) {
  ExpectTranslations({
      {P::kArrowUp, 0, kPlain, K::kDirect, 0x48, 0xE0, 0x48},
      {P::kArrowDown, 0, kPlain, K::kDirect, 0x50, 0xE0, 0x50},
      {P::kArrowLeft, 0, kPlain, K::kDirect, 0x4B, 0xE0, 0x4B},
      {P::kArrowRight, 0, kPlain, K::kDirect, 0x4D, 0xE0, 0x4D},
      {P::kArrowUp, 0, kShift, K::kDirect, 0x48, 0xE0, 0x48},
      {P::kArrowDown, 0, kShift, K::kDirect, 0x50, 0xE0, 0x50},
      {P::kArrowLeft, 0, kShift, K::kDirect, 0x4B, 0xE0, 0x4B},
      {P::kArrowRight, 0, kShift, K::kDirect, 0x4D, 0xE0, 0x4D},
      {P::kArrowUp, 0, kCtrl, K::kDirect, 0x48, 0xE0, 0x8D},
      {P::kArrowDown, 0, kCtrl, K::kDirect, 0x50, 0xE0, 0x91},
      {P::kArrowLeft, 0, kCtrl, K::kDirect, 0x4B, 0xE0, 0x73},
      {P::kArrowRight, 0, kCtrl, K::kDirect, 0x4D, 0xE0, 0x74},
      {P::kArrowUp, 0, kAlt, K::kDirect, 0x48, 0, 0x98},
      {P::kArrowDown, 0, kAlt, K::kDirect, 0x50, 0, 0xA0},
      {P::kArrowLeft, 0, kAlt, K::kDirect, 0x4B, 0, 0x9B},
      {P::kArrowRight, 0, kAlt, K::kDirect, 0x4D, 0, 0x9D},
  });
}

TEST(KeyTranslation, LockKeysToggleTheirBitAndShiftCtrlAndAltHoldTheirs) {
  struct Case {
    PhysicalKey key;
    uint8_t toggles, held;
  } cases[] = {
      {P::kCapsLock, kFlagCapsLock, 0},     {P::kNumLock, kFlagNumLock, 0},
      {P::kScrollLock, kFlagScrollLock, 0}, {P::kShiftLeft, 0, kFlagLeftShift},
      {P::kShiftRight, 0, kFlagRightShift}, {P::kControlRight, 0, kFlagCtrl},
      {P::kAltRight, 0, kFlagAlt},          {P::kKeyA, 0, 0},
  };
  for (const Case& c : cases) {
    const HostKey key = TranslateKey(c.key, 0, {});
    EXPECT_EQ(key.toggles, c.toggles) << static_cast<int>(c.key);
    EXPECT_EQ(key.held, c.held) << static_cast<int>(c.key);
  }
}

TEST(KeyTranslation, TextBecomesCodePage437AndWhatItLacksIsDropped) {
  EXPECT_EQ(CodePage437('a'), 'a');
  EXPECT_EQ(CodePage437('~'), '~');
  EXPECT_EQ(CodePage437(0xE9), 0x82);    // e acute
  EXPECT_EQ(CodePage437(0x2588), 0xDB);  // a full block
  EXPECT_EQ(CodePage437(0xA0), 0xFF);    // the last of the set
  EXPECT_EQ(CodePage437(0x20AC), 0);     // the euro sign is not in it
  EXPECT_EQ(CodePage437(0x7F), 0);       // nor are control characters typed
  EXPECT_EQ(CodePage437('\n'), 0);
  // a, e acute, pound, sharp s, euro (not in the code page), then a stray and a cut-off byte.
  EXPECT_EQ(TextToCodePage437("a\xC3\xA9\xC2\xA3\xC3\x9F\xE2\x82\xAC\x80z\xC3"),
            (std::vector<uint8_t>{'a', 0x82, 0x9C, 0xE1, 'z'}));
  EXPECT_TRUE(TextToCodePage437("\t\x7F").empty());
}

// A bound key gives its PC key plain, whatever is held with it, at its own place and port code;
// the others translate as ever. The shorthand of a character names the US layout's place of it.
TEST(KeyTranslation, ABoundKeyGivesItsPcKeyAndTheOthersTheirOwn) {
  KeyBindings keys;
  EXPECT_TRUE(keys.empty());
  keys.Bind(PhysicalKey::kKeyW, {0x48, 0x00});  // up
  EXPECT_FALSE(keys.empty());
  for (const KeyModifiers& mods : {KeyModifiers{}, KeyModifiers{.shift = true},
                                   KeyModifiers{.ctrl = true}}) {
    const HostKey w = keys.Translate(PhysicalKey::kKeyW, 'w', mods);
    EXPECT_EQ(w.kind, HostKey::Kind::kDirect);
    EXPECT_EQ(w.scan_code, 0x48);
    EXPECT_EQ(w.buffer_scan_code, 0x48);
    EXPECT_EQ(w.character, 0);
  }
  const HostKey s = keys.Translate(PhysicalKey::kKeyS, 's', {});
  const HostKey plain = TranslateKey(PhysicalKey::kKeyS, 's', {});
  EXPECT_EQ(s.scan_code, plain.scan_code);
  EXPECT_EQ(s.kind, plain.kind);
  const struct {
    char c;
    PhysicalKey key;
  } shorthands[] = {{'w', PhysicalKey::kKeyW}, {'W', PhysicalKey::kKeyW},
                    {'1', PhysicalKey::kDigit1}, {'0', PhysicalKey::kDigit0},
                    {'-', PhysicalKey::kMinus}, {'\\', PhysicalKey::kBackslash},
                    {';', PhysicalKey::kSemicolon}, {'/', PhysicalKey::kSlash},
                    {' ', PhysicalKey::kNone}, {'!', PhysicalKey::kNone}};
  for (const auto& c : shorthands) EXPECT_EQ(PhysicalKeyOfCharacter(c.c), c.key) << c.c;
  EXPECT_EQ(PhysicalKeyByName("KeyW"), PhysicalKey::kKeyW);
  EXPECT_EQ(PhysicalKeyByName("ShiftRight"), PhysicalKey::kShiftRight);
  EXPECT_EQ(PhysicalKeyByName("Warp"), PhysicalKey::kNone);
}

}  // namespace
}  // namespace platform
