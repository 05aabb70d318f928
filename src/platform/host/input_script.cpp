/*
 * Parses the text of an input script into timed events and plays them into a machine.
 * ParseInputScript hands the text line by line to ScriptParser, whose clock t stamps the events
 * and moves on with waits and typed keys; t never goes back, so the events come out in time order.
 * The first bad line ends the parse. InputPlayer then walks the events by index: Start fixes time
 * 0, Deliver compares the time with a cached due time, and Apply passes an event to the keyboard,
 * the mouse driver or the PNG writer.
 */
#include "platform/host/input_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/devices/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/host/png_writer.h"
#include "platform/hostfs/host_fs.h"

namespace platform {
namespace {

// The limit for one key command, which at this count asks Room for 20000 events.
constexpr uint32_t kMaxCount = 10000;
// A script is a person's or a recording's: far below these, and a file beyond them is a mistake
// (or a device that never ends) that must not take the host's memory.
constexpr size_t kMaxEvents = 1'000'000;
constexpr size_t kMaxScriptBytes = size_t{16} << 20;
constexpr uint32_t kMaxWaitMs = 24 * 3600 * 1000;
// In microseconds, unlike the wait limit above: a week is 604,800,000,000, which needs 64 bits.
constexpr uint64_t kMaxScriptUs = uint64_t{7} * 24 * 3600 * 1000 * 1000;
// The largest int16_t, so Mouse can narrow a checked coordinate without changing it.
constexpr uint32_t kMaxCoordinate = 32767;
constexpr uint32_t kMaxButtons = 7;
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kLeftShift = 0x02;  // in the BIOS keyboard flags

struct NamedKey {
  std::string_view name;
  KeyCode code;
};

// Names are in lower case because KeyByName lowers what it is given before comparing. Keys without
// a character carry 0, and KeyName compares that 0 too.
constexpr std::array<NamedKey, 19> kNamedKeys = {{
    {"up", {0x48, 0}},        {"down", {0x50, 0}},    {"left", {0x4B, 0}},   {"right", {0x4D, 0}},
    {"esc", {0x01, 27}},      {"space", {0x39, ' '}}, {"enter", {0x1C, 13}}, {"tab", {0x0F, 9}},
    {"backspace", {0x0E, 8}}, {"f1", {0x3B, 0}},      {"f2", {0x3C, 0}},     {"f3", {0x3D, 0}},
    {"f4", {0x3E, 0}},        {"f5", {0x3F, 0}},      {"f6", {0x40, 0}},     {"f7", {0x41, 0}},
    {"f8", {0x42, 0}},        {"f9", {0x43, 0}},      {"f10", {0x44, 0}},
}};

// The US layout: each key's unshifted and shifted character.
struct KeyCap {
  uint8_t scan_code;
  char plain;
  char shifted;
};

// KeyForCharacter tries the plain character before the shifted one, so the space bar, which has
// the same character twice, comes out unshifted.
constexpr std::array<KeyCap, 48> kKeyCaps = {{
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
}};

// Reads the flags byte from the BIOS data area in the machine's memory, so Apply can change one
// bit and keep the others as they stand.
uint8_t ShiftFlags(const Machine& machine) {
  return machine.memory().ReadByte({KeyboardBios::kShiftFlags, Machine::kBiosDataSegment});
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for a negative char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words are views into s and must not outlive it. Runs of blanks give no empty words, so
// callers may look at a word's first or last character without a check.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Takes plain decimal digits, with no sign, blank or point. The range is checked on the 64-bit
// value before it is narrowed: 4294967297 is refused by max, where narrowing first would have made
// it 1. Text too long for 64 bits fails in from_chars.
std::optional<uint32_t> Number(std::string_view text, uint32_t min, uint32_t max) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

struct ScriptParser {
  std::string_view name;
  InputScript script;
  uint64_t t = 0;
  int line = 0;
  bool pace_seen = false;
  std::string error;

  // Returns false so that a command can record its error and give up in one return statement.
  bool Fail(const std::string& what) {
    error = std::string(name) + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // Asked before events are added, so a command with a large count is refused before it takes any
  // memory.
  bool Room(size_t events) {
    if (script.events.size() + events <= kMaxEvents) return true;
    return Fail("the script asks for more than " + std::to_string(kMaxEvents) +
                " key presses, releases, mouse moves and snaps");
  }

  // Adds a press and its release and moves the clock to the next key. At t = 200000 the press is
  // at 200000, the release at 250000, and t becomes 300000. The hold must stay shorter than the
  // period, or the next press would be stored after a release that comes later than it.
  void Press(KeyCode key) {
    ScriptEvent press;
    press.kind = ScriptEvent::Kind::kKeyPress;
    press.at_us = t;
    press.key = key;
    ScriptEvent release = press;
    release.kind = ScriptEvent::Kind::kKeyRelease;
    release.at_us = t + kKeyHoldUs;
    script.events.push_back(press);
    script.events.push_back(release);
    t += kKeyPeriodUs;
  }

  bool Key(const std::vector<std::string_view>& args) {
    if (args.empty()) return Fail("key needs a key name");
    if (args.size() > 2) return Fail("key takes a key name and a count");
    std::optional<KeyCode> key = KeyByName(args[0]);
    if (!key) return Fail("unknown key '" + std::string(args[0]) + "'");
    uint32_t count = 1;
    if (args.size() == 2) {
      std::optional<uint32_t> n = Number(args[1], 1, kMaxCount);
      if (!n) {
        return Fail("bad count '" + std::string(args[1]) + "' (1 to " + std::to_string(kMaxCount) +
                    ")");
      }
      count = *n;
    }
    // Two events for a press: `key up 3` needs room for 6.
    if (!Room(size_t{2} * count)) return false;
    for (uint32_t i = 0; i < count; ++i) Press(*key);
    return true;
  }

  // Takes the text as it stands, so leading, inner and trailing spaces are typed as well. A
  // character that is not in kKeyCaps, a tab for instance, fails the line; the presses already
  // added do not matter, because a failed parse returns no script.
  bool Type(std::string_view text) {
    if (text.empty()) return Fail("type needs text");
    if (!Room(2 * text.size())) return false;
    for (char c : text) {
      std::optional<KeyCode> key = KeyForCharacter(c);
      if (!key) {
        char hex[8];
        // Without the cast a negative char would be widened with its sign, and E9h would print as
        // FFFFFFE9h cut to the buffer.
        std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned char>(c));
        return Fail(std::string("cannot type the character ") + hex);
      }
      Press(*key);
    }
    return true;
  }

  bool Wait(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail("wait takes one time in milliseconds");
    // Whole milliseconds, or with up to three decimals (a recording's microseconds).
    std::string_view whole = args[0], fraction;
    if (size_t dot = whole.find('.'); dot != std::string_view::npos) {
      fraction = whole.substr(dot + 1);
      whole = whole.substr(0, dot);
    }
    std::optional<uint32_t> ms = Number(whole, 0, kMaxWaitMs);
    std::optional<uint32_t> us = fraction.empty() ? std::optional<uint32_t>(0)
                                 : fraction.size() <= 3 ? Number(fraction, 0, 999)
                                                        : std::nullopt;
    // `5.` has an empty fraction, which counts as 0 above, so the trailing point is refused here.
    // `.5` fails already, as its whole part is empty.
    if (!ms || !us || (args[0].back() == '.')) {
      return Fail("bad time '" + std::string(args[0]) +
                  "' (milliseconds, at most three decimals, at most a day)");
    }
    // Scales the fraction to microseconds by its number of digits: in `1.5` the 5 is multiplied by
    // 10 twice to give 500, and t moves on by 1500.
    for (size_t i = fraction.size(); i < 3; ++i) *us *= 10;
    t += uint64_t{*ms} * 1000 + *us;
    return true;
  }

  // Stamps the event with the current time and leaves t alone, so commands with no wait between
  // them share a time and are played in the order of their lines.
  void Add(ScriptEvent::Kind kind, KeyCode key, uint8_t code) {
    ScriptEvent event;
    event.kind = kind;
    event.at_us = t;
    event.key = key;
    event.code = code;
    script.events.push_back(event);
  }

  // press NAME, release NAME: one key goes down (its make code and its key into the BIOS
  // buffer) or comes up (its break code), taking no time. Shift is the script's own business.
  bool PressOrRelease(std::string_view command, const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail(std::string(command) + " takes one key name");
    std::optional<KeyCode> key = KeyByName(args[0]);
    if (!key) return Fail("unknown key '" + std::string(args[0]) + "'");
    // `press A` still delivers the character 'A', but the shift flags change through a shift
    // command alone.
    key->shifted = false;
    if (!Room(2)) return false;
    if (command == "press") {
      Add(ScriptEvent::Kind::kPortCode, {}, key->scan_code);
      Add(ScriptEvent::Kind::kBiosKey, *key, 0);
    } else {
      Add(ScriptEvent::Kind::kPortCode, {}, static_cast<uint8_t>(key->scan_code | kBreakBit));
    }
    return true;
  }

  // bios SCAN CHAR, port CODE, shift FLAGS: two hex digits each.
  bool Raw(std::string_view command, const std::vector<std::string_view>& args) {
    const size_t want = command == "bios" ? 2 : 1;
    std::optional<uint8_t> bytes[2];
    // Looks at no more than two words, as bytes has two places; a surplus word is caught by the
    // size check below.
    for (size_t i = 0; i < args.size() && i < 2; ++i) {
      uint32_t v = 0;
      auto [end, ec] = std::from_chars(args[i].data(), args[i].data() + args[i].size(), v, 16);
      // from_chars stops at the first character that is no hex digit, so the end is checked as
      // well: `1G` stops after one character and is refused.
      if (args[i].size() == 2 && ec == std::errc() && end == args[i].data() + 2) {
        bytes[i] = static_cast<uint8_t>(v);
      }
    }
    if (args.size() != want || !bytes[0] || (want == 2 && !bytes[1])) {
      return Fail(std::string(command) + " takes " + (want == 2 ? "two bytes" : "one byte") +
                  " in hex (two digits each)");
    }
    if (!Room(1)) return false;
    if (command == "bios") {
      Add(ScriptEvent::Kind::kBiosKey, KeyCode{*bytes[0], *bytes[1], false}, 0);
    } else if (command == "port") {
      Add(ScriptEvent::Kind::kPortCode, {}, *bytes[0]);
    } else {
      Add(ScriptEvent::Kind::kShiftFlags, {}, *bytes[0]);
    }
    return true;
  }

  // clock HH:MM:SS, before anything else: the time of day the PC's clock starts at.
  bool Clock(const std::vector<std::string_view>& args) {
    unsigned h = 0, m = 0, s = 0;
    char tail = 0;
    const std::string text = args.size() == 1 ? std::string(args[0]) : std::string();
    // The trailing %c catches text after the seconds by raising the result to 4, and the length
    // check refuses short forms such as 1:2:3.
    if (std::sscanf(text.c_str(), "%2u:%2u:%2u%c", &h, &m, &s, &tail) != 3 || h > 23 || m > 59 ||
        s > 59 || text.size() != 8) {
      return Fail("clock takes a time of day as HH:MM:SS");
    }
    // A pace line adds no event and no time, so a clock may follow it, which is the order
    // InputRecorder::Attach writes them in.
    if (!script.events.empty() || t != 0) return Fail("clock comes before every other command");
    // 01:02:05 gives 3600 + 120 + 5 = 3725.
    script.clock_s = h * 3600 + m * 60 + s;
    return true;
  }

  // pace N, before anything else: the period PC's figures the script was made at.
  bool Pace(const std::vector<std::string_view>& args) {
    std::optional<uint32_t> pace = args.size() == 1 ? Number(args[0], 1, 999) : std::nullopt;
    if (!pace) return Fail("pace takes a whole number from 1 to 999");
    if (!script.events.empty() || t != 0 || pace_seen) {
      return Fail("pace comes once, before every other command but clock");
    }
    script.pace = *pace;
    pace_seen = true;
    return true;
  }

  bool Mouse(const std::vector<std::string_view>& args) {
    if (args.size() < 2 || args.size() > 3) return Fail("mouse takes X, Y and optional buttons");
    std::optional<uint32_t> x = Number(args[0], 0, kMaxCoordinate);
    std::optional<uint32_t> y = Number(args[1], 0, kMaxCoordinate);
    std::optional<uint32_t> buttons =
        args.size() == 3 ? Number(args[2], 0, kMaxButtons) : std::optional<uint32_t>(0);
    if (!x) return Fail("bad X '" + std::string(args[0]) + "'");
    if (!y) return Fail("bad Y '" + std::string(args[1]) + "'");
    // args[2] exists here: with two words the buttons are set to 0 and cannot fail.
    if (!buttons) return Fail("bad buttons '" + std::string(args[2]) + "' (0 to 7)");
    if (!Room(1)) return false;
    ScriptEvent event;
    event.kind = ScriptEvent::Kind::kMouse;
    event.at_us = t;
    event.x = static_cast<int16_t>(*x);
    event.y = static_cast<int16_t>(*y);
    event.buttons = static_cast<uint16_t>(*buttons);
    script.events.push_back(event);
    return true;
  }

  bool Snap(std::string_view rest) {
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    // The name is the whole rest of the line, so it may hold blanks inside; those around it are
    // cut off.
    if (rest.empty()) return Fail("snap needs a file name");
    if (!Room(1)) return false;
    ScriptEvent event;
    event.kind = ScriptEvent::Kind::kSnap;
    event.at_us = t;
    event.file = std::string(rest);
    script.events.push_back(event);
    return true;
  }

  // Runs one line and then checks the clock. Seven waits of a full day reach the limit exactly and
  // pass; a microsecond more fails. Checking after each line also keeps t far from overflowing.
  bool Line(std::string_view text) {
    if (!Command(text)) return false;
    // Each wait is at most a day, but a script of many would never end.
    if (t > kMaxScriptUs) return Fail("the script lasts longer than a week");
    return true;
  }

  bool Command(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    // A # starts a comment only at the front of a line; in `type #1` it is text to type.
    if (text.empty() || text.front() == '#') return true;
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    std::string_view command = text.substr(0, end);
    // The argument text after the one blank that ends the command word.
    std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view();
    if (command == "key") return Key(Words(rest));
    // Type gets the rest unsplit, since splitting it into words would lose the blanks to be typed.
    if (command == "type") return Type(rest);
    if (command == "wait") return Wait(Words(rest));
    if (command == "mouse") return Mouse(Words(rest));
    if (command == "press" || command == "release") return PressOrRelease(command, Words(rest));
    if (command == "bios" || command == "port" || command == "shift") return Raw(command, Words(rest));
    if (command == "clock") return Clock(Words(rest));
    if (command == "pace") return Pace(Words(rest));
    if (command == "snap") {
      while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
      return Snap(rest);
    }
    return Fail("unknown command '" + std::string(command) + "'");
  }
};

}  // namespace

// '1' gives scan code 02 unshifted, '!' the same scan code with shifted set. The character itself
// is kept in both cases.
std::optional<KeyCode> KeyForCharacter(char c) {
  for (const KeyCap& cap : kKeyCaps) {
    if (cap.plain == c) return KeyCode{cap.scan_code, static_cast<uint8_t>(c), false};
    if (cap.shifted == c) return KeyCode{cap.scan_code, static_cast<uint8_t>(c), true};
  }
  return std::nullopt;
}

// Both bytes must match, so that KeyByName gives back the same pair. A '1' with scan code 4F gets
// no name, because KeyForCharacter puts '1' on scan code 02; the recorder then writes the raw
// bytes.
std::string KeyName(uint8_t scan_code, uint8_t character) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.code.scan_code == scan_code && key.code.character == character) {
      return std::string(key.name);
    }
  }
  // A character key by its character; space has its name above.
  if (character > ' ' && character < 0x7F) {
    std::optional<KeyCode> key = KeyForCharacter(static_cast<char>(character));
    if (key && key->scan_code == scan_code) return std::string(1, static_cast<char>(character));
  }
  return {};
}

std::optional<KeyCode> KeyByName(std::string_view name) {
  // A single character is looked up before lowering, which keeps 's' and 'S' apart.
  if (name.size() == 1) return KeyForCharacter(name[0]);
  std::string lower = Lower(name);
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == lower) return key.code;
  }
  return std::nullopt;
}

ParsedScript ParseInputScript(std::string_view text, std::string_view name) {
  ScriptParser parser;
  parser.name = name;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Lets a script with CRLF line ends parse like one with plain newlines.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++parser.line;
    if (!parser.Line(line)) return {std::nullopt, parser.error};
  }
  // Includes a wait at the end of the script, which puts off the player's deadline by as much.
  parser.script.end_us = parser.t;
  return {std::move(parser.script), {}};
}

ParsedScript LoadInputScript(const std::string& path) {
  std::error_code ec;
  // On some systems a directory opens like a file and fails only when read, so it is told apart
  // first. With ec a path that does not exist throws nothing and falls through to the open below.
  if (std::filesystem::is_directory(path, ec)) {
    return {std::nullopt, path + ": a directory, not an input script"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot read the input script"};
  // Up to one byte past the limit, so that a longer file (or /dev/zero) is told from one that
  // just fits without reading it to its end.
  std::string text;
  char chunk[1 << 16];
  // The last read usually comes up short and sets the stream's fail state, yet gcount still tells
  // how many bytes arrived. Testing the count rather than the stream keeps that tail.
  while (text.size() <= kMaxScriptBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return {std::nullopt, path + ": cannot read the input script"};
  if (text.size() > kMaxScriptBytes) {
    return {std::nullopt, path + ": longer than an input script may be (" +
                              std::to_string(kMaxScriptBytes >> 20) + " MB)"};
  }
  return ParseInputScript(text, path);
}

void InputPlayer::Start(uint64_t now_us) {
  // The first call sets time 0; a later one must not move the events that are still to come.
  if (started_) return;
  started_ = true;
  start_us_ = now_us;
  UpdateDue();
}

// Keeps next_due_ in step with next_ and start_us_, and has to run after either changes, as
// Deliver looks at nothing else.
void InputPlayer::UpdateDue() {
  next_due_ = spent() ? kNever : start_us_ + script_.events[next_].at_us;
}

void InputPlayer::DeliverDue(Machine& machine, uint64_t now_us) {
  // An event may pass time (the mouse driver calls the program's handler): what has come due
  // meanwhile follows at once, as it did in the run a recording was made of.
  while (!spent() && start_us_ + script_.events[next_].at_us <= std::max(now_us, machine.NowUs())) {
    // Advance first: a snap that fails ends the run from inside Apply.
    const ScriptEvent& event = script_.events[next_++];
    // Done before Apply, so that a Deliver arriving while the event is applied goes on with the
    // following event and does not repeat this one.
    UpdateDue();
    Apply(machine, event);
  }
}

// An event for a device the machine does not have is used up without effect.
void InputPlayer::Apply(Machine& machine, const ScriptEvent& event) {
  switch (event.kind) {
    case ScriptEvent::Kind::kKeyPress:
      if (KeyboardBios* keyboard = machine.Find<KeyboardBios>()) {
        // Shift goes down before the key and, in the release below, comes up after it, so the
        // flags are right whenever the program sees the key. The other flag bits are kept.
        if (event.key.shifted) keyboard->SetShiftFlags(ShiftFlags(machine) | kLeftShift);
        keyboard->SetPortScanCode(event.key.scan_code);
        // A full buffer drops the key, as the BIOS does.
        keyboard->PushKey(event.key.scan_code, event.key.character);
      }
      break;
    case ScriptEvent::Kind::kKeyRelease:
      if (KeyboardBios* keyboard = machine.Find<KeyboardBios>()) {
        keyboard->SetPortScanCode(event.key.scan_code | kBreakBit);
        if (event.key.shifted) keyboard->SetShiftFlags(ShiftFlags(machine) & ~kLeftShift);
      }
      break;
    case ScriptEvent::Kind::kPortCode:
      if (KeyboardBios* keyboard = machine.Find<KeyboardBios>()) keyboard->SetPortScanCode(event.code);
      break;
    case ScriptEvent::Kind::kBiosKey:
      if (KeyboardBios* keyboard = machine.Find<KeyboardBios>()) {
        keyboard->PushKey(event.key.scan_code, event.key.character);
      }
      break;
    case ScriptEvent::Kind::kShiftFlags:
      if (KeyboardBios* keyboard = machine.Find<KeyboardBios>()) keyboard->SetShiftFlags(event.code);
      break;
    case ScriptEvent::Kind::kMouse:
      if (MouseDriver* mouse = machine.Find<MouseDriver>()) {
        mouse->HostUpdate(event.x, event.y, event.buttons);
      }
      break;
    case ScriptEvent::Kind::kSnap: {
      // Puts the output so far ahead of a message on standard error.
      std::fflush(stdout);
      const std::string shown = hostfs::Printable(event.file);
      if (!machine.display()) {
        std::fprintf(stderr, "snap %s: no screen to capture yet, nothing written\n",
                     shown.c_str());
        break;
      }
      // A script may come from anyone: a file it must not replace is a message, and the run
      // goes on; a snap that cannot be written is a failure of the host.
      std::string error;
      bool refused = false;
      if (!WritePng(event.file, machine.display()->Render(), &error, &refused)) {
        std::fprintf(stderr, "snap %s: %s%s\n", shown.c_str(), hostfs::Printable(error).c_str(),
                     refused ? ", nothing written" : "");
        if (!refused) throw HostEnd{1};
      }
      break;
    }
  }
}

}  // namespace platform
