#include "platform/runtime/fatal_error.h"

#include "platform/machine/machine.h"
#include "platform/runtime/console.h"

namespace platform {

std::string_view RuntimeErrorText(RuntimeError error) {
  switch (error) {
    case RuntimeError::kFileNotFound:
      return "File not found";
    case RuntimeError::kInputPastEnd:
      return "Input past end of file";
    case RuntimeError::kDiskFull:
      return "Disk full";
    case RuntimeError::kBadFileName:
      return "Bad file name";
    case RuntimeError::kIllegalFunctionCall:
      return "Illegal function call";
    case RuntimeError::kOutOfMemory:
      return "Out of memory";
    case RuntimeError::kOutOfData:
      return "Out of DATA";
  }
  // Reached only by a value outside the enumerators, since the switch names each of them.
  return "Illegal function call";
}

void FatalRuntimeError(RuntimeError error) {
  Regs in, out;
  in.ax = 0x0003;  // 80 x 25 colour text
  Interrupt(0x10, in, out);

  PrintLine(RuntimeErrorText(error));
  EndInFailure({.message = "Hit any key to return to system", .wait_for_key = true});
}

void EndInFailure(const FailureEnding& ending) {
  // Not reported as success.
  constexpr int kFailure = 1;
  if (!ending.message.empty()) PrintLine(ending.message);
  if (ending.before_key) ending.before_key();
  if (ending.wait_for_key) WaitForKeyAfterFailure(kFailure);
  if (ending.after_key) ending.after_key();
  throw ProgramEnd{kFailure};
}

void WaitForKeyAfterFailure(int exit_code) {
  Regs in, out;
  in.set_ah(0x00);  // wait for a key
  try {
    // When the host ends the run here, HostEnd leaves in place of ProgramEnd: status 0 becomes
    // exit_code, while a status such as 2 is kept.
    Interrupt(0x16, in, out);
  } catch (const HostEnd& end) {
    // A run that ends in the failure's wait has failed all the same.
    throw HostEnd{end.status == 0 ? exit_code : end.status};
  }
}

}  // namespace platform
