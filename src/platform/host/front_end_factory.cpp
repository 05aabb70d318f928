#include "platform/host/front_end_factory.h"

#include "platform/host/headless_front_end.h"

namespace platform {

std::unique_ptr<FrontEnd> CreateFrontEnd(const HostOptions& options, InputScript script,
                                         std::string* error) {
  if (options.headless) return std::make_unique<HeadlessFrontEnd>(std::move(script));
  *error = "the window front end is not built yet; use --headless";
  return nullptr;
}

}  // namespace platform
