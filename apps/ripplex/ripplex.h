#pragma once

#include "platform/host/program_runner.h"

namespace apps {

// The demo, for its own executable and for the programs that start it (the maze game).
platform::Program Ripplex();

}  // namespace apps
