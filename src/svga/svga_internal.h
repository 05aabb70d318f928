#pragma once

// Shared by the module's own files.

#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "svga/svga.h"

namespace svga::internal {

// Conventional memory for a buffer; "Out of memory" through the fatal report when there is none.
platform::FarPtr AllocateOrFail(uint32_t bytes);

void SetModeInfoWord(uint16_t offset, uint16_t value);

}  // namespace svga::internal
