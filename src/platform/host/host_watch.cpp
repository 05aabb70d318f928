#include "platform/host/host_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/host/png_writer.h"

namespace platform {
namespace {

// Each snap of the script, at its time, captured from the window as it presents: what the
// window shows can be checked against the program's own snap of the same moment.
class WindowSnaps final : public HostWatch {
 public:
  WindowSnaps(std::filesystem::path dir, const InputScript& script) : dir_(std::move(dir)) {
    for (const ScriptEvent& event : script.events) {
      if (event.kind == ScriptEvent::Kind::kSnap) snaps_.push_back({event.at_us, event.file});
    }
  }
  void ScriptStarted(uint64_t now_us) override {
    started_ = true;
    start_us_ = now_us;
  }
  uint64_t DueUs() const override {
    if (!started_ || next_ >= snaps_.size()) return kNever;
    return start_us_ + snaps_[next_].at_us;
  }
  void Due(const ReadBack& read_back) override {
    const std::filesystem::path file = dir_ / snaps_[next_++].file.filename();
    ScreenImage image;
    std::string reason;
    if (!read_back(image, reason) || !WritePng(file, image, &reason)) {
      std::fflush(stdout);
      std::fprintf(stderr, "window snap %s: %s\n", file.c_str(), reason.c_str());
    }
  }

 private:
  struct Snap {
    uint64_t at_us = 0;
    std::filesystem::path file;
  };
  std::filesystem::path dir_;
  std::vector<Snap> snaps_;
  size_t next_ = 0;
  bool started_ = false;
  uint64_t start_us_ = 0;
};

// When each key arrived and when the program was ready for the next, on the host's clock.
class InputLog final : public HostWatch {
 public:
  explicit InputLog(const char* file)
      : fd_(open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  ~InputLog() override {
    if (fd_ >= 0) close(fd_);
  }
  void KeyPushed(uint8_t scan_code, uint8_t character) override {
    char what[16];
    std::snprintf(what, sizeof what, "key %02x%02x", scan_code, character);
    Log(what);
    log_next_wait_ = true;
  }
  void WaitingForInput() override {
    if (!log_next_wait_) return;
    log_next_wait_ = false;
    Log("wait");
  }

 private:
  void Log(const char* what) {
    if (fd_ < 0) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    int n = std::snprintf(line, sizeof line, "%lld %s\n",
                          static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000, what);
    // One write a line: a reader never sees half of one.
    if (n > 0 && write(fd_, line, static_cast<size_t>(n)) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }

  int fd_ = -1;
  bool log_next_wait_ = true;
};

const char* Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value ? value : nullptr;
}

}  // namespace

std::vector<std::unique_ptr<HostWatch>> WatchesFromEnvironment(const InputScript& script) {
  std::vector<std::unique_ptr<HostWatch>> watches;
  if (const char* dir = Named("MAZE_WINDOW_SNAP")) {
    watches.push_back(std::make_unique<WindowSnaps>(dir, script));
  }
  if (const char* log = Named("MAZE_WINDOW_INPUT_LOG")) {
    watches.push_back(std::make_unique<InputLog>(log));
  }
  return watches;
}

}  // namespace platform
