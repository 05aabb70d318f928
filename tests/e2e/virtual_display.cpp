/*
 * Starts a private Xvfb for a test, runs helper programs and turns the server's screen file into a
 * picture. The constructor spawns a server and polls with WaitFor until xdotool, run through
 * Capture, gets an answer from it; only then are pid_ and name_ set, so an empty name_ means no
 * server. Screen() reads the file in screen_dir_ without asking the server, and the destructor
 * stops the process.
 */
#include "virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a program to its end with the given arguments, standard output captured.
std::string Capture(const std::vector<std::string>& words, int* status) {
  // Close-on-exec: a program started meanwhile by another thread must not hold the pipe open.
  int fds[2];
  // *status is left alone here and when the spawn fails, so a caller has to start it at a failing
  // value such as -1.
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or the read below would never see the end of the
  // output.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buffer[256];
    ssize_t n;
    // Read to the end before waitpid: a program with more output than the pipe holds would
    // otherwise block and never exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<size_t>(n));
    int s = 0;
    waitpid(pid, &s, 0);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  close(fds[0]);
  return out;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One more look, for a condition that came true during the last sleep; with seconds 0 it is the
  // only one.
  return done();
}

VirtualDisplay::VirtualDisplay(const std::string& size) {
  for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
    // Numbers run from 100 to 899. Process 1000 starts at 100 + 7000 % 800 = 700, then tries 737,
    // 774 and so on.
    int number = 100 + (static_cast<int>(getpid()) * 7 + attempt * 37) % 800;
    std::string name = ":" + std::to_string(number);
    std::vector<std::string> words{
        "Xvfb",      name,  "-screen",  "0",      size + "x24",
        "-nolisten", "tcp", "-noreset", "-fbdir", screen_dir_.path().string()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    bool exited = false;
    bool ready = WaitFor(
        [&] {
          // This also reaps the server, so its pid must not be signalled or waited for again;
          // exited records that.
          if (waitpid(pid, nullptr, WNOHANG) == pid) {
            exited = true;
            return true;
          }
          // The screen file is this server's own: a server already holding the
          // number (which makes this one exit) answers too, and would be shared
          // with another test.
          if (!fs::exists(screen_dir_.path() / "Xvfb_screen0")) return false;
          int status = -1;
          Capture({"env", "DISPLAY=" + name, "xdotool", "getdisplaygeometry"}, &status);
          return status == 0;
        },
        10);
    if (ready && !exited) {
      pid_ = pid;
      name_ = name;
    } else if (!exited) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
}

VirtualDisplay::~VirtualDisplay() {
  // pid_ stays 0 when no server came up, and kill with 0 would signal the test's own process
  // group.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

e2e::Picture VirtualDisplay::Screen() const {
  e2e::Picture picture;
  std::string xwd = screen_dir_.Read("Xvfb_screen0");
  auto field = [&](size_t i) {
    const auto* b = reinterpret_cast<const uint8_t*>(xwd.data() + 4 * i);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  };
  // 100 bytes hold 25 fields of four bytes, enough for field 19, the last one read below.
  if (xwd.size() < 100) return picture;
  // The XWD header: its size, then pixmap depth 3, width 4, height 5, byte
  // order 7, bits per pixel 11, bytes per line 12, colour count 19; a colour
  // map of 12-byte entries follows.
  const uint32_t header = field(0), width = field(4), height = field(5), pitch = field(12);
  // With a 160-byte header and 256 colours the pixels start at 160 + 256 * 12 = 3232.
  const size_t data = header + size_t{field(19)} * 12;
  // The loops below step four bytes a pixel, blue first, so another layout is turned away, as is a
  // file that ends before its last row.
  if (field(11) != 32 || field(7) != 0 || xwd.size() < data + size_t{pitch} * height) {
    return picture;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.rgb.resize(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Least significant byte first: blue, green, red.
      const char* p = xwd.data() + data + size_t{y} * pitch + x * 4;
      uint8_t* out = &picture.rgb[(size_t{y} * width + x) * 3];
      out[0] = static_cast<uint8_t>(p[2]);
      out[1] = static_cast<uint8_t>(p[1]);
      out[2] = static_cast<uint8_t>(p[0]);
    }
  }
  return picture;
}

}  // namespace e2e
