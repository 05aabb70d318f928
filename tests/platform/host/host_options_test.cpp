/*
 * Runs the host's command line, settings file and program runner from the outside and compares
 * what comes out with tables of cases. An argument list goes through ParseHostOptions into a
 * HostOptions, MakeMachineConfig turns that into the machine's configuration, and RunProgram puts
 * both around a program's main function. The settings tests feed ReadConfig's result in as the
 * starting point of a parse, which is how a file's values come to lie beneath the command line's.
 * Tests that touch files work in a temporary directory of their own and create what the parser
 * wants to find there before they parse.
 */
#include "platform/host/host_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/host/program_runner.h"
#include "platform/machine/machine.h"
#include "platform/runtime/command_line.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Action = ParsedOptions::Action;

// With writes_trace set, --trace is an accepted option, so tests that walk the whole option table
// parse with this program.
const ProgramInfo kGame{
    .name = "mazegame", .summary = "", .command_tail = "", .writes_trace = true};
// Differs from kGame in refusing --trace and leaving it out of the help text; it also serves as
// the sibling program that a parent starts.
const ProgramInfo kDemo{
    .name = "ripplex", .summary = "", .command_tail = "", .writes_trace = false};

// Parsing stops at the first word that does not begin with two dashes, and whatever follows
// belongs to the program, even if it looks like an option: "8 --headless" is all tail and headless
// stays false. A bare "--" ends the options too and is dropped, but just once, so "--headless --
// -- y" leaves "-- y".
TEST(HostOptions, OptionsEndAtTheFirstPlainWordOrABareDoubleDash) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
    bool headless;
  };
  // The tail is the remaining words joined by one blank each. An empty word adds nothing but its
  // blank, so "a b", "" and "c" become "a b  c" with two blanks before the c.
  const Case cases[] = {
      {{}, "", false},
      {{"--headless", "8"}, "8", true},
      {{"--", "-3"}, "-3", false},
      {{"-3"}, "-3", false},  // one dash is not a host option
      {{"--headless", "a", "b", "c"}, "a b c", true},
      {{"8", "--headless"}, "8 --headless", false},
      {{"--", "--headless", "x"}, "--headless x", false},
      {{"--headless", "--", "--", "y"}, "-- y", true},
      {{"--", "a b", "", "c"}, "a b  c", false},  // words are joined as they come
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = ParseHostOptions(c.args, kGame);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.action, Action::kRun);
    EXPECT_EQ(parsed.options.command_tail, c.tail);
    EXPECT_EQ(parsed.options.headless, c.headless);
  }
}

// All values are given in one parse, so an option that takes the wrong number of words would shift
// the ones after it and show up in the checks below. The last word, "5", must be left over as the
// tail.
TEST(HostOptions, ValuesLandInTheMachineSettings) {
  support::TempDir tmp;
  fs::path dir = tmp.Subdir("dos"), data = tmp.Subdir("data");
  ParsedOptions parsed = ParseHostOptions(
      {"--vram-kb", "1024",         "--granularity-kb", "4",           "--ems-kb", "0",
       "--xms-kb",  "65535",        "--no-vesa",        "--no-ems",    "--no-xms", "--scale",
       "3",         "--fullscreen", "--input",          "s.txt",       "--trace",  "t.jsonl",
       "--dir",     dir.string(),   "--data",           data.string(), "--integer-scale",
       "--speed",   "host",         "5"},
      kGame);
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  const HostOptions& o = parsed.options;
  EXPECT_EQ(o.machine.vram_kb, 1024u);
  EXPECT_EQ(o.machine.granularity_kb, 4u);
  EXPECT_EQ(o.machine.ems_kb, 0u);
  EXPECT_EQ(o.machine.xms_kb, 65535u);
  EXPECT_FALSE(o.machine.vesa);
  EXPECT_FALSE(o.machine.ems);
  EXPECT_FALSE(o.machine.xms);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.integer_scale);
  EXPECT_EQ(o.speed, Speed::kHost);
  // The speed reaches the machine through its costs: with --speed host the rnd cost is 0, while
  // the default further down keeps the one of kPeriodPc.
  EXPECT_EQ(MakeMachineConfig(o, {}).costs.rnd, 0u);
  EXPECT_EQ(o.input, "s.txt");
  EXPECT_EQ(o.trace, "t.jsonl");
  EXPECT_EQ(o.dos_dir, dir);
  EXPECT_EQ(o.data_dir, data);
  EXPECT_EQ(o.command_tail, "5");

  ParsedOptions defaults = ParseHostOptions({}, kGame);
  EXPECT_EQ(defaults.options.machine.vram_kb, 4096u);
  EXPECT_EQ(defaults.options.machine.granularity_kb, 64u);
  EXPECT_EQ(defaults.options.machine.ems_kb, 4096u);
  EXPECT_EQ(defaults.options.machine.xms_kb, 16384u);
  // The scale is optional and stays unset until someone names one, so "not given" can be told from
  // a given number.
  EXPECT_FALSE(defaults.options.scale.has_value());
  EXPECT_FALSE(defaults.options.integer_scale);
  EXPECT_EQ(defaults.options.speed, Speed::kPeriod);
  EXPECT_EQ(MakeMachineConfig(defaults.options, {}).costs.rnd, kPeriodPc.rnd);

  // The accepted sizes are the powers of two from 1 to 64; the error cases of the next test try 3,
  // which lies between two of them, and 128, which lies past the end.
  for (const char* g : {"1", "2", "4", "8", "16", "32", "64"}) {
    ParsedOptions p = ParseHostOptions({"--granularity-kb", g}, kGame);
    EXPECT_EQ(p.action, Action::kRun) << g;
    EXPECT_EQ(p.options.machine.granularity_kb, std::stoul(g));
  }
}

TEST(HostOptions, UnusableOptionsAreErrorsNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Numbers must be plain digits within the range: a sign, an exponent, a trailing letter, an
  // empty word and a number too long for an integer type are refused alike. An option at the end
  // of the list lacks its value, and "--headless=1" is looked up as one whole word, so it is
  // unknown rather than split at the equals sign.
  const Case cases[] = {
      {{"--granularity-kb", "3"}, "--granularity-kb"},
      {{"--granularity-kb", "128"}, "--granularity-kb"},
      {{"--granularity-kb", "064x"}, "--granularity-kb"},
      {{"--vram-kb", "-1"}, "--vram-kb"},
      {{"--vram-kb", "+5"}, "--vram-kb"},
      {{"--vram-kb", "65537"}, "--vram-kb"},
      {{"--vram-kb", "99999999999999999999999"}, "--vram-kb"},
      {{"--ems-kb", "1e3"}, "--ems-kb"},
      {{"--ems-kb", "32769"}, "--ems-kb"},
      {{"--xms-kb", ""}, "--xms-kb"},
      {{"--scale", "0"}, "--scale"},
      {{"--speed", "fast"}, "--speed: 'fast' is neither period nor host"},
      {{"--scale", "17"}, "--scale"},
      {{"--headless", "--vram-kb"}, "--vram-kb needs a value"},
      {{"--input"}, "--input needs a value"},
      {{"--input", ""}, "--input"},
      {{"--dir", "/no/such/dir/anywhere"}, "--dir"},
      {{"--data", "/no/such/dir/anywhere"}, "--data"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--headless=1"}, "unknown option '--headless=1'"},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed = ParseHostOptions(c.args, kGame);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.action, Action::kError);
    // The message need only contain the expected text, so most rows check that it names the option
    // and leave its wording free.
    EXPECT_THAT(parsed.error, HasSubstr(c.message));
  }
  // Only the game writes a trace.
  EXPECT_EQ(ParseHostOptions({"--trace", "t"}, kDemo).action, Action::kError);
  // Past the options, anything goes.
  EXPECT_EQ(ParseHostOptions({"--", "--bogus"}, kGame).action, Action::kRun);
}

// Every row, also one added later: its values land where ValueOf reads them back as typed, a
// number's range holds at both ends, and a switch changes its setting from the default.
TEST(HostOptions, EveryOptionTakesWhatItAdvertises) {
  support::TempDir tmp;
  const HostOptions defaults;
  // insert().second is false for a name already in the set, which is how a second setting of the
  // same name is caught.
  std::set<std::string_view> names;
  for (const HostOption& o : HostOptionTable()) {
    const std::string option(o.option);
    SCOPED_TRACE(option);
    // The settings file names each setting once, so no two settings share a name.
    if (o.scope == OptionScope::kSetting) EXPECT_TRUE(names.insert(SettingName(o)).second);
    // Each call parses from the defaults again, so a value set for one row cannot hide a failure
    // in another.
    auto parse = [&](std::vector<std::string> args) { return ParseHostOptions(args, kGame); };
    std::vector<std::string> values;
    // Actions and switches take no value and are finished inside the switch, where continue goes
    // on to the next row of the table. The other kinds fill values and break, which leads to the
    // loop below that parses each value and reads it back.
    switch (o.kind) {
      case OptionKind::kAction:
        EXPECT_EQ(parse({option}).action, o.action);
        continue;
      case OptionKind::kSwitch: {
        ParsedOptions given = parse({option});
        ASSERT_EQ(given.action, Action::kRun) << given.error;
        // Compared with the default rather than with a fixed word, because a switch may turn its
        // setting on (--fullscreen) or off (--no-ems).
        EXPECT_NE(ValueOf(o, given.options), ValueOf(o, defaults));
        // Its other form, unless an option of its own has that spelling (--config FILE): the
        // default again, also after the first.
        const std::string name(SettingName(o));
        // The setting's name has no "no-" in it, so --no-ems with the setting ems gets --ems as
        // its other form, and --fullscreen gets --no-fullscreen.
        const std::string other = option.starts_with("--no-") ? "--" + name : "--no-" + name;
        bool taken = false;
        for (const HostOption& row : HostOptionTable()) taken = taken || row.option == other;
        if (!taken) {
          ParsedOptions back = parse({option, other});
          ASSERT_EQ(back.action, Action::kRun) << back.error;
          EXPECT_EQ(ValueOf(o, back.options), ValueOf(o, defaults)) << other;
        }
        continue;
      }
      case OptionKind::kNumber:
        // Both ends of the range are themselves allowed, so they go through the read-back loop
        // below.
        values = {std::to_string(o.min), std::to_string(o.max)};
        // Just outside the range (below 0 is no number at all): refused, naming what was typed.
        for (int64_t out : {int64_t{o.min} - 1, int64_t{o.max} + 1}) {
          if (out < 0) continue;
          // For --scale, which runs from 1 to 16, the two refused numbers are 0 and 17.
          ParsedOptions refused = parse({option, std::to_string(out)});
          EXPECT_EQ(refused.action, Action::kError) << out;
          EXPECT_THAT(refused.error, HasSubstr(option + ": '" + std::to_string(out) + "'"));
        }
        break;
      case OptionKind::kChoice:
        for (const OptionChoice& c : o.choices) values.emplace_back(c.word);
        break;
      case OptionKind::kFile:
        // The name is the option without its two dashes, such as input.txt for --input. The file
        // is not created here: parsing takes the path as it is, and whether it can be opened is
        // found out when a run starts.
        values = {(tmp / (option.substr(2) + ".txt")).string()};
        break;
      case OptionKind::kDirectory:
        // Unlike a file, a directory must exist when the options are parsed; a path to nowhere is
        // an error, as the cases for --dir and --data show.
        values = {tmp.Subdir(option.substr(2)).string()};
        break;
    }
    for (const std::string& value : values) {
      ParsedOptions given = parse({option, value});
      ASSERT_EQ(given.action, Action::kRun) << given.error;
      EXPECT_EQ(ValueOf(o, given.options), value);
      if (o.kind == OptionKind::kFile) {
        // FileOptions lists the file options that were given, so one option yields one entry, and
        // the defaults checked after the loop yield none.
        const std::vector<FileOption> files = FileOptions(given.options);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].name, o.option);
        EXPECT_EQ(files[0].path, value);
        EXPECT_EQ(files[0].output, o.output);
      }
    }
  }
  EXPECT_TRUE(FileOptions(defaults).empty());
}

// Options are handled from left to right. --help before --bogus wins because the unknown word is
// not reached, while --bogus before --help is the error that ends the parse. After the plain word
// "x" the options are over, so --help there is just part of the tail.
TEST(HostOptions, HelpAndVersionActWhereTheyStand) {
  EXPECT_EQ(ParseHostOptions({"--help", "--bogus"}, kGame).action, Action::kHelp);
  EXPECT_EQ(ParseHostOptions({"--headless", "--version"}, kGame).action, Action::kVersion);
  EXPECT_EQ(ParseHostOptions({"--bogus", "--help"}, kGame).action, Action::kError);
  EXPECT_EQ(ParseHostOptions({"x", "--help"}, kGame).action, Action::kRun);

  std::string help = HelpText(kGame);
  // Besides the options, the help must explain the commands of the input scripts, such as "key
  // NAME" and "wait MS".
  for (const char* option :
       {"--headless", "--input",      "--dir",     "--data",           "--trace",
        "--scale",    "--fullscreen", "--vram-kb", "--granularity-kb", "--ems-kb",
        "--no-ems",   "--xms-kb",     "--no-xms",  "--no-vesa",        "--help",
        "--version",  "key NAME",     "type TEXT", "wait MS",          "mouse X Y",
        "snap FILE",  "--integer-scale", "--speed"}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
  EXPECT_THAT(HelpText(kDemo), Not(HasSubstr("--trace")));
  EXPECT_EQ(VersionText(kGame), std::string("mazegame ") + MAZE_VERSION + "\n");
}

// The directories are created from the least preferred to the most preferred, and after each step
// the new one must win over those already there. This order matters: created the other way round,
// the first would hide the rest and the later checks would show nothing.
TEST(HostOptions, DataDirectoryIsTheFirstThatExists) {
  support::TempDir tmp;
  fs::path exe = tmp.Subdir("bin");
  fs::path home = tmp.Subdir("home");
  fs::path xdg_home = tmp.path() / "xdg-home";
  fs::path dirs_a = tmp.path() / "share-a", dirs_b = tmp.path() / "share-b";
  // The relative entry stands between the two absolute ones, so finding share-b proves that the
  // search goes on past it.
  std::string dirs = dirs_a.string() + ":relative/share:" + dirs_b.string();

  // Nothing exists yet, so the answer is an empty path and not a guess.
  EXPECT_EQ(FindDataDir(exe, xdg_home.c_str(), home.c_str(), dirs.c_str()), fs::path());
  fs::create_directories(dirs_b / "mazegame");
  EXPECT_EQ(FindDataDir(exe, xdg_home.c_str(), home.c_str(), dirs.c_str()), dirs_b / "mazegame");
  fs::create_directories(dirs_a / "mazegame");
  EXPECT_EQ(FindDataDir(exe, xdg_home.c_str(), home.c_str(), dirs.c_str()), dirs_a / "mazegame");
  // Without XDG_DATA_HOME, the home directory's default place.
  fs::create_directories(home / ".local/share/mazegame");
  // An empty XDG_DATA_HOME counts as unset, the same as a null pointer in the next check.
  EXPECT_EQ(FindDataDir(exe, "", home.c_str(), dirs.c_str()), home / ".local/share/mazegame");
  EXPECT_EQ(FindDataDir(exe, nullptr, home.c_str(), dirs.c_str()), home / ".local/share/mazegame");
  // A set XDG_DATA_HOME replaces that default.
  EXPECT_EQ(FindDataDir(exe, xdg_home.c_str(), home.c_str(), dirs.c_str()), dirs_a / "mazegame");
  fs::create_directories(xdg_home / "mazegame");
  EXPECT_EQ(FindDataDir(exe, xdg_home.c_str(), home.c_str(), dirs.c_str()), xdg_home / "mazegame");
  // An installed program finds the levels installed with it, under whatever prefix.
  fs::create_directories(exe.parent_path() / "share/mazegame");
  EXPECT_EQ(FindDataDir(exe, xdg_home.c_str(), home.c_str(), dirs.c_str()),
            exe.parent_path() / "share/mazegame");
  // Beside the executable wins over everything.
  fs::create_directories(exe / "data");
  EXPECT_EQ(FindDataDir(exe, xdg_home.c_str(), home.c_str(), dirs.c_str()), exe / "data");
}

TEST(HostOptions, TheMachineConfigHasTheCardMemoryAndDirectories) {
  support::TempDir tmp;
  fs::path dir = tmp.Subdir("dos"), data = tmp.Subdir("data");
  ParsedOptions parsed = ParseHostOptions(
      {"--headless", "--input", "s.txt", "--trace", "t.jsonl", "--dir", dir.string(), "--vram-kb",
       "512", "--granularity-kb", "16", "--no-ems", "--xms-kb", "64", "--scale", "2", "8"},
      kGame);
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  // The data directory is passed in separately; these arguments have no --data, so config.data_dir
  // can come from this parameter alone.
  MachineConfig config = MakeMachineConfig(parsed.options, data);
  // The configuration holds resolved paths, so the expected side must be made canonical too, or a
  // temporary directory reached through a symbolic link would compare unequal.
  EXPECT_EQ(config.dos_dir, fs::canonical(dir));
  EXPECT_EQ(config.data_dir, fs::canonical(data));
  EXPECT_EQ(config.vram_kb, 512u);
  EXPECT_EQ(config.granularity_kb, 16u);
  EXPECT_FALSE(config.ems);
  EXPECT_EQ(config.xms_kb, 64u);
}

TEST(HostOptions, DosDirectoryDefaultsToTheCurrentDirectory) {
  ParsedOptions parsed = ParseHostOptions({}, kGame);
  MachineConfig config = MakeMachineConfig(parsed.options, {});
  EXPECT_EQ(config.dos_dir, fs::canonical(fs::current_path()));
  // An empty data directory stays empty; it does not turn into the current directory the way a
  // missing --dir does.
  EXPECT_TRUE(config.data_dir.empty());
}

TEST(HostOptions, TheWindowKeepsTheHostsTimeOfDayAndHeadlessRunsKeepNoon) {
  // Noon is 43200 seconds after midnight. A fixed start time makes headless runs independent of
  // the hour at which they are started.
  EXPECT_EQ(MakeMachineConfig(ParseHostOptions({"--headless"}, kGame).options, {})
                .start_time_of_day_s,
            12u * 3600);
  // The clock is read before the configuration is made, so the configuration's time can be equal
  // or slightly later, but not earlier except across midnight: 86399 here and 0 there differ by
  // 86399, which the last check lets through.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_TRUE(localtime_r(&now, &local));
  int64_t expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  int64_t got = MakeMachineConfig(ParseHostOptions({}, kGame).options, {}).start_time_of_day_s;
  // A second may pass between the two readings, or midnight.
  EXPECT_TRUE((got - expected <= 2 && got - expected >= 0) || expected - got > 86000) << got;
}

// RunProgram with an argument vector as main gets it.
int RunArgs(std::vector<std::string> words, const DosMain& dos_main,
            const ProgramInfo& info = kGame, const std::vector<Program>& siblings = {}) {
  // argv[0] is the name the program was called by and not an option, so the words under test have
  // to start at index 1.
  words.insert(words.begin(), "test-program");
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must not change from here on; being this
  // function's own copy, it lives until RunProgram returns.
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null pointer is part of what main gets, but argc does not count it.
  argv.push_back(nullptr);
  // The headless front end stands where a program would pass one with a window, so a run without
  // --headless fails to start instead of opening anything.
  return RunProgram(static_cast<int>(words.size()), argv.data(), info, CreateHeadlessFrontEnd,
                    dos_main, siblings);
}

// Status 2 means that the options or the files they name cannot be used, 1 that the front end
// could not start, and 0 that the help was printed or the program returned normally. A program
// that throws ProgramEnd or HostEnd sets the status to the code it carries.
TEST(ProgramRunner, StatusIsTheExitCodeOrTheHostsOwn) {
  int calls = 0;
  auto count = [&](std::string_view, const HostOptions&) { ++calls; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunArgs({"--headless", "--granularity-kb", "3"}, count), 2);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("mazegame: --granularity-kb"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunArgs({"--headless", "--input", "/no/such/script.txt"}, count), 2);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("/no/such/script.txt"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunArgs({"--help"}, count), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Usage: mazegame"));
  // The headless host has no window to open.
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunArgs({}, count), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("--headless"));
  // None of the runs so far may have reached the program's main function.
  EXPECT_EQ(calls, 0);

  EXPECT_EQ(RunArgs({"--headless"}, count), 0);
  EXPECT_EQ(calls, 1);
  auto ends = [](int code) {
    // The code is captured by value because the inner function is called after ends has returned.
    return [code](std::string_view, const HostOptions&) { throw ProgramEnd{code}; };
  };
  EXPECT_EQ(RunArgs({"--headless"}, ends(5)), 5);
  EXPECT_EQ(RunArgs({"--headless"}, [](std::string_view, const HostOptions&) { throw HostEnd{3}; }),
            3);
}

TEST(ProgramRunner, TheProgramSeesItsTailTraceAndMachine) {
  support::TempDir tmp;
  std::string tail;
  fs::path trace, dos_dir;
  bool had_machine = false;
  int status =
      RunArgs({"--headless", "--trace", (tmp / "t.jsonl").string(), "--dir", tmp.path().string(),
               "--", "-3"},
              [&](std::string_view t, const HostOptions& host) {
                // The tail arrives as a view, so it is copied into a string that can still be read
                // after the run.
                tail = t;
                trace = host.trace;
                had_machine = HasCurrentMachine();
                dos_dir = CurrentMachine().config().dos_dir;
                throw ProgramEnd{0};
              });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tail, "-3");
  EXPECT_EQ(trace, tmp / "t.jsonl");
  EXPECT_TRUE(had_machine);
  EXPECT_EQ(dos_dir, fs::canonical(tmp.path()));
  // The run is over: no machine left behind.
  EXPECT_FALSE(HasCurrentMachine());
}

TEST(ProgramRunner, ASiblingRunsAsAChildOnTheSameMachine) {
  support::TempDir tmp;
  // The child's function captures this by reference; the parent fills it in before it starts the
  // child, so the comparison there sees the parent's machine.
  Machine* parent_machine = nullptr;
  std::vector<std::string> seen;
  const Program demo{kDemo, [&](std::string_view tail, const HostOptions& host) {
                       seen.push_back(std::string(tail) + "|" + host.trace.string() + "|" +
                                      std::to_string(host.machine.vram_kb));
                       EXPECT_EQ(&CurrentMachine(), parent_machine);
                       // The depth counts the programs started from another one: 1 inside the
                       // child, and 0 again once the parent goes on.
                       EXPECT_EQ(CurrentMachine().programs().Depth(), 1);
                       throw ProgramEnd{4};
                     }};
  int after = -1;
  testing::internal::CaptureStdout();
  int status = RunArgs(
      {"--headless", "--trace", (tmp / "t.jsonl").string(), "--vram-kb", "512"},
      [&](std::string_view, const HostOptions&) {
        parent_machine = &CurrentMachine();
        // The name is matched without regard to case and with its .EXE ending, and the runs of
        // blanks are reduced, so the child gets the tail "a b".
        RunCommandLine("Ripplex.EXE  a   b");
        // An unknown name prints the message on standard output and returns, so the parent goes on
        // to its next line.
        RunCommandLine("mazegame x");  // not among the siblings
        after = CurrentMachine().programs().Depth();
        throw ProgramEnd{2};
      },
      kGame, {demo});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad command or file name\r\n");
  // The child ended with 4, which ends the child alone and does not become the status of the run.
  EXPECT_EQ(status, 2);  // the parent's own
  // The bars separate the tail, the trace path and the video memory: the path between them is
  // empty, while the 512 from the parent's command line does reach the child.
  EXPECT_EQ(seen, (std::vector<std::string>{"a b||512"}));  // the trace stays the parent's
  EXPECT_EQ(after, 0);
}

TEST(ProgramRunner, WhatTheRunNeedsFromOutsideIsCheckedBeforeItStarts) {
  support::TempDir tmp;
  // The length is given because the text has a zero byte in it, at which a string made from the
  // bare literal would end.
  tmp.Write("bad.txt", std::string("key a\nju\x1bmp\0x\n", 15));
  tmp.Write("play.txt", "key a\n");
  tmp.Write("old.jsonl", "an old trace\n");
  fs::create_directory(tmp / "dir");
  // The link points to a file that does not exist yet, so the two names must be recognized as one
  // file without either being there to open.
  fs::create_symlink(tmp / "out.txt", tmp / "link.txt");
  // Opening a pipe for writing normally waits until something reads it, so a start that just
  // opened the trace file would hang here instead of reporting an error.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  int calls = 0;
  auto count = [&](std::string_view, const HostOptions&) { ++calls; };
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--input", (tmp / "bad.txt").string()}, "bad.txt:2: unknown command 'ju\\x1bmp\\x00x'"},
      {{"--input", (tmp / "dir").string()}, "a directory, not an input script"},
      {{"--input", "/dev/zero"}, "longer than an input script may be"},
      {{"--trace", (tmp / "no" / "t.jsonl").string()}, "cannot write the trace file"},
      {{"--trace", (tmp / "dir").string()}, "Is a directory"},
      {{"--trace", (tmp / "fifo").string()}, "it is a pipe that nothing reads"},
      // One file for two options would be read while written, or written twice over.
      {{"--input", (tmp / "play.txt").string(), "--trace", (tmp / "play.txt").string()},
       "--trace names the same file as --input"},
      {{"--input", (tmp / "play.txt").string(), "--record", (tmp / "dir/../play.txt").string()},
       "--record names the same file as --input"},
      {{"--trace", (tmp / "out.txt").string(), "--record", (tmp / "link.txt").string()},
       "--record names the same file as --trace"},
      {{"--trace", (tmp / "old.jsonl").string(), "--record", (tmp / "no" / "r.txt").string()},
       "cannot write the recording"},
  };
  for (const Case& c : cases) {
    // With --headless in front the front end can start, so a refusal comes from the files and has
    // status 2 rather than 1.
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunArgs(args, count), 2) << c.message;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(c.message));
    // The script's control bytes must be shown as text such as \x1b; a raw escape byte in the
    // message would be obeyed by the terminal that prints it.
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(calls, 0);
  // A refused start leaves every file as it was: the script, an old trace, no new trace.
  EXPECT_EQ(tmp.Read("play.txt"), "key a\n");
  // The recording of the last case cannot be written. The old trace survives that because it is
  // not emptied before the other files have been found usable.
  EXPECT_EQ(tmp.Read("old.jsonl"), "an old trace\n");
  EXPECT_FALSE(fs::exists(tmp / "out.txt"));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The settings file: good lines set their settings, each kind of bad line is told with its file
// and line and ignored, the rest still count.
TEST(Settings, EachLineSetsItsSettingOrIsToldAndIgnored) {
  support::TempDir tmp;
  struct Case {
    const char* text;
    std::vector<std::string> messages;  // after "FILE:"
  };
  // The first text is correct throughout and tries the layout: a comment, an empty line, blanks
  // around a line, no blanks around the equals sign and a carriage return at the end. The last one
  // names headless and input, which are options but not settings, so the file is told they are
  // unknown.
  const Case cases[] = {
      {"# a comment\n\n  scale = 3  \ninteger-scale=yes\r\nspeed = host\nems = no\nvram-kb = 1024\n",
       {}},
      {"scale = 3\nbogus\n= 2\nspeed = warp\n", {"2: not a setting: 'name = value' expected",
                                                 "3: not a setting: 'name = value' expected",
                                                 "4: speed: 'warp' is neither period nor host"}},
      {"key.w = up\nkey.KeyA = left\nkey.nope = up\nkey.q = warp\n",
       {"3: key.nope: no key of the keyboard is called 'nope'",
        "4: key.q: 'warp' is no key name of the input scripts"}},
      {"scale = 99\nfullscreen = maybe\nheadless = yes\ninput = x.txt\n",
       {"1: scale: '99' is not a whole number from 1 to 16",
        "2: fullscreen: 'maybe' is neither yes nor no", "3: unknown setting 'headless'",
        "4: unknown setting 'input'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tmp.Write("s.conf", c.text);
    HostOptions options;
    const std::vector<std::string> messages = ReadConfig(tmp / "s.conf", options);
    std::vector<std::string> expected;
    // A message begins with the path and a colon, followed by the line's number counted from 1,
    // comments and empty lines included.
    for (const std::string& m : c.messages) expected.push_back((tmp / "s.conf").string() + ":" + m);
    // The whole lists are compared, so an extra message, a lost one or a different order fails as
    // well.
    EXPECT_EQ(messages, expected);
  }
  // The bindings of the key lines.
  tmp.Write("k.conf", "key.w = up\nkey.KeyA = left\n");
  HostOptions bound;
  EXPECT_TRUE(ReadConfig(tmp / "k.conf", bound).empty());
  // The file binds a physical key, written as "w" or "KeyA", to a key name of the input scripts: W
  // now gives the scan code of the up arrow, 0x48, and A that of the left arrow, 0x4B.
  EXPECT_EQ(bound.keys.Translate(PhysicalKey::kKeyW, 'w', {}).buffer_scan_code, 0x48);
  EXPECT_EQ(bound.keys.Translate(PhysicalKey::kKeyA, 'a', {}).buffer_scan_code, 0x4B);
  EXPECT_EQ(bound.keys.Translate(PhysicalKey::kKeyS, 's', {}).scan_code, 0x1F);  // its own
  // The first file's settings, all of them.
  tmp.Write("s.conf", cases[0].text);
  HostOptions options;
  ReadConfig(tmp / "s.conf", options);
  EXPECT_EQ(options.scale, 3);
  EXPECT_TRUE(options.integer_scale);
  EXPECT_EQ(options.speed, Speed::kHost);
  EXPECT_FALSE(options.machine.ems);
  EXPECT_EQ(options.machine.vram_kb, 1024u);
  // The command line wins over them, in either form of a switch.
  ParsedOptions parsed =
      ParseHostOptions({"--scale", "2", "--ems", "--no-integer-scale"}, kGame, options);
  // The options read from the file were the third argument of this parse, so they take the place
  // of the defaults, and each word of the command line changes just its own setting.
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.scale, 2);
  EXPECT_TRUE(parsed.options.machine.ems);
  EXPECT_FALSE(parsed.options.integer_scale);
  // The command line says nothing of the speed, so the file's value is still there.
  EXPECT_EQ(parsed.options.speed, Speed::kHost);
}

// What cannot be a settings file is one message and no settings; a missing one is none, quietly.
TEST(Settings, AFileThatCannotBeOneIsOneMessageAndTheDefaults) {
  support::TempDir tmp;
  tmp.Subdir("dir.conf");
  // Opening a pipe for reading normally waits for a writer, so ReadConfig has to recognize it
  // without waiting.
  ASSERT_EQ(mkfifo((tmp / "fifo.conf").c_str(), 0600), 0);
  // The first line is a good setting and the rest is one comment of 1048576 characters, so the
  // size alone makes the file unusable.
  tmp.Write("huge.conf", "scale = 2\n" + std::string(1 << 20, '#'));
  for (const char* name : {"dir.conf", "fifo.conf", "huge.conf"}) {
    SCOPED_TRACE(name);
    HostOptions options;
    const std::vector<std::string> messages = ReadConfig(tmp / name, options);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("no settings read"));
    // The scale stays unset although huge.conf begins with "scale = 2": a file that is too long is
    // refused as a whole, not read up to the limit.
    EXPECT_FALSE(options.scale);
  }
  HostOptions options;
  EXPECT_TRUE(ReadConfig(tmp / "missing.conf", options).empty());
  // The configuration directory comes first, then .config under the home directory. An empty or
  // relative first argument does not count, and if there is no home directory either, the path is
  // empty.
  EXPECT_EQ(DefaultConfigPath("/x/config", "/home/p"), "/x/config/mazegame/mazegame.conf");
  EXPECT_EQ(DefaultConfigPath("", "/home/p"), "/home/p/.config/mazegame/mazegame.conf");
  EXPECT_EQ(DefaultConfigPath("relative", nullptr), "");
}

// The file --write-config writes names every setting; read back, it gives the settings it was
// written from, and without a file they are the defaults.
TEST(Settings, TheWrittenFileReadsBackAsTheSettingsItWasWrittenFrom) {
  support::TempDir tmp;
  // The first round writes the defaults and the second one a number, a switch and a choice that
  // differ from them, so a reader that ignored the file would fail in the second.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--scale", "4", "--no-xms", "--speed", "host"}}) {
    const HostOptions written = ParseHostOptions(args, kGame).options;
    const std::string text = ConfigText(kGame, written);
    tmp.Write("w.conf", text);
    HostOptions read;
    EXPECT_TRUE(ReadConfig(tmp / "w.conf", read).empty()) << text;
    for (const HostOption& o : HostOptionTable()) {
      // Options such as --input and --headless belong to a single run and have no line in the
      // file.
      if (o.scope != OptionScope::kSetting) continue;
      // Reading back cannot reveal a setting that was left out while it has its default value, so
      // the text itself is searched for each name.
      EXPECT_THAT(text, HasSubstr(std::string(SettingName(o)) + " = "));
      EXPECT_EQ(ValueOf(o, read), ValueOf(o, written)) << o.option;
    }
  }
}

}  // namespace
}  // namespace platform
