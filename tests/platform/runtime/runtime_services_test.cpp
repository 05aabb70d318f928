/*
 * Exercises the runtime's console, file, command-line and timer services on an emulated PC, with a
 * temporary directory as the DOS disk and a fake front end that collects console text and supplies
 * keys. A runtime error ends the program instead of returning, so failing steps run inside
 * FatalReport, which takes the exit code and hands back the console text to compare with Report.
 * Files are known by number, and a read or write continues where the last call left the position.
 * Some tests install their own INT 21h handler to make DOS fail in a chosen way.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/pc.h"
#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "support/fake_front_end.h"
#include "support/pc_rig.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class RuntimeServices : public testing::Test {
 protected:
  // The fatal report waits for a key: every wait is answered with Enter.
  RuntimeServices() : machine_(Config(dir_), &front_end_) {
    machine_->AttachProbe();
    front_end_.enter_when_spent = true;
    // The count is taken while the console is still empty, so mode sets made after the first text
    // are not in it. FatalReport clears the console, which arms this again for each report.
    front_end_.on_text = [this](std::string_view) {
      if (front_end_.console.empty()) {
        text_mode_sets_before_text_ = CurrentMachine().CallsAx(0x10, 0x0003);
      }
    };
  }

  static MachineConfig Config(const support::TempDir& dir) {
    MachineConfig config;
    config.dos_dir = dir.path();
    return config;
  }

  // Runs `step`, which must end the program through the fatal report; returns the report's
  // console text.
  std::string FatalReport(const std::function<void()>& step) {
    front_end_.console.clear();
    std::optional<int> code = support::ExitCodeOf(step);
    if (!code) {
      // ASSERT macros return void and cannot be used in a function that returns a string.
      ADD_FAILURE() << "the program did not end";
      return "";
    }
    EXPECT_EQ(*code, 1);
    return front_end_.console;
  }
  static std::string Report(std::string_view error) {
    return std::string(error) + "\r\nHit any key to return to system\r\n";
  }

  // The order of these members matters: the machine is built from the directory's path and the
  // front end's address, so both must exist before it and outlive it.
  support::TempDir dir_;
  support::FakeFrontEnd front_end_;
  uint64_t text_mode_sets_before_text_ = 0;  // text-mode sets made when the console began
  ScopedPc machine_;
};

TEST_F(RuntimeServices, FatalReportRestoresTextModePrintsAndWaitsForAKey) {
  // Something the program drew in: the report must still be readable.
  Regs in, out;
  // INT 10h function 00h with mode 12h, a graphics mode.
  in.ax = 0x0012;
  Interrupt(0x10, in, out);
  uint64_t before = machine_->NowUs();

  EXPECT_EQ(FatalReport([] { FatalRuntimeError(RuntimeError::kOutOfData); }),
            Report("Out of DATA"));
  // Exactly one switch to text mode, and before the first character; a switch after printing would
  // leave this at 0.
  EXPECT_EQ(text_mode_sets_before_text_, 1u);
  EXPECT_EQ(front_end_.waits, 1);
  EXPECT_EQ(machine_->CallsAh(0x16, 0x00), 1u);
  EXPECT_GT(machine_->NowUs(), before);
  // The key that ended the wait was taken.
  in = Regs{};
  // INT 16h function 01h only looks for a key; the zero flag set means none is left in the buffer.
  in.set_ah(0x01);
  Interrupt(0x16, in, out);
  EXPECT_TRUE(out.zero());
}

TEST_F(RuntimeServices, AFailureStaysOneWhenTheHostEndsItsWait) {
  // The window closed (or a signal came) while "Hit any key" waited: status 0 from the host.
  front_end_.on_wait = [](Machine&) { throw HostEnd{0}; };
  try {
    FatalRuntimeError(RuntimeError::kFileNotFound);
    FAIL() << "the report went on";
  } catch (const HostEnd& end) {
    // The host's 0 must not pass for success once the program has failed, so it becomes 1. A
    // status that is not zero, like the 3 below, is kept.
    EXPECT_EQ(end.status, 1);
  }
  // The script ran out: the host's own status stays.
  front_end_.on_wait = [](Machine&) { throw HostEnd{3}; };
  try {
    WaitForKeyAfterFailure(1);
    FAIL() << "the wait went on";
  } catch (const HostEnd& end) {
    EXPECT_EQ(end.status, 3);
  }
}

TEST_F(RuntimeServices, FatalReportTexts) {
  const std::pair<RuntimeError, const char*> texts[] = {
      {RuntimeError::kFileNotFound, "File not found"},
      {RuntimeError::kInputPastEnd, "Input past end of file"},
      {RuntimeError::kDiskFull, "Disk full"},
      {RuntimeError::kBadFileName, "Bad file name"},
      {RuntimeError::kIllegalFunctionCall, "Illegal function call"},
      {RuntimeError::kOutOfMemory, "Out of memory"},
      {RuntimeError::kOutOfData, "Out of DATA"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(RuntimeErrorText(error), text);
}

TEST_F(RuntimeServices, ConsoleLinesEndWithCrLf) {
  PrintText("Oh, yes hilarious. You failure");
  PrintLine("");
  PrintLine("Press owt to return to system");
  EXPECT_EQ(front_end_.console,
            "Oh, yes hilarious. You failure\r\nPress owt to return to system\r\n");
}

TEST_F(RuntimeServices, LevelFileReadsLineByLineAcrossBufferEnds) {
  // 676 lines of three bytes: some CR LF pairs straddle the ends of the read buffer.
  std::string text;
  // With a 512-byte buffer, 170 lines fill bytes 0 to 509, the next digit is byte 510 and its CR
  // byte 511, so the LF comes from the following read.
  for (int k = 0; k < 676; ++k) text += std::to_string(k % 7) + "\r\n";
  dir_.Write("Maze0.VAD", text);

  int16_t f = FreeFile();
  // The case differs from the name on the host's disk, since DOS names ignore case.
  OpenFile(f, "MAZE0.vad", FileMode::kInput);
  std::array<std::array<int16_t, 26>, 26> cells{};
  for (int k = 0; k < 676; ++k) cells[k / 26][k % 26] = nearest(ReadNumber(ReadLine(f)));
  EXPECT_EQ(cells[1][0], 5);
  EXPECT_EQ(cells[0][1], 1);
  EXPECT_EQ(cells[25][25], (26 * 25 + 25) % 7);
  EXPECT_TRUE(AtEndOfFile(f));
  EXPECT_EQ(FatalReport([f] { ReadLine(f); }), Report("Input past end of file"));
}

TEST_F(RuntimeServices, LinesEndAtCrLfCrOrLf) {
  dir_.Write("lines.txt", "12abc\r\n\r\n2.5\n3.5\r\rlast");
  int16_t f = FreeFile();
  OpenFile(f, "lines.txt", FileMode::kInput);
  std::vector<std::string> lines;
  while (!AtEndOfFile(f)) lines.push_back(ReadLine(f));
  // Two CRs in a row are two line ends with an empty line between them, and the last line counts
  // although nothing ends it.
  EXPECT_EQ(lines, (std::vector<std::string>{"12abc", "", "2.5", "3.5", "", "last"}));
  CloseFile(f);
}

TEST_F(RuntimeServices, ALinePrefixIsTheLinesStartReadWithTheSameLineEndsAndTime) {
  // Lines longer than what is kept, their ends at and across ends of the 512-byte read buffer.
  const std::string long_line = "-12.5" + std::string(5000, '7');
  const std::string to_buffer_end = "42" + std::string(509, ' ');  // its CR is byte 511
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"CR LF", long_line + "\r\n3\r\n"},
      {"CR", long_line + "\r3\r"},
      {"LF", long_line + "\n3\n"},
      {"CR LF across the buffer's end", to_buffer_end + "\r\n3\r\n"},
      {"CR at the buffer's end, no LF", to_buffer_end + "\r3"},
      {"the end of the file", "3\r\n" + long_line},
      {"empty lines and lines that fit", "\r\n\n\r12345678\r\n1234567\n"},
  };
  constexpr size_t kKeep = 8;
  // Every line of the file by `read`, on a machine of its own, and the emulated time at the end.
  auto read_all = [this](const std::function<std::string(int16_t)>& read) {
    // A new machine for each reading gives both the same starting time, so their end times can be
    // compared. It is the current machine only inside this lambda; file 1 here is not the
    // fixture's file 1.
    support::FakeFrontEnd front_end;
    ScopedPc machine(Config(dir_), &front_end);
    OpenFile(1, "lines.txt", FileMode::kInput);
    std::vector<std::string> lines;
    while (!AtEndOfFile(1)) lines.push_back(read(1));
    CloseFile(1);
    return std::pair(lines, machine->NowUs());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("lines.txt", c.text);
    const auto [whole, whole_us] = read_all(ReadLine);
    const auto [kept, kept_us] = read_all([](int16_t f) { return ReadLinePrefix(f, kKeep); });
    EXPECT_EQ(kept_us, whole_us);  // DOS reads are charged by the byte: all of them are read
    ASSERT_EQ(kept.size(), whole.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], whole[i].substr(0, kKeep)) << i;

    // Read again on the fixture's machine, because FatalReport looks at the fixture's console.
    OpenFile(1, "lines.txt", FileMode::kInput);
    while (!AtEndOfFile(1)) ReadLinePrefix(1, kKeep);
    EXPECT_EQ(FatalReport([] { ReadLinePrefix(1, kKeep); }), Report("Input past end of file"));
    // The number must be free before the next case opens it again.
    CloseFile(1);
  }
}

TEST_F(RuntimeServices, ItemsSkipLeadingBlanksAndEndAtCommaOrLineEnd) {
  dir_.Write("pal.txt", "05  20  63\r\n 20 05  63\r\n  a, b,c\nd");
  int16_t f = FreeFile();
  OpenFile(f, "pal.txt", FileMode::kInput);
  std::vector<std::string> items;
  while (!AtEndOfFile(f)) items.push_back(ReadItem(f));
  // Blanks inside an item are kept, so a row of three numbers without commas is one item.
  EXPECT_EQ(items, (std::vector<std::string>{"05  20  63", "20 05  63", "a", "b", "c", "d"}));
  EXPECT_EQ(FatalReport([f] { ReadItem(f); }), Report("Input past end of file"));
}

TEST_F(RuntimeServices, OutputCreatesOrEmptiesAndBinaryNeverShortens) {
  dir_.Write("out.txt", "an older and longer text");
  int16_t f = FreeFile();
  OpenFile(f, "out.txt", FileMode::kOutput);
  WriteText(f, "05");
  WriteLine(f, "  20");
  CloseFile(f);
  EXPECT_EQ(dir_.Read("out.txt"), "05  20\r\n");

  dir_.Write("shot.bmp", std::string(20, 'x'));
  OpenFile(f, "shot.bmp", FileMode::kBinary);
  EXPECT_EQ(FileLength(f), 20u);
  const std::array<uint8_t, 3> bm = {'B', 'M', 0};
  WriteBytes(f, bm);
  EXPECT_EQ(FilePosition(f), 3u);
  SeekFile(f, 10);
  std::array<uint8_t, 4> got{};
  EXPECT_EQ(ReadBytes(f, got), 4u);
  // Only the first three of the 20 bytes changed. The zero byte is appended by count because a
  // literal would end at it.
  EXPECT_EQ(dir_.Read("shot.bmp"), "BM" + std::string(1, '\0') + std::string(17, 'x'));

  // The zero-length DOS write on the file's handle sets its end, as the screenshot writer does.
  Regs in, out;
  in.set_ah(0x40);
  in.bx = FileHandle(f);
  in.cx = 0;
  Interrupt(0x21, in, out);
  EXPECT_FALSE(out.carry());
  // The seek to 10 and the read of 4 left the position at 14, which becomes the length.
  EXPECT_EQ(FileLength(f), 14u);
  SeekFile(f, 12);
  EXPECT_EQ(ReadBytes(f, got), 2u);  // a read at the end returns what there was
  EXPECT_TRUE(AtEndOfFile(f));
  CloseFile(f);

  OpenFile(f, "new.bin", FileMode::kBinary);
  EXPECT_EQ(FileLength(f), 0u);
  CloseFile(f);
  EXPECT_TRUE(fs::exists(dir_ / "new.bin"));
}

TEST_F(RuntimeServices, BytesMoveBetweenFilesAndProgramMemory) {
  const char dump[] = "\xFD\x00\xA0\x00\x00\x05\x00HELLO";
  // The length is given because the data holds zero bytes, where a plain C string would stop; the
  // literal's own terminator is left out.
  dir_.Write("screen.dat", std::string(dump, sizeof dump - 1));
  std::optional<FarPtr> block = machine_->Allocate(16);
  ASSERT_TRUE(block);
  int16_t f = FreeFile();
  OpenFile(f, "screen.dat", FileMode::kInput);
  std::array<uint8_t, 7> header{};
  EXPECT_EQ(ReadBytes(f, header), 7u);
  EXPECT_EQ(header[5], 5);
  // Of the 12 bytes 7 went to the header, so a request for 16 gets the remaining 5.
  EXPECT_EQ(ReadBytes(f, *block, 16), 5u);
  EXPECT_EQ(machine_->memory().ReadByte(*block + 4), 'O');
  CloseFile(f);

  OpenFile(f, "copy.dat", FileMode::kOutput);
  WriteBytes(f, *block, 5);
  CloseFile(f);
  EXPECT_EQ(dir_.Read("copy.dat"), "HELLO");
}

TEST_F(RuntimeServices, TextReadingThenBytesContinueAtTheSamePlace) {
  dir_.Write("mixed.txt", "first\r\nsecond\r\n");
  int16_t f = FreeFile();
  OpenFile(f, "mixed.txt", FileMode::kBinary);
  EXPECT_EQ(ReadLine(f), "first");
  // Five letters and CR LF: the position is what the program has consumed, not how far the buffer
  // has read ahead.
  EXPECT_EQ(FilePosition(f), 7u);
  std::array<uint8_t, 3> got{};
  ReadBytes(f, got);
  EXPECT_EQ(std::string(got.begin(), got.end()), "sec");
  // Written at byte 10, over the "o" of "second".
  WriteText(f, "!");
  CloseFile(f);
  EXPECT_EQ(dir_.Read("mixed.txt"), "first\r\nsec!nd\r\n");
}

TEST_F(RuntimeServices, FileNumbers) {
  EXPECT_EQ(FreeFile(), 1);
  OpenFile(1, "a.txt", FileMode::kOutput);
  EXPECT_EQ(FreeFile(), 2);
  OpenFile(3, "b.txt", FileMode::kOutput);
  // The lowest unused number is given, so the gap between 1 and 3 comes first.
  EXPECT_EQ(FreeFile(), 2);
  CloseFile(1);
  EXPECT_EQ(FreeFile(), 1);
  EXPECT_EQ(FatalReport([] { OpenFile(3, "c.txt", FileMode::kOutput); }),
            Report("Illegal function call"));
}

TEST_F(RuntimeServices, MisusedFilesAreIllegalFunctionCalls) {
  dir_.Write("in.txt", "x\r\n");
  OpenFile(1, "in.txt", FileMode::kInput);
  EXPECT_EQ(FatalReport([] { WriteText(1, "y"); }), Report("Illegal function call"));
}

TEST_F(RuntimeServices, ReadingAClosedFileIsAnIllegalFunctionCall) {
  EXPECT_EQ(FatalReport([] { ReadLine(2); }), Report("Illegal function call"));
}

TEST_F(RuntimeServices, AMissingFileIsFileNotFound) {
  EXPECT_EQ(FatalReport([] { OpenFile(1, "Maze9.VAD", FileMode::kInput); }),
            Report("File not found"));
}

TEST_F(RuntimeServices, ARefusedNameIsBadFileName) {
  EXPECT_EQ(FatalReport([] { OpenFile(1, "..\\outside.txt", FileMode::kOutput); }),
            Report("Bad file name"));
  // The refusal must come before anything is created above the DOS directory.
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "outside.txt"));
}

TEST_F(RuntimeServices, AnEmptyNameIsBadFileName) {
  EXPECT_EQ(FatalReport([] { OpenFile(1, "", FileMode::kBinary); }), Report("Bad file name"));
}

TEST_F(RuntimeServices, AShortWriteIsDiskFull) {
  // A disk with room for all but the last byte of every write.
  FarPtr dos = machine_->interrupts().GetVector(0x21);
  machine_->interrupts().InstallInterrupt(0x21, [dos](Regs& r) {
    // Handles 0 to 4 are the standard ones and are left alone, so the report can still be printed.
    // A write of no bytes sets the file's end and has nothing to shorten. DOS signals a full disk
    // by a count below the one asked for, without the carry flag.
    if (r.ah() == 0x40 && r.bx > 4 && r.cx > 0) --r.cx;
    CurrentMachine().FarCall(dos, r);
  });
  OpenFile(1, "full.dat", FileMode::kOutput);
  // The text is a write of its own: 7 of its 8 bytes arrive, and the error comes before the line
  // end is tried.
  EXPECT_EQ(FatalReport([] { WriteLine(1, "SShotQBL"); }), Report("Disk full"));
  EXPECT_EQ(dir_.Read("full.dat"), "SShotQB");
}

TEST_F(RuntimeServices, NoMemoryForTheFileBufferIsOutOfMemory) {
  while (machine_->Allocate(4096)) {
  }
  // The file exists, so the failure can only come from the buffer, which is taken from the
  // program's own memory.
  dir_.Write("in.txt", "x\r\n");
  EXPECT_EQ(FatalReport([] { OpenFile(1, "in.txt", FileMode::kInput); }),
            Report("Out of memory"));
}

TEST_F(RuntimeServices, ACommandLineRunsThroughTheInterpreter) {
  // No sibling program is there: the interpreter says so and the program goes on.
  RunCommandLine("Ripplex.exe ABCDEF1234567");
  EXPECT_EQ(front_end_.console, "Bad command or file name\r\n");
  // INT 21h function 4B00h loads and runs a program; here it is called once, for the interpreter.
  EXPECT_EQ(machine_->CallsAx(0x21, 0x4B00), 1u);
}

TEST_F(RuntimeServices, AnInterpreterThatCannotStartIsAnIllegalFunctionCall) {
  machine_->interrupts().InstallInterrupt(0x21, [](Regs& r) {
    if (r.ax == 0x4B00) {
      r.ax = 0x0008;  // insufficient memory for the child
      r.set_carry(true);
      return;
    }
    // This handler replaces DOS altogether, so it must still print characters through function 02h
    // or the report would not reach the console.
    if (r.ah() == 0x02) CurrentMachine().front_end()->ConsoleText(std::string(1, r.dl()));
  });
  EXPECT_EQ(FatalReport([] { RunCommandLine("Ripplex.exe ABCDEF1234567"); }),
            Report("Illegal function call"));
}

TEST_F(RuntimeServices, ACommandLineTooLongForATailIsAnIllegalFunctionCall) {
  // A DOS command tail holds 126 characters, so these 124 would fit alone; what is added to pass
  // them to the interpreter takes them over the limit.
  EXPECT_EQ(FatalReport([] { RunCommandLine(std::string(124, 'x')); }),
            Report("Illegal function call"));
}

TEST_F(RuntimeServices, TheTimerEventComesOnceASecondWhileEnabled) {
  int ticks = 0;
  SetTimerEvent([&ticks] { ++ticks; });
  EnableTimerEvent(true);
  // One Idle call may return before the given time, so it is repeated until the clock gets there.
  auto run_until = [this](uint64_t us) {
    while (machine_->NowUs() < us) machine_->scheduler().Idle(us);
  };
  uint64_t start = machine_->NowUs();
  // Two and a half seconds hold the events at 1 s and 2 s; the half keeps the check away from the
  // moment of an event.
  run_until(start + 2'500'000);
  EXPECT_EQ(ticks, 2);
  EnableTimerEvent(false);
  run_until(start + 4'500'000);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
}  // namespace platform
