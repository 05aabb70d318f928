#pragma once

#include <memory>
#include <string>

#include "platform/host/host_options.h"
#include "platform/host/input_script.h"
#include "platform/machine/front_end.h"

namespace platform {

// The front end of a run of a windowed program: the SDL window, or headless under --headless.
// nullptr with the reason in *error when the chosen one cannot start (a FrontEndFactory).
std::unique_ptr<FrontEnd> CreateFrontEnd(const HostOptions& options, InputScript script,
                                         std::string* error);

}  // namespace platform
