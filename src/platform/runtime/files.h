#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine/far_ptr.h"
#include "platform/runtime/runtime_state.h"

namespace platform {

// The program's files by number (1..255), over DOS handles (INT 21h). Positions are byte offsets
// from the start of the file, counted from 0. Every failure ends the program through the fatal
// run-time error report: a missing file "File not found", a name DOS refuses or an empty one "Bad
// file name", a text read at the end "Input past end of file", a short write "Disk full", no
// memory for the file's buffer "Out of memory"; a file number that is not open (or already
// open), a file mode that does not allow the operation and any other DOS failure "Illegal
// function call".

// The lowest file number that is not open.
int16_t FreeFile();

// kInput: an existing file, read only. kOutput: created, or emptied when it exists.
// kBinary: read and write when the file allows it (read only otherwise), created empty when
// missing, never shortened on opening.
void OpenFile(int16_t number, std::string_view name, FileMode mode);
void CloseFile(int16_t number);

// The DOS handle, for the program's own INT 21h calls; it stands at the file's current position.
uint16_t FileHandle(int16_t number);

// Text reading. A line ends at a carriage return (a line feed right after it is skipped) or at a
// lone line feed, as files written on Linux have them; the last line may end at the end of the
// file. An item is read like a line but with its leading blanks skipped, and it also ends at a
// comma. Either read at the end of the file is "Input past end of file".
std::string ReadLine(int16_t number);
std::string ReadItem(int16_t number);
// ReadLine that keeps at most the line's first `keep` bytes: the rest of the line is read to its
// end as ReadLine reads it (the same DOS reads) and dropped, so that a line of any length takes
// no more memory than that. The same line ends, and the same error at the end of the file.
std::string ReadLinePrefix(int16_t number, size_t keep);

// Text writing (kOutput, kBinary). WriteLine ends the line with CR LF.
void WriteText(int16_t number, std::string_view text);
void WriteLine(int16_t number, std::string_view text);

// Bytes at the current position. A read that meets the end of the file returns fewer bytes (the
// count read); a write that stores fewer bytes than asked is "Disk full". A count of 0 does
// nothing (it would set the end of the file through DOS).
uint16_t ReadBytes(int16_t number, FarPtr dest, uint16_t count);
uint32_t ReadBytes(int16_t number, std::span<uint8_t> dest);
void WriteBytes(int16_t number, FarPtr src, uint16_t count);
void WriteBytes(int16_t number, std::span<const uint8_t> src);

void SeekFile(int16_t number, uint32_t position);
uint32_t FilePosition(int16_t number);
uint32_t FileLength(int16_t number);
// No byte is left to read.
bool AtEndOfFile(int16_t number);

}  // namespace platform
