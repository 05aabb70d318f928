#pragma once

#include <memory>
#include <string>

#include "platform/host/host_options.h"
#include "platform/host/input_script.h"
#include "platform/machine/front_end.h"

namespace platform {

// The one place that chooses the front end of a run. nullptr with the reason in *error when the
// chosen one cannot start (the run then ends with status 1).
std::unique_ptr<FrontEnd> CreateFrontEnd(const HostOptions& options, InputScript script,
                                         std::string* error);

}  // namespace platform
