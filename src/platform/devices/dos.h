#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostfs/host_fs.h"
#include "platform/machine/machine.h"

namespace platform {

// DOS error codes as INT 21h returns them: carry set, the code in AX.
enum class DosError : uint16_t {
  kNone = 0x00,
  kInvalidFunction = 0x01,
  kFileNotFound = 0x02,
  // Also what DOS answers for a name it cannot use: the drive refuses every name that would
  // leave its directories with it.
  kPathNotFound = 0x03,
  kTooManyOpenFiles = 0x04,
  kAccessDenied = 0x05,
  kInvalidHandle = 0x06,
  kInvalidFormat = 0x0B,
  kInvalidAccessCode = 0x0C,
  kSeekError = 0x19,
};

// The DOS drive: the current directory (MachineConfig::dos_dir), where every write goes, and
// the read-only data directory (MachineConfig::data_dir) behind it.
//
// A DOS name is a path relative to the current directory, with '\' or '/' between its parts and
// an optional "C:" (the current drive) in front. Each part is matched without regard to case; of
// several host names that match, the one spelt exactly so wins, else the first in byte order.
// Absolute names, "..", other drives, empty parts and the characters DOS forbids in names are
// refused with kPathNotFound. A name is opened beneath its directory and never leaves it
// (hostfs::Directory): links lead only to where they stay inside, only regular files are given,
// and a file with other names (hard links) is not given for writing. Opening a name for reading
// looks in the current directory first and then in the data directory.
class DosDrive {
 public:
  enum class Use {
    kRead,       // current directory, then the data directory
    kReadWrite,  // the same; a file of the data directory is then given for reading only
    kWrite,      // current directory only
    kCreate,     // current directory only; made or emptied
    kCopy,       // current directory only: made or emptied, with the directories on the way
  };
  struct Found {
    DosError error = DosError::kNone;
    std::string reason;  // for the host's message, when error is set
    hostfs::File file;
    std::filesystem::path path;  // where the file is on the host
    bool from_data_dir = false;
  };

  DosDrive(std::filesystem::path current, std::filesystem::path data)
      : current_{std::move(current), {}}, data_{std::move(data), {}} {}

  Found Open(std::string_view dos_name, Use use) const;
  // The directories a read of a missing file searched, for the host's message.
  std::vector<std::filesystem::path> SearchedDirectories() const;

 private:
  // A directory of the drive, opened at its first name (it may appear after the machine starts).
  struct Directory {
    std::filesystem::path given;
    mutable std::optional<hostfs::Directory> opened;
  };
  Found OpenIn(const Directory& dir, const std::vector<std::string>& parts, Use use) const;

  Directory current_;
  Directory data_;
};

// DOS (INT 21h): files by handle, console text, interrupt vectors, running a command line,
// program end.
//
// Files: 3Ch create (or truncate), 3Dh open (AL bits 0-2: 0 read, 1 write, 2 both; the sharing
// bits are ignored), 3Eh close, 3Fh read, 40h write (CX = 0 sets the end of the file at the
// current position), 42h seek (AL 0 from the start, 1 from the current position, 2 from the end;
// CX:DX the signed distance, DX:AX the new position; a position before the start is refused with
// kSeekError), 4400h device information. Handles 0 to 2 are the console, 3 AUX and 4 PRN (nothing
// attached: writes vanish, reads give nothing); files get the lowest free handle of 20. Reading
// the console reads one line from the keyboard, echoed, ended by Enter (CR LF returned). A file
// written and then closed (by 3Eh or when its program ends) goes to FrontEnd::FileWritten.
// Reads are served from up to 64 KB read ahead per handle, as a disk cache would hold them; any
// write through DOS drops what every handle read ahead, so a handle never reads stale bytes.
//
// Console output (02h, 06h, 09h, 40h on a console handle): each character goes to the video
// BIOS teletype (INT 10h AH = 0Eh, BX = 0007h) and to the front end's console text; the bell
// character 7 rings the front end's bell and draws nothing. 06h with DL = FFh, 07h and 08h read
// the keyboard through INT 16h (an extended key as 0, then its scan code); 0Bh tells whether a
// key waits.
//
// Vectors: 25h sets vector AL to DS:DX, 35h returns vector AL in ES:BX.
//
// Running a command line (4B00h): DS:DX points at the ASCIIZ name of the program, ES:BX at the
// usual parameter block (environment segment, then the far address of the command tail: a length
// byte, the characters, CR). For the command interpreter, DS:DX names "COMMAND.COM" (any
// directory of drive C) and the tail holds "/C" and the command line. The interpreter takes the
// line's first word, without directory and extension and in lower case, as the name of a program
// of this system and runs it through the program runner, on this machine, as a DOS child: with
// records of its own (Machine::StartChildProgram), the rest of the line's words, joined by single
// blanks, as its command tail, and the parent waiting until it ends. Nothing else can be started
// and nothing goes through a shell: for any other name the interpreter prints "Bad command or file
// name" and the call still succeeds, as the interpreter itself ran. Any other program name is run
// directly the same way with the whole tail as its words; then an unknown program is
// kFileNotFound. A tail for the interpreter without "/C" would start an interactive shell, which
// this machine does not have: kInvalidFunction. 4Dh returns the exit code of the last program run
// directly (0 after the interpreter). A child's files are closed when it ends.
//
// Program end: 4Ch (and 00h) throw ProgramEnd with AL (0). Version 30h reports DOS 5.0; 19h says
// the current drive is C.
class Dos : public Device {
 public:
  static constexpr size_t kHandleCount = 20;

  explicit Dos(Machine& machine);
  ~Dos() override;

  void ReleaseProgramResources() override;
  void ChildProgramEnded(int depth) override;

  // Runs the program of this system called `name` (lower case, no extension) with its command
  // tail, as the running program's child: its exit code, or nullopt when there is no such
  // program. The host sets it; without one nothing can be started.
  using ProgramRunner = std::function<std::optional<int>(std::string_view name,
                                                         std::string_view command_tail)>;
  void SetProgramRunner(ProgramRunner runner);

  // Text to the console as a DOS program writes it (also for the machine's own messages).
  void ConsoleOut(std::string_view text);

 private:
  enum class Kind : uint8_t { kFree, kConsole, kNul, kFile };
  struct Handle {
    Kind kind = Kind::kFree;
    hostfs::File file;
    bool readable = false;
    bool writable = false;
    bool written = false;
    // A file of the data directory opened for reading and writing: read from there until the
    // first write, which goes to a copy of it in the current directory made then.
    bool copy_on_write = false;
    int owner = 0;  // the program depth that opened it
    std::string dos_name;        // as the program named it
    std::filesystem::path path;  // a file's, for the front end when it is closed written
    // The file position: reads and writes go there, whatever the host file's own offset is.
    int64_t position = 0;
    // ahead_size bytes of the file from ahead_at are in the slot's read-ahead store;
    // ahead_to_end: they reach the end of the file.
    int64_t ahead_at = 0;
    uint32_t ahead_size = 0;
    bool ahead_to_end = false;
  };

  void Service(Regs& regs);
  // Console functions: 02h (and 06h's output), 09h, 0Bh.
  void WriteConsoleChar(Regs& regs);
  void WriteConsoleString(Regs& regs);
  void ConsoleInputStatus(Regs& regs);
  void Open(Regs& regs, DosDrive::Use use);
  void Close(Regs& regs);
  void Read(Regs& regs);
  void Write(Regs& regs);
  void Seek(Regs& regs);
  void DeviceInfo(Regs& regs);
  void Exec(Regs& regs);
  void ReturnCode(Regs& regs);
  std::string ReadConsoleLine();
  uint8_t ReadConsoleChar(bool wait, bool& got);
  // Runs `command` (first word and the rest) as the interpreter does.
  void RunCommandLine(std::string_view line);
  std::optional<int> RunChild(std::string_view word, const std::vector<std::string>& words);
  void ResetHandles();
  // The file's bytes of a read of `count` at the position of handle `slot`, read ahead when
  // needed: how many there are (fewer at the end of the file); nullptr when the host refuses.
  const uint8_t* ReadAhead(uint16_t slot, uint16_t count, uint16_t& got);
  void DropReadAhead();
  // Frees the handle; a file the program wrote is the front end's to offer (FileWritten).
  void CloseFile(Handle& h);
  // Makes the copy a first write to a copy_on_write handle goes to; false with the DOS error.
  bool CopyToCurrentDirectory(Handle& h, DosError& error);
  Handle* Lookup(uint16_t handle);

  Machine& machine_;
  DosDrive drive_;
  std::array<Handle, kHandleCount> handles_{};
  // The bytes each slot's file read ahead, kept from one file to the next.
  std::array<std::unique_ptr<uint8_t[]>, kHandleCount> ahead_store_;
  std::string console_input_;  // the rest of a console line not yet read
  int pending_scan_code_ = -1;  // second byte of an extended key read through 06h-08h
  uint16_t last_exit_code_ = 0;
  ProgramRunner runner_;
};

}  // namespace platform
