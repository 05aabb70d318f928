#pragma once

#include <memory>
#include <string>

#include "platform/host/host_options.h"
#include "platform/host/input_script.h"
#include "platform/machine/front_end.h"

namespace platform {

// The front end of a run of a program that shows itself to a player: the host's own (the SDL
// window natively, the page in a browser), or the headless one under --headless. nullptr with
// the reason in *error when the chosen one cannot start (a FrontEndFactory). Each host library
// that programs link (host_sdl, host_web) implements it.
std::unique_ptr<FrontEnd> CreateFrontEnd(const HostOptions& options, InputScript script,
                                         std::string* error);

}  // namespace platform
