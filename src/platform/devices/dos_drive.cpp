#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/devices/dos.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kForbidden = "\"*+,:;<=>?[]|";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Splits a DOS name into its parts; false when the name is one DOS cannot use here.
bool SplitName(std::string_view name, std::vector<std::string>& parts) {
  if (name.size() >= 2 && name[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'C') return false;
    name.remove_prefix(2);
  }
  if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    for (char c : part) {
      if (static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != std::string_view::npos) {
        return false;
      }
    }
    if (part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

// The entry of `dir` that is `part` regardless of case, or an empty path; `status` is the
// entry's own (a symbolic link's, not its target's).
fs::path MatchEntry(const fs::path& dir, const std::string& part, fs::file_status& status) {
  std::error_code ec;
  auto there = [&](const std::string& name) {
    status = fs::symlink_status(dir / name, ec);
    return fs::exists(status);
  };
  if (there(part)) return dir / part;
  // Capitals sort before small letters, so the name in capitals comes first of all the ways
  // of spelling it: when it is there, no listing is needed (DOS programs name files so).
  std::string upper = part;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper != part && there(upper)) return dir / upper;
  std::string best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, part) && (best.empty() || entry < best)) best = entry;
  }
  if (best.empty() || !there(best)) return {};
  return dir / best;
}

bool Inside(const fs::path& path, const fs::path& dir) {
  auto [end, ignored] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return end == dir.end();
}

}  // namespace

// Walks the parts from the directory. With `may_create`, a missing last part is the name as
// given. A link is followed only to where it leads inside the directory: one that leads out, or
// nowhere, is refused, so that nothing outside the drive is read or written through it.
DosDrive::Found DosDrive::Walk(const Directory& dir, const std::vector<std::string>& parts,
                               bool may_create) const {
  Found found;
  std::error_code ec;
  if (dir.root.empty()) dir.root = fs::canonical(dir.given, ec);
  if (ec || dir.root.empty()) {
    dir.root.clear();
    found.error = DosError::kPathNotFound;
    return found;
  }
  const fs::path& root = dir.root;
  fs::path at = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    fs::file_status status;
    fs::path next = MatchEntry(at, parts[i], status);
    if (next.empty()) {
      if (last && may_create) {
        found.path = at / parts[i];
        return found;
      }
      found.error = last ? DosError::kFileNotFound : DosError::kPathNotFound;
      return found;
    }
    if (fs::is_symlink(status)) {
      next = fs::canonical(next, ec);
      if (ec || !Inside(next, root)) {
        found.error = DosError::kAccessDenied;
        return found;
      }
      status = fs::status(next, ec);
    }
    bool is_dir = fs::is_directory(status);
    // A pipe, socket or device would block or never end: only files and directories are served.
    if (!is_dir && !fs::is_regular_file(status)) {
      found.error = DosError::kAccessDenied;
      return found;
    }
    if (!last && !is_dir) {
      found.error = DosError::kPathNotFound;
      return found;
    }
    if (last && is_dir) {
      found.error = DosError::kAccessDenied;
      return found;
    }
    at = next;
  }
  found.path = at;
  return found;
}

DosDrive::Found DosDrive::Resolve(std::string_view dos_name, Use use) const {
  std::vector<std::string> parts;
  if (!SplitName(dos_name, parts)) return {DosError::kPathNotFound, {}, false};
  Found here = Walk(current_, parts, use == Use::kCreate);
  bool falls_back = use == Use::kRead || use == Use::kReadWrite;
  if (here.error == DosError::kNone || !falls_back || data_.given.empty() ||
      here.error == DosError::kAccessDenied) {
    return here;
  }
  Found there = Walk(data_, parts, false);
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
    dirs.push_back(ec ? dir : shown.lexically_normal());
  }
  return dirs;
}

}  // namespace platform
