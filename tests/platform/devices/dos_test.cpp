#include "platform/devices/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/pc.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    MachineConfig config;
    config.dos_dir = root_.Subdir("dos");
    config.data_dir = root_.Subdir("data");
    machine_.emplace(config, &front_end_);
    (*machine_)->AttachProbe();
    scratch_ = *(*machine_)->Allocate(0x1000);
  }

  fs::path Dir(const char* name) const { return root_ / name; }

  // INT 21h with DS:DX at `text` (copied into conventional memory, NUL-terminated).
  Regs Call(uint16_t ax, std::string_view text = {}, Regs in = {}) {
    (*machine_)->memory().CopyIn(scratch_, text.data(), static_cast<uint32_t>(text.size()));
    (*machine_)->memory().WriteByte(scratch_ + static_cast<uint32_t>(text.size()), 0);
    in.ax = ax;
    in.ds = scratch_.segment;
    in.dx = scratch_.offset;
    Regs out;
    Interrupt(0x21, in, out);
    return out;
  }
  Regs Open(std::string_view name, uint8_t access) { return Call(0x3D00 | access, name); }
  Regs Create(std::string_view name) { return Call(0x3C00, name); }
  Regs WriteHandle(uint16_t handle, std::string_view data) {
    Regs in;
    in.bx = handle;
    in.cx = static_cast<uint16_t>(data.size());
    return Call(0x4000, data, in);
  }
  std::string ReadHandle(uint16_t handle, uint16_t count) {
    Regs in;
    in.bx = handle;
    in.cx = count;
    Regs out = Call(0x3F00, {}, in);
    EXPECT_FALSE(out.carry());
    std::string data(out.ax, '\0');
    (*machine_)->memory().CopyOut(scratch_, data.data(), out.ax);
    return data;
  }
  uint32_t Seek(uint16_t handle, uint8_t method, int32_t distance) {
    Regs in;
    in.bx = handle;
    in.cx = static_cast<uint16_t>(static_cast<uint32_t>(distance) >> 16);
    in.dx = static_cast<uint16_t>(distance);
    in.ax = static_cast<uint16_t>(0x4200 | method);
    Regs out;
    Interrupt(0x21, in, out);
    EXPECT_FALSE(out.carry());
    return uint32_t{out.dx} << 16 | out.ax;
  }
  void Close(uint16_t handle) {
    Regs in;
    in.bx = handle;
    EXPECT_FALSE(Call(0x3E00, {}, in).carry());
  }
  // 4B00h as the runtime issues it: the interpreter's name and a tail with "/C".
  Regs Exec(std::string_view program, std::string_view tail) {
    AddressSpace& memory = (*machine_)->memory();
    FarPtr block = scratch_ + 0x200;
    FarPtr tail_at = scratch_ + 0x300;
    memory.WriteWord(block, 0);
    memory.WriteDword(block + 2, tail_at.Packed());
    memory.WriteByte(tail_at, static_cast<uint8_t>(tail.size()));
    memory.CopyIn(tail_at + 1, tail.data(), static_cast<uint32_t>(tail.size()));
    memory.WriteByte(tail_at + 1 + static_cast<uint32_t>(tail.size()), '\r');
    Regs in;
    in.es = block.segment;
    in.bx = block.offset;
    return Call(0x4B00, program, in);
  }

  support::FakeFrontEnd front_end_;
  support::TempDir root_;
  std::optional<ScopedPc> machine_;
  FarPtr scratch_;
};

TEST_F(DosTest, FilesByHandleWithSeekLengthAndTheTruncatingZeroLengthWrite) {
  Regs r = Create("OUT.BIN");
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax;
  EXPECT_EQ(h, 5);  // the first handle after the five standard devices
  r = WriteHandle(h, "0123456789");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 10);
  EXPECT_EQ(Seek(h, 2, 0), 10u);  // the length
  EXPECT_EQ(Seek(h, 0, 2), 2u);
  EXPECT_EQ(ReadHandle(h, 3), "234");
  EXPECT_EQ(Seek(h, 1, -4), 1u);
  EXPECT_EQ(ReadHandle(h, 100), "123456789");  // a short read at the end
  EXPECT_EQ(ReadHandle(h, 100), "");

  Seek(h, 0, 4);
  r = WriteHandle(h, "");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(Seek(h, 2, 0), 4u);
  Close(h);
  EXPECT_EQ(root_.Read("dos/OUT.BIN"), "0123");

  // Reopened for reading: the data are there, writing is refused, a seek before the start too.
  h = Open("out.bin", 0).ax;
  EXPECT_EQ(ReadHandle(h, 10), "0123");
  r = WriteHandle(h, "x");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kAccessDenied));
  Regs in;
  in.ax = 0x4201;
  in.bx = h;
  in.cx = 0xFFFF;
  in.dx = 0xFF00;
  Interrupt(0x21, in, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kSeekError));
  Close(h);
  in = {};
  in.bx = h;
  r = Call(0x3E00, {}, in);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kInvalidHandle));
}

// Reads come from what DOS read ahead (64 KB at a time); they must still give the file's bytes
// wherever the reads go, and whatever any handle wrote meanwhile.
TEST_F(DosTest, ReadsGiveTheFilesBytesWhereverTheyGoAndAfterAnyHandleWrote) {
  std::string file(150000, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 % 251);
  root_.Write("dos/BIG.DAT", file);
  const uint16_t reader = Open("BIG.DAT", 0).ax;
  struct Case {
    uint32_t at;
    uint16_t count;
  };
  // Forwards over a read-ahead's end, backwards as a 4-bit picture's rows go, the end, past it.
  for (Case c : {Case{0, 100}, Case{65500, 100}, Case{70000, 4000}, Case{140000, 2000},
                 Case{60000, 4000}, Case{120, 3000}, Case{149000, 4000}, Case{149999, 1},
                 Case{150000, 10}, Case{200000, 10}}) {
    EXPECT_EQ(Seek(reader, 0, static_cast<int32_t>(c.at)), c.at);
    const std::string want = c.at < file.size() ? file.substr(c.at, c.count) : "";
    EXPECT_EQ(ReadHandle(reader, c.count), want) << c.at;
    EXPECT_EQ(Seek(reader, 1, 0), c.at + want.size()) << c.at;
  }

  // Another handle overwrites bytes the reader has read ahead, makes the file longer after the
  // reader found its end, and cuts it (a write of nothing) where the reader stands.
  const uint16_t writer = Open("BIG.DAT", 2).ax;
  Seek(reader, 0, 900);
  ReadHandle(reader, 10);
  Seek(writer, 0, 1000);
  WriteHandle(writer, "changed");
  Seek(reader, 0, 998);
  EXPECT_EQ(ReadHandle(reader, 10), file.substr(998, 2) + "changed" + file.substr(1007, 1));
  Seek(reader, 0, 149990);
  EXPECT_EQ(ReadHandle(reader, 100), file.substr(149990));
  Seek(writer, 2, 0);
  WriteHandle(writer, "more");
  EXPECT_EQ(ReadHandle(reader, 100), "more");
  Seek(reader, 0, 1000);
  ReadHandle(reader, 1);
  Seek(writer, 0, 1003);
  WriteHandle(writer, "");
  EXPECT_EQ(ReadHandle(reader, 100), "ha");
  Close(writer);
  Close(reader);
}

// A write costs the call, then each byte as the disk cache took it and as it was read from the
// program's memory: a screenshot's time on the period PC.
TEST_F(DosTest, AWriteIsChargedItsCallAndEachOfItsBytes) {
  const CostTable& costs = (*machine_)->costs();
  const uint16_t h = Create("cost.bin").ax;
  auto write_us = [&](size_t bytes) {
    const uint64_t before = (*machine_)->NowUs();
    EXPECT_FALSE(WriteHandle(h, std::string(bytes, 'x')).carry());
    return (*machine_)->NowUs() - before;
  };
  write_us(1);  // the first write of a file may cost more on other paths; only the bytes count here
  const uint64_t small = write_us(1000), large = write_us(3000);
  // ram_write: the test's own copy of the bytes into memory is charged as a program's would be.
  EXPECT_EQ((large - small) * kPsPerUs,
            2000 * (costs.dos_byte + costs.ram_read + costs.ram_write));
  EXPECT_GE(small * kPsPerUs, costs.dos_call + costs.dos_transfer + 1000 * costs.dos_byte);
  Close(h);
}

TEST_F(DosTest, HandlesRunOutAfterTheProcessTableIsFull) {
  root_.Write("dos/A.TXT", "a");
  for (int i = 5; i < 20; ++i) EXPECT_EQ(Open("A.TXT", 0).ax, i);
  Regs r = Open("A.TXT", 0);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kTooManyOpenFiles));
  (*machine_)->ReleaseProgramResources();  // the program's end closes its files
  EXPECT_EQ(Open("A.TXT", 0).ax, 5);
}

TEST_F(DosTest, ReadsFallBackToTheDataDirectoryAndWritesStayInTheCurrentOne) {
  root_.Write("data/Maze0.VAD", "shipped");
  root_.Write("data/Maze1.VAD", "shipped 1");
  root_.Write("dos/maze1.vad", "player's own");

  uint16_t h = Open("MAZE0.VAD", 0).ax;
  EXPECT_EQ(ReadHandle(h, 20), "shipped");
  Close(h);
  h = Open("Maze1.VAD", 0).ax;
  EXPECT_EQ(ReadHandle(h, 20), "player's own");  // the current directory wins
  Close(h);

  // Read and write of a shipped file: read from there; the first write goes to a copy of it in
  // the current directory, and nothing reaches the data directory.
  Regs r = Open("maze0.vad", 2);
  ASSERT_FALSE(r.carry());
  h = r.ax;
  EXPECT_EQ(ReadHandle(h, 3), "shi");
  EXPECT_FALSE(fs::exists(Dir("dos") / "maze0.vad"));
  Regs w = WriteHandle(h, "XX");
  EXPECT_FALSE(w.carry());
  EXPECT_EQ(w.ax, 2);
  EXPECT_EQ(ReadHandle(h, 20), "ed");
  Close(h);
  EXPECT_EQ(root_.Read("data/Maze0.VAD"), "shipped");
  EXPECT_EQ(root_.Read("dos/maze0.vad"), "shiXXed");
  ASSERT_EQ(front_end_.files_written.size(), 1u);
  EXPECT_EQ(front_end_.files_written.back(), Dir("dos") / "maze0.vad");
  fs::remove(Dir("dos") / "maze0.vad");

  // The copy is made with the directories on the way; a write of nothing copies too.
  root_.Subdir("data/Pics");
  root_.Write("data/Pics/Cat.PCX", "a cat");
  h = Open("PICS\\CAT.PCX", 2).ax;
  Seek(h, 0, 2);
  EXPECT_FALSE(WriteHandle(h, "").carry());
  Close(h);
  EXPECT_EQ(root_.Read("dos/PICS/CAT.PCX"), "a ");
  EXPECT_EQ(root_.Read("data/Pics/Cat.PCX"), "a cat");
  EXPECT_TRUE(Open("maze0.vad", 1).carry());  // write only: no fallback

  h = Create("maze0.vad").ax;
  WriteHandle(h, "new");
  Close(h);
  EXPECT_EQ(root_.Read("data/Maze0.VAD"), "shipped");
  EXPECT_EQ(root_.Read("dos/maze0.vad"), "new");
  h = Open("MAZE0.vad", 0).ax;
  EXPECT_EQ(ReadHandle(h, 20), "new");
  Close(h);
}

TEST_F(DosTest, NamesMatchWithoutRegardToCaseAndMayNameSubdirectories) {
  root_.Write("dos/SShotQBL.bmp", "old picture, long");
  root_.Subdir("dos/Pics");
  root_.Write("dos/Pics/Cat.PCX", "cat");

  uint16_t h = Create("sshotqbl.BMP").ax;  // replaces the file, does not add a second one
  WriteHandle(h, "new");
  Close(h);
  EXPECT_EQ(root_.Read("dos/SShotQBL.bmp"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir("dos")), fs::directory_iterator()), 2);

  for (const char* name : {"PICS\\CAT.PCX", "c:pics/cat.pcx", ".\\Pics\\.\\cat.pcx"}) {
    Regs r = Open(name, 0);
    ASSERT_FALSE(r.carry()) << name;
    EXPECT_EQ(ReadHandle(r.ax, 10), "cat") << name;
    Close(r.ax);
  }
  Regs r = Open("PICS", 0);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kAccessDenied));
  r = Open("NOPE\\CAT.PCX", 0);
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kPathNotFound));
}

TEST_F(DosTest, OfSeveralSpellingsTheExactOneWinsElseTheFirstInByteOrder) {
  for (const char* file : {"Noise.bmp", "noise.bmp", "Flat.pcx", "FLAT.PCX", "flat.PCX"}) {
    root_.Write(std::string("dos/") + file, file);
  }
  for (auto [name, file] : {std::pair{"noise.bmp", "noise.bmp"}, {"NOISE.BMP", "Noise.bmp"},
                            {"Flat.pcx", "Flat.pcx"}, {"flat.pcx", "FLAT.PCX"},
                            {"FLAT.pcx", "FLAT.PCX"}}) {
    Regs r = Open(name, 0);
    ASSERT_FALSE(r.carry()) << name;
    EXPECT_EQ(ReadHandle(r.ax, 20), file) << name;
    Close(r.ax);
  }
}

TEST_F(DosTest, NamesThatWouldLeaveTheDirectoriesAreRefused) {
  root_.Write("secret", "outside");
  root_.Write("dos/in.txt", "inside");
  for (const char* name : {"..\\secret", "../secret", "\\secret", "/etc/passwd", "D:in.txt",
                           "c:\\in.txt", "pics\\..\\..\\secret", "in.txt\\", "a\\\\b", "", "C:",
                           "IN?.TXT", "*.TXT", "A|B"}) {
    for (uint16_t ax : {0x3D00, 0x3D02, 0x3C00}) {
      Regs r = Call(ax, name);
      EXPECT_TRUE(r.carry()) << name;
      EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kPathNotFound)) << name << ' ' << ax;
    }
  }
  EXPECT_EQ(root_.Read("secret"), "outside");
  EXPECT_FALSE(fs::exists(Dir("dos") / "A|B"));
}

TEST_F(DosTest, LinksAreFollowedOnlyToWhereTheyLeadInsideTheDrive) {
  const uint16_t kDenied = static_cast<uint16_t>(DosError::kAccessDenied);
  root_.Write("outside.txt", "keep");
  fs::create_directory(root_ / "elsewhere");
  fs::create_symlink(root_ / "outside.txt", Dir("dos") / "SShotQBL.bmp");
  fs::create_symlink(root_ / "nowhere" / "x.bmp", Dir("dos") / "new.bmp");  // dangling
  fs::create_symlink(root_ / "elsewhere", Dir("dos") / "sub");
  fs::create_symlink(root_ / "outside.txt", Dir("data") / "LEVEL.VAD");
  struct Case {
    const char* name;
    bool create;
  } refused[] = {
      {"sshotqbl.BMP", true}, {"SSHOTQBL.BMP", false}, {"NEW.BMP", true},
      {"new.bmp", false},     {"SUB\\X.TXT", true},    {"level.vad", false},
  };
  for (const Case& c : refused) {
    Regs r = c.create ? Create(c.name) : Open(c.name, 2);
    EXPECT_TRUE(r.carry()) << c.name;
    EXPECT_EQ(r.ax, kDenied) << c.name;
  }
  EXPECT_EQ(root_.Read("outside.txt"), "keep");
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));

  // A link that stays inside leads to its file, for reading and writing.
  root_.Write("dos/real.txt", "inside");
  fs::create_symlink(Dir("dos") / "real.txt", Dir("dos") / "alias.txt");
  Regs r = Open("ALIAS.TXT", 0);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(ReadHandle(r.ax, 10), "inside");
  Close(r.ax);
  r = Create("alias.txt");
  ASSERT_FALSE(r.carry());
  EXPECT_FALSE(WriteHandle(r.ax, "new").carry());
  Close(r.ax);
  EXPECT_EQ(root_.Read("dos/real.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(Dir("dos") / "alias.txt"));

  // Relative links, through directories and down again, as far as they stay inside.
  root_.Subdir("dos/Pics");
  root_.Write("dos/Pics/cat.pcx", "cat");
  fs::create_symlink("Pics", Dir("dos") / "pictures");
  fs::create_symlink("../real.txt", Dir("dos") / "Pics" / "up.txt");
  fs::create_symlink("../../outside.txt", Dir("dos") / "Pics" / "out.txt");
  fs::create_symlink("loop", Dir("dos") / "loop");
  for (auto [name, text] : {std::pair{"PICTURES\\CAT.PCX", "cat"}, {"pictures/UP.TXT", "new"}}) {
    r = Open(name, 0);
    ASSERT_FALSE(r.carry()) << name;
    EXPECT_EQ(ReadHandle(r.ax, 10), text) << name;
    Close(r.ax);
  }
  for (const char* name : {"pics\\out.txt", "pictures\\out.txt", "LOOP"}) {
    r = Open(name, 0);
    EXPECT_TRUE(r.carry()) << name;
    EXPECT_EQ(r.ax, kDenied) << name;
  }
}

TEST_F(DosTest, AFileWithOtherNamesIsReadButNotWritten) {
  root_.Write("outside.bmp", "keep");
  fs::create_hard_link(root_ / "outside.bmp", Dir("dos") / "SShotQBL.bmp");
  ::testing::internal::CaptureStderr();
  for (uint16_t ax : {0x3C00, 0x3D01, 0x3D02}) {
    Regs r = Call(ax, "sshotqbl.bmp");
    EXPECT_TRUE(r.carry()) << ax;
    EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kAccessDenied)) << ax;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"sshotqbl.bmp\" cannot be opened for writing: it has other names"),
            std::string::npos)
      << err;
  Regs r = Open("SShotQBL.bmp", 0);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(ReadHandle(r.ax, 10), "keep");
  Close(r.ax);
  EXPECT_EQ(root_.Read("outside.bmp"), "keep");
}

// Someone swaps a directory of the name for a link out, back and forth, while the program opens
// the name: whatever the moment, the file opened is the one inside, or none.
TEST_F(DosTest, ADirectorySwappedForALinkMeanwhileNeverLeadsOut) {
  root_.Subdir("outside");
  root_.Subdir("dos/sub");
  root_.Write("outside/pic.bmp", "outside");
  root_.Write("outside/victim.bmp", "keep");
  root_.Write("dos/sub/pic.bmp", "inside");
  fs::create_symlink(root_ / "outside", Dir("dos") / "swap");
  std::atomic<bool> done = false;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    const std::string sub = (Dir("dos") / "sub").string(), swap = (Dir("dos") / "swap").string();
    while (!done) {
      ASSERT_EQ(::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
      ++swaps;
    }
  });
  int inside = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < until; ++i) {
    Regs r = Open("SUB\\PIC.BMP", 0);
    if (!r.carry()) {
      EXPECT_EQ(ReadHandle(r.ax, 10), "inside");
      Close(r.ax);
      ++inside;
    }
    r = Create("sub\\victim.bmp");
    if (!r.carry()) Close(r.ax);
  }
  done = true;
  swapper.join();
  EXPECT_GT(swaps, 100);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(root_.Read("outside/pic.bmp"), "outside");
  EXPECT_EQ(root_.Read("outside/victim.bmp"), "keep");
}

TEST_F(DosTest, PipesAndSocketsAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((Dir("dos") / "MAZE0.VAD").c_str(), 0600), 0);
  for (uint8_t access : {0, 1, 2}) {
    Regs r = Open("maze0.vad", access);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kAccessDenied));
  }
  EXPECT_TRUE(Create("MAZE0.VAD").carry());
  EXPECT_TRUE(fs::is_fifo(Dir("dos") / "MAZE0.VAD"));
}

TEST_F(DosTest, DeviceNamesAreDevicesWithOrWithoutAnExtension) {
  for (const char* name : {"NUL", "nul.txt", "Prn", "AUX.DAT", "LPT1", "COM2.X"}) {
    Regs r = Create(name);
    ASSERT_FALSE(r.carry()) << name;
    Regs w = WriteHandle(r.ax, "gone");
    EXPECT_FALSE(w.carry()) << name;
    EXPECT_EQ(w.ax, 4) << name;  // written, to nothing
    Close(r.ax);
    r = Open(name, 0);
    ASSERT_FALSE(r.carry()) << name;
    EXPECT_EQ(ReadHandle(r.ax, 10), "") << name;  // ends at once
    Close(r.ax);
  }
  for (const char* name : {"CON", "con.txt"}) {
    Regs r = Open(name, 1);
    ASSERT_FALSE(r.carry()) << name;
    EXPECT_FALSE(WriteHandle(r.ax, "hi").carry());
    Close(r.ax);
  }
  EXPECT_EQ(front_end_.console, "hihi");
  EXPECT_TRUE(fs::is_empty(Dir("dos")));  // no host file of any of those names
}

TEST_F(DosTest, MissingFileIsNotFoundAndStderrListsTheDirectoriesSearched) {
  ::testing::internal::CaptureStderr();
  Regs r = Open("MAZE7.VAD", 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kFileNotFound));
  EXPECT_NE(err.find("MAZE7.VAD"), std::string::npos) << err;
  EXPECT_NE(err.find((Dir("dos")).string()), std::string::npos) << err;
  EXPECT_NE(err.find((Dir("data")).string()), std::string::npos) << err;

  // A name's control bytes are shown, not sent to the terminal.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(Open("MAZE\x1b[2J.VAD", 0).carry());
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"MAZE\\x1b[2J.VAD\" not found"), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
}

TEST_F(DosTest, VectorsCanBeQueriedAndSet) {
  (*machine_)->interrupts().SetVector(0x67, {0x1234, 0xABCD});
  Regs r = Call(0x3567);
  EXPECT_EQ(r.es, 0xABCD);
  EXPECT_EQ(r.bx, 0x1234);
  Regs in;
  in.ds = 0x2000;
  in.dx = 0x0010;
  in.ax = 0x2560;
  Interrupt(0x21, in, r);
  EXPECT_EQ((*machine_)->interrupts().GetVector(0x60), (FarPtr{0x0010, 0x2000}));
}

TEST_F(DosTest, ConsoleTextGoesToTheTeletypeAndTheFrontEndAndTheBellRings) {
  Call(0x0900, "Hi\a there$ not this");
  Regs in, out;
  in.ax = 0x0200;
  in.dx = 'Z';
  Interrupt(0x21, in, out);
  in = {};
  in.bx = 1;
  in.cx = 4;
  Call(0x4000, "ok\r\n", in);
  EXPECT_EQ(front_end_.console, "Hi there" "Z" "ok\r\n");
  EXPECT_EQ(front_end_.bells, 1);
  EXPECT_EQ((*machine_)->CallsAx(0x10, 0x0E48), 1u);  // 'H' through INT 10h AH = 0Eh
  EXPECT_EQ((*machine_)->CallsAx(0x10, 0x0E07), 0u);  // the bell draws nothing
  EXPECT_EQ((*machine_)->CallsAh(0x10, 0x0E), 13u);
}

TEST_F(DosTest, ConsoleReadReturnsAnEchoedLine) {
  KeyboardBios& keyboard = *(*machine_)->Find<KeyboardBios>();
  for (char c : std::string("hx\bi\r")) keyboard.PushKey(0, static_cast<uint8_t>(c));
  EXPECT_EQ(ReadHandle(0, 3), "hi\r");
  EXPECT_EQ(ReadHandle(0, 3), "\n");
  EXPECT_EQ(front_end_.console, "hx\b \bi\r\n");
}

TEST_F(DosTest, ProgramEndCarriesTheExitCode) {
  try {
    Call(0x4C03);
    FAIL() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 3);
  }
}

TEST_F(DosTest, CommandLineOfAMissingProgramPrintsBadCommand) {
  Regs r = Exec("COMMAND.COM", "/C Ripplex.exe TOKEN");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(front_end_.console, "Bad command or file name\r\n");
}

TEST_F(DosTest, ProgramsOfThisSystemRunAsChildrenOnTheSameMachine) {
  Machine& machine = **machine_;
  Dos& dos = *machine.Find<Dos>();
  std::vector<std::string> runs;
  dos.SetProgramRunner([&](std::string_view name, std::string_view tail) -> std::optional<int> {
    if (name != "ripplex") return std::nullopt;
    runs.push_back(std::string(tail));
    EXPECT_EQ(&CurrentMachine(), &machine);
    EXPECT_EQ(machine.programs().Depth(), 1);
    // What the child leaves behind goes when it ends.
    EXPECT_FALSE(Call(0x3C00, "LEFT.TXT").carry());
    EXPECT_TRUE(machine.Allocate(0x8000));
    return 5;
  });
  const uint32_t free_before = machine.arena().LargestFreeBytes();

  Regs r = Exec("C:\\COMMAND.COM", " /c Ripplex.exe  RIPPLE7X2Q9K4  two");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(Call(0x4D00).ax, 0);  // the interpreter's own code
  r = Exec("RIPPLEX.EXE", "x");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(Call(0x4D00).ax, 5);
  EXPECT_EQ(runs, (std::vector<std::string>{"RIPPLE7X2Q9K4 two", "x"}));
  EXPECT_EQ(machine.programs().Depth(), 0);
  EXPECT_EQ(machine.arena().LargestFreeBytes(), free_before);
  // The child's file was handle 5, the first after the standard ones: it is free again.
  Regs created = Call(0x3C00, "NEXT.TXT");
  EXPECT_EQ(created.ax, 5);

  // Any other name is no program of this system.
  r = Exec("COMMAND.COM", "/C bash -c true");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(front_end_.console, "Bad command or file name\r\n");
  r = Exec("/bin/sh", "-c true");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, static_cast<uint16_t>(DosError::kFileNotFound));
}

TEST_F(DosTest, ExecFailsWhenThereIsNothingToStart) {
  struct Case {
    const char* program;
    const char* tail;
    DosError error;
  } cases[] = {
      {"D:\\COMMAND.COM", "/C RIPPLEX", DosError::kPathNotFound},
      {"COMMAND.COM", "RIPPLEX", DosError::kInvalidFunction},  // an interactive shell
      {"RIPPLEX.EXE", "TOKEN", DosError::kFileNotFound},
  };
  for (const Case& c : cases) {
    Regs r = Exec(c.program, c.tail);
    EXPECT_TRUE(r.carry()) << c.program;
    EXPECT_EQ(r.ax, static_cast<uint16_t>(c.error)) << c.program;
  }
  EXPECT_EQ(front_end_.console, "");
}

}  // namespace
}  // namespace platform
