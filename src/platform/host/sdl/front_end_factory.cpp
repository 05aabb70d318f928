/*
 * Chooses between two makers of front ends and moves the input script into the one picked, whose
 * result and error text pass back unchanged.
 */
#include "platform/host/front_end_factory.h"

#include "platform/host/program_runner.h"
#include "platform/host/sdl/sdl_window.h"

namespace platform {

std::unique_ptr<FrontEnd> CreateFrontEnd(const HostOptions& options, InputScript script,
                                         std::string* error) {
  if (options.headless) return CreateHeadlessFrontEnd(options, std::move(script), error);
  return CreateSdlFrontEnd(options, std::move(script), error);
}

}  // namespace platform
