#include "platform/host/front_end_factory.h"

#include "platform/host/program_runner.h"
#include "platform/host/host_loop.h"
#include "platform/host/web/web_window.h"
#include "platform/host/web/web_timer.h"

namespace platform {

std::unique_ptr<FrontEnd> CreateFrontEnd(const HostOptions& options, InputScript script,
                                         std::string* error) {
  if (options.headless) return CreateHeadlessFrontEnd(options, std::move(script), error);
  // One page, one program: the timer lives as long as the page.
  static web::WebTimer timer(web::ThePageLink());
  return std::make_unique<HostLoop>(std::make_unique<web::WebWindow>(web::ThePageLink(), timer, options),
                                    options, std::move(script));
}

}  // namespace platform
