/*
 * Chooses the front end from the headless option; only the SDL path receives error, since the
 * headless one is simply constructed.
 */
#include "platform/host/front_end_factory.h"

#include "platform/host/headless_front_end.h"
#include "platform/host/sdl_front_end.h"

namespace platform {

std::unique_ptr<FrontEnd> CreateFrontEnd(const HostOptions& options, InputScript script,
                                         std::string* error) {
  if (options.headless) return std::make_unique<HeadlessFrontEnd>(std::move(script));
  return SdlFrontEnd::Create(options, std::move(script), error);
}

}  // namespace platform
