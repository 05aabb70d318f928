#include "platform/devices/dos.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr uint16_t kMaxName = 128;
constexpr uint16_t kConsoleInfo = 0x80D3;  // device: console in and out, fast output
constexpr uint16_t kNulInfo = 0x80C4;
constexpr uint16_t kDriveC = 2;
constexpr uint16_t kFileNotWritten = 0x0040;
constexpr uint8_t kBell = 7;
// What a read fetches from the host at once: one system call serves a picture's rows.
constexpr size_t kReadAhead = 0x10000;

void Succeed(Regs& regs) { regs.set_carry(false); }

// The one place where a DOS error reaches the registers.
void Fail(Regs& regs, DosError error) {
  regs.ax = static_cast<uint16_t>(error);
  regs.set_carry(true);
}

// The devices DOS knows by name in any directory, with or without an extension: "CON" is the
// console, the others have nothing attached (writes vanish, reads end at once).
bool IsDeviceName(std::string_view name, bool& console) {
  const size_t slash = name.find_last_of("\\/:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  console = upper == "CON";
  static constexpr std::string_view kDevices[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  return std::find(std::begin(kDevices), std::end(kDevices), upper) != std::end(kDevices);
}

std::string ReadAsciiz(const AddressSpace& memory, FarPtr at, bool& terminated) {
  std::string s;
  terminated = false;
  for (uint16_t i = 0; i < kMaxName; ++i) {
    char c = static_cast<char>(memory.ReadByte(at + i));
    if (c == 0) {
      terminated = true;
      break;
    }
    s.push_back(c);
  }
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// The last part of a DOS path: "C:\GAMES\RIPPLEX.EXE" gives "RIPPLEX.EXE".
std::string_view BaseName(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

Dos::Dos(Machine& machine)
    : machine_(machine), drive_(machine.config().dos_dir, machine.config().data_dir) {
  ResetHandles();
  machine.interrupts().InstallInterrupt(0x21, [this](Regs& regs) { Service(regs); });
}

Dos::~Dos() { ReleaseProgramResources(); }

void Dos::CloseFile(Handle& h) {
  if (h.kind == Kind::kFile) {
    h.file.Close();
    if (h.written && machine_.front_end()) machine_.front_end()->FileWritten(h.path);
  }
  h = Handle{};
}

void Dos::ResetHandles() {
  for (Handle& h : handles_) CloseFile(h);
  for (int i = 0; i < 5; ++i) {
    handles_[i].kind = i < 3 ? Kind::kConsole : Kind::kNul;
    handles_[i].readable = handles_[i].writable = true;
  }
}

void Dos::ReleaseProgramResources() {
  ResetHandles();
  console_input_.clear();
  pending_scan_code_ = -1;
}

void Dos::ChildProgramEnded(int depth) {
  for (Handle& h : handles_) {
    if (h.kind == Kind::kFile && h.owner >= depth) CloseFile(h);
  }
}

Dos::Handle* Dos::Lookup(uint16_t handle) {
  if (handle >= kHandleCount || handles_[handle].kind == Kind::kFree) return nullptr;
  return &handles_[handle];
}

void Dos::ConsoleOut(std::string_view text) {
  FrontEnd* front_end = machine_.front_end();
  std::string shown;
  auto flush = [&] {
    if (front_end && !shown.empty()) front_end->ConsoleText(shown);
    shown.clear();
  };
  for (char c : text) {
    if (static_cast<uint8_t>(c) == kBell) {
      flush();
      if (front_end) front_end->Bell();
      continue;
    }
    Regs r;
    r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
    r.bx = 0x0007;
    machine_.Interrupt(0x10, r, r);
    shown.push_back(c);
  }
  flush();
}

uint8_t Dos::ReadConsoleChar(bool wait, bool& got) {
  got = true;
  if (pending_scan_code_ >= 0) {
    uint8_t scan = static_cast<uint8_t>(pending_scan_code_);
    pending_scan_code_ = -1;
    return scan;
  }
  Regs r;
  if (!wait) {
    r.ax = 0x0100;
    machine_.Interrupt(0x16, r, r);
    if (r.zero()) {
      got = false;
      return 0;
    }
  }
  r.ax = 0x0000;
  machine_.Interrupt(0x16, r, r);
  if (r.al() == 0) pending_scan_code_ = r.ah();
  return r.al();
}

std::string Dos::ReadConsoleLine() {
  std::string line;
  for (;;) {
    bool got = false;
    uint8_t c = ReadConsoleChar(true, got);
    if (c == 0) {
      pending_scan_code_ = -1;  // extended keys do not edit this simple line
      continue;
    }
    if (c == '\r') break;
    if (c == '\b') {
      if (!line.empty()) {
        line.pop_back();
        ConsoleOut("\b \b");
      }
      continue;
    }
    line.push_back(static_cast<char>(c));
    ConsoleOut(std::string_view(&line.back(), 1));
  }
  ConsoleOut("\r\n");
  return line + "\r\n";
}

void Dos::WriteConsoleChar(Regs& regs) {
  const char c = static_cast<char>(regs.dl());
  ConsoleOut(std::string_view(&c, 1));
  regs.set_al(regs.dl());
}

// The text at DS:DX up to its '$'.
void Dos::WriteConsoleString(Regs& regs) {
  std::string text;
  const FarPtr at{regs.dx, regs.ds};
  for (uint32_t i = 0; i < 0x10000; ++i) {
    const char c = static_cast<char>(machine_.memory().ReadByte(at + i));
    if (c == '$') break;
    text.push_back(c);
  }
  ConsoleOut(text);
  regs.set_al('$');
}

void Dos::ConsoleInputStatus(Regs& regs) {
  Regs r;
  r.ax = 0x0100;
  machine_.Interrupt(0x16, r, r);
  regs.set_al(pending_scan_code_ >= 0 || !r.zero() ? 0xFF : 0x00);
}

void Dos::Service(Regs& regs) {
  const CostTable& costs = machine_.costs();
  // Each function charges its own work, before it does it.
  switch (regs.ah()) {
    case 0x00:
      machine_.Charge(costs.dos_call);
      throw ProgramEnd{0};
    case 0x02:
      machine_.Charge(costs.dos_console_char);
      WriteConsoleChar(regs);
      break;
    case 0x06:
      machine_.Charge(costs.dos_console_char);
      if (regs.dl() != 0xFF) {
        WriteConsoleChar(regs);
      } else {
        bool got = false;
        regs.set_al(ReadConsoleChar(false, got));
        regs.set_zero(!got);
      }
      break;
    case 0x07:
    case 0x08: {
      machine_.Charge(costs.dos_call);
      bool got = false;
      regs.set_al(ReadConsoleChar(true, got));
      break;
    }
    case 0x09:
      machine_.Charge(costs.dos_call);
      WriteConsoleString(regs);
      break;
    case 0x0B:
      machine_.Charge(costs.dos_call);
      ConsoleInputStatus(regs);
      break;
    case 0x19:
      machine_.Charge(costs.dos_call);
      regs.set_al(static_cast<uint8_t>(kDriveC));
      break;
    case 0x25:
      machine_.Charge(costs.dos_call);
      machine_.interrupts().SetVector(regs.al(), {regs.dx, regs.ds});
      break;
    case 0x30:
      machine_.Charge(costs.dos_call);
      regs.ax = 0x0005;
      regs.bx = 0;
      regs.cx = 0;
      break;
    case 0x35: {
      machine_.Charge(costs.dos_call);
      FarPtr v = machine_.interrupts().GetVector(regs.al());
      regs.es = v.segment;
      regs.bx = v.offset;
      break;
    }
    case 0x3C:
      machine_.Charge(costs.dos_create);
      Open(regs, DosDrive::Use::kCreate);
      break;
    case 0x3D: {
      machine_.Charge(costs.dos_open);
      static constexpr DosDrive::Use kUses[] = {DosDrive::Use::kRead, DosDrive::Use::kWrite,
                                               DosDrive::Use::kReadWrite};
      uint8_t access = regs.al() & 7;
      if (access > 2) {
        Fail(regs, DosError::kInvalidAccessCode);
        break;
      }
      Open(regs, kUses[access]);
      break;
    }
    case 0x3E:
      machine_.Charge(costs.dos_close);
      Close(regs);
      break;
    case 0x3F:
      machine_.Charge(costs.dos_transfer);
      Read(regs);
      break;
    case 0x40:
      machine_.Charge(costs.dos_transfer);
      Write(regs);
      break;
    case 0x42:
      machine_.Charge(costs.dos_seek);
      Seek(regs);
      break;
    case 0x44:
      machine_.Charge(costs.dos_call);
      DeviceInfo(regs);
      break;
    case 0x4B:
      machine_.Charge(costs.dos_exec);
      Exec(regs);
      break;
    case 0x4C:
      machine_.Charge(costs.dos_call);
      throw ProgramEnd{regs.al()};
    case 0x4D:
      machine_.Charge(costs.dos_call);
      ReturnCode(regs);
      break;
    default:
      machine_.Charge(costs.dos_call);
      Fail(regs, DosError::kInvalidFunction);
      break;
  }
}

void Dos::Open(Regs& regs, DosDrive::Use use) {
  bool terminated = false;
  std::string name = ReadAsciiz(machine_.memory(), {regs.dx, regs.ds}, terminated);
  if (!terminated) return Fail(regs, DosError::kPathNotFound);
  if (use == DosDrive::Use::kCreate && (regs.cx & 0x18)) {
    return Fail(regs, DosError::kAccessDenied);  // volume labels and directories
  }
  uint16_t slot = 0;
  while (slot < kHandleCount && handles_[slot].kind != Kind::kFree) ++slot;
  if (slot == kHandleCount) return Fail(regs, DosError::kTooManyOpenFiles);

  bool console = false;
  if (IsDeviceName(name, console)) {
    Handle& h = handles_[slot];
    h = Handle{};
    h.kind = console ? Kind::kConsole : Kind::kNul;
    h.readable = use != DosDrive::Use::kWrite;
    h.writable = use != DosDrive::Use::kRead;
    h.owner = machine_.programs().Depth();
    regs.ax = slot;
    return Succeed(regs);
  }
  DosDrive::Found found = drive_.Open(name, use);
  if (found.error != DosError::kNone) {
    const bool missing =
        found.error == DosError::kFileNotFound || found.error == DosError::kPathNotFound;
    std::fflush(stdout);
    if (use == DosDrive::Use::kRead && missing) {
      std::cerr << "DOS: \"" << hostfs::Printable(name) << "\" not found; searched:";
      for (const fs::path& dir : drive_.SearchedDirectories()) {
        std::cerr << ' ' << hostfs::Printable(dir.string());
      }
      std::cerr << '\n';
    } else if (!missing || use == DosDrive::Use::kWrite || use == DosDrive::Use::kCreate) {
      // A program only says that it failed: the player is told which file and why.
      std::cerr << "DOS: \"" << hostfs::Printable(name) << "\" cannot be opened"
                << (use == DosDrive::Use::kRead ? "" : " for writing") << ": "
                << hostfs::Printable(found.reason) << '\n';
    }
    return Fail(regs, found.error);
  }
  Handle& h = handles_[slot];
  h = Handle{};
  h.kind = Kind::kFile;
  h.file = std::move(found.file);
  h.owner = machine_.programs().Depth();
  h.readable = use != DosDrive::Use::kWrite;
  h.writable = use != DosDrive::Use::kRead;
  h.copy_on_write = h.writable && found.from_data_dir;
  h.dos_name = name;
  h.path = found.path;
  regs.ax = slot;
  Succeed(regs);
}

bool Dos::CopyToCurrentDirectory(Handle& h, DosError& error) {
  DosDrive::Found copy = drive_.Open(h.dos_name, DosDrive::Use::kCopy);
  bool copied = copy.error == DosError::kNone;
  if (copied) {
    // The whole file, so that what the program did not write stays as it read it.
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kReadAhead]);
    for (int64_t at = 0;;) {
      std::optional<size_t> got = h.file.ReadAt(at, {chunk.get(), kReadAhead});
      std::optional<size_t> put =
          got ? copy.file.WriteAt(at, {chunk.get(), *got}) : std::optional<size_t>();
      if (!got || !put || *put < *got) {
        copy.reason = got && put ? "the disk is full" : std::strerror(errno);
        copied = false;
        break;
      }
      if (*got == 0) break;
      at += static_cast<int64_t>(*got);
    }
  }
  if (!copied) {
    std::fflush(stdout);
    std::cerr << "DOS: \"" << hostfs::Printable(h.dos_name)
              << "\" comes from the data directory and no copy of it can be written in "
              << hostfs::Printable(drive_.SearchedDirectories().front().string()) << ": "
              << hostfs::Printable(copy.reason) << '\n';
    error = copy.error == DosError::kNone ? DosError::kAccessDenied : copy.error;
    return false;
  }
  h.file = std::move(copy.file);
  h.path = copy.path;
  h.copy_on_write = false;
  return true;
}

void Dos::Close(Regs& regs) {
  Handle* h = Lookup(regs.bx);
  if (!h) return Fail(regs, DosError::kInvalidHandle);
  CloseFile(*h);
  Succeed(regs);
}

const uint8_t* Dos::ReadAhead(uint16_t slot, uint16_t count, uint16_t& got) {
  Handle& h = handles_[slot];
  const int64_t ahead_end = h.ahead_at + h.ahead_size;
  const bool held =
      h.ahead_size > 0 && h.position >= h.ahead_at &&
      (h.position + count <= ahead_end || (h.ahead_to_end && h.position <= ahead_end));
  std::unique_ptr<uint8_t[]>& store = ahead_store_[slot];
  if (!held) {
    if (!store) store.reset(new uint8_t[kReadAhead]);  // filled by the read, not zeroed
    // A file read backwards (the rows of a 4-bit picture) is read ahead backwards too.
    int64_t start = h.position;
    if (h.ahead_size > 0 && h.position < h.ahead_at) {
      start = std::max<int64_t>(0, h.position + count - static_cast<int64_t>(kReadAhead));
    }
    h.ahead_size = 0;
    std::optional<size_t> read = h.file.ReadAt(start, {store.get(), kReadAhead});
    if (!read) return nullptr;
    const size_t filled = *read;
    h.ahead_at = start;
    h.ahead_size = static_cast<uint32_t>(filled);
    h.ahead_to_end = filled < kReadAhead;
  }
  const int64_t from = h.position - h.ahead_at;
  got = static_cast<uint16_t>(std::clamp<int64_t>(h.ahead_size - from, 0, count));
  return store.get() + from;
}

void Dos::DropReadAhead() {
  for (Handle& h : handles_) h.ahead_size = 0;
}

void Dos::Read(Regs& regs) {
  Handle* h = Lookup(regs.bx);
  if (!h) return Fail(regs, DosError::kInvalidHandle);
  if (!h->readable) return Fail(regs, DosError::kAccessDenied);
  FarPtr dst{regs.dx, regs.ds};
  if (h->kind == Kind::kFile) {
    uint16_t got = 0;
    const uint8_t* bytes = regs.cx > 0 ? ReadAhead(regs.bx, regs.cx, got) : nullptr;
    if (regs.cx > 0 && !bytes) return Fail(regs, DosError::kAccessDenied);
    h->position += got;
    machine_.Charge(got * machine_.costs().dos_byte);
    machine_.memory().CopyIn(dst, bytes, got);
    regs.ax = got;
    return Succeed(regs);
  }
  std::string data;
  if (h->kind == Kind::kConsole) {
    if (console_input_.empty()) console_input_ = ReadConsoleLine();
    data = console_input_.substr(0, regs.cx);
    console_input_.erase(0, data.size());
  }
  machine_.memory().CopyIn(dst, data.data(), static_cast<uint32_t>(data.size()));
  regs.ax = static_cast<uint16_t>(data.size());
  Succeed(regs);
}

void Dos::Write(Regs& regs) {
  Handle* h = Lookup(regs.bx);
  if (!h) return Fail(regs, DosError::kInvalidHandle);
  if (!h->writable) return Fail(regs, DosError::kAccessDenied);
  std::string data(regs.cx, '\0');
  machine_.memory().CopyOut({regs.dx, regs.ds}, data.data(), regs.cx);
  if (h->kind == Kind::kConsole) {
    ConsoleOut(data);
  } else if (h->kind == Kind::kFile) {
    DropReadAhead();
    DosError error = DosError::kNone;
    if (h->copy_on_write && !CopyToCurrentDirectory(*h, error)) return Fail(regs, error);
    if (data.empty()) {
      // A write of nothing sets the end of the file at the current position.
      if (!h->file.Resize(h->position)) return Fail(regs, DosError::kAccessDenied);
    } else {
      // A full disk is a short write, as DOS reports it.
      std::optional<size_t> done = h->file.WriteAt(
          h->position, {reinterpret_cast<const uint8_t*>(data.data()), data.size()});
      if (!done) return Fail(regs, DosError::kAccessDenied);  // the disk itself failed
      data.resize(*done);
      h->position += static_cast<int64_t>(*done);
    }
    h->written = true;
    machine_.Charge(data.size() * machine_.costs().dos_byte);
  }
  regs.ax = static_cast<uint16_t>(data.size());
  Succeed(regs);
}

void Dos::Seek(Regs& regs) {
  Handle* h = Lookup(regs.bx);
  if (!h) return Fail(regs, DosError::kInvalidHandle);
  uint8_t method = regs.al();
  if (method > 2) return Fail(regs, DosError::kInvalidFunction);
  uint32_t raw = (uint32_t{regs.cx} << 16) | regs.dx;
  int64_t pos = 0;
  if (h->kind == Kind::kFile) {
    // From the start the distance is unsigned; from elsewhere it is signed.
    int64_t distance = method == 0 ? int64_t{raw} : int64_t{static_cast<int32_t>(raw)};
    int64_t base = 0;
    if (method == 1) base = h->position;
    if (method == 2) {
      std::optional<int64_t> size = h->file.Size();
      if (!size) return Fail(regs, DosError::kAccessDenied);
      base = *size;
    }
    pos = base + distance;
    if (pos < 0 || pos > int64_t{UINT32_MAX}) return Fail(regs, DosError::kSeekError);
    h->position = pos;
  }
  regs.dx = static_cast<uint16_t>(pos >> 16);
  regs.ax = static_cast<uint16_t>(pos);
  Succeed(regs);
}

void Dos::DeviceInfo(Regs& regs) {
  if (regs.al() != 0x00) return Fail(regs, DosError::kInvalidFunction);
  Handle* h = Lookup(regs.bx);
  if (!h) return Fail(regs, DosError::kInvalidHandle);
  switch (h->kind) {
    case Kind::kConsole:
      regs.dx = kConsoleInfo;
      break;
    case Kind::kNul:
      regs.dx = kNulInfo;
      break;
    default:
      regs.dx = static_cast<uint16_t>(kDriveC | (h->written ? 0 : kFileNotWritten));
      break;
  }
  regs.ax = regs.dx;
  Succeed(regs);
}

namespace {

// The program's name: the base name of the word, without its extension, in lower case.
std::string ProgramName(std::string_view word) {
  std::string name = Lower(BaseName(word));
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string JoinedWords(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) tail += (tail.empty() ? "" : " ") + word;
  return tail;
}

}  // namespace

void Dos::SetProgramRunner(ProgramRunner runner) { runner_ = std::move(runner); }

std::optional<int> Dos::RunChild(std::string_view word, const std::vector<std::string>& words) {
  const std::string name = ProgramName(word);
  if (name.empty() || !runner_) return std::nullopt;
  machine_.StartChildProgram();
  // However the child ends (the window closed, for one), its parent's records come back.
  struct EndChild {
    Machine& machine;
    ~EndChild() { machine.EndChildProgram(); }
  } end{machine_};
  return runner_(name, JoinedWords(words));
}

void Dos::RunCommandLine(std::string_view line) {
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return;
  const std::string program = words.front();
  words.erase(words.begin());
  if (!RunChild(program, words)) ConsoleOut("Bad command or file name\r\n");
}

void Dos::Exec(Regs& regs) {
  if (regs.al() != 0x00) return Fail(regs, DosError::kInvalidFunction);
  AddressSpace& memory = machine_.memory();
  bool terminated = false;
  std::string name = ReadAsciiz(memory, {regs.dx, regs.ds}, terminated);
  if (!terminated || name.empty()) return Fail(regs, DosError::kPathNotFound);
  if (name.size() >= 2 && name[1] == ':' &&
      std::toupper(static_cast<unsigned char>(name[0])) != 'C') {
    return Fail(regs, DosError::kPathNotFound);
  }
  FarPtr block{regs.bx, regs.es};
  FarPtr tail = FarPtr::FromPacked(memory.ReadDword(block + 2));
  uint8_t length = std::min<uint8_t>(memory.ReadByte(tail), 126);
  std::string text;
  for (uint8_t i = 0; i < length; ++i) {
    char c = static_cast<char>(memory.ReadByte(tail + 1u + i));
    if (c == '\r' || c == 0) break;
    text.push_back(c);
  }

  if (Lower(BaseName(name)) == "command.com") {
    std::string_view rest = text;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.size() < 2 || rest[0] != '/' ||
        std::toupper(static_cast<unsigned char>(rest[1])) != 'C') {
      return Fail(regs, DosError::kInvalidFunction);
    }
    RunCommandLine(rest.substr(2));
    last_exit_code_ = 0;
    return Succeed(regs);
  }

  std::optional<int> exit_code = RunChild(name, SplitWords(text));
  if (!exit_code) return Fail(regs, DosError::kFileNotFound);
  last_exit_code_ = static_cast<uint8_t>(*exit_code);
  Succeed(regs);
}

void Dos::ReturnCode(Regs& regs) {
  regs.ax = last_exit_code_;
  last_exit_code_ = 0;
  Succeed(regs);
}

}  // namespace platform
