/*
 * Turns the words of a command line and the lines of a settings file into one HostOptions, and
 * builds the machine's configuration from it. A single table, kOptions, drives all of this:
 * parsing, the help text and the written settings file walk the same rows, and a row's field
 * pointer says where its value goes. Command line and settings file share SetValue and SetSwitch,
 * so both accept the same values. Options filled by ReadConfig can be handed to ParseHostOptions
 * as its base, and the words typed then overwrite them. MakeMachineConfig comes last, and also
 * looks at the environment, the clock and the current directory.
 */
#include "platform/host/host_options.h"

#include "platform/host/input_script.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <type_traits>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Ascending, because the --granularity-kb row takes its min and max from the two ends.
constexpr std::array<uint32_t, 7> kGranularities = {1, 2, 4, 8, 16, 32, 64};
// The words serve both ways: SetValue reads them and ValueOf prints them.
constexpr std::array<OptionChoice, 2> kSpeeds = {
    {{"period", Speed::kPeriod}, {"host", Speed::kHost}}};

using enum OptionKind;
using enum OptionScope;

// Its order is --help's.
constexpr HostOption kOptions[] = {
    {.option = "--headless",
     .kind = kSwitch,
     .scope = kRun,
     .field = &HostOptions::headless,
     .help = "no window and no sound; a virtual clock; console text on standard output"},
    {.option = "--input",
     .kind = kFile,
     .scope = kRun,
     .field = &HostOptions::input,
     .help = "feed keys and mouse from an input script"},
    {.option = "--dir",
     .kind = kDirectory,
     .scope = kRun,
     .field = &HostOptions::dos_dir,
     .help = "the DOS current directory",
     .default_text =
         "the current directory, else ~/.local/share/mazegame when that cannot be written"},
    {.option = "--data",
     .kind = kDirectory,
     .scope = kRun,
     .field = &HostOptions::data_dir,
     .help = "the read-only data directory behind it",
     .default_text = "beside the executable, else ../share/mazegame from it, else "
                     "$XDG_DATA_HOME/mazegame, else $XDG_DATA_DIRS"},
    {.option = "--trace",
     .kind = kFile,
     .scope = kRun,
     .field = &HostOptions::trace,
     .help = "after every frame, append one JSON line of the game state",
     .output = true,
     .only_if = &ProgramInfo::writes_trace,
     .refusal = " writes no trace"},
    {.option = "--record",
     .kind = kFile,
     .scope = kRun,
     .field = &HostOptions::record,
     .help = "write the run's input as an input script that replays it exactly (with "
             "--headless --input FILE)",
     .output = true},
    {.option = "--config",
     .kind = kFile,
     .scope = kRun,
     .field = &HostOptions::config,
     .help = "read the settings from FILE",
     .default_text = "$XDG_CONFIG_HOME/mazegame/mazegame.conf"},
    {.option = "--no-config",
     .kind = kSwitch,
     .scope = kRun,
     .field = &HostOptions::use_config,
     .help = "read no settings file"},
    {.option = "--write-config",
     .kind = kSwitch,
     .scope = kRun,
     .field = &HostOptions::write_config,
     .help = "write the settings file (--config names another) with every setting, its default "
             "and its help, and exit"},
    {.option = "--force",
     .kind = kSwitch,
     .scope = kRun,
     .field = &HostOptions::force,
     .help = "let --write-config replace a file that is there"},
    {.option = "--scale",
     .kind = kNumber,
     .field = &HostOptions::scale,
     .help = "window size as N times 640 x 480, no larger than fits the desktop",
     .default_text = "the largest that fits",
     .min = kHostMinScale,
     .max = kHostMaxScale},
    {.option = "--fullscreen",
     .kind = kSwitch,
     .field = &HostOptions::fullscreen,
     .help = "start in fullscreen"},
    {.option = "--integer-scale",
     .kind = kSwitch,
     .field = &HostOptions::integer_scale,
     .help = "show the picture at whole multiples of its size only, with black borders "
             "(fullscreen, resized windows)"},
    {.option = "--pause-when-inactive",
     .kind = kSwitch,
     .field = &HostOptions::pause_when_inactive,
     .help = "pause when the window (or the page) loses the keyboard, as the Pause key does"},
    {.option = "--speed",
     .kind = kChoice,
     .field = &HostOptions::speed,
     .help = "period: at the pace of the PC the programs were made for; host: as fast as this "
             "computer goes",
     .choices = kSpeeds},
    {.option = "--vram-kb",
     .kind = kNumber,
     .field = &MachineConfig::vram_kb,
     .help = "video memory of the card in KB",
     .max = kHostMaxVramKb},
    {.option = "--granularity-kb",
     .kind = kNumber,
     .field = &MachineConfig::granularity_kb,
     .help = "its window granularity in KB",
     .min = kGranularities.front(),
     .max = kGranularities.back(),
     .allowed = kGranularities},
    {.option = "--ems-kb",
     .kind = kNumber,
     .field = &MachineConfig::ems_kb,
     .help = "expanded memory in KB",
     .max = kHostMaxEmsKb},
    {.option = "--no-ems", .kind = kSwitch, .field = &MachineConfig::ems, .help = "no EMS driver"},
    {.option = "--xms-kb",
     .kind = kNumber,
     .field = &MachineConfig::xms_kb,
     .help = "extended memory in KB",
     .max = kHostMaxXmsKb},
    {.option = "--no-xms", .kind = kSwitch, .field = &MachineConfig::xms, .help = "no XMS driver"},
    {.option = "--no-vesa",
     .kind = kSwitch,
     .field = &MachineConfig::vesa,
     .help = "a video BIOS without VESA extensions"},
    {.option = "--help",
     .kind = kAction,
     .scope = kRun,
     .help = "print this and exit",
     .action = ParsedOptions::Action::kHelp},
    {.option = "--version",
     .kind = kAction,
     .scope = kRun,
     .help = "print the version and exit",
     .action = ParsedOptions::Action::kVersion},
};

// A row that cannot work fails the build, not a run.
constexpr bool WellFormed(const HostOption& o) {
  // Something must follow the two dashes: SettingName cuts them off, and a bare "--" ends the
  // options.
  const bool named = o.option.starts_with("--") && o.option.size() > 2;
  switch (o.kind) {
    case kSwitch:
      // SetSwitch writes through these two pointer types only; with another one the switch would
      // do nothing, silently.
      return named && (std::holds_alternative<bool HostOptions::*>(o.field) ||
                       std::holds_alternative<bool MachineConfig::*>(o.field));
    case kNumber:
      // SetValue casts to int for the optional field, so the row's max has to fit one.
      return named && o.min <= o.max &&
             (std::holds_alternative<uint32_t MachineConfig::*>(o.field) ||
              (std::holds_alternative<std::optional<int> HostOptions::*>(o.field) &&
               o.max <= uint32_t{INT32_MAX}));
    case kChoice:
      return named && std::holds_alternative<Speed HostOptions::*>(o.field) && !o.choices.empty();
    case kFile:
    case kDirectory:
      // Only a file can be marked as output: FileOptions, which passes the mark on, skips
      // directories.
      return named && std::holds_alternative<std::filesystem::path HostOptions::*>(o.field) &&
             (o.kind == kFile || !o.output);
    case kAction:
      // An action stores nothing, so it has no field. It must differ from kRun, and it stays out
      // of the settings, where FindSetting would otherwise offer it to a file.
      return named && std::holds_alternative<std::monostate>(o.field) &&
             o.action != ParsedOptions::Action::kRun && o.scope == kRun;
  }
  return false;
}
// Checks each row alone and then against the others. Find returns the first row with a given name,
// so a second one could not be reached; a row with only_if needs a refusal, or the error would be
// the program's name and nothing more.
constexpr bool TableWellFormed() {
  for (const HostOption& o : kOptions) {
    if (!WellFormed(o) || (o.only_if && o.refusal.empty())) return false;
    for (const HostOption& other : kOptions) {
      // Compared by address, so that a row is not taken for its own duplicate.
      if (&other != &o && other.option == o.option) return false;
    }
  }
  return true;
}
static_assert(TableWellFormed());

// A non-negative decimal integer, digits only, no larger than max.
std::optional<uint32_t> ParseCount(std::string_view text, uint32_t max) {
  // An empty word is no number, not 0.
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // 64 bits wide, so that "4294967296" still parses and is then turned down by the comparison with
  // max. A number too long even for 64 bits comes back as an error in ec.
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// The words one after another, the last after last_joint: "1, 2, 4 or 8".
std::string Listed(std::span<const std::string> words, std::string_view last_joint) {
  std::string text;
  for (size_t k = 0; k < words.size(); ++k) {
    // With three words and " or " this gives "a, b or c"; a single word gets no joint, and ", " as
    // last_joint gives a plain list.
    if (k > 0) text += k + 1 == words.size() ? last_joint : std::string_view(", ");
    text += words[k];
  }
  return text;
}

// The values a row accepts, as words: those of a choice, or a number's allowed list in decimal.
// Empty for a number that has only a range.
std::vector<std::string> ChoiceWords(const HostOption& o) {
  std::vector<std::string> words;
  if (o.kind == kChoice) {
    for (const OptionChoice& c : o.choices) words.emplace_back(c.word);
  } else {
    for (uint32_t v : o.allowed) words.push_back(std::to_string(v));
  }
  return words;
}

// Where a name leads once its links are resolved, also a link to a file not made yet.
fs::path Place(fs::path p) {
  // Errors go to ec and do not throw: a name that cannot be resolved is still compared, as far as
  // it got.
  std::error_code ec;
  p = fs::absolute(p, ec);
  // symlink_status looks at the link itself and not at what it leads to, so a link to a file not
  // made yet is still followed. The limit of 40 ends a circle of links.
  for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++links) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative target counts from the link's own directory: /a/log leading to ../b/out becomes
    // /a/../b/out, which weakly_canonical below turns into /b/out even while out does not exist.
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
  // Compared as text, with no links followed: /dev/stdout and /dev/stderr stay two names even when
  // both lead to one terminal, while "./x" and "x" in the same directory are still one.
  if (fs::exists(a, ec) && !regular_a) {
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
  }
  // The places catch links and files not made yet; equivalent catches hard links, and is asked
  // only when both files exist.
  return Place(a) == Place(b) || (regular_a && regular_b && fs::equivalent(a, b, ec));
}

// A path that cannot be looked at counts as no directory; nothing is thrown.
bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Sets the option's field from text as typed after it. On failure, what is wrong, to follow
// the option's name (": 'x' is not a directory", " needs a file name"), and options unchanged.
std::string SetValue(const HostOption& o, const std::string& text, HostOptions& options) {
  switch (o.kind) {
    case kNumber: {
      // ParseCount already holds the value to the row's max; the minimum and the allowed list are
      // left for the test below. For --granularity-kb, "3" lies within 1 to 64 but is not in the
      // list, so the answer is ": '3' is not one of 1, 2, 4, 8, 16, 32, 64".
      const std::optional<uint32_t> v = ParseCount(text, o.max);
      const bool allowed =
          v && *v >= o.min &&
          (o.allowed.empty() || std::find(o.allowed.begin(), o.allowed.end(), *v) != o.allowed.end());
      if (!allowed) {
        if (!o.allowed.empty()) {
          return ": '" + text + "' is not one of " + Listed(ChoiceWords(o), ", ");
        }
        return ": '" + text + "' is not a whole number from " + std::to_string(o.min) + " to " +
               std::to_string(o.max);
      }
      // WellFormed lets a number row hold one of these two field types, so exactly one of the two
      // tests writes.
      if (auto f = std::get_if<uint32_t MachineConfig::*>(&o.field)) options.machine.*(*f) = *v;
      if (auto f = std::get_if<std::optional<int> HostOptions::*>(&o.field)) {
        options.*(*f) = static_cast<int>(*v);
      }
      return {};
    }
    // The word must match exactly, in lower case as the table has it.
    case kChoice:
      for (const OptionChoice& c : o.choices) {
        if (text == c.word) {
          options.*std::get<Speed HostOptions::*>(o.field) = c.value;
          return {};
        }
      }
      // Two choices read better this way: "--speed fast" ends in "--speed: 'fast' is neither
      // period nor host".
      if (o.choices.size() == 2) {
        return ": '" + text + "' is neither " + std::string(o.choices[0].word) + " nor " +
               std::string(o.choices[1].word);
      }
      return ": '" + text + "' is not one of " + Listed(ChoiceWords(o), ", ");
    case kFile:
      // Only an empty name is refused. Whether the file exists is not asked, since an output file
      // may still have to be made.
      if (text.empty()) return " needs a file name";
      options.*std::get<fs::path HostOptions::*>(o.field) = text;
      return {};
    case kDirectory:
      // A directory, unlike a file, must be there already. Empty text is refused too, because an
      // empty path in the options means that none was given.
      if (text.empty() || !IsDirectory(text)) return ": '" + text + "' is not a directory";
      options.*std::get<fs::path HostOptions::*>(o.field) = text;
      return {};
    // Both callers deal with switches before they come here, and neither passes an action.
    case kSwitch:
    case kAction:
      break;
  }
  return " takes no value";
}

// yes is the value the field gets, not whether the option was typed: --no-ems arrives here as
// false. WellFormed makes sure that one of the two pointer types fits.
void SetSwitch(const HostOption& o, bool yes, HostOptions& options) {
  if (auto f = std::get_if<bool HostOptions::*>(&o.field)) options.*(*f) = yes;
  if (auto f = std::get_if<bool MachineConfig::*>(&o.field)) options.machine.*(*f) = yes;
}

// The row of an option as typed; a switch also by its other form ("--no-NAME" or "--NAME").
const HostOption* Find(std::string_view word) {
  // The spelling in the table goes first: "--config" is the row that takes a file, although the
  // switch "--no-config" has the same bare name.
  for (const HostOption& o : kOptions) {
    if (o.option == word) return &o;
  }
  // Here "--ems" finds the row "--no-ems", and "--no-fullscreen" the row "--fullscreen": both
  // sides are compared without their "no-". Rows with a value have no second form and are passed
  // over.
  for (const HostOption& o : kOptions) {
    if (o.kind != kSwitch || !word.starts_with("--")) continue;
    std::string_view name = word.substr(2);
    if (name.starts_with("no-")) name.remove_prefix(3);
    if (name == SettingName(o)) return &o;
  }
  return nullptr;
}

// The state of one parse. It refers to the caller's args and info, which must outlive it; Run is
// called once, and result then holds the options or the error.
struct Parser {
  const std::vector<std::string>& args;
  const ProgramInfo& info;
  ParsedOptions result;
  // The next word to read, shared by Run and Option: Option moves it onto a value it takes, and
  // where the options end the command tail begins.
  size_t i = 0;

  // Returns false so that a caller can fail and leave in one statement. What earlier words set
  // stays in result.options, so the action has to be looked at first.
  bool Fail(std::string message) {
    result.action = ParsedOptions::Action::kError;
    result.error = std::move(message);
    return false;
  }

  // One option at args[i], taking the word after it when it has a value; false when parsing
  // ends (help, version or an error).
  bool Option(const std::string& word) {
    const HostOption* o = Find(word);
    if (!o) return Fail("unknown option '" + word + "'");
    if (!Accepts(info, *o)) return Fail(std::string(info.name) + std::string(o->refusal));
    switch (o->kind) {
      case kAction:
        // Ends the parse at once: words after --help are not read, so a mistake among them goes
        // unreported, and the files are not compared.
        result.action = o->action;
        return false;
      case kSwitch:
        // The word as typed decides, not the row: "--ems" is found through the row "--no-ems" and
        // sets the field to true.
        SetSwitch(*o, !word.starts_with("--no-"), result.options);
        return true;
      default:
        break;
    }
    // The value is the next word, whatever it looks like: after "--input" even "--" is taken as a
    // file name. A value joined by "=" matches no row, so "--scale=2" is an unknown option.
    if (i + 1 >= args.size()) return Fail(word + " needs a value");
    // i now stands on the value, and the loop in Run steps past it.
    const std::string problem = SetValue(*o, args[++i], result.options);
    return problem.empty() || Fail(word + problem);
  }

  // One file named by two of the options would be read while written, or written twice over.
  bool DifferentFiles() {
    // Looked at after the last option, so the order in which the two were typed does not matter.
    // Files that came with the base options are compared too.
    const std::vector<FileOption> files = FileOptions(result.options);
    for (size_t a = 0; a < files.size(); ++a) {
      // Starting at a + 1 compares each pair once and no file with itself.
      for (size_t b = a + 1; b < files.size(); ++b) {
        if (SameFile(files[a].path, files[b].path)) {
          return Fail(std::string(files[b].name) + " names the same file as " +
                      std::string(files[a].name) + ": " + files[b].path.string());
        }
      }
    }
    return true;
  }

  // Options first, then the files against one another, then the rest of the words as the command
  // tail. Each failure returns early with the action already set by Option or Fail.
  void Run() {
    for (; i < args.size(); ++i) {
      const std::string& word = args[i];
      // The bare "--" is dropped, so words after it reach the DOS program even when they begin
      // with dashes: "--headless -- --x 3" leaves the tail "--x 3".
      if (word == "--") {
        ++i;
        break;
      }
      if (word.rfind("--", 0) != 0) break;
      if (!Option(word)) return;
    }
    if (!DifferentFiles()) return;
    // The words are joined by single blanks, so the blanks and quotes that parted them in the
    // shell are not kept. After the first tail word nothing is an option any more: "A --headless"
    // is all tail.
    std::string& tail = result.options.command_tail;
    for (; i < args.size(); ++i) {
      if (!tail.empty()) tail += ' ';
      tail += args[i];
    }
  }
};

// text folded into lines of at most `width` columns, each after `indent` blanks but the first,
// which goes on where the caller's line is.
std::string Wrapped(std::string_view text, size_t column, size_t indent, size_t width) {
  // column is where the first line already stands; from the second line on it is indent.
  std::string out;
  while (!text.empty()) {
    // At least 1, so that text starting at or beyond the width still moves forward.
    size_t room = width > column ? width - column : 1;
    size_t cut = text.size();
    if (cut > room) {
      // A blank at index room itself is still good, as the part before it is exactly room long:
      // "one two three" with room 7 breaks at index 7, after "one two".
      cut = text.rfind(' ', room);
      // A word longer than the line is not split: it runs over, up to the next blank or the end of
      // the text.
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
      if (cut == std::string_view::npos) cut = text.size();
    }
    out += text.substr(0, cut);
    text.remove_prefix(cut);
    while (text.starts_with(' ')) text.remove_prefix(1);
    // The break is written only when more text follows, so the last line leaves no indent behind
    // it.
    if (!text.empty()) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
    }
  }
  return out + '\n';
}

// The range and the default, for --help: "(1 to 16; default: ...)", "(default 4096, at most 65536)".
std::string Bounds(const HostOption& o) {
  // range and preset are built apart and joined at the end, either of them possibly empty. A
  // switch gets neither, so its help has no brackets and ConfigText adds the default itself.
  std::string range, preset;
  if (o.kind == kNumber && !o.allowed.empty()) {
    range = Listed(ChoiceWords(o), " or ");
  } else if (o.kind == kNumber && o.min > 0) {
    range = std::to_string(o.min) + " to " + std::to_string(o.max);
  }
  // A row's own default text wins, for defaults that are worked out later and have no fixed value
  // to print.
  if (!o.default_text.empty()) {
    preset = "default: " + std::string(o.default_text);
  } else if (o.kind != kSwitch) {
    // The default is read from a fresh HostOptions and so cannot drift from the code. An option
    // with no value there, such as an unset path, gets no default in the text.
    if (std::optional<std::string> v = ValueOf(o, HostOptions{})) preset = "default " + *v;
  }
  // A range from 0 reads better as its top after the default.
  if (o.kind == kNumber && range.empty()) {
    // For a number whose least value is 0 and which has no list: "default 4096, at most 65536".
    preset += (preset.empty() ? "" : ", ") + ("at most " + std::to_string(o.max));
  }
  const std::string text = range + (!range.empty() && !preset.empty() ? "; " : "") + preset;
  return text.empty() ? text : " (" + text + ")";
}

}  // namespace

// The table is a constant of the whole program, so the span and pointers to its rows stay good for
// the whole run.
std::span<const HostOption> HostOptionTable() { return kOptions; }

// only_if points to a flag in ProgramInfo; a row without it belongs to every program. The parser
// refuses a row that is not accepted, and the help leaves it out.
bool Accepts(const ProgramInfo& info, const HostOption& option) {
  return !option.only_if || info.*option.only_if;
}

// The placeholder for a value in the help and in the settings file, as "period|host" for --speed.
// Empty for switches and actions, which take no value.
std::string ArgumentOf(const HostOption& option) {
  switch (option.kind) {
    case kNumber:
      return "N";
    case kChoice: {
      std::string words;
      for (const OptionChoice& c : option.choices) {
        words += (words.empty() ? "" : "|") + std::string(c.word);
      }
      return words;
    }
    case kFile:
      return "FILE";
    case kDirectory:
      return "DIR";
    case kSwitch:
    case kAction:
      break;
  }
  return {};
}

// The name without its dashes and, for a switch, without "no-": "--no-ems" is the setting "ems".
// Only switches lose the "no-", since only they have two forms. The result points into the
// option's own text.
std::string_view SettingName(const HostOption& option) {
  std::string_view name = option.option.substr(2);
  if (option.kind == kSwitch && name.starts_with("no-")) name.remove_prefix(3);
  return name;
}

// The counterpart of SetValue and SetSwitch: the text it gives for a setting is text that
// ConfigLine takes back. nullopt means that nothing is set, which is not the same as an empty
// value.
std::optional<std::string> ValueOf(const HostOption& option, const HostOptions& options) {
  return std::visit(
      [&](auto field) -> std::optional<std::string> {
        using Field = decltype(field);
        // The lambda takes the field by value, so Field is the plain pointer type and these
        // comparisons match; each type the field can hold needs its branch, and the last one takes
        // the paths.
        if constexpr (std::is_same_v<Field, std::monostate>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<Field, bool HostOptions::*>) {
          return options.*field ? "yes" : "no";
        } else if constexpr (std::is_same_v<Field, bool MachineConfig::*>) {
          return options.machine.*field ? "yes" : "no";
        } else if constexpr (std::is_same_v<Field, uint32_t MachineConfig::*>) {
          return std::to_string(options.machine.*field);
        } else if constexpr (std::is_same_v<Field, std::optional<int> HostOptions::*>) {
          if (!(options.*field)) return std::nullopt;
          return std::to_string(*(options.*field));
        } else if constexpr (std::is_same_v<Field, Speed HostOptions::*>) {
          for (const OptionChoice& c : option.choices) {
            if (c.value == options.*field) return std::string(c.word);
          }
          return std::nullopt;
        } else {
          const fs::path& path = options.*field;
          if (path.empty()) return std::nullopt;
          return path.string();
        }
      },
      option.field);
}

// The files the options name, in the table's order, without those not given. Directories are left
// out, so they are not checked for being named twice.
std::vector<FileOption> FileOptions(const HostOptions& options) {
  std::vector<FileOption> files;
  for (const HostOption& o : kOptions) {
    if (o.kind != kFile) continue;
    const fs::path& path = options.*std::get<fs::path HostOptions::*>(o.field);
    if (!path.empty()) files.push_back({o.option, path, o.output});
  }
  return files;
}

ParsedOptions ParseHostOptions(const std::vector<std::string>& args, const ProgramInfo& info,
                               const HostOptions& base) {
  // The base is copied in before the parse, so a typed option overwrites it and one not typed
  // keeps it. The program's name is set after the copy and so always comes from info.
  Parser parser{args, info, {}};
  parser.result.options = base;
  parser.result.options.program = info.name;
  parser.Run();
  // A member of a local variable is not moved on return by itself, hence the explicit move.
  return std::move(parser.result);
}

std::string HelpText(const ProgramInfo& info) {
  // Help texts start at column 24 and are folded at column 90.
  constexpr size_t kColumn = 24, kWidth = 90;
  std::string name(info.name);
  std::string text = "Usage: " + name + " [HOST OPTIONS] [--] " +
                     std::string(info.usage.empty() ? "[COMMAND TAIL]" : info.usage) + "\n";
  if (!info.summary.empty()) text += std::string(info.summary) + "\n";
  if (!info.details.empty()) text += std::string(info.details);
  if (!info.command_tail.empty()) {
    text += "Command tail (what the DOS program sees): " + std::string(info.command_tail) + "\n";
  }
  text +=
      "\nHost options (they end at the first word not beginning with --, or after a bare --):\n";
  for (const HostOption& o : kOptions) {
    // An option this program would refuse is not offered.
    if (!Accepts(info, o)) continue;
    std::string left = "  " + std::string(o.option);
    if (const std::string argument = ArgumentOf(o); !argument.empty()) left += " " + argument;
    // Pads to the column with at least one blank: "  --headless" is 12 long and gets 12 more, and
    // a longer left side simply pushes its help to the right.
    left += std::string(left.size() < kColumn - 1 ? kColumn - left.size() : 1, ' ');
    text += left + Wrapped(std::string(o.help) + Bounds(o), left.size(), kColumn, kWidth);
  }
  text +=
      "\nSettings: the setting options are read first from $XDG_CONFIG_HOME/mazegame/mazegame.conf\n"
      "(default ~/.config/mazegame/mazegame.conf), as name = value lines; --write-config writes one.\n"
      "Every yes/no option has its other form too (--no-fullscreen, --ems).\n";
  // Unlike the list of options, this text does not come from the table: a change to the script's
  // commands or the exit codes has to be made here by hand.
  text +=
      "\nInput script: one command a line; blank lines and lines starting with # are skipped.\n"
      "  key NAME [COUNT]      press a key COUNT times (default 1), one press every 100 ms\n"
      "  type TEXT             press the characters of TEXT, one every 100 ms\n"
      "  wait MS               let MS milliseconds pass\n"
      "  mouse X Y [BUTTONS]   move the mouse to screen pixel X, Y; buttons 1 left, 2 right,\n"
      "                        4 middle\n"
      "  snap FILE             write the shown screen as a PNG file\n"
      "  pace N                first: at the period PC's figures N (2 today's; none: 1, as\n"
      "                        scripts written before them)\n"
      "Key names: up down left right esc space enter tab backspace f1..f10, or one printable\n"
      "character. Time 0 is the machine's first keyboard read (the game's demo reads first:\n"
      "the first key ends it). At most 16 MB and a million events.\n"
      "\nExit status: the DOS program's exit code; 2 for unusable host options, a bad input\n"
      "script or a trace file that cannot be written; 3 when, headless, the input script has run\n"
      "out and the program has waited 10 s for input; 1 when the host fails.\n";
  return text;
}

// The environment's values come in as arguments, null when unset. A value that is empty or not
// absolute is passed over for the next one; an empty path means that neither gave a place.
fs::path DefaultConfigPath(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && *xdg_config_home && fs::path(xdg_config_home).is_absolute()) {
    return fs::path(xdg_config_home) / "mazegame" / "mazegame.conf";
  }
  if (home && *home && fs::path(home).is_absolute()) {
    return fs::path(home) / ".config" / "mazegame" / "mazegame.conf";
  }
  return {};
}

namespace {

// In bytes, 1048576; a file of exactly this size is still read.
constexpr uintmax_t kLargestConfig = 1 << 20;

// A carriage return is cut at the end only, for files with Windows line ends. The result is a view
// into the text given and lives no longer than it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Options for a single run are not found here, so "input = x" in a file is an unknown setting. The
// name is always the bare one: "ems", not "no-ems".
const HostOption* FindSetting(std::string_view name) {
  for (const HostOption& o : kOptions) {
    if (o.scope == kSetting && SettingName(o) == name) return &o;
  }
  return nullptr;
}

// key.HOSTKEY = PCKEY: the host key by its place ("KeyW"; a single character for the key that
// types it on a US layout), the PC key by its input-script name.
std::string BindKey(const std::string& name, const std::string& value, HostOptions& options) {
  // Cuts off "key.", which the caller has already seen at the front.
  const std::string host = name.substr(4);
  const PhysicalKey key =
      host.size() == 1 ? PhysicalKeyOfCharacter(host[0]) : PhysicalKeyByName(host);
  if (key == PhysicalKey::kNone) return name + ": no key of the keyboard is called '" + host + "'";
  const std::optional<KeyCode> pc = KeyByName(value);
  if (!pc) return name + ": '" + value + "' is no key name of the input scripts";
  // Bound only after both names were understood, so a bad line leaves the keys as they were.
  options.keys.Bind(key, {pc->scan_code, pc->character});
  return {};
}

// One line of a settings file into options; what is wrong with it, or nothing.
std::string ConfigLine(std::string_view line, HostOptions& options) {
  // Split at the first "=", so a value may contain more of them.
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "not a setting: 'name = value' expected";
  const std::string name(Trimmed(line.substr(0, equals)));
  const std::string value(Trimmed(line.substr(equals + 1)));
  if (name.empty()) return "not a setting: 'name = value' expected";
  // Before the table is asked, because key bindings have no row in it.
  if (name.starts_with("key.")) return BindKey(name, value, options);
  const HostOption* o = FindSetting(name);
  if (!o) return "unknown setting '" + name + "'";
  // Switches take yes or no here, but no value on the command line, so SetValue has no case for
  // them. The value is the field's own: "ems = no" does what --no-ems does.
  if (o->kind == kSwitch) {
    if (value != "yes" && value != "no") return name + ": '" + value + "' is neither yes nor no";
    SetSwitch(*o, value == "yes", options);
    return {};
  }
  const std::string problem = SetValue(*o, value, options);
  return problem.empty() ? problem : name + problem;
}

}  // namespace

// Gives back messages to show, each starting with the file's name, and none when all went well.
// The options change only if the whole file could be read.
std::vector<std::string> ReadConfig(const fs::path& path, HostOptions& options) {
  std::vector<std::string> messages;
  const std::string shown = path.string();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before ec, which may be set for a missing file as well. Having no settings file is
  // normal and gives no message.
  if (status.type() == fs::file_type::not_found) return messages;
  if (ec) return {shown + ": cannot be read: " + ec.message() + "; no settings read"};
  if (status.type() == fs::file_type::directory) {
    return {shown + ": a directory, not a settings file; no settings read"};
  }
  // Reading a pipe or a device could wait for ever or never end. status follows links, so a link
  // to a regular file is accepted.
  if (status.type() != fs::file_type::regular) {
    return {shown + ": not a regular file; no settings read"};
  }
  // Asked before reading, because the file is then taken into memory whole.
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kLargestConfig) {
    return {shown + ": larger than 1 MB, too large for a settings file; no settings read"};
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return {shown + ": cannot be read; no settings read"};
  // Each line on its own: a bad one is told and the rest still count.
  HostOptions read = options;
  // Lines go into the copy, and a line that fails changes nothing in it. When a setting comes
  // twice, the later line wins.
  size_t at = 0;
  // Blank lines and comments count too, so the number in a message is the one an editor shows.
  for (int number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    // The last line may lack its newline; at then lands beyond the end and stops the loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trimmed(std::string_view(text).substr(at, end - at));
    at = end + 1;
    // "#" starts a comment only at the front of a line; further on it is part of the value.
    if (line.empty() || line.front() == '#') continue;
    if (std::string problem = ConfigLine(line, read); !problem.empty()) {
      messages.push_back(shown + ":" + std::to_string(number) + ": " + problem);
    }
  }
  options = read;
  return messages;
}

// Writes every setting, with its help above it, in the form ReadConfig takes. Options for a single
// run are left out, since a file may not set them.
std::string ConfigText(const ProgramInfo& info, const HostOptions& options) {
  std::string text = "# " + std::string(info.name) +
                     " settings: name = value, one a line; the command line wins over them.\n"
                     "# A switch is yes or no. Lines starting with # are comments.\n";
  for (const HostOption& o : kOptions) {
    if (o.scope != kSetting) continue;
    const std::string name(SettingName(o));
    std::string help(o.help);
    if (o.kind == kSwitch) {
      // The help of a --no- row says what "no" does.
      help = (o.option.starts_with("--no-") ? "no: " : "yes: ") + help;
    }
    // Bounds says nothing about switches, so their default is added here. A switch always has a
    // value, which is why the result can be used without a test.
    const std::string bounds =
        o.kind == kSwitch ? " (default " + *ValueOf(o, HostOptions{}) + ")" : Bounds(o);
    text += "\n# " + help + bounds + "\n";
    if (std::optional<std::string> value = ValueOf(o, options)) {
      text += name + " = " + *value + "\n";
    } else {
      // A setting without a value is written as a comment: reading the file back leaves it unset.
      text += "# " + name + " = " + ArgumentOf(o) + "\n";
    }
  }
  text +=
      "\n# Keys of your own: key.HOSTKEY = PCKEY gives the PC key for the host key at that place\n"
      "# (KeyW, ArrowUp, ...; a single character for the key that types it on a US keyboard), the\n"
      "# PC key by its input-script name (up, space, s, ...). None by default:\n"
      "# key.w = up\n";
  return text;
}

std::string VersionText(const ProgramInfo& info) {
  return std::string(info.name) + " " + MAZE_VERSION + "\n";
}

// Collects the candidates in order of preference and takes the first that is a directory, so data
// beside the executable wins over any installed for the user or the system. An empty path means
// that none was found.
fs::path FindDataDir(const fs::path& exe_dir, const char* xdg_data_home, const char* home,
                     const char* xdg_data_dirs) {
  std::vector<fs::path> candidates;
  if (!exe_dir.empty()) {
    candidates.push_back(exe_dir / "data");  // the build tree
    candidates.push_back(exe_dir.parent_path() / "share/mazegame");  // installed under any prefix
  }
  // HOME stands in only when XDG_DATA_HOME is unset or empty.
  if (xdg_data_home && *xdg_data_home) {
    if (fs::path(xdg_data_home).is_absolute())
      candidates.push_back(fs::path(xdg_data_home) / "mazegame");
  } else if (home && *home && fs::path(home).is_absolute()) {
    candidates.push_back(fs::path(home) / ".local/share/mazegame");
  }
  std::string_view dirs =
      (xdg_data_dirs && *xdg_data_dirs) ? xdg_data_dirs : "/usr/local/share:/usr/share";
  // Walks the colon-separated list. Empty and relative entries are skipped: "/a::/b" adds a
  // candidate under /a and one under /b.
  while (true) {
    size_t colon = dirs.find(':');
    fs::path entry(dirs.substr(0, colon));
    if (entry.is_absolute()) candidates.push_back(entry / "mazegame");
    // Without a colon this was the last entry, and substr with npos has already taken all of it.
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
  // On Linux this link names the running program's real file, so data is found beside it even when
  // it was started through a link elsewhere. Where it cannot be read, argv0 is taken from the
  // current directory.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    exe = fs::absolute(argv0 ? fs::path(argv0) : fs::path(), ec);
    if (ec) return {};
  }
  return exe.parent_path();
}

namespace {

// 13:05:09 gives 46800 + 300 + 9 = 47109. If the local time cannot be had, the machine's default
// start time stands.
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
    // Makes the parents as well, and a directory already there is no error.
    fs::create_directories(player, ec);
    if (!ec && Writable(player)) return fs::weakly_canonical(player, ec);
  }
  // Only a warning: the program still runs in the current directory, and just saving files fails
  // there. The reason shown is the one that stopped the second choice.
  std::fprintf(stderr,
               "warning: the current directory %s cannot be written, nor %s (%s): saving files "
               "will fail; --dir names a directory to save them in\n",
               here.c_str(), player.empty() ? "a home directory" : player.c_str(),
               player.empty() ? "HOME is not set" : ec ? ec.message().c_str() : "not writable");
  return here;
}

}  // namespace

// More than a copy: without --dir it may create the player's directory and print a warning, and in
// a windowed run the result depends on the moment of the call.
MachineConfig MakeMachineConfig(const HostOptions& options, const fs::path& data_dir) {
  MachineConfig config = options.machine;
  std::error_code ec;
  config.dos_dir =
      options.dos_dir.empty() ? DefaultDosDir() : fs::weakly_canonical(options.dos_dir, ec);
  // An empty data_dir leaves the one already in the machine's options.
  if (!data_dir.empty()) config.data_dir = fs::weakly_canonical(data_dir, ec);
  // In the window the machine keeps the host's time of day; headless runs keep their fixed noon
  // so that a script always gives the same run.
  if (!options.headless) config.start_time_of_day_s = LocalSecondsSinceMidnight();
  config.costs = CostsAt(options.speed, kPace);
  return config;
}

// At host speed the pace does not choose the costs, but it is noted in the table all the same. At
// period speed it must be a pace that PeriodPcAtPace has a table for, as its result is used
// without a test.
CostTable CostsAt(Speed speed, uint32_t pace) {
  CostTable costs = speed == Speed::kHost ? kHostSpeed : *PeriodPcAtPace(pace);
  costs.pace = pace;
  return costs;
}

}  // namespace platform
