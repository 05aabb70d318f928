#pragma once

// Shared by the module's own files.

#include <cstdint>
#include <string_view>

#include "platform/machine/far_ptr.h"
#include "svga/svga.h"

namespace svga::internal {

// A failure ends the program: it is not reported as success.
inline constexpr int kFailureExitCode = 1;

// Back to text mode, the message on its own line, optionally a wait for a key, program end.
[[noreturn]] void EndWithMessage(std::string_view message, bool wait_for_key);

// Conventional memory for a buffer; "Out of memory" through the fatal report when there is none.
platform::FarPtr AllocateOrFail(uint32_t bytes);

void SetModeInfoWord(uint16_t offset, uint16_t value);

}  // namespace svga::internal
