#pragma once

#include <functional>
#include <string_view>

#include "platform/host/host_options.h"

namespace platform {

// The DOS program: it gets its command tail and ends by returning (exit code 0) or by throwing
// ProgramEnd.
using DosMain = std::function<void(std::string_view command_tail)>;

// The main of every program: parses the host options, creates the front end and the machine,
// runs dos_main, releases what the program left and returns the exit status.
int RunProgram(int argc, char** argv, const ProgramInfo& info, const DosMain& dos_main);

// The host options of the run in progress (the trace file, for one); defaults outside RunProgram.
const HostOptions& RunningHostOptions();

}  // namespace platform
