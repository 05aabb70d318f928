#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/input_script.h"
#include "platform/machine/clock.h"
#include "platform/machine/display.h"

namespace platform {

// What watches the host loop for the end-to-end tests and the benchmarks, which need it from the
// real program in its real window. Nothing watches unless the test switch asks (see
// WatchesFromEnvironment); a player's run has none.
class HostWatch {
 public:
  virtual ~HostWatch() = default;
  // Reads back what the window shows, as it presents; false with the reason when it cannot.
  using ReadBack = std::function<bool(ScreenImage& image, std::string& reason)>;

  // Time 0 of the input script (the program's first keyboard read).
  virtual void ScriptStarted(uint64_t) {}
  // When the watch next has something to do; it is called then with the window's picture.
  virtual uint64_t DueUs() const { return kNever; }
  virtual void Due(const ReadBack&) {}
  // A key went into the BIOS buffer; the program polled for input and found none.
  virtual void KeyPushed(uint8_t, uint8_t) {}
  virtual void WaitingForInput() {}
};

// The test switch: MAZE_WINDOW_SNAP=DIR also writes what the window shows at each snap of the
// input script into DIR, under the snap's file name; MAZE_WINDOW_INPUT_LOG=FILE appends a line,
// stamped with the host's monotonic clock in microseconds, for each host key put into the BIOS
// buffer ("US key SSCC", scan code and character in hex) and for the first poll after it that
// finds no key ("US wait").
std::vector<std::unique_ptr<HostWatch>> WatchesFromEnvironment(const InputScript& script);

}  // namespace platform
