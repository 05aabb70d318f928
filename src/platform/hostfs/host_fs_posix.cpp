// The host file system on POSIX: every name is walked part by part with openat, never
// following a link by itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <random>
#include <utility>

#include "platform/hostfs/host_fs.h"

namespace platform::hostfs {
namespace fs = std::filesystem;
namespace {

// As many links as Linux follows in one name.
constexpr int kMaxLinks = 40;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A descriptor closed when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

bool Entry(int dir, const std::string& name, struct stat& st) {
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The entry of `dir` that is `part` regardless of case, or an empty name; `st` is the entry's
// own (a link's, not its target's).
std::string MatchEntry(int dir, const std::string& part, struct stat& st) {
  if (Entry(dir, part, st)) return part;
  // Capitals sort before small letters, so the name in capitals comes first of all the ways
  // of spelling it: when it is there, no listing is needed (DOS programs name files so).
  std::string upper = part;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper != part && Entry(dir, upper, st)) return upper;
  // A descriptor of its own for the listing: fdopendir takes it over and moves its offset.
  const int list_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return {};
  DIR* listing = ::fdopendir(list_fd);
  if (!listing) {
    ::close(list_fd);
    return {};
  }
  std::string best;
  while (const dirent* e = ::readdir(listing)) {
    std::string_view name = e->d_name;
    if (SameIgnoringCase(name, part) && (best.empty() || name < best)) best = name;
  }
  ::closedir(listing);
  if (best.empty() || !Entry(dir, best, st)) return {};
  return best;
}

std::vector<std::string> SplitLink(std::string_view target) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    if (end > start) parts.emplace_back(target.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

Error FromErrno(int err) {
  switch (err) {
    case ENOENT:
      return Error::kNotFound;
    case ENOTDIR:
      return Error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return Error::kTooManyOpen;
    default:
      return Error::kRefused;
  }
}

Opened Fail(Error error, std::string reason) {
  Opened opened;
  opened.error = error;
  opened.reason = std::move(reason);
  return opened;
}

// The rest of an absolute link's target when it leads into `place`, else nullopt.
std::optional<fs::path> Beneath(const fs::path& target, const fs::path& place) {
  const fs::path normal = target.lexically_normal();
  auto [end, ignored] = std::mismatch(place.begin(), place.end(), normal.begin(), normal.end());
  if (end != place.end()) return std::nullopt;
  return normal.lexically_relative(place);
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<size_t> File::ReadAt(int64_t at, std::span<uint8_t> into) const {
  size_t filled = 0;
  while (filled < into.size()) {
    ssize_t n = ::pread(fd_, into.data() + filled, into.size() - filled,
                        static_cast<off_t>(at + static_cast<int64_t>(filled)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  return filled;
}

std::optional<size_t> File::WriteAt(int64_t at, std::span<const uint8_t> bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(at + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != ENOSPC) return std::nullopt;
    if (n <= 0) break;  // the disk is full
    done += static_cast<size_t>(n);
  }
  return done;
}

bool File::Resize(int64_t size) const { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

std::optional<int64_t> File::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return st.st_size;
}

Directory::Directory(Directory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), places_(std::move(other.places_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(places_, other.places_);
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<Directory> Directory::Open(const fs::path& path, std::string* reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = std::strerror(errno);
    return std::nullopt;
  }
  Directory dir;
  dir.fd_ = fd;
  std::error_code ec;
  fs::path given = fs::absolute(path, ec).lexically_normal();
  if (!ec) dir.places_.push_back(given);
  fs::path real = fs::canonical(path, ec);
  if (!ec && real != given) dir.places_.push_back(real);
  return dir;
}

namespace {

// One walk of a name from a directory, part by part (Directory::OpenFile). Each step either
// ends the walk with what it opened or why not, or lets it go on (nullopt).
class NameWalk {
 public:
  NameWalk(int root, std::span<const fs::path> places, std::span<const std::string> parts,
           const OpenRequest& request)
      : root_(root),
        places_(places),
        request_(request),
        access_(request.access == Access::kRead    ? O_RDONLY
                : request.access == Access::kWrite ? O_WRONLY
                                                   : O_RDWR),
        pending_(parts.begin(), parts.end()) {}

  Opened Run() {
    while (!pending_.empty()) {
      const std::string part = std::move(pending_.front());
      pending_.pop_front();
      if (part == ".") continue;
      if (part == "..") {
        // Only a link's target can say so: it may climb back up, but not out.
        if (walked_.empty())
          return Fail(Error::kRefused, "it is a link that leads out of its directory");
        walked_.pop_back();
        names_.pop_back();
        continue;
      }
      const bool last = pending_.empty();
      struct stat st;
      const std::string name = MatchEntry(Here(), part, st);
      std::optional<Opened> end;
      if (name.empty()) {
        end = Missing(part, last);
      } else if (S_ISLNK(st.st_mode)) {
        end = FollowLink(name);
      } else {
        through_link_ = false;
        end = last ? OpenRegular(name, st) : Enter(name, st);
      }
      if (end) return std::move(*end);
    }
    return Fail(Error::kRefused, "it is a directory");
  }

 private:
  // The directory the next part is in: each is opened from the one before.
  int Here() const { return walked_.empty() ? root_ : walked_.back().fd; }

  Opened Found(File file, const std::string& name) {
    Opened opened;
    opened.file = std::move(file);
    names_.push_back(name);
    for (const std::string& n : names_) opened.relative /= n;
    return opened;
  }

  // A part that is not there: made when the request says so (the file, or a directory on the
  // way with make_parents), else the reason.
  std::optional<Opened> Missing(const std::string& part, bool last) {
    if (through_link_) return Fail(Error::kRefused, "it is a link that leads nowhere");
    if (!request_.create || !(last || request_.make_parents)) {
      return last ? Fail(Error::kNotFound, "there is no such file")
                  : Fail(Error::kPathNotFound, "there is no such directory");
    }
    if (!last) {
      if (::mkdirat(Here(), part.c_str(), 0777) != 0 && errno != EEXIST) {
        return Fail(FromErrno(errno), std::strerror(errno));
      }
      pending_.push_front(part);  // and go into it as into any directory
      return std::nullopt;
    }
    // O_EXCL: a name that appeared meanwhile (a link, say) is not written through.
    const int fd = ::openat(Here(), part.c_str(),
                            access_ | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(FromErrno(errno), std::strerror(errno));
    return Found(File(fd), part);
  }

  // A link: its target's parts go before what is left of the name, if it stays inside.
  std::optional<Opened> FollowLink(const std::string& name) {
    if (++links_ > kMaxLinks) return Fail(Error::kRefused, "it is a loop of links");
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(Here(), name.c_str(), target.data(), target.size());
    if (n < 0) return Fail(FromErrno(errno), std::strerror(errno));
    target.resize(static_cast<size_t>(n));
    std::vector<std::string> more;
    if (!target.empty() && target.front() == '/') {
      // An absolute link is inside only when it names this directory's own place.
      std::optional<fs::path> rest;
      for (const fs::path& place : places_) {
        if ((rest = Beneath(fs::path(target), place))) break;
      }
      if (!rest || (!rest->empty() && *rest->begin() == "..")) {
        return Fail(Error::kRefused, "it is a link that leads out of its directory");
      }
      walked_.clear();
      names_.clear();
      for (const fs::path& p : *rest) {
        if (p != ".") more.push_back(p.string());
      }
    } else {
      more = SplitLink(target);
    }
    pending_.insert(pending_.begin(), more.begin(), more.end());
    through_link_ = true;
    // A link to the directory itself: no file.
    if (pending_.empty()) return Fail(Error::kRefused, "it is a directory");
    return std::nullopt;
  }

  // A directory on the way.
  std::optional<Opened> Enter(const std::string& name, const struct stat& st) {
    if (!S_ISDIR(st.st_mode))
      return Fail(Error::kPathNotFound, "a part of the name is no directory");
    const int fd = ::openat(Here(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Swapped for a link or a file since it was looked at: not followed.
      return Fail(errno == ELOOP ? Error::kRefused : FromErrno(errno), std::strerror(errno));
    }
    walked_.emplace_back(fd);
    names_.push_back(name);
    return std::nullopt;
  }

  // The file itself. A pipe, socket or device would block or act on being opened: only what is a
  // regular file before and after opening is given.
  Opened OpenRegular(const std::string& name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return Fail(Error::kRefused, "it is a directory");
    if (!S_ISREG(st.st_mode)) return Fail(Error::kRefused, "it is not a regular file");
    Fd fd(::openat(Here(), name.c_str(), access_ | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) return Fail(FromErrno(errno), std::strerror(errno));
    struct stat opened_st;
    if (::fstat(fd.fd, &opened_st) != 0 || !S_ISREG(opened_st.st_mode)) {
      return Fail(Error::kRefused, "it is not a regular file");
    }
    if (request_.access != Access::kRead && opened_st.st_nlink > 1) {
      return Fail(Error::kRefused, "it has other names (hard links) that a write would change too");
    }
    if (request_.truncate && ::ftruncate(fd.fd, 0) != 0) {
      return Fail(FromErrno(errno), std::strerror(errno));
    }
    return Found(File(fd.Release()), name);
  }

  const int root_;
  const std::span<const fs::path> places_;
  const OpenRequest& request_;
  const int access_;
  std::deque<std::string> pending_;  // the parts still to walk
  std::vector<Fd> walked_;           // the directories walked so far, from the root
  std::vector<std::string> names_;   // their names as spelt on the disk
  int links_ = 0;
  bool through_link_ = false;  // the part being looked at is a link's target
};

}  // namespace

Opened Directory::OpenFile(std::span<const std::string> parts, const OpenRequest& request) const {
  return NameWalk(fd_, places_, parts, request).Run();
}

Replaced ReplaceFile(const fs::path& path, std::string_view bytes, std::string_view signature,
                     std::string* reason) {
  auto say = [&](Replaced how, std::string why) {
    if (reason) *reason = std::move(why);
    return how;
  };
  auto fail = [&](std::string why) { return say(Replaced::kFailed, std::move(why)); };
  auto refuse = [&](std::string why) { return say(Replaced::kRefused, std::move(why)); };
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return refuse("it names no file");
  Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return fail(std::strerror(errno));

  struct stat st;
  if (Entry(dir.fd, name, st)) {
    if (S_ISLNK(st.st_mode)) return refuse("it is a link, which is not written through");
    if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
    Fd old(::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::string head(signature.size(), '\0');
    ssize_t n = old.fd < 0 ? -1 : ::read(old.fd, head.data(), head.size());
    if (n != static_cast<ssize_t>(head.size()) || head != signature) {
      return refuse("a file of another kind is there, which is not replaced");
    }
  } else if (errno != ENOENT) {
    return fail(std::strerror(errno));
  }

  std::random_device random;
  std::string temporary;
  Fd out;
  for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
    temporary = "." + name + "." + std::to_string(random() % 1000000) + ".part";
    out = Fd(::openat(dir.fd, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd < 0 && errno != EEXIST) return fail(std::strerror(errno));
  }
  if (out.fd < 0) return fail("no temporary file could be made beside it");
  const File file(out.Release());
  std::optional<size_t> written =
      file.WriteAt(0, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  if (!written || *written < bytes.size()) {
    const std::string why = written ? "the disk is full" : std::strerror(errno);
    ::unlinkat(dir.fd, temporary.c_str(), 0);
    return fail(why);
  }
  // The rename replaces the name, never what a link there leads to.
  if (::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlinkat(dir.fd, temporary.c_str(), 0);
    return fail(why);
  }
  return Replaced::kDone;
}

int OpenOutput(const fs::path& path, std::string* reason) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (reason) {
      *reason = errno == ENXIO ? "it is a pipe that nothing reads" : std::strerror(errno);
    }
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace platform::hostfs
