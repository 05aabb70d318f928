#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hostfs {

// Why the host would not give a file.
enum class Error {
  kNone,
  kNotFound,      // the last part of the name is not there
  kPathNotFound,  // a directory on the way is missing or is no directory
  kRefused,       // there, but not to be used: see the reason
  kTooManyOpen,   // the host ran out of file handles
};

// An open host file. Reads and writes name their position; the file keeps none of its own.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool is_open() const { return fd_ >= 0; }
  void Close();

  // The bytes read into `into` from `at` (fewer at the end of the file); nullopt on failure.
  std::optional<size_t> ReadAt(int64_t at, std::span<uint8_t> into) const;
  // The bytes written; fewer than asked when the disk is full, nullopt on any other failure.
  std::optional<size_t> WriteAt(int64_t at, std::span<const uint8_t> bytes) const;
  bool Resize(int64_t size) const;
  std::optional<int64_t> Size() const;

 private:
  int fd_ = -1;
};

enum class Access { kRead, kWrite, kReadWrite };

struct OpenRequest {
  Access access = Access::kRead;
  bool create = false;      // make the file when it is missing
  bool truncate = false;    // empty it once it is open
  bool make_parents = false;  // with create: make the missing directories on the way
};

struct Opened {
  File file;
  Error error = Error::kNone;
  std::string reason;  // for a person, when error is set
  // The parts as they are spelt on the disk, links resolved, from the directory.
  std::filesystem::path relative;
};

// A host directory whose names are resolved and opened beneath it, never leaving it: each part
// is opened relative to the one before without following a link, and a link met on the way is
// followed only as far as it stays inside (one that leads out, or nowhere, is refused). So what
// was checked is what is opened, even while someone swaps a directory for a link meanwhile. Only
// regular files are given; pipes, sockets and devices are refused without being opened, and a
// file with more than one name (a hard link) is not given for writing, as a write would change
// the file under its other names too. Each part is matched without regard to case: the name as
// given, then in capitals, then the first in byte order of a listing of the directory.
class Directory {
 public:
  Directory() = default;
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // nullopt with the reason when `path` is no directory that can be opened.
  static std::optional<Directory> Open(const std::filesystem::path& path, std::string* reason);

  Opened OpenFile(std::span<const std::string> parts, const OpenRequest& request) const;

 private:
  int fd_ = -1;
  // Where the directory is, as given and with its links resolved: an absolute link that leads to
  // either is inside.
  std::vector<std::filesystem::path> places_;
};

// Writes `bytes` to `path` as a new file, or in place of a file there that starts with
// `signature` (the kind of file being written), through a temporary file beside it that is then
// renamed, so that a failed write leaves the old file as it was. A link or a file of any other
// kind at `path` is refused.
enum class Replaced { kDone, kRefused, kFailed };
Replaced ReplaceFile(const std::filesystem::path& path, std::string_view bytes,
                     std::string_view signature, std::string* reason);

// Opens `path` for writing, made when missing and emptied by nothing, without waiting for a
// reader when it is a pipe (no reader is a failure); -1 with the reason on failure. The
// descriptor blocks again once open.
int OpenOutput(const std::filesystem::path& path, std::string* reason);

// A file name or a line of outside text as a message shows it: control bytes as \xNN, so that
// nothing in a name reaches the terminal as a command.
std::string Printable(std::string_view text);

}  // namespace platform::hostfs
