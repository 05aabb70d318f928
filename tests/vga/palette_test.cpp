/*
 * Checks the palette calls through the colour registers of an emulated VGA, through port counters
 * and through text files. Single entries are set directly or by way of the shared PaletteRecord;
 * fades go by way of the shared SavedPalette, which FadeOut fills and FadeIn takes as its target.
 * The text tests cover the written layout, a round trip, the column rules of the reader and the
 * fatal endings for files that are absent or too short.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "support/pc_rig.h"
#include "support/screen_probe.h"
#include "vga/vga.h"

namespace vga {
namespace {

using support::Dac;
using support::Rgb;

TEST(Palette, SetEntryWritesLowBytesAndTheDacKeepsSixBits) {
  platform::ScopedPc m;
  m->AttachProbe();
  // Counts are compared with a starting value, so port writes made while the machine was set up do
  // not matter.
  uint64_t index_writes = m->PortWrites(0x3C8);
  uint64_t data_writes = m->PortWrites(0x3C9);
  // 196 is C4h, whose low six bits are 4, and 255 keeps 63.
  SetPaletteEntry(199, 0, 196, 255);
  EXPECT_EQ(m->PortWrites(0x3C8), index_writes + 1);
  EXPECT_EQ(m->PortWrites(0x3C9), data_writes + 3);
  EXPECT_EQ(Dac(199), (Rgb{0, 4, 63}));
  // An index above 255 is its low byte.
  SetPaletteEntry(256 + 7, 1, 2, 3);
  EXPECT_EQ(Dac(7), (Rgb{1, 2, 3}));
}

TEST(Palette, ReadAndWriteEntryGoThroughThePaletteRecord) {
  platform::ScopedPc m;
  SetPaletteEntry(10, 11, 12, 13);
  ReadPaletteEntry(10);
  EXPECT_EQ(State().PaletteRecord.red, 11);
  EXPECT_EQ(State().PaletteRecord.green, 12);
  EXPECT_EQ(State().PaletteRecord.blue, 13);
  State().PaletteRecord = {30, 31, 32};
  WritePaletteEntry(20);
  EXPECT_EQ(Dac(20), (Rgb{30, 31, 32}));
}

TEST(Palette, FadeOutDarkensEverythingAndFadeInBringsItBack) {
  platform::ScopedPc m;
  m->AttachProbe();
  for (int i = 0; i < 256; ++i) SetPaletteEntry(i, 63, static_cast<int16_t>(i % 64), 0);
  uint64_t status_reads = m->PortReads(0x3DA);
  FadeOut();
  // Port 3DAh is the VGA input status register. The bound is a minimum because waiting on it may
  // take several reads.
  EXPECT_GE(m->PortReads(0x3DA), status_reads + 64);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Dac(i), (Rgb{0, 0, 0})) << i;
  // The table holds 256 reds, then 256 greens, then 256 blues, so the green of entry 5 is at 261.
  EXPECT_EQ(State().SavedPalette[5], 63);
  EXPECT_EQ(State().SavedPalette[256 + 5], 5);
  EXPECT_EQ(State().SavedPalette[512 + 5], 0);
  FadeIn();
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(Dac(i), (Rgb{63, static_cast<uint8_t>(i % 64), 0})) << i;
  }
}

// Without an earlier FadeOut the target is all zeros, and a fade in does not lower a component
// that is already above its target.
TEST(Palette, FadeInTowardsAnEmptyTableChangesNothing) {
  platform::ScopedPc m;
  m->AttachProbe();
  SetPaletteEntry(3, 40, 41, 42);
  uint64_t status_reads = m->PortReads(0x3DA);
  FadeIn();
  EXPECT_GE(m->PortReads(0x3DA), status_reads + 64);
  EXPECT_EQ(Dac(3), (Rgb{40, 41, 42}));
}

TEST(PaletteText, LinesHaveTheirFixedFields) {
  support::PcRig rig;
  SetPaletteEntry(0, 0, 0, 0);
  SetPaletteEntry(1, 5, 20, 63);
  SetPaletteEntry(2, 10, 9, 33);
  SavePaletteText("PAL.TXT");
  std::string text = rig.dir.Read("PAL.TXT");
  // The first line has 10 characters with its line end and the next two have 12 each, which makes
  // 34.
  EXPECT_EQ(text.substr(0, 34), "00 00 00\r\n05  20  63\r\n 10 09  33\r\n");
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 256u);
}

TEST(PaletteText, RoundTripRestoresEveryComponentValue) {
  support::PcRig rig;
  // The three components follow different formulas, so a swapped column shows up: entry 1 is 1,
  // 10, 62.
  auto colour = [](int i) {
    return Rgb{static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7 + 3) % 64),
               static_cast<uint8_t>(63 - i % 64)};
  };
  for (int i = 0; i < 256; ++i) {
    Rgb c = colour(i);
    SetPaletteEntry(i, c.r, c.g, c.b);
  }
  SavePaletteText("round.pal");
  // Wiping the registers first ensures that the colours compared below came from the file.
  for (int i = 0; i < 256; ++i) SetPaletteEntry(i, 1, 1, 1);
  LoadPaletteText("round.pal");
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Dac(i), colour(i)) << i;
}

TEST(PaletteText, ItemsAreReadFromTheirColumns) {
  support::PcRig rig;
  // Commas end an item; the fields sit at columns 1-3, 4-6 and 8-10 of it.
  std::string text = "  12 34  56\r\n1,2,3\r\n07x08 z 3\r\n";
  // The three lines above hold 1, 3 and 1 items, so entries 0 to 4 are taken and 251 remain.
  for (int i = 5; i < 256; ++i) text += "01 02 03\r\n";
  rig.dir.Write("cols.pal", text);
  LoadPaletteText("cols.pal");
  // Leading spaces are dropped before columns are counted: "12 34  56" has 34 at column 4 and 56
  // at column 8.
  EXPECT_EQ(Dac(0), (Rgb{12, 34, 56}));
  EXPECT_EQ(Dac(1), (Rgb{1, 0, 0}));
  EXPECT_EQ(Dac(2), (Rgb{2, 0, 0}));
  EXPECT_EQ(Dac(3), (Rgb{3, 0, 0}));
  EXPECT_EQ(Dac(4), (Rgb{7, 8, 3}));
  EXPECT_EQ(Dac(255), (Rgb{1, 2, 3}));
}

// The number of lines counts only when the file is present.
struct BadFile {
  const char* name;
  bool present;
  int lines;
  const char* message;
};

class PaletteTextFailure : public ::testing::TestWithParam<BadFile> {};

TEST_P(PaletteTextFailure, EndsThroughTheFatalReport) {
  support::PcRig rig;
  const BadFile& bad = GetParam();
  if (bad.present) {
    std::string text;
    for (int i = 0; i < bad.lines; ++i) text += "10 20  30\r\n";
    rig.dir.Write(bad.name, text);
  }
  rig.PushKey();
  try {
    LoadPaletteText(bad.name);
    FAIL() << "the program went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_NE(end.exit_code, 0);
  }
  EXPECT_NE(rig.front_end.console.find(bad.message), std::string::npos) << rig.front_end.console;
  EXPECT_NE(rig.front_end.console.find("Hit any key to return to system"), std::string::npos);
}

// A load needs 256 items, so 255 lines are just one too few.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteTextFailure,
    ::testing::Values(BadFile{"missing.pal", false, 0, "File not found"},
                      BadFile{"empty.pal", true, 0, "Input past end of file"},
                      BadFile{"short.pal", true, 255, "Input past end of file"}));

}  // namespace
}  // namespace vga
