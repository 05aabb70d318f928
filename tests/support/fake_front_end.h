#pragma once

// The host side of a test's emulated PC.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard_bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/front_end.h"
#include "platform/machine/machine.h"

namespace support {

// A front end on a virtual clock that the test moves through clock(). It keeps what the program
// showed (console text, bells) and counts its waits for input. Input comes two ways: keys due at
// set times, delivered at the service points as a host script would, and keys handed to a
// program each time it waits. Left as built, it gives no input at all.
class FakeFrontEnd : public platform::FrontEnd {
 public:
  struct Key {
    uint8_t scan_code;
    uint8_t character;
  };
  struct TimedKey {
    uint64_t at_us;
    Key key;
  };

  platform::Clock& clock() override { return clock_; }
  void Service(platform::Machine& machine) override {
    if (on_service) on_service(machine);
    while (!timed_keys.empty() && timed_keys.front().at_us <= clock_.NowUs()) {
      Push(machine, timed_keys.front().key);
      timed_keys.pop_front();
    }
  }
  uint64_t NextEventUs() const override {
    return timed_keys.empty() ? platform::kNever : timed_keys.front().at_us;
  }
  void WaitingForInput(platform::Machine& machine) override {
    ++waits;
    if (on_wait) on_wait(machine);
    if (!keys.empty()) {
      Push(machine, keys.front());
      keys.pop_front();
    } else if (enter_when_spent && waits > quiet_waits) {
      Push(machine, {0x1C, '\r'});
    }
  }
  void FirstKeyboardRead(platform::Machine&) override { ++first_reads; }
  void Bell() override { ++bells; }
  void ConsoleText(std::string_view text) override {
    if (on_text) on_text(text);
    console += text;
  }
  void FileWritten(const std::filesystem::path& path) override { files_written.push_back(path); }

  // Keys reaching the BIOS buffer once the clock is at their time, in order.
  std::deque<TimedKey> timed_keys;
  // Keys for the program's waits, one a wait.
  std::deque<Key> keys;
  // Once `keys` is spent, Enter for every wait after the first `quiet_waits`, so that a program
  // waiting for a key goes on.
  bool enter_when_spent = false;
  int quiet_waits = 0;
  // Called at each wait before any key is given, with the screen as the program left it.
  std::function<void(platform::Machine&)> on_wait;
  // Called at every service point.
  std::function<void(platform::Machine&)> on_service;
  // Called with each piece of console text before it is kept.
  std::function<void(std::string_view)> on_text;

  std::string console;
  std::vector<std::filesystem::path> files_written;
  int bells = 0;
  int waits = 0;
  int first_reads = 0;

 private:
  static void Push(platform::Machine& machine, Key key) {
    machine.Find<platform::KeyboardBios>()->PushKey(key.scan_code, key.character);
  }

  platform::VirtualClock clock_;
};

}  // namespace support
