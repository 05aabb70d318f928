/*
 * Carries a program from its command line to its exit status. RunProgram parses the options over
 * the settings file, then tries the input script, the outputs and the recorder, where a fault ends
 * the run with status 2 before any machine exists. After that it builds the front end and the
 * emulated PC and calls the DOS main, which can start siblings through RunChild on the same
 * machine. A program ends by returning or by throwing, and a host failure in this second stage
 * gives status 1.
 */
#include "platform/host/program_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/dos.h"
#include "platform/devices/pc.h"
#include "platform/host/headless_front_end.h"
#include "platform/host/input_recorder.h"
#include "platform/host/input_script.h"
#include "platform/hostfs/host_fs.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kStatusHostFailed = 1;
constexpr int kStatusBadOptions = 2;

void Complain(const ProgramInfo& info, std::string_view message) {
  // Flushed first, so that what the program has already printed comes out ahead of the message
  // when both streams go to one place.
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(info.name.size()), info.name.data(),
               hostfs::Printable(message).c_str());
}

// --write-config: the settings file with every setting at `path`, its directory made, through a
// temporary file beside it; a file that is there is replaced only with --force.
int WriteConfig(const ProgramInfo& info, const HostOptions& options, const fs::path& path) {
  if (path.empty()) {
    Complain(info, "no settings file to write: neither XDG_CONFIG_HOME nor HOME is set; name one "
                   "with --config FILE");
    return kStatusBadOptions;
  }
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link counts as there too. A path that
  // cannot be examined is also refused, since its type is then not not_found.
  if (!options.force && fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    Complain(info, path.string() + " is there already; --force replaces it");
    return kStatusBadOptions;
  }
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), ec);
  std::string reason;
  if (hostfs::ReplaceFile(path, ConfigText(info, options), "", &reason) != hostfs::Replaced::kDone) {
    Complain(info, "cannot write the settings file " + path.string() + ": " + reason);
    return kStatusBadOptions;
  }
  std::printf("%.*s: wrote the settings file %s\n", static_cast<int>(info.name.size()),
              info.name.data(), path.string().c_str());
  return 0;
}

// Every output opens before the run, none emptied yet, so that a run refused for one of them
// leaves the others as they were: a file this made is removed again. Each stays open for the run,
// so that a pipe's reader does not see its end before the output opens it again to write.
class OutputCheck {
 public:
  ~OutputCheck() {
    for (const Output& output : outputs_) ::close(output.fd);
  }
  std::string Check(const HostOptions& options) {
    for (const FileOption& file : FileOptions(options)) {
      if (!file.output) continue;
      std::error_code ec;
      // Asked before OpenOutput, which may create the file. A dangling link counts as existing, so
      // RemoveMade never deletes a link that was there before.
      const bool existed = std::filesystem::exists(std::filesystem::symlink_status(file.path, ec));
      std::string reason;
      const int fd = hostfs::OpenOutput(file.path, &reason);
      if (fd < 0) {
        // The output that failed is not in outputs_ yet, so only files made for earlier options
        // are removed; their descriptors stay open until the destructor.
        RemoveMade();
        const std::string what = file.name == "--trace" ? "the trace file " : "the recording ";
        return "cannot write " + what + file.path.string() + ": " + reason;
      }
      outputs_.push_back({fd, existed ? std::filesystem::path() : file.path});
    }
    return {};
  }

 private:
  struct Output {
    int fd;
    std::filesystem::path made;  // empty when the file was there before
  };
  void RemoveMade() {
    for (const Output& output : outputs_) {
      std::error_code ignored;
      if (!output.made.empty()) std::filesystem::remove(output.made, ignored);
    }
  }
  std::vector<Output> outputs_;
};

// A child runs to its end; the window closing (HostEnd) ends the whole run.
int RunChild(const Program& child, std::string_view command_tail, const HostOptions& parent) {
  // A copy, so the child's command tail and cleared trace do not reach the parent's options, and
  // the tail passed as a view stays alive for the whole call.
  HostOptions options = parent;
  options.command_tail = std::string(command_tail);
  options.trace.clear();
  try {
    child.main(options.command_tail, options);
  } catch (const ProgramEnd& end) {
    // The child's end has to stop here: let through, it would reach the catch in RunProgram and
    // end the parent with the child's exit code.
    return end.exit_code;
  }
  return 0;
}

}  // namespace

// The script is moved from only on success; error must not be null, as the refusal writes through
// it unchecked.
std::unique_ptr<FrontEnd> CreateHeadlessFrontEnd(const HostOptions& options, InputScript script,
                                                 std::string* error) {
  if (options.headless) return std::make_unique<HeadlessFrontEnd>(std::move(script));
  *error = "this program has no window: run it with --headless";
  return nullptr;
}

int RunProgram(int argc, char** argv, const ProgramInfo& info, FrontEndFactory create_front_end,
               const DosMain& dos_main, const std::vector<Program>& siblings) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The first of two passes over the same arguments: it only has to find the action and which
  // settings file to use. An error, --help or --version found here skips the file and goes
  // straight to the switch.
  ParsedOptions parsed = ParseHostOptions(args, info);
  // The settings file first, then the command line over it.
  fs::path config_path;
  if (parsed.action == ParsedOptions::Action::kRun && parsed.options.use_config) {
    config_path = parsed.options.config.empty()
                      ? DefaultConfigPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))
                      : parsed.options.config;
    HostOptions settings;
    // With --write-config the old file is not read, so the text written comes from the defaults
    // and the command line alone.
    if (!config_path.empty() && !parsed.options.write_config) {
      // Messages about the settings file are printed but do not stop the run.
      for (const std::string& message : ReadConfig(config_path, settings)) {
        std::fprintf(stderr, "%s\n", message.c_str());
      }
    }
    parsed = ParseHostOptions(args, info, settings);
  }
  switch (parsed.action) {
    case ParsedOptions::Action::kError:
      Complain(info, parsed.error + " (see --help)");
      return kStatusBadOptions;
    case ParsedOptions::Action::kHelp:
      std::fputs(HelpText(info).c_str(), stdout);
      return 0;
    case ParsedOptions::Action::kVersion:
      std::fputs(VersionText(info).c_str(), stdout);
      return 0;
    case ParsedOptions::Action::kRun:
      break;
  }
  const HostOptions& options = parsed.options;
  if (options.write_config) return WriteConfig(info, options, config_path);

  // Everything the run needs from outside, before it starts; any fault of it is status 2.
  InputScript script;
  std::unique_ptr<InputRecorder> recorder;
  OutputCheck outputs;
  try {
    // The script is loaded before any output is opened, so a bad script leaves no newly made files
    // behind.
    if (!options.input.empty()) {
      ParsedScript loaded = LoadInputScript(options.input.string());
      if (!loaded.script) {
        Complain(info, loaded.error);
        return kStatusBadOptions;
      }
      script = std::move(*loaded.script);
      if (!PeriodPcAtPace(script.pace)) {
        Complain(info, options.input.string() + ": made at pace " + std::to_string(script.pace) +
                           ", which this build does not know (it knows paces 1 to " +
                           std::to_string(kPace) + ")");
        return kStatusBadOptions;
      }
    }
    if (std::string error = outputs.Check(options); !error.empty()) {
      Complain(info, error);
      return kStatusBadOptions;
    }
    if (!options.record.empty()) {
      std::string error;
      recorder = InputRecorder::Create(options.record, &error);
      if (!recorder) {
        Complain(info, error);
        return kStatusBadOptions;
      }
    }
  } catch (const std::exception& e) {
    Complain(info, e.what());
    return kStatusBadOptions;
  }

  int status = 0;
  try {
    std::filesystem::path exe_dir = ExecutableDir(argc > 0 ? argv[0] : nullptr);
    std::filesystem::path data_dir = options.data_dir;
    if (data_dir.empty()) {
      data_dir = FindDataDir(exe_dir, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                             std::getenv("XDG_DATA_DIRS"));
    }
    MachineConfig config = MakeMachineConfig(options, data_dir);
    // A recording replays on the clock it was made with, and at its pace.
    if (script.clock_s) config.start_time_of_day_s = *script.clock_s;
    // Costs follow the script's pace only when there is an input file; both this and the clock
    // must be read before the script is moved into the front end below.
    if (!options.input.empty()) config.costs = CostsAt(options.speed, script.pace);

    std::string error;
    std::unique_ptr<FrontEnd> front_end = create_front_end(options, std::move(script), &error);
    if (!front_end) {
      Complain(info, error);
      return kStatusHostFailed;
    }
    // Declared after front_end, whose raw pointer it is given, so the machine is destroyed first.
    ScopedPc machine(std::move(config), front_end.get());
    if (recorder) recorder->Attach(*machine);
    // The lambda refers to siblings and options, which both outlive the machine. Names must match
    // exactly, and an unknown one gives nullopt rather than an exit code.
    machine->Find<Dos>()->SetProgramRunner(
        [&](std::string_view name, std::string_view tail) -> std::optional<int> {
          for (const Program& sibling : siblings) {
            if (sibling.info.name == name) return RunChild(sibling, tail, options);
          }
          return std::nullopt;
        });
    // An inner try, so that after a ProgramEnd or HostEnd the release and the recorder's Finish
    // still run while the machine exists. Other exceptions skip both and land in the outer catch.
    try {
      dos_main(options.command_tail, options);
    } catch (const ProgramEnd& end) {
      status = end.exit_code;
    } catch (const HostEnd& end) {
      status = end.status;
    }
    machine->ReleaseProgramResources();
    // A recording that cannot be finished overrides the program's own result: an exit code of 0
    // becomes 1.
    if (recorder && !recorder->Finish()) status = kStatusHostFailed;
  } catch (const std::exception& e) {
    Complain(info, e.what());
    status = kStatusHostFailed;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace platform
