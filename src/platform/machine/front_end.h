#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/machine/clock.h"

namespace platform {

class Machine;

// What the machine needs of the host: the clock, input delivered at service points, the screen
// presented, the bell. A machine without a front end runs on a virtual clock with no input.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual Clock& clock() = 0;
  // Called at every service point: delivers input that is due, presents the screen when due.
  // Must be cheap when there is nothing to do.
  virtual void Service(Machine& machine) = 0;
  // The earliest time at which Service has input to deliver (or the run ends); kNever if none is
  // known. A program's wait ends there.
  virtual uint64_t NextEventUs() const { return kNever; }
  // The earliest time at which Service has anything to do (input due, a present, a look at the
  // wall clock), asked after each call: service points before it do not call. 0, the default:
  // every service point calls.
  virtual uint64_t NextServiceUs() const { return 0; }
  // The program polls for input and finds none. May end the run (the script is spent).
  virtual void WaitingForInput(Machine&) {}
  // The program made its first keyboard read (time 0 of an input script).
  virtual void FirstKeyboardRead(Machine&) {}
  virtual void Bell() {}
  // Console text the DOS program printed, for the host's standard output.
  virtual void ConsoleText(std::string_view) {}
  // The program closed a file it had written (a screenshot): a host whose files the player cannot
  // see, such as a web page's, offers it.
  virtual void FileWritten(const std::filesystem::path&) {}
};

}  // namespace platform
