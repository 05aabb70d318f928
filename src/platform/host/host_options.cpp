#include "platform/host/host_options.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::array<uint32_t, 7> kGranularities = {1, 2, 4, 8, 16, 32, 64};

// A non-negative decimal integer, digits only, no larger than max.
std::optional<uint32_t> ParseCount(std::string_view text, uint32_t max) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Where a name leads once its links are resolved, also a link to a file not made yet.
fs::path Place(fs::path p) {
  std::error_code ec;
  p = fs::absolute(p, ec);
  for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++links) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return fs::weakly_canonical(p, ec);
}

// Whether two names of options are one file: the same place once links are resolved, or one
// file under two names. Terminals and pipes count by their names only (standard output and
// standard error are often one terminal).
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool regular_a = fs::is_regular_file(a, ec), regular_b = fs::is_regular_file(b, ec);
  if (fs::exists(a, ec) && !regular_a) {
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
  }
  return Place(a) == Place(b) || (regular_a && regular_b && fs::equivalent(a, b, ec));
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

struct Parser {
  const std::vector<std::string>& args;
  const ProgramInfo& info;
  ParsedOptions result;
  size_t i = 0;

  bool Fail(std::string message) {
    result.action = ParsedOptions::Action::kError;
    result.error = std::move(message);
    return false;
  }

  // The word after option `name`, which is its value.
  bool Value(std::string_view name, std::string& out) {
    if (i + 1 >= args.size()) return Fail(std::string(name) + " needs a value");
    out = args[++i];
    return true;
  }

  bool Number(std::string_view name, uint32_t min, uint32_t max, uint32_t& out) {
    std::string text;
    if (!Value(name, text)) return false;
    std::optional<uint32_t> v = ParseCount(text, max);
    if (!v || *v < min) {
      return Fail(std::string(name) + ": '" + text + "' is not a whole number from " +
                  std::to_string(min) + " to " + std::to_string(max));
    }
    out = *v;
    return true;
  }

  bool Directory(std::string_view name, fs::path& out) {
    std::string text;
    if (!Value(name, text)) return false;
    if (text.empty() || !IsDirectory(text)) {
      return Fail(std::string(name) + ": '" + text + "' is not a directory");
    }
    out = text;
    return true;
  }

  bool File(std::string_view name, fs::path& out) {
    std::string text;
    if (!Value(name, text)) return false;
    if (text.empty()) return Fail(std::string(name) + " needs a file name");
    out = text;
    return true;
  }

  // One option at args[i]; false when parsing ends (help, version or an error).
  bool Option(const std::string& word) {
    HostOptions& o = result.options;
    MachineConfig& m = o.machine;
    if (word == "--help") {
      result.action = ParsedOptions::Action::kHelp;
      return false;
    }
    if (word == "--version") {
      result.action = ParsedOptions::Action::kVersion;
      return false;
    }
    if (word == "--headless") {
      o.headless = true;
    } else if (word == "--fullscreen") {
      o.fullscreen = true;
    } else if (word == "--integer-scale") {
      o.integer_scale = true;
    } else if (word == "--no-ems") {
      m.ems = false;
    } else if (word == "--no-xms") {
      m.xms = false;
    } else if (word == "--no-vesa") {
      m.vesa = false;
    } else if (word == "--input") {
      return File(word, o.input);
    } else if (word == "--trace") {
      if (!info.writes_trace) return Fail(std::string(info.name) + " writes no trace");
      return File(word, o.trace);
    } else if (word == "--record") {
      return File(word, o.record);
    } else if (word == "--dir") {
      return Directory(word, o.dos_dir);
    } else if (word == "--data") {
      return Directory(word, o.data_dir);
    } else if (word == "--speed") {
      std::string text;
      if (!Value(word, text)) return false;
      if (text == "period") {
        o.speed = Speed::kPeriod;
      } else if (text == "host") {
        o.speed = Speed::kHost;
      } else {
        return Fail("--speed: '" + text + "' is neither period nor host");
      }
    } else if (word == "--scale") {
      uint32_t scale = 0;
      if (!Number(word, kHostMinScale, kHostMaxScale, scale)) return false;
      o.scale = static_cast<int>(scale);
    } else if (word == "--vram-kb") {
      return Number(word, 0, kHostMaxVramKb, m.vram_kb);
    } else if (word == "--ems-kb") {
      return Number(word, 0, kHostMaxEmsKb, m.ems_kb);
    } else if (word == "--xms-kb") {
      return Number(word, 0, kHostMaxXmsKb, m.xms_kb);
    } else if (word == "--granularity-kb") {
      std::string text;
      if (!Value(word, text)) return false;
      std::optional<uint32_t> v = ParseCount(text, 64);
      bool allowed = false;
      for (uint32_t g : kGranularities) allowed = allowed || (v && *v == g);
      if (!allowed) {
        return Fail("--granularity-kb: '" + text + "' is not one of 1, 2, 4, 8, 16, 32, 64");
      }
      m.granularity_kb = *v;
    } else {
      return Fail("unknown option '" + word + "'");
    }
    return true;
  }

  // One file named by two of the options would be read while written, or written twice over.
  bool DifferentFiles() {
    const std::vector<FileOption> files = FileOptions(result.options);
    for (size_t a = 0; a < files.size(); ++a) {
      for (size_t b = a + 1; b < files.size(); ++b) {
        if (SameFile(files[a].path, files[b].path)) {
          return Fail(std::string(files[b].name) + " names the same file as " +
                      std::string(files[a].name) + ": " + files[b].path.string());
        }
      }
    }
    return true;
  }

  void Run() {
    for (; i < args.size(); ++i) {
      const std::string& word = args[i];
      if (word == "--") {
        ++i;
        break;
      }
      if (word.rfind("--", 0) != 0) break;
      if (!Option(word)) return;
    }
    if (!DifferentFiles()) return;
    std::string& tail = result.options.command_tail;
    for (; i < args.size(); ++i) {
      if (!tail.empty()) tail += ' ';
      tail += args[i];
    }
  }
};

}  // namespace

std::vector<FileOption> FileOptions(const HostOptions& options) {
  std::vector<FileOption> files;
  for (const FileOption& file : {FileOption{"--input", options.input, false},
                                 FileOption{"--trace", options.trace, true},
                                 FileOption{"--record", options.record, true}}) {
    if (!file.path.empty()) files.push_back(file);
  }
  return files;
}

ParsedOptions ParseHostOptions(const std::vector<std::string>& args, const ProgramInfo& info) {
  Parser parser{args, info, {}};
  parser.Run();
  return std::move(parser.result);
}

std::string HelpText(const ProgramInfo& info) {
  std::string name(info.name);
  std::string text = "Usage: " + name + " [HOST OPTIONS] [--] " +
                     std::string(info.usage.empty() ? "[COMMAND TAIL]" : info.usage) + "\n";
  if (!info.summary.empty()) text += std::string(info.summary) + "\n";
  if (!info.details.empty()) text += std::string(info.details);
  if (!info.command_tail.empty()) {
    text += "Command tail (what the DOS program sees): " + std::string(info.command_tail) + "\n";
  }
  text +=
      "\nHost options (they end at the first word not beginning with --, or after a bare --):\n"
      "  --headless            no window and no sound; a virtual clock; console text on standard\n"
      "                        output\n"
      "  --input FILE          feed keys and mouse from an input script\n"
      "  --dir DIR             the DOS current directory (default: the current directory,\n"
      "                        else ~/.local/share/mazegame when that cannot be written)\n"
      "  --data DIR            the read-only data directory behind it (default: beside the\n"
      "                        executable, else ../share/mazegame from it, else\n"
      "                        $XDG_DATA_HOME/mazegame, else $XDG_DATA_DIRS)\n";
  if (info.writes_trace) {
    text += "  --trace FILE          after every frame, append one JSON line of the game state\n";
  }
  text +=
      "  --record FILE         write the run's input as an input script that replays it\n"
      "                        exactly (with --headless --input FILE)\n"
      "  --scale N             window size as N times 640 x 480 (1 to 16, at most what\n"
      "                        fits the desktop)\n"
      "  --fullscreen          start in fullscreen\n"
      "  --integer-scale       show the picture at whole multiples of its size only, with\n"
      "                        black borders (fullscreen, resized windows)\n"
      "  --speed period|host   run at the pace of the period PC (default) or as fast as\n"
      "                        this computer goes\n"
      "  --vram-kb N           video memory of the card in KB (default 4096)\n"
      "  --granularity-kb N    its window granularity: 1, 2, 4, 8, 16, 32 or 64 (default 64)\n"
      "  --ems-kb N            expanded memory in KB (default 4096)\n"
      "  --no-ems              no EMS driver\n"
      "  --xms-kb N            extended memory in KB (default 16384)\n"
      "  --no-xms              no XMS driver\n"
      "  --no-vesa             a video BIOS without VESA extensions\n"
      "  --help, --version     print this or the version and exit\n"
      "\nInput script: one command a line; blank lines and lines starting with # are skipped.\n"
      "  key NAME [COUNT]      press a key COUNT times (default 1), one press every 100 ms\n"
      "  type TEXT             press the characters of TEXT, one every 100 ms\n"
      "  wait MS               let MS milliseconds pass\n"
      "  mouse X Y [BUTTONS]   move the mouse to screen pixel X, Y; buttons 1 left, 2 right,\n"
      "                        4 middle\n"
      "  snap FILE             write the shown screen as a PNG file\n"
      "Key names: up down left right esc space enter tab backspace f1..f10, or one printable\n"
      "character. Time 0 is the machine's first keyboard read (the game's demo reads first:\n"
      "the first key ends it). At most 16 MB and a million events.\n"
      "\nExit status: the DOS program's exit code; 2 for unusable host options, a bad input\n"
      "script or a trace file that cannot be written; 3 when, headless, the input script has run\n"
      "out and the program has waited 10 s for input; 1 when the host fails.\n";
  return text;
}

std::string VersionText(const ProgramInfo& info) {
  return std::string(info.name) + " " + MAZE_VERSION + "\n";
}

fs::path FindDataDir(const fs::path& exe_dir, const char* xdg_data_home, const char* home,
                     const char* xdg_data_dirs) {
  std::vector<fs::path> candidates;
  if (!exe_dir.empty()) {
    candidates.push_back(exe_dir / "data");  // the build tree
    candidates.push_back(exe_dir.parent_path() / "share/mazegame");  // installed under any prefix
  }
  if (xdg_data_home && *xdg_data_home) {
    if (fs::path(xdg_data_home).is_absolute())
      candidates.push_back(fs::path(xdg_data_home) / "mazegame");
  } else if (home && *home && fs::path(home).is_absolute()) {
    candidates.push_back(fs::path(home) / ".local/share/mazegame");
  }
  std::string_view dirs =
      (xdg_data_dirs && *xdg_data_dirs) ? xdg_data_dirs : "/usr/local/share:/usr/share";
  while (true) {
    size_t colon = dirs.find(':');
    fs::path entry(dirs.substr(0, colon));
    if (entry.is_absolute()) candidates.push_back(entry / "mazegame");
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  for (const fs::path& p : candidates) {
    if (IsDirectory(p)) return p;
  }
  return {};
}

fs::path ExecutableDir(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    exe = fs::absolute(argv0 ? fs::path(argv0) : fs::path(), ec);
    if (ec) return {};
  }
  return exe.parent_path();
}

namespace {

uint32_t LocalSecondsSinceMidnight() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return MachineConfig{}.start_time_of_day_s;
  return static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

// Whether this user may make files in dir.
bool Writable(const fs::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

// The DOS current directory when --dir names none: the host's current directory while the user
// may write there, as a DOS program expects of its own; else (a desktop launcher's /, a read-only
// folder) the player's $XDG_DATA_HOME/mazegame, by default ~/.local/share/mazegame, made when
// missing, so that a screenshot has somewhere to go.
fs::path DefaultDosDir() {
  std::error_code ec;
  fs::path here = fs::weakly_canonical(".", ec);
  if (Writable(here)) return here;
  fs::path player;
  const char* xdg_data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg_data_home && fs::path(xdg_data_home).is_absolute()) {
    player = fs::path(xdg_data_home) / "mazegame";
  } else if (home && fs::path(home).is_absolute()) {
    player = fs::path(home) / ".local/share/mazegame";
  }
  if (!player.empty()) {
    fs::create_directories(player, ec);
    if (!ec && Writable(player)) return fs::weakly_canonical(player, ec);
  }
  std::fprintf(stderr,
               "warning: the current directory %s cannot be written, nor %s (%s): saving files "
               "will fail; --dir names a directory to save them in\n",
               here.c_str(), player.empty() ? "a home directory" : player.c_str(),
               player.empty() ? "HOME is not set" : ec ? ec.message().c_str() : "not writable");
  return here;
}

}  // namespace

MachineConfig MakeMachineConfig(const HostOptions& options, const fs::path& data_dir) {
  MachineConfig config = options.machine;
  std::error_code ec;
  config.dos_dir =
      options.dos_dir.empty() ? DefaultDosDir() : fs::weakly_canonical(options.dos_dir, ec);
  if (!data_dir.empty()) config.data_dir = fs::weakly_canonical(data_dir, ec);
  // In the window the machine keeps the host's time of day; headless runs keep their fixed noon
  // so that a script always gives the same run.
  if (!options.headless) config.start_time_of_day_s = LocalSecondsSinceMidnight();
  config.costs = options.speed == Speed::kHost ? kHostSpeed : kPeriodPc;
  return config;
}

}  // namespace platform
