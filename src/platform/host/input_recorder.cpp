/*
 * Turns the input a running machine receives into the lines of an input script. Attach writes the
 * opening lines and registers Note with the scheduler; from then on an input goes through Note,
 * which works out its script time, lets WaitUntil write the gap and adds a command. A make code is
 * held back between calls, because the BIOS key that may follow decides whether the two become one
 * press line. Finish writes a code that is still held and closes the file.
 */
#include "platform/host/input_recorder.h"

#include <cerrno>
#include <cstring>

#include "platform/host/input_script.h"

namespace platform {
namespace {

constexpr uint8_t kBreakBit = 0x80;

std::string Hex(uint8_t v) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

}  // namespace

std::unique_ptr<InputRecorder> InputRecorder::Create(const std::filesystem::path& file,
                                                     std::string* error) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) {
    *error = "cannot write the recording " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<InputRecorder>(new InputRecorder(file, out));
}

InputRecorder::~InputRecorder() {
  if (out_) std::fclose(out_);
}

void InputRecorder::Attach(Machine& machine) {
  machine_ = &machine;
  // The time within the day: 90125 seconds becomes 3725, which is written as 01:02:05.
  const uint32_t s = machine.config().start_time_of_day_s % 86400;
  char clock[32];
  std::snprintf(clock, sizeof clock, "clock %02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
  Line("# A recorded run: replay it with --input (headless: --headless --input FILE).");
  Line("pace " + std::to_string(machine.config().costs.pace));
  Line(clock);
  machine.scheduler().ObserveHostInput([this](const HostInput& input) { Note(input); });
}

void InputRecorder::Note(const HostInput& input) {
  const uint64_t first = machine_->scheduler().FirstKeyboardReadUs();
  const uint64_t now = machine_->NowUs();
  const uint64_t at = first == kNever || now < first ? 0 : now - first;
  // A held make code belongs to the time already written, so it goes out before WaitUntil moves
  // the script on. A BIOS key at that same time leaves it held for the match below.
  if (make_pending_ && (at != written_us_ || input.kind != HostInput::Kind::kBiosKey)) FlushMake();
  WaitUntil(at);
  switch (input.kind) {
    case HostInput::Kind::kPortCode:
      if (!(input.code & kBreakBit)) {
        make_pending_ = true;
        make_code_ = input.code;
      } else if (const std::string& name = pressed_[input.code & ~kBreakBit]; !name.empty()) {
        Line("release " + name);
      } else {
        Line("port " + Hex(input.code));
      }
      break;
    case HostInput::Kind::kBiosKey: {
      const std::string name = KeyName(input.scan_code, input.character);
      // Scan code 1E with 'a' after make code 1E gives `press a`, and the name is kept so that the
      // break code 9E can become `release a`.
      if (make_pending_ && !name.empty() && make_code_ == input.scan_code) {
        make_pending_ = false;
        pressed_[input.scan_code & ~kBreakBit] = name;
        Line("press " + name);
        break;
      }
      if (make_pending_) FlushMake();
      Line("bios " + Hex(input.scan_code) + " " + Hex(input.character));
      break;
    }
    case HostInput::Kind::kShiftFlags:
      Line("shift " + Hex(input.code));
      break;
    case HostInput::Kind::kMouse:
      Line("mouse " + std::to_string(input.x) + " " + std::to_string(input.y) + " " +
           std::to_string(input.buttons));
      break;
  }
  // On disk as it happens, so that a full disk ends the run now rather than losing its end.
  if (!failed_ && std::fflush(out_) != 0) failed_ = true;
  if (failed_) {
    const int error = errno;
    machine_->scheduler().ObserveHostInput(nullptr);
    std::fflush(stdout);
    std::fprintf(stderr, "cannot write the recording %s: %s\n", file_.c_str(),
                 std::strerror(error));
    // Finish then returns false without printing the message a second time.
    reported_ = true;
    throw HostEnd{1};
  }
}

void InputRecorder::WaitUntil(uint64_t at_us) {
  // Inputs at one time share a single wait, and the script time never goes back.
  if (at_us <= written_us_) return;
  const uint64_t us = at_us - written_us_;
  written_us_ = at_us;
  char text[48];
  if (us % 1000 == 0) {
    std::snprintf(text, sizeof text, "wait %llu", static_cast<unsigned long long>(us / 1000));
  } else {
    // The fraction is padded to three digits: 1005 us is `wait 1.005`, where an unpadded 1.5 would
    // read back as 1500 us.
    std::snprintf(text, sizeof text, "wait %llu.%03llu", static_cast<unsigned long long>(us / 1000),
                  static_cast<unsigned long long>(us % 1000));
  }
  Line(text);
}

void InputRecorder::FlushMake() {
  make_pending_ = false;
  // A make code alone: a shift or lock key, or a key whose character came apart from it.
  Line("port " + Hex(make_code_));
}

void InputRecorder::Line(const std::string& text) {
  // failed_ stays set, so nothing is written after a first failure.
  if (failed_ || !out_) return;
  if (std::fputs(text.c_str(), out_) < 0 || std::fputc('\n', out_) < 0) failed_ = true;
}

bool InputRecorder::Finish() {
  if (!out_) return !failed_;
  if (make_pending_) FlushMake();
  if (machine_) machine_->scheduler().ObserveHostInput(nullptr);
  // Closing writes out what is still buffered, so it can fail after every earlier write went well.
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  if (reported_) return false;
  if (failed_ || !closed) {
    std::fflush(stdout);
    std::fprintf(stderr, "cannot write the recording %s: %s\n", file_.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace platform
