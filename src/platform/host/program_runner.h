#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/host/input_script.h"
#include "platform/machine/front_end.h"

namespace platform {

// The DOS program: it gets its command tail, and the host options of the run for what the port
// adds around it (the game's trace file); it ends by returning (exit code 0) or by throwing
// ProgramEnd.
using DosMain = std::function<void(std::string_view command_tail, const HostOptions& host)>;

// Makes the front end a run asks for: nullptr with the reason in *error when it cannot start
// (the run then ends with status 1). Each program passes the one of the host it links.
using FrontEndFactory = std::unique_ptr<FrontEnd> (*)(const HostOptions& options,
                                                      InputScript script, std::string* error);

// The headless host's front end. A run that asks for a window is refused: this host has none.
std::unique_ptr<FrontEnd> CreateHeadlessFrontEnd(const HostOptions& options, InputScript script,
                                                 std::string* error);

// A program of this system, as a sibling that another can start.
struct Program {
  ProgramInfo info;
  DosMain main;
};

// The main of every program: parses the host options, creates the front end and the emulated
// PC, runs dos_main, releases what the program left and returns the exit status. The programs
// of `siblings` (linked into the executable) are those it can start through DOS, by name: they
// run as its children on the same machine and front end, with its host options but no trace.
int RunProgram(int argc, char** argv, const ProgramInfo& info, FrontEndFactory create_front_end,
               const DosMain& dos_main, const std::vector<Program>& siblings = {});

}  // namespace platform
