// The game's headless start, as a scripted run meets it: from the command to the end of a run
// that leaves at the start screen. The demo plays on the same machine first; a script's first
// key ends it, and only a script that waits pays for the demo's four seconds.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/figures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A directory of the benchmark's own, removed at the end.
struct RunDir {
  RunDir() {
    std::string pattern = (fs::temp_directory_path() / "maze_bench_XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~RunDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Runs the built game headless on `script` in that directory; false when it failed.
bool RunGame(const std::string& script) {
  static const RunDir run_dir;
  const fs::path& dir = run_dir.path;
  if (dir.empty()) return false;
  const fs::path script_path = dir / "play.txt";
  std::ofstream(script_path) << script;
  std::vector<std::string> words = {MAZE_BENCH_BIN_DIR "/mazegame", "--headless", "--input",
                                    script_path.string()};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Start(benchmark::State& state, const std::string& script) {
  for (auto _ : state) {
    if (!RunGame(script)) {
      state.SkipWithError("the game did not end with status 0");
      break;
    }
  }
}

// The usual script: its first key ends the demo, Escape leaves from the start screen. The figure
// of the start-up: the game's first keyboard read (the demo's) comes well before the run's end.
void BM_StartTheDemoEndedByTheFirstKey(benchmark::State& state) {
  Start(state, "key space\nkey esc\n");
  bench::SetFigure(state, bench::Figure::kMsAtMost, 30);
}
BENCHMARK(BM_StartTheDemoEndedByTheFirstKey)
    ->Name("Startup/demo_ended_by_first_key/measured")
    ->Unit(benchmark::kMillisecond);

// A script that lets the demo play out (about four seconds of the virtual clock) first.
void BM_StartTheDemoPlayedOut(benchmark::State& state) {
  Start(state, "wait 5000\nkey esc\n");
}
BENCHMARK(BM_StartTheDemoPlayedOut)->Unit(benchmark::kMillisecond);

}  // namespace
