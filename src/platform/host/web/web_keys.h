#pragma once

#include <string_view>

#include "platform/host/key_translation.h"

namespace platform::web {

// The physical key the browser names with KeyboardEvent.code ("KeyA", "ArrowUp": the position on
// a US keyboard); kNone for a name the BIOS has no key for.
PhysicalKey KeyOfCode(std::string_view code);

}  // namespace platform::web
