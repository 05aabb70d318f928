#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/bell_tone.h"

namespace platform {

// The bell (BellTone) on the host's audio device. The device is opened at the first ring (a run that never
// beeps never touches audio); when there is none the bell is silent, which is not an error.
// Tones are queued and played by SDL's audio thread, so a ring never waits.
class SdlBell {
 public:
  SdlBell() = default;
  SdlBell(const SdlBell&) = delete;
  SdlBell& operator=(const SdlBell&) = delete;
  ~SdlBell();

  void Ring();
  // Called now and then: pauses the device once the last tone has played.
  void Idle();
  bool available() const { return device_ != 0; }
  uint64_t rings() const { return rings_; }

 private:
  bool Open();

  bool tried_ = false;
  bool subsystem_ = false;
  bool playing_ = false;
  uint32_t device_ = 0;
  std::vector<int16_t> tone_;
  uint64_t rings_ = 0;
};

}  // namespace platform
