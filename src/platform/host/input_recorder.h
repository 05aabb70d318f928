#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/machine/machine.h"

namespace platform {

// --record FILE: writes the input the host hands the machine as an input script that replays the
// run exactly. Each thing the machine saw becomes a command at its time after the program's first
// keyboard read (input before it counts as at time 0): `press NAME` and `release NAME` for a key
// that has a name, `bios`, `port` and `shift` with hex bytes for what has none, `mouse X Y
// BUTTONS`, and `wait MS` with microseconds as decimals between them. The first line is a
// `clock` with the time of day the PC started at.
class InputRecorder {
 public:
  // Opens (and empties) the file; nullptr with the reason in *error when it cannot be written.
  static std::unique_ptr<InputRecorder> Create(const std::filesystem::path& file,
                                               std::string* error);
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  // Watches the machine's host input from now on; writes the clock line.
  void Attach(Machine& machine);
  // Writes what is still held back and closes the file. A write that fails says so on standard
  // error and returns false.
  bool Finish();

 private:
  InputRecorder(std::filesystem::path file, std::FILE* out) : file_(std::move(file)), out_(out) {}
  void Note(const HostInput& input);
  void WaitUntil(uint64_t at_us);
  void FlushMake();
  void Line(const std::string& text);

  std::filesystem::path file_;
  std::FILE* out_;
  Machine* machine_ = nullptr;
  uint64_t written_us_ = 0;  // the script time the lines so far have reached
  // A make code held back to become `press NAME` with the key that follows it.
  bool make_pending_ = false;
  uint8_t make_code_ = 0;
  // The name each scan code was last pressed by, for its release.
  std::string pressed_[128];
  bool failed_ = false;
  bool reported_ = false;
};

}  // namespace platform
