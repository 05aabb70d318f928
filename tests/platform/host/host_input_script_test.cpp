/*
 * Follows input scripts from their text to the machine. The first tests parse text and check error
 * messages, events and times; the later ones give a parsed script to a headless front end and run
 * a machine in virtual time. The script's time begins at the first keyboard read, and its events
 * fall due as the scheduler idles or waits. They show up in the BIOS keyboard buffer, the shift
 * flags, port 60h, the mouse driver or PNG files. A script that has run out, or a snap that cannot
 * be written, ends the run by throwing HostEnd.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/pc.h"
#include "platform/host/headless_front_end.h"
#include "platform/host/input_script.h"
#include "platform/machine/machine.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Kind = ScriptEvent::Kind;

// A text that does not parse fails the test but yields an empty script, so the caller can go on
// without reading an empty optional.
InputScript Parse(std::string_view text) {
  ParsedScript parsed = ParseInputScript(text, "s.txt");
  EXPECT_TRUE(parsed.script) << parsed.error;
  return parsed.script ? *parsed.script : InputScript{};
}

TEST(InputScript, BadLinesAreReportedWithTheirNumber) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"key up\njump 3\n", "s.txt:2: unknown command 'jump'"},
      {"# a comment\n\n   \nkey warp\n", "s.txt:4: unknown key 'warp'"},
      {"key\n", "s.txt:1: key needs a key name"},
      {"key up 0\n", "s.txt:1: bad count '0'"},
      {"key up 2 3\n", "s.txt:1: key takes"},
      {"key f11", "s.txt:1: unknown key 'f11'"},
      {"key ab", "s.txt:1: unknown key 'ab'"},
      {"wait\n", "s.txt:1: wait takes"},
      {"wait -5\n", "s.txt:1: bad time '-5'"},
      {"wait 1.5555\n", "s.txt:1: bad time '1.5555'"},
      {"wait 1.\n", "s.txt:1: bad time '1.'"},
      {"wait .5\n", "s.txt:1: bad time '.5'"},
      {"press\n", "s.txt:1: press takes one key name"},
      {"release warp\n", "s.txt:1: unknown key 'warp'"},
      {"bios 1F\n", "s.txt:1: bios takes two bytes in hex"},
      {"bios 1F 7\n", "s.txt:1: bios takes two bytes in hex"},
      {"port G0\n", "s.txt:1: port takes one byte in hex"},
      {"shift 02 03\n", "s.txt:1: shift takes one byte in hex"},
      {"clock 25:00:00\n", "s.txt:1: clock takes a time of day as HH:MM:SS"},
      {"clock 9:00:00\n", "s.txt:1: clock takes a time of day as HH:MM:SS"},
      {"wait 5\nclock 09:00:00\n", "s.txt:2: clock comes before every other command"},
      {"pace 0\n", "s.txt:1: pace takes a whole number from 1 to 999"},
      {"pace two\n", "s.txt:1: pace takes a whole number from 1 to 999"},
      {"key a\npace 2\n", "s.txt:2: pace comes once, before every other command but clock"},
      {"pace 2\npace 2\n", "s.txt:2: pace comes once"},
      {"mouse 1\n", "s.txt:1: mouse takes"},
      {"mouse 1 x\n", "s.txt:1: bad Y 'x'"},
      {"mouse 1 2 8\n", "s.txt:1: bad buttons '8'"},
      {"snap\n", "s.txt:1: snap needs a file name"},
      {"snap   \n", "s.txt:1: snap needs a file name"},
      {"type\n", "s.txt:1: type needs text"},
      {"type a\tb\n", "s.txt:1: cannot type the character 09h"},
      {"key up\r\nKey up\r\n", "s.txt:2: unknown command 'Key'"},
      // A million events at most: 50 lines of 20,000 fit, the 51st does not.
      {[] {
         // Each key is a press and a release, so 10000 keys make 20,000 events; 60 lines go well
         // past the limit.
         std::string many;
         for (int i = 0; i < 60; ++i) many += "key a 10000\n";
         return many;
       }(),
       "s.txt:51: the script asks for more than 1000000"},
      // Each wait at most a day, and all of them at most a week: the eighth day is too many.
      {"wait 86400000\nwait 86400000\nwait 86400000\nwait 86400000\nwait 86400000\n"
       "wait 86400000\nwait 86400000\nwait 0.001\n",
       "s.txt:8: the script lasts longer than a week"},
  };
  for (const Case& c : cases) {
    ParsedScript parsed = ParseInputScript(c.text, "s.txt");
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(parsed.script);
    EXPECT_THAT(parsed.error, HasSubstr(c.error));
  }
  // The loop above only looks for a part of the message; here the whole of it must match, with
  // nothing before or after.
  EXPECT_EQ(ParseInputScript("jump\n", "s.txt").error, "s.txt:1: unknown command 'jump'");
}

TEST(InputScript, KeyNamesGiveBiosScanCodesAndCharacters) {
  struct Case {
    std::string name;
    uint8_t scan, character;
    bool shifted;
  };
  // Case does not matter in longer names, as F5 and Up show, but a single letter keeps it: s and S
  // share scan code 1Fh and differ in character and Shift. Keys without a character, such as the
  // arrows, give 0.
  const Case cases[] = {
      {"up", 0x48, 0, false},     {"down", 0x50, 0, false}, {"left", 0x4B, 0, false},
      {"right", 0x4D, 0, false},  {"esc", 0x01, 27, false}, {"space", 0x39, 32, false},
      {"enter", 0x1C, 13, false}, {"tab", 0x0F, 9, false},  {"backspace", 0x0E, 8, false},
      {"f1", 0x3B, 0, false},     {"f10", 0x44, 0, false},  {"F5", 0x3F, 0, false},
      {"Up", 0x48, 0, false},     {"s", 0x1F, 's', false},  {"S", 0x1F, 'S', true},
      {",", 0x33, ',', false},    {".", 0x34, '.', false},  {"<", 0x33, '<', true},
      {"1", 0x02, '1', false},    {"!", 0x02, '!', true},   {"0", 0x0B, '0', false},
      {"#", 0x04, '#', true},     {"/", 0x35, '/', false},  {"~", 0x29, '~', true},
      {"\\", 0x2B, '\\', false},  {"z", 0x2C, 'z', false},  {"m", 0x32, 'm', false},
  };
  for (const Case& c : cases) {
    std::optional<KeyCode> key = KeyByName(c.name);
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->scan_code, c.scan);
    EXPECT_EQ(key->character, c.character);
    EXPECT_EQ(key->shifted, c.shifted);
  }
  // Every printable character can be typed.
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(KeyForCharacter(static_cast<char>(c))) << c;
  EXPECT_FALSE(KeyForCharacter('\x7F'));
  EXPECT_FALSE(KeyByName(""));
}

// What a recording writes: one thing at a time, at microseconds.
TEST(InputScript, RecordedCommandsAreOneEventEachAtTheirMicrosecond) {
  // press up makes two events, the port code 48h and the BIOS key; release up makes one, 48h + 80h
  // = C8h. Only wait moves the time: 49.988 ms is 49,988 us, 0.003 more gives 49,991 for the next
  // four commands, and 1.5 more gives 51,491 for the mouse.
  InputScript script = Parse(
      "clock 09:30:05\n"
      "pace 2\n"
      "press up\n"
      "wait 49.988\n"
      "release up\n"
      "wait 0.003\n"
      "shift 02\n"
      "press S\n"
      "bios 48 E0\n"
      "port AA\n"
      "wait 1.5\n"
      "mouse 3 4 1\n");
  EXPECT_EQ(script.clock_s, 9 * 3600 + 30 * 60 + 5);
  EXPECT_EQ(script.pace, 2u);
  struct Expected {
    Kind kind;
    uint64_t at_us;
    uint8_t code, scan, character;
  };
  const Expected expected[] = {
      {Kind::kPortCode, 0, 0x48, 0, 0},           {Kind::kBiosKey, 0, 0, 0x48, 0},
      {Kind::kPortCode, 49'988, 0xC8, 0, 0},      {Kind::kShiftFlags, 49'991, 0x02, 0, 0},
      {Kind::kPortCode, 49'991, 0x1F, 0, 0},      {Kind::kBiosKey, 49'991, 0, 0x1F, 'S'},
      {Kind::kBiosKey, 49'991, 0, 0x48, 0xE0},    {Kind::kPortCode, 49'991, 0xAA, 0, 0},
      {Kind::kMouse, 51'491, 0, 0, 0},
  };
  ASSERT_EQ(script.events.size(), std::size(expected));
  for (size_t i = 0; i < script.events.size(); ++i) {
    SCOPED_TRACE(i);
    const ScriptEvent& e = script.events[i];
    EXPECT_EQ(e.kind, expected[i].kind);
    EXPECT_EQ(e.at_us, expected[i].at_us);
    EXPECT_EQ(e.code, expected[i].code);
    EXPECT_EQ(e.key.scan_code, expected[i].scan);
    EXPECT_EQ(e.key.character, expected[i].character);
    EXPECT_FALSE(e.key.shifted);  // a recording holds Shift itself
  }
  EXPECT_FALSE(Parse("key a\n").clock_s);
  // A script that names no pace is at the first: every one made before paces had numbers.
  EXPECT_EQ(Parse("key a\n").pace, 1u);
  // Every named key is named back, so that a recording says press NAME for it.
  for (const char* name : {"up", "f10", "esc", "space", "s", "S", "~", ",", "backspace"}) {
    std::optional<KeyCode> key = KeyByName(name);
    ASSERT_TRUE(key);
    EXPECT_EQ(KeyName(key->scan_code, key->character), name);
  }
  // The empty string means that no name fits; such a pair can still be given with the bios
  // command, as 48 E0 is above.
  EXPECT_EQ(KeyName(0x48, 0xE0), "");
  EXPECT_EQ(KeyName(0x1E, 's'), "");  // s is not on the A key
}

TEST(InputScript, CommandsFollowEachOtherAtTheStatedTimes) {
  // A key is held for 50 ms and what follows starts 100 ms after the press. Two ups take 0 to 200,
  // the wait leads to 450, A and b take 100 each, and mouse and snap at 650 take no time, so esc
  // is pressed at 650 too.
  InputScript script = Parse(
      "key up 2\n"
      "wait 250\n"
      "type Ab\n"
      "mouse 5 6 1\n"
      "snap shot one.png\n"
      "key esc\n"
      "wait 40\n");
  struct Expected {
    Kind kind;
    uint64_t at_ms;
    uint8_t scan;
  };
  const Expected expected[] = {
      {Kind::kKeyPress, 0, 0x48},   {Kind::kKeyRelease, 50, 0x48},
      {Kind::kKeyPress, 100, 0x48}, {Kind::kKeyRelease, 150, 0x48},
      {Kind::kKeyPress, 450, 0x1E}, {Kind::kKeyRelease, 500, 0x1E},
      {Kind::kKeyPress, 550, 0x30}, {Kind::kKeyRelease, 600, 0x30},
      {Kind::kMouse, 650, 0},       {Kind::kSnap, 650, 0},
      {Kind::kKeyPress, 650, 0x01}, {Kind::kKeyRelease, 700, 0x01},
  };
  ASSERT_EQ(script.events.size(), std::size(expected));
  for (size_t i = 0; i < script.events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(script.events[i].kind, expected[i].kind);
    EXPECT_EQ(script.events[i].at_us, expected[i].at_ms * 1000);
    EXPECT_EQ(script.events[i].key.scan_code, expected[i].scan);
  }
  EXPECT_TRUE(script.events[4].key.shifted);
  EXPECT_EQ(script.events[8].x, 5);
  EXPECT_EQ(script.events[8].y, 6);
  EXPECT_EQ(script.events[8].buttons, 1);
  EXPECT_EQ(script.events[9].file, "shot one.png");
  EXPECT_EQ(script.end_us, 790'000u);  // esc at 650, the command after it at 750, then 40 ms
  EXPECT_EQ(Parse("# nothing\n").end_us, 0u);
  EXPECT_EQ(Parse("type a b").events.size(), 6u);  // the blank is typed too
}

// The keys in the BIOS buffer, oldest first, as (scan code, character).
std::vector<std::pair<uint8_t, uint8_t>> BufferedKeys(Machine& m) {
  std::vector<std::pair<uint8_t, uint8_t>> keys;
  AddressSpace& mem = m.memory();
  uint16_t head = mem.ReadWord({KeyboardBios::kHead, Machine::kBiosDataSegment});
  uint16_t tail = mem.ReadWord({KeyboardBios::kTail, Machine::kBiosDataSegment});
  // The buffer is a ring of two-byte entries, character first and scan code second. It is empty
  // when head meets tail; head is a local copy, so looking takes no key out.
  while (head != tail) {
    keys.emplace_back(mem.ReadByte({static_cast<uint16_t>(head + 1), Machine::kBiosDataSegment}),
                      mem.ReadByte({head, Machine::kBiosDataSegment}));
    head += 2;
    if (head == KeyboardBios::kBufferEnd) head = KeyboardBios::kBufferStart;
  }
  return keys;
}

// Drops the waiting keys by moving the head up to the tail, as if the program had read them all.
void EmptyBuffer(Machine& m) {
  AddressSpace& mem = m.memory();
  mem.WriteWord({KeyboardBios::kHead, Machine::kBiosDataSegment},
                mem.ReadWord({KeyboardBios::kTail, Machine::kBiosDataSegment}));
}

// A key as the program reads it, with the virtual time of the read.
struct Read {
  uint64_t at_us;
  uint8_t scan, character;
  friend bool operator==(const Read&, const Read&) = default;
};

// Reads keys with INT 16h AH=00h, as a waiting program does, until the host ends the run.
std::vector<Read> ReadUntilTheEnd(Machine& m, int& status) {
  // INT 16h does not return until there is a key, so the loop ends only by an exception. HostEnd
  // gives the status; any other one passes to the caller.
  std::vector<Read> reads;
  status = -1;
  try {
    while (true) {
      Regs in, out;
      in.ax = 0x0000;
      m.Interrupt(0x16, in, out);
      reads.push_back({m.NowUs(), out.ah(), out.al()});
    }
  } catch (const HostEnd& end) {
    status = end.status;
  }
  return reads;
}

TEST(HeadlessFrontEnd, KeysReachTheBiosBufferAtTheirTimesFromTheFirstRead) {
  // Presses fall at 0, 100, 500 and 600 ms: two ups take 200 ms, the wait adds 300, and S and the
  // full stop follow 100 ms apart.
  HeadlessFrontEnd front_end(Parse("key up 2\nwait 300\ntype S.\n"));
  ScopedPc m({}, &front_end);
  ASSERT_NE(m->Find<KeyboardBios>(), nullptr);

  // Nothing arrives before the program first reads the keyboard, however long it runs.
  m->scheduler().Idle(5'000'000);
  while (m->NowUs() < 5'000'000) m->scheduler().Idle(5'000'000);
  EXPECT_TRUE(BufferedKeys(*m).empty());
  // Until the first read the script has no starting time, so the front end has no event to
  // announce.
  EXPECT_EQ(front_end.NextEventUs(), kNever);

  // Taken before the read, which starts the script's time and delivers the key due at 0 within the
  // call.
  uint64_t t0 = m->NowUs();
  m->scheduler().NoteKeyboardRead();
  EXPECT_THAT(BufferedKeys(*m), testing::ElementsAre(std::pair<uint8_t, uint8_t>{0x48, 0}));
  EmptyBuffer(*m);

  // Each key lands at its time: not a microsecond before, and within one service point after.
  const std::pair<uint64_t, uint8_t> due[] = {{100'000, 0x48}, {500'000, 0x1F}, {600'000, 0x34}};
  for (const auto& [at, scan] : due) {
    while (BufferedKeys(*m).empty()) {
      ASSERT_LT(m->NowUs(), t0 + at) << "no key in time";
      m->scheduler().WaitForInput();
    }
    EXPECT_EQ(m->NowUs(), t0 + at);
    // One entry only: releases fall due in between, but they put nothing in the buffer.
    ASSERT_EQ(BufferedKeys(*m).size(), 1u);
    EXPECT_EQ(BufferedKeys(*m)[0].first, scan);
    EmptyBuffer(*m);
  }
  EXPECT_EQ(BufferedKeys(*m).size(), 0u);
}

TEST(HeadlessFrontEnd, ShiftIsHeldForShiftedCharactersAndPort60SeesMakeAndBreak) {
  HeadlessFrontEnd front_end(Parse("type S\n"));
  ScopedPc m({}, &front_end);
  FarPtr flags{KeyboardBios::kShiftFlags, Machine::kBiosDataSegment};
  m->memory().WriteByte(flags, 0x40);  // Caps Lock, set by the program
  m->scheduler().NoteKeyboardRead();
  // Bit 02h, left Shift, is added to what the program set and not written over it: 40h + 02h =
  // 42h. The release must take away that bit alone.
  EXPECT_EQ(m->memory().ReadByte(flags), 0x42);
  EXPECT_EQ(m->PortIn(0x60), 0x1F);
  while (m->NowUs() < 60'000) m->scheduler().Idle();
  EXPECT_EQ(m->memory().ReadByte(flags), 0x40);
  // The release comes 50 ms after the press, so at 60 ms it is done. The break code is the make
  // code with the top bit set: 1Fh + 80h = 9Fh.
  EXPECT_EQ(m->PortIn(0x60), 0x9F);
}

TEST(HeadlessFrontEnd, SpentScriptEndsAWaitingProgramAfterTenSeconds) {
  for (std::string text : {"", "key a\nwait 500\n"}) {
    SCOPED_TRACE(text);
    HeadlessFrontEnd front_end(Parse(text));
    ScopedPc m({}, &front_end);
    m->scheduler().Idle(1000);  // the program starts some time before its first read
    uint64_t t0 = m->NowUs();
    testing::internal::CaptureStderr();
    int status = 0;
    std::vector<Read> reads = ReadUntilTheEnd(*m, status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "input script ended\n");
    EXPECT_EQ(status, 3);
    // The ten seconds run from the end of the script, counted from the first read: nothing for the
    // empty one, 100 ms for the key and 500 for the wait in the other.
    uint64_t end = t0 + (text.empty() ? 0 : 600'000) + 10'000'000;
    EXPECT_GE(m->NowUs(), end);
    EXPECT_LE(m->NowUs(), end + 100);  // the poll that found nothing
    EXPECT_EQ(reads.size(), text.empty() ? 0u : 1u);
  }
}

TEST(HeadlessFrontEnd, IdenticalScriptsGiveIdenticalRuns) {
  const char* text = "key up 3\nwait 120\ntype Hello, world!\nkey esc 2\nmouse 3 4\nkey f1\n";
  // Each run gets a machine and a front end of its own. The reads carry their virtual times and
  // are compared with them, so a key that came at another microsecond makes the runs differ.
  auto run = [&] {
    HeadlessFrontEnd front_end(Parse(text));
    ScopedPc m({}, &front_end);
    m->scheduler().Idle(777);
    int status = 0;
    testing::internal::CaptureStderr();
    std::vector<Read> reads = ReadUntilTheEnd(*m, status);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 3);
    return reads;
  };
  std::vector<Read> first = run();
  // Three ups, 13 characters of text, two escs and f1; the mouse command gives no key.
  EXPECT_EQ(first.size(), 3u + 13u + 2u + 1u);
  EXPECT_EQ(first, run());
}

TEST(HeadlessFrontEnd, MouseCommandsReachTheDriver) {
  HeadlessFrontEnd front_end(Parse("mouse 100 50 1\nwait 10\nmouse 200 60\n"));
  ScopedPc m({}, &front_end);
  MouseDriver* mouse = m->Find<MouseDriver>();
  ASSERT_NE(mouse, nullptr);
  m->scheduler().NoteKeyboardRead();
  EXPECT_EQ(mouse->state().x, 100);
  EXPECT_EQ(mouse->state().y, 50);
  EXPECT_EQ(mouse->state().buttons, 1);
  while (m->NowUs() < 10'000) m->scheduler().Idle();
  EXPECT_EQ(mouse->state().x, 200);
  // The second command names no buttons, which means none are held.
  EXPECT_EQ(mouse->state().buttons, 0);
}

TEST(HeadlessFrontEnd, ConsoleTextAndBell) {
  HeadlessFrontEnd front_end;
  testing::internal::CaptureStdout();
  front_end.ConsoleText("Hit any key");
  front_end.ConsoleText(" to return\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hit any key to return\r\n");
  front_end.Bell();
  EXPECT_EQ(front_end.bells(), 1u);
}

// A screen of two by two pixels.
class FakeDisplay : public Display {
 public:
  void RenderInto(ScreenImage& image) const override {
    // Three bytes per pixel, red, green and blue; the four pixels differ, so a swapped row, column
    // or channel would show.
    image = {2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7}};
  }
  uint64_t Generation() const override { return 1; }
  bool GraphicsModeSeen() const override { return true; }
};

class SnapTest : public testing::Test {
 protected:
  support::TempDir dir_;
};

TEST_F(SnapTest, WritesTheShownScreenWhenItsTimeComes) {
  fs::path file = dir_ / "a.png";
  HeadlessFrontEnd front_end(Parse("key a\nsnap " + file.string() + "\n"));
  ScopedPc m({}, &front_end);
  FakeDisplay display;
  m->SetDisplay(&display);
  m->scheduler().NoteKeyboardRead();
  // At time 0 only the key press is due; the key takes 100 ms, and the snap comes after it.
  EXPECT_FALSE(fs::exists(file));
  while (m->NowUs() < 100'000) m->scheduler().Idle();
  ASSERT_TRUE(fs::exists(file));

  png_image png;
  // libpng wants the structure zeroed and the version set before the first call. Reading the
  // header fills in size and format, so RGB is chosen after it and before the buffer size is
  // worked out from it.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str()));
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(png.width, 2u);
  EXPECT_EQ(png.height, 2u);
  EXPECT_EQ(rgb, display.Render().rgb);
}

TEST_F(SnapTest, WithoutAScreenNothingIsWrittenAndTheRunGoesOn) {
  fs::path file = dir_ / "b.png";
  HeadlessFrontEnd front_end(Parse("snap " + file.string() + "\n"));
  ScopedPc m({}, &front_end);
  m->SetDisplay(nullptr);
  testing::internal::CaptureStderr();
  m->scheduler().NoteKeyboardRead();
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("nothing written"));
  EXPECT_FALSE(fs::exists(file));
}

// A script comes with a bug report from anyone: its snaps replace nothing but PNG files and
// never write through a link. Either is a message, and the run goes on.
TEST_F(SnapTest, OnlyAPngIsReplacedAndNoLinkIsWrittenThrough) {
  // The 8-byte PNG signature and three more bytes: enough to count as a PNG, though it holds no
  // picture.
  const std::string kPng("\x89PNG\r\n\x1A\nold", 11);
  support::TempDir outside;
  outside.Write("notes.txt", "my notes");
  outside.Write("old.png", kPng);
  dir_.Write("notes.txt", "my notes");
  dir_.Write("short", "\x89P");
  dir_.Write("old.png", kPng);
  fs::create_symlink(outside / "notes.txt", dir_ / "link.png");
  fs::create_symlink(outside / "old.png", dir_ / "png-link.png");
  // A hard link is not refused as a link, being a second name of the same file. The snap must give
  // the name a new file and not write into the old one, or the copy outside would change.
  fs::create_hard_link(outside / "old.png", dir_ / "other-name.png");
  // The last name does not exist yet, so the directory ends with seven entries: the six made above
  // and new.png.
  struct Case {
    const char* file;
    bool written;
  } cases[] = {{"notes.txt", false}, {"short", false},          {"link.png", false},
               {"png-link.png", false}, {"old.png", true},      {"other-name.png", true},
               {"new.png", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = dir_ / c.file;
    HeadlessFrontEnd front_end(Parse("snap " + file.string() + "\n"));
    ScopedPc m({}, &front_end);
    FakeDisplay display;
    m->SetDisplay(&display);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(m->scheduler().NoteKeyboardRead());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string bytes = dir_.Read(c.file);
    // A real picture is longer than the 11 bytes of kPng and begins with the same 8, so this tells
    // a new file from one left alone.
    EXPECT_EQ(bytes.size() > kPng.size() && bytes.starts_with(kPng.substr(0, 8)), c.written);
    if (!c.written) {
      EXPECT_THAT(err, HasSubstr("nothing written"));
    }
  }
  EXPECT_EQ(outside.Read("notes.txt"), "my notes");
  EXPECT_EQ(outside.Read("old.png"), kPng);  // its other name now has a picture of its own
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
  EXPECT_EQ(dir_.Read("notes.txt"), "my notes");
  // No temporary file is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 7);
}

TEST_F(SnapTest, AFileThatCannotBeWrittenEndsTheRun) {
  // The directory is missing, which is a failure to write and not a refusal, so it ends the run
  // with status 1 where the cases above went on.
  fs::path file = dir_ / "missing" / "c.png";
  HeadlessFrontEnd front_end(Parse("snap " + file.string() + "\n"));
  ScopedPc m({}, &front_end);
  FakeDisplay display;
  m->SetDisplay(&display);
  testing::internal::CaptureStderr();
  // Stays 0 if nothing is thrown, so the check for 1 also proves that the run was ended.
  int status = 0;
  try {
    m->scheduler().NoteKeyboardRead();
  } catch (const HostEnd& end) {
    status = end.status;
  }
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(file.string()));
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace platform
