#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host/key_translation.h"
#include "platform/machine/machine.h"

namespace platform {

// What a program tells the host about itself, for --help, --version and the options it accepts.
struct ProgramInfo {
  std::string_view name = {};     // "mazegame"
  std::string_view summary = {};  // one line for --help
  // The command tail in --help's usage line; empty: [COMMAND TAIL].
  std::string_view usage = {};
  // What the DOS command tail means, for --help; empty: nothing.
  std::string_view command_tail = {};
  std::string_view details = {};  // more for --help after the summary (keys, kinds of file)
  bool writes_trace = false;      // accepts --trace
};

// How fast the emulated PC runs: at the pace of the PC the programs were made for, its operations
// costing what they cost there, or as fast as the host goes.
enum class Speed { kPeriod, kHost };

// The host options of every program: the emulated PC's settings and the front end's.
struct HostOptions {
  bool headless = false;
  std::filesystem::path input;     // the input script; empty: none
  std::filesystem::path dos_dir;   // empty: chosen by MakeMachineConfig
  std::filesystem::path data_dir;  // empty: searched for (FindDataDir)
  std::filesystem::path trace;     // empty: no trace
  std::filesystem::path record;    // the run's input written as an input script; empty: none
  std::filesystem::path config;    // the settings file; empty: the player's (DefaultConfigPath)
  bool use_config = true;          // --no-config: none
  bool write_config = false;       // write the settings file with every setting, and exit
  bool force = false;              // --write-config may replace a file that is there
  std::optional<int> scale;        // unset: the window front end chooses
  bool fullscreen = false;
  bool integer_scale = false;  // the picture at whole multiples of its size only
  KeyBindings keys;            // the settings file's key.HOSTKEY = PCKEY
  bool pause_when_inactive = false;  // a window that loses the keyboard pauses
  Speed speed = Speed::kPeriod;
  // Card, EMS and XMS settings; the directories are filled in by MakeMachineConfig.
  MachineConfig machine;
  std::string command_tail;  // the words after the options, joined by single blanks
  std::string_view program;  // the program's name (its ProgramInfo's), which its window shows
};

struct ParsedOptions {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  HostOptions options;
  std::string error;  // for kError: what is wrong, naming the option
};

// The host options, one row each: the parser, --help and FileOptions are driven by the table, so
// that adding an option is adding a row (and the HostOptions field it sets).

// What an option takes, which says how its value is read, shown and checked.
enum class OptionKind {
  kSwitch,     // yes/no, no argument: spelled --NAME when it says yes, --no-NAME when no
  kNumber,     // N: a whole number from min to max, or one of allowed
  kChoice,     // one of the words of choices
  kFile,       // FILE: a file's name, not empty
  kDirectory,  // DIR: a directory that exists
  kAction,     // no argument: prints something and exits, where it stands (--help)
};

// A setting is the player's and may persist from run to run; a run's option (a script to play, a
// file to write, a directory to use, --headless) belongs to the one run it is given for.
enum class OptionScope { kSetting, kRun };

struct OptionChoice {
  std::string_view word;  // "period"
  Speed value;
};

// The HostOptions field an option sets. Card and memory settings live in HostOptions::machine.
using OptionField = std::variant<std::monostate, bool HostOptions::*, bool MachineConfig::*,
                                 uint32_t MachineConfig::*, std::optional<int> HostOptions::*,
                                 Speed HostOptions::*, std::filesystem::path HostOptions::*>;

struct HostOption {
  // As typed on the command line: "--vram-kb"; a switch that says no is "--no-NAME".
  std::string_view option;
  OptionKind kind = OptionKind::kSwitch;
  OptionScope scope = OptionScope::kSetting;
  OptionField field = {};
  std::string_view help = {};  // what it does, for --help
  // The default in words, when it is no value of the field ("the largest that fits"); without
  // it --help shows the field's value in a default HostOptions, where the defaults live.
  std::string_view default_text = {};
  uint32_t min = 0, max = 0;                   // kNumber
  std::span<const uint32_t> allowed = {};      // kNumber: only these, when not empty
  std::span<const OptionChoice> choices = {};  // kChoice
  bool output = false;                         // kFile: written by the run, not read
  // Accepted only by the programs for which this ProgramInfo flag is set; null: by all. The
  // others refuse it with their name followed by refusal.
  bool ProgramInfo::*only_if = nullptr;
  std::string_view refusal = {};
  ParsedOptions::Action action = ParsedOptions::Action::kRun;  // kAction
};

// Every host option, in the order --help lists them.
std::span<const HostOption> HostOptionTable();

bool Accepts(const ProgramInfo& info, const HostOption& option);

// What follows the option on the command line: "N", "FILE", "DIR", "period|host"; empty for a
// switch or an action.
std::string ArgumentOf(const HostOption& option);

// The option's name without its dashes, and a switch's without its "no-": "vram-kb", "ems".
std::string_view SettingName(const HostOption& option);

// The option's setting in options as it would be typed ("4096", "host"; a switch's "yes" or
// "no", so "no" for --no-ems given); none when unset (no --scale, no --input) or for an action.
std::optional<std::string> ValueOf(const HostOption& option, const HostOptions& options);

// The files the options name, inputs and outputs: no two may be the same file.
struct FileOption {
  std::string_view name;  // the option, "--trace"
  std::filesystem::path path;
  bool output = false;
};
std::vector<FileOption> FileOptions(const HostOptions& options);

// args are the words after the program name. Parsing stops at the first word that does not begin
// with "--", or after a bare "--". --help and --version take effect where they stand. A switch
// is also taken in its other form (--no-fullscreen, --ems). The options start as `base` (the
// settings file's), and the command line wins over them.
ParsedOptions ParseHostOptions(const std::vector<std::string>& args, const ProgramInfo& info,
                               const HostOptions& base = {});

inline constexpr int kHostMinScale = 1;
inline constexpr int kHostMaxScale = 16;
inline constexpr uint32_t kHostMaxVramKb = 65536;
inline constexpr uint32_t kHostMaxEmsKb = 32768;  // what an EMS 4.0 driver can report
inline constexpr uint32_t kHostMaxXmsKb = 65535;  // what the XMS size query can report

std::string HelpText(const ProgramInfo& info);
std::string VersionText(const ProgramInfo& info);

// The data directory when --data names none: the first that exists of <exe_dir>/data,
// $XDG_DATA_HOME/mazegame (default ~/.local/share/mazegame) and each $XDG_DATA_DIRS entry
// (default /usr/local/share:/usr/share) plus /mazegame. Null or empty variables count as unset;
// relative entries are ignored, as the XDG rules say. Empty when none exists.
std::filesystem::path FindDataDir(const std::filesystem::path& exe_dir, const char* xdg_data_home,
                                  const char* home, const char* xdg_data_dirs);

// The directory of the running executable (from /proc/self/exe, else from argv0).
std::filesystem::path ExecutableDir(const char* argv0);

// The machine settings of a run: the options' card and memory settings, the DOS directory made
// absolute (without --dir the host's current directory, or the player's $XDG_DATA_HOME/mazegame,
// made when missing, when the current one cannot be written), the data directory given or found.
// The settings file: `name = value` lines (the settings of the option table by their names
// without "--", a switch's value yes or no) and # comments. The player's is
// $XDG_CONFIG_HOME/mazegame/mazegame.conf (default ~/.config/mazegame/mazegame.conf); empty when
// neither variable is set.
std::filesystem::path DefaultConfigPath(const char* xdg_config_home, const char* home);

// Sets the settings the file at `path` names in `options`. A missing file is no settings. A bad
// line is ignored and told ("FILE:LINE: what is wrong"); a file that cannot be a settings file
// (a directory, a pipe, larger than 1 MB, unreadable) is one message and no settings. The
// messages, in order.
std::vector<std::string> ReadConfig(const std::filesystem::path& path, HostOptions& options);

// The settings file with every setting at its value in `options`, its help and its default as
// comments.
std::string ConfigText(const ProgramInfo& info, const HostOptions& options);

// The run is at today's pace; a script's run at the pace it names (CostsAt).
MachineConfig MakeMachineConfig(const HostOptions& options, const std::filesystem::path& data_dir);

// The costs of a run at `speed` of the period PC at `pace` (one PeriodPcAtPace knows); at host
// speed nothing costs time, and the pace is what a recording of the run names.
CostTable CostsAt(Speed speed, uint32_t pace);

}  // namespace platform
