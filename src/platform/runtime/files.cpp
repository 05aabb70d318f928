#include "platform/runtime/files.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"

namespace platform {
namespace {

namespace dos_error {
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kAccessDenied = 0x05;
}  // namespace dos_error

// The cases need no break because FatalRuntimeError does not return. Access denied has no case of
// its own and ends as an illegal function call.
[[noreturn]] void FailWithDosError(uint16_t code) {
  switch (code) {
    case dos_error::kFileNotFound:
      FatalRuntimeError(RuntimeError::kFileNotFound);
    case dos_error::kPathNotFound:
      FatalRuntimeError(RuntimeError::kBadFileName);
    default:
      FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
  }
}

// INT 21h on `regs`, which then hold the result; the error code when DOS sets the carry flag.
std::optional<uint16_t> Dos(Regs& regs) {
  Interrupt(0x21, regs);
  if (regs.carry()) return regs.ax;
  return std::nullopt;
}

void DosOrFail(Regs& regs) {
  if (auto error = Dos(regs)) FailWithDosError(*error);
}

RuntimeFile& OpenedFile(int16_t number) {
  // The number indexes the table directly, so the range is checked before the record is touched;
  // slot 0 is never handed out.
  if (number < 1 || number > RuntimeState::kMaxFiles) {
    FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
  }
  RuntimeFile& file = Runtime().files[number];
  if (!file.open) FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
  return file;
}

RuntimeFile& WritableFile(int16_t number) {
  RuntimeFile& file = OpenedFile(number);
  // A kBinary file that could only be opened for reading passes this test; DOS itself then refuses
  // the write.
  if (file.mode == FileMode::kInput) FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
  return file;
}

RuntimeFile& ReadableFile(int16_t number) {
  RuntimeFile& file = OpenedFile(number);
  if (file.mode == FileMode::kOutput) FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
  return file;
}

// Origin 0 counts from the start, 1 from the current position, 2 from the end. The signed offset
// travels as two halves: -3 is 0xFFFFFFFD, so CX = 0xFFFF and DX = 0xFFFD. The result is the new
// absolute position from DX:AX.
uint32_t Seek(const RuntimeFile& file, uint8_t origin, int32_t offset) {
  const auto bits = static_cast<uint32_t>(offset);
  Regs regs{.ax = static_cast<uint16_t>(0x4200 | origin),
            .bx = file.handle,
            .cx = static_cast<uint16_t>(bits >> 16),
            .dx = static_cast<uint16_t>(bits)};
  DosOrFail(regs);
  return (uint32_t{regs.dx} << 16) | regs.ax;
}

// Gives back the bytes that text reading took ahead, so that DOS stands at the file's position.
void Unbuffer(RuntimeFile& file) {
  // With 200 bytes buffered and 50 taken, DOS moves back by 150.
  if (file.next < file.buffered) Seek(file, 1, -static_cast<int32_t>(file.buffered - file.next));
  file.buffered = file.next = 0;
}

uint16_t DosRead(const RuntimeFile& file, FarPtr dest, uint16_t count) {
  Regs regs{.ax = 0x3F00, .bx = file.handle, .cx = count, .dx = dest.offset, .ds = dest.segment};
  DosOrFail(regs);
  // The cap keeps callers that copy this many bytes within the space they asked for.
  return std::min(regs.ax, count);
}

void DosWrite(const RuntimeFile& file, FarPtr src, uint16_t count) {
  if (count == 0) return;
  Regs regs{.ax = 0x4000, .bx = file.handle, .cx = count, .dx = src.offset, .ds = src.segment};
  DosOrFail(regs);
  // DOS reports a full disk by a short count, not by the carry flag.
  if (regs.ax < count) FatalRuntimeError(RuntimeError::kDiskFull);
}

// The next byte of text reading, without taking it; nullopt at the end of the file.
std::optional<uint8_t> PeekText(RuntimeFile& file) {
  // The end of the file is not remembered: both indexes are then 0, and the next call asks DOS
  // again.
  if (file.next == file.buffered) {
    file.buffered = DosRead(file, file.buffer, RuntimeFile::kBufferSize);
    file.next = 0;
    if (file.buffered == 0) return std::nullopt;
  }
  return PeekByte(file.buffer + file.next);
}

std::optional<uint8_t> NextText(RuntimeFile& file) {
  std::optional<uint8_t> c = PeekText(file);
  if (c) ++file.next;
  return c;
}

// Reads up to a line end (and the comma of an item); the end itself is taken, not kept, and so
// is every byte after the first `keep`.
std::string ReadText(RuntimeFile& file, bool item, size_t keep = SIZE_MAX) {
  if (!PeekText(file)) FatalRuntimeError(RuntimeError::kInputPastEnd);
  if (item) {
    while (auto c = PeekText(file)) {
      if (*c != ' ' && *c != '\t') break;
      ++file.next;
    }
  }
  std::string text;
  while (auto c = NextText(file)) {
    if (*c == '\r') {
      if (auto lf = PeekText(file); lf && *lf == '\n') ++file.next;
      break;
    }
    if (*c == '\n' || (item && *c == ',')) break;
    if (text.size() < keep) text += static_cast<char>(*c);
  }
  return text;
}

// Opens by name through DOS; the name travels in the file's buffer.
std::optional<uint16_t> DosOpen(FarPtr name, uint8_t ah, uint8_t al, uint16_t& handle) {
  // Open with read and write gives AX = 0x3D02. CX stays 0, which for a create means a file with
  // normal attributes.
  Regs regs{.ax = static_cast<uint16_t>(ah << 8 | al), .dx = name.offset, .ds = name.segment};
  if (auto error = Dos(regs)) return error;
  handle = regs.ax;
  return std::nullopt;
}

constexpr uint8_t kOpen = 0x3D;
constexpr uint8_t kCreate = 0x3C;
constexpr uint8_t kReadOnly = 0, kReadWrite = 2;

}  // namespace

// Nothing is reserved: two calls without an OpenFile between them give the same number.
int16_t FreeFile() {
  const RuntimeState& state = Runtime();
  for (int16_t n = 1; n <= RuntimeState::kMaxFiles; ++n) {
    if (!state.files[n].open) return n;
  }
  FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
}

void OpenFile(int16_t number, std::string_view name, FileMode mode) {
  if (number < 1 || number > RuntimeState::kMaxFiles || Runtime().files[number].open) {
    FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
  }
  // A zero inside the name is refused because DOS would take the name as ending there.
  if (name.empty() || name.size() >= RuntimeFile::kBufferSize ||
      name.find('\0') != std::string_view::npos) {
    FatalRuntimeError(RuntimeError::kBadFileName);
  }
  Machine& machine = CurrentMachine();
  std::optional<FarPtr> buffer = machine.Allocate(RuntimeFile::kBufferSize);
  if (!buffer) FatalRuntimeError(RuntimeError::kOutOfMemory);
  machine.memory().CopyIn(*buffer, name.data(), static_cast<uint32_t>(name.size()));

  uint16_t handle = 0;
  std::optional<uint16_t> error;
  switch (mode) {
    case FileMode::kInput:
      error = DosOpen(*buffer, kOpen, kReadOnly, handle);
      break;
    case FileMode::kOutput:
      error = DosOpen(*buffer, kCreate, 0, handle);
      break;
    case FileMode::kBinary:
      error = DosOpen(*buffer, kOpen, kReadWrite, handle);
      // An empty optional equals no code, so a successful open skips both retries. The second test
      // sees the outcome of the first retry; a missing path matches neither and stays an error.
      if (error == dos_error::kAccessDenied) error = DosOpen(*buffer, kOpen, kReadOnly, handle);
      if (error == dos_error::kFileNotFound) error = DosOpen(*buffer, kCreate, 0, handle);
      break;
  }
  if (error) {
    // The buffer must be freed first, since the failure call does not return. The file's record is
    // still untouched here.
    machine.Free(*buffer);
    FailWithDosError(*error);
  }
  RuntimeFile& file = Runtime().files[number];
  file = RuntimeFile{};
  file.open = true;
  file.mode = mode;
  file.handle = handle;
  file.buffer = *buffer;
}

void CloseFile(int16_t number) {
  RuntimeFile& file = OpenedFile(number);
  Regs regs{.ax = 0x3E00, .bx = file.handle};
  Dos(regs);
  // Freed while the record still holds the address, which the reset below drops.
  CurrentMachine().Free(file.buffer);
  file = RuntimeFile{};
}

uint16_t FileHandle(int16_t number) {
  RuntimeFile& file = OpenedFile(number);
  // After this the caller may move the handle: the next text read refills from wherever DOS then
  // stands.
  Unbuffer(file);
  return file.handle;
}

std::string ReadLine(int16_t number) { return ReadText(ReadableFile(number), false); }

std::string ReadItem(int16_t number) { return ReadText(ReadableFile(number), true); }

std::string ReadLinePrefix(int16_t number, size_t keep) {
  return ReadText(ReadableFile(number), false, keep);
}

void WriteText(int16_t number, std::string_view text) {
  RuntimeFile& file = WritableFile(number);
  // Needed twice over: the write must land at the program's position, and the chunks below
  // overwrite the buffer that held the text read ahead.
  Unbuffer(file);
  Machine& machine = CurrentMachine();
  while (!text.empty()) {
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(text.size(), RuntimeFile::kBufferSize));
    machine.memory().CopyIn(file.buffer, text.data(), chunk);
    DosWrite(file, file.buffer, chunk);
    text.remove_prefix(chunk);
  }
}

void WriteLine(int16_t number, std::string_view text) {
  WriteText(number, text);
  WriteText(number, "\r\n");
}

uint16_t ReadBytes(int16_t number, FarPtr dest, uint16_t count) {
  RuntimeFile& file = ReadableFile(number);
  // The data goes straight to dest, past the buffer, so bytes read ahead must be returned to DOS
  // or they would be skipped.
  Unbuffer(file);
  if (count == 0) return 0;
  return DosRead(file, dest, count);
}

uint32_t ReadBytes(int16_t number, std::span<uint8_t> dest) {
  RuntimeFile& file = ReadableFile(number);
  Unbuffer(file);
  Machine& machine = CurrentMachine();
  size_t total = 0;
  while (total < dest.size()) {
    uint16_t chunk =
        static_cast<uint16_t>(std::min<size_t>(dest.size() - total, RuntimeFile::kBufferSize));
    uint16_t got = DosRead(file, file.buffer, chunk);
    machine.memory().CopyOut(file.buffer, dest.data() + total, got);
    total += got;
    // A short count means the end of the file; a full chunk leads to another read until dest is
    // filled.
    if (got < chunk) break;
  }
  return static_cast<uint32_t>(total);
}

void WriteBytes(int16_t number, FarPtr src, uint16_t count) {
  RuntimeFile& file = WritableFile(number);
  Unbuffer(file);
  DosWrite(file, src, count);
}

void WriteBytes(int16_t number, std::span<const uint8_t> src) {
  RuntimeFile& file = WritableFile(number);
  Unbuffer(file);
  Machine& machine = CurrentMachine();
  while (!src.empty()) {
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(src.size(), RuntimeFile::kBufferSize));
    machine.memory().CopyIn(file.buffer, src.data(), chunk);
    DosWrite(file, file.buffer, chunk);
    src = src.subspan(chunk);
  }
}

void SeekFile(int16_t number, uint32_t position) {
  RuntimeFile& file = OpenedFile(number);
  // The bytes read ahead are simply dropped, as an absolute seek does not depend on where DOS
  // stood.
  file.buffered = file.next = 0;
  Seek(file, 0, static_cast<int32_t>(position));
}

uint32_t FilePosition(int16_t number) {
  RuntimeFile& file = OpenedFile(number);
  // With DOS at 200, 200 bytes buffered and 50 taken, the position is 200 - 150 = 50. The buffer
  // stays valid.
  return Seek(file, 1, 0) - (file.buffered - file.next);
}

uint32_t FileLength(int16_t number) {
  RuntimeFile& file = OpenedFile(number);
  // This is the raw DOS position, ahead of the program's when text is buffered; restoring exactly
  // it keeps the buffer in step.
  uint32_t here = Seek(file, 1, 0);
  uint32_t length = Seek(file, 2, 0);
  Seek(file, 0, static_cast<int32_t>(here));
  return length;
}

bool AtEndOfFile(int16_t number) {
  RuntimeFile& file = OpenedFile(number);
  // Unread buffered bytes settle the answer without a DOS call. Below, >= also covers a position
  // sought beyond the end.
  if (file.next < file.buffered) return false;
  return FilePosition(number) >= FileLength(number);
}

}  // namespace platform
