#pragma once

#include <functional>
#include <string_view>

namespace platform {

// The run-time errors that no operation of the program handles.
enum class RuntimeError {
  kFileNotFound,
  kInputPastEnd,
  kDiskFull,
  kBadFileName,
  kIllegalFunctionCall,
  kOutOfMemory,
  kOutOfData,
};

// The error's text as the report prints it ("File not found", ...).
std::string_view RuntimeErrorText(RuntimeError error);

// The fatal run-time error report: back to the 80 x 25 text screen (whatever mode the program
// had set, the message must be readable), the error's text, "Hit any key to return to system",
// a wait for a key, and the end of the program. The program ends with exit code 1: it failed.
[[noreturn]] void FatalRuntimeError(RuntimeError error);

// How a program that has failed ends, whoever found the failure. The steps run in this order;
// each caller keeps its own way of showing the failure in them.
struct FailureEnding {
  // A line of console text; none when empty.
  std::string_view message{};
  // Before the key, such as the picture file closed.
  std::function<void()> before_key{};
  bool wait_for_key = false;
  // After the key, such as the text screen back.
  std::function<void()> after_key{};
};
// Runs the ending's steps and ends the program with exit code 1: it failed.
[[noreturn]] void EndInFailure(const FailureEnding& ending);

// The key wait of a program that has failed and will end with `exit_code`: if the host ends the
// run meanwhile (the window closed, a signal), the run still ends with `exit_code`.
void WaitForKeyAfterFailure(int exit_code);

}  // namespace platform
