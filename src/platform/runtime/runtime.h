#pragma once

// The services the program takes from its language's own library.
#include "platform/runtime/command_line.h"
#include "platform/runtime/console.h"
#include "platform/runtime/fatal_error.h"
#include "platform/runtime/files.h"
#include "platform/runtime/number_reading.h"
#include "platform/runtime/number_text.h"
#include "platform/runtime/random.h"
#include "platform/runtime/rounding.h"
#include "platform/runtime/timer_event.h"
