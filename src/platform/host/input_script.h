#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"

namespace platform {

// A key as the BIOS delivers it: scan code and character (0 for extended keys).
struct KeyCode {
  uint8_t scan_code = 0;
  uint8_t character = 0;
  bool shifted = false;  // typed with Shift held on a US keyboard
};

// up down left right esc space enter tab backspace f1..f10 (any case), or one printable
// character (case kept: "s" and "S" differ).
std::optional<KeyCode> KeyByName(std::string_view name);
// A printable character (20h..7Eh) on the US layout.
std::optional<KeyCode> KeyForCharacter(char c);
// The name KeyByName knows the key by (scan code and character, Shift aside); empty if none.
std::string KeyName(uint8_t scan_code, uint8_t character);

inline constexpr uint64_t kKeyPeriodUs = 100'000;       // one press every 100 ms
inline constexpr uint64_t kKeyHoldUs = 50'000;          // released half-way to the next press
inline constexpr uint64_t kScriptGraceUs = 10'000'000;  // waiting this long after the end: status 3

struct ScriptEvent {
  // kKeyPress and kKeyRelease are a `key` or `type` press (Shift held for a shifted character);
  // the others are one thing each: a code at port 60h, a key into the BIOS buffer, the shift and
  // lock flags, as a recording has them.
  enum class Kind : uint8_t { kKeyPress, kKeyRelease, kMouse, kSnap, kPortCode, kBiosKey, kShiftFlags };
  Kind kind = Kind::kKeyPress;
  uint64_t at_us = 0;  // after time 0 of the script
  KeyCode key;
  int16_t x = 0;
  int16_t y = 0;
  uint16_t buttons = 0;
  uint8_t code = 0;  // kPortCode: the make or break code; kShiftFlags: the flags byte
  std::string file;  // snap
};

// A script turned into timed events, in time order.
struct InputScript {
  std::vector<ScriptEvent> events;
  uint64_t end_us = 0;  // the time after the last command
  std::optional<uint32_t> clock_s;  // `clock`: the time of day the PC starts at, in seconds
  // `pace`: the period PC's figures the run is to be made at (CostTable::pace). A script that
  // names none runs at pace 1, as every script and recording made before paces had numbers.
  uint32_t pace = 1;
};

struct ParsedScript {
  std::optional<InputScript> script;
  std::string error;  // "NAME:LINE: what is wrong"
};

// `name` is how errors name the script (the file name as given).
ParsedScript ParseInputScript(std::string_view text, std::string_view name);
// Reads and parses a script file; a file that cannot be read is an error too.
ParsedScript LoadInputScript(const std::string& path);

// Plays a script into the machine: keys into the BIOS buffer, the mouse to the mouse driver,
// snaps to PNG files. Time 0 is set by Start (the program's first keyboard read).
class InputPlayer {
 public:
  InputPlayer() = default;
  explicit InputPlayer(InputScript script) : script_(std::move(script)) {}

  void Start(uint64_t now_us);
  bool started() const { return started_; }
  // Every event has been delivered.
  bool spent() const { return next_ == script_.events.size(); }
  // The absolute time of the next event; kNever before Start or when spent.
  uint64_t NextEventUs() const { return next_due_; }
  // The absolute time after which a program waiting for input ends the run; kNever before Start.
  uint64_t DeadlineUs() const {
    return started_ ? start_us_ + script_.end_us + kScriptGraceUs : kNever;
  }
  // Delivers every event that is due at now_us. Cheap when none is.
  void Deliver(Machine& machine, uint64_t now_us) {
    if (now_us >= next_due_) DeliverDue(machine, now_us);
  }

 private:
  void DeliverDue(Machine& machine, uint64_t now_us);
  void Apply(Machine& machine, const ScriptEvent& event);
  void UpdateDue();

  InputScript script_;
  bool started_ = false;
  uint64_t start_us_ = 0;
  size_t next_ = 0;
  uint64_t next_due_ = kNever;
};

}  // namespace platform
