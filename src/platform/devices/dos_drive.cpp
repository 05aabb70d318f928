/*
 * Turns the file names a DOS program uses into files on the host. SplitName checks a name and cuts
 * it into parts, OpenIn opens those parts below one directory, and Open decides which directories
 * are tried and in what order. The current directory comes first; the data directory serves only
 * as a fallback for uses that need an existing file. Host errors are mapped to DOS errors on the
 * way back, together with a readable reason.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "platform/devices/dos.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kForbidden = "\"*+,:;<=>?[]|";

// Splits a DOS name into its parts; false when the name is one DOS cannot use here.
bool SplitName(std::string_view name, std::vector<std::string>& parts) {
  // Only drive C is accepted, in either case. "C:SAVE\A.DAT" gives SAVE and A.DAT, while
  // "C:\A.DAT" fails below because a separator follows the prefix.
  if (name.size() >= 2 && name[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'C') return false;
    name.remove_prefix(2);
  }
  if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
  size_t start = 0;
  // With <= a trailing separator yields one last empty part, so "DIR\" is refused: its length is 4
  // and start reaches 4.
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    for (char c : part) {
      // The cast keeps characters from 80h up from turning negative and passing for control
      // characters.
      if (static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != std::string_view::npos) {
        return false;
      }
    }
    // ".\A" becomes just A; a lone "." leaves no parts and so fails at the end.
    if (part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

DosError ToDos(hostfs::Error error) {
  switch (error) {
    case hostfs::Error::kNone:
      return DosError::kNone;
    case hostfs::Error::kNotFound:
      return DosError::kFileNotFound;
    case hostfs::Error::kPathNotFound:
      return DosError::kPathNotFound;
    case hostfs::Error::kTooManyOpen:
      return DosError::kTooManyOpenFiles;
    case hostfs::Error::kRefused:
      break;
  }
  return DosError::kAccessDenied;
}

}  // namespace

DosDrive::Found DosDrive::OpenIn(const Directory& dir, const std::vector<std::string>& parts,
                                 Use use) const {
  Found found;
  // Opened on first use and kept in dir; after a failure it stays empty, so the next call tries
  // again.
  if (!dir.opened) {
    dir.opened = hostfs::Directory::Open(dir.given, &found.reason);
    if (!dir.opened) {
      found.error = DosError::kPathNotFound;
      found.reason = "its directory " + dir.given.string() + " cannot be opened: " + found.reason;
      return found;
    }
  }
  hostfs::OpenRequest request;
  switch (use) {
    case Use::kRead:
      request.access = hostfs::Access::kRead;
      break;
    case Use::kWrite:
      request.access = hostfs::Access::kWrite;
      break;
    case Use::kReadWrite:
      request.access = hostfs::Access::kReadWrite;
      break;
    case Use::kCopy:
      request.make_parents = true;
      [[fallthrough]];
    case Use::kCreate:
      request.access = hostfs::Access::kReadWrite;
      request.create = request.truncate = true;
      break;
  }
  hostfs::Opened opened = dir.opened->OpenFile(parts, request);
  found.error = ToDos(opened.error);
  found.reason = std::move(opened.reason);
  found.file = std::move(opened.file);
  found.path = dir.given / opened.relative;
  return found;
}

DosDrive::Found DosDrive::Open(std::string_view dos_name, Use use) const {
  std::vector<std::string> parts;
  if (!SplitName(dos_name, parts)) {
    return {DosError::kPathNotFound, "it is no name DOS can use here", {}, {}, false};
  }
  Found here = OpenIn(current_, parts, use);
  // kWrite, kCreate and kCopy stay in the current directory. Access denied there also ends the
  // search, so a refused file is not masked by a namesake in the data directory.
  const bool falls_back = use == Use::kRead || use == Use::kReadWrite;
  if (here.error == DosError::kNone || !falls_back || data_.given.empty() ||
      here.error == DosError::kAccessDenied) {
    return here;
  }
  // The data directory is asked for reading even when the use is kReadWrite; from_data_dir tells
  // the caller where the file came from.
  Found there = OpenIn(data_, parts, Use::kRead);
  // When neither directory has the file, the error and reason of the current directory are the
  // ones reported.
  if (there.error != DosError::kNone && there.error != DosError::kAccessDenied) return here;
  there.from_data_dir = true;
  return there;
}
std::vector<fs::path> DosDrive::SearchedDirectories() const {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (const fs::path& dir : {current_.given, data_.given}) {
    if (dir.empty()) continue;
    fs::path shown = fs::absolute(dir, ec);
    // If no absolute path can be formed, the directory is listed as it was given.
    dirs.push_back(ec ? dir : shown.lexically_normal());
  }
  return dirs;
}

}  // namespace platform
