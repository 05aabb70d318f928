/*
 * Runs a program as a child process in a test's directory and collects its exit status and output,
 * and decodes PNG files into pixels a test can inspect. Run redirects the child's streams to
 * scratch files, polls until it ends or the deadline passes, then reads the files back and deletes
 * them. Failures come back as values: a status of -1 with a message, or a 0 by 0 picture.
 */
#include "e2e.h"

#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

RunResult Sandbox::Run(const fs::path& program, const std::vector<std::string>& args,
                       int timeout_s) const {
  // Output goes to files outside the sandbox's own contents, so tests see only what the
  // program made.
  fs::path io = Subdir(".e2e-io");
  fs::path out_file = io / "stdout", err_file = io / "stderr";

  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must stay unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // File actions run in the order added, so the redirections are opened before the child changes
  // directory.
  posix_spawn_file_actions_addchdir_np(&actions, path().c_str());

  RunResult result;
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = "cannot start " + program.string();
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int wstatus = 0;
  while (true) {
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie stays and wstatus holds SIGKILL: status becomes 128 +
      // 9 = 137.
      waitpid(pid, &wstatus, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  result.out = Read(".e2e-io/stdout");
  result.err = Read(".e2e-io/stderr");
  fs::remove_all(io);
  return result;
}

fs::path BinDir() {
  const char* dir = std::getenv("MAZE_BIN_DIR");
  // An empty variable counts as unset.
  return dir && *dir ? fs::path(dir) : fs::path(MAZE_DEFAULT_BIN_DIR);
}

fs::path Program(const std::string& name) { return BinDir() / name; }

Picture ReadPng(const std::filesystem::path& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  // The size depends on the format set above: 4 by 2 pixels in RGB take 24 bytes.
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // A fresh Picture, because this one already has its width and height set.
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return Picture{};
  return picture;
}

}  // namespace e2e
