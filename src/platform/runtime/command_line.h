#pragma once

#include <string_view>

namespace platform {

// SHELL: runs a command line through the command interpreter as a child program and waits for
// its end; the child's outcome is not examined (the interpreter reports a missing program on the
// console). When the interpreter itself cannot be started, or the line does not fit into a DOS
// command tail, the program ends with the fatal report "Illegal function call".
void RunCommandLine(std::string_view line);

}  // namespace platform
