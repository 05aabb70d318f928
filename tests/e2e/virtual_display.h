#pragma once

// What the window's end-to-end tests share: an X server of their own, and
// running the X tools.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e.h"
#include "support/temp_dir.h"

namespace e2e {

// Whether `program` is on the PATH.
bool OnPath(const std::string& program);
// Runs a program to its end with the given arguments, standard output captured.
std::string Capture(const std::vector<std::string>& words, int* status = nullptr);
// Polls `done` every 50 ms for up to `seconds`; its last answer.
bool WaitFor(const std::function<bool()>& done, int seconds);

// An X server of the test's own. Its display number is chosen here, not by
// -displayfd, whose search races with other servers starting at the same moment
// (tests run in parallel); a number another server holds makes Xvfb exit, and
// the next one is tried. -noreset: the server must not restart when its last
// client leaves. -fbdir keeps the screen in a file, as XWD, for Screen().
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& size = "1600x1200");
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();
  const std::string& name() const { return name_; }

  // What the screen shows now (the server draws the pointer into it too).
  e2e::Picture Screen() const;

 private:
  support::TempDir screen_dir_;
  pid_t pid_ = 0;
  std::string name_;
};

}  // namespace e2e
