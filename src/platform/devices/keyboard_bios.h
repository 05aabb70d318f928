#pragma once

#include <cstdint>

#include "platform/machine/machine.h"

namespace platform {

// The BIOS keyboard service (INT 16h) and the keyboard controller's data port 60h.
//
// Keys wait in the type-ahead buffer of the BIOS data area: 16 two-byte slots at 0040:001E..003D,
// character first, then scan code; the head word at 0040:001A points at the oldest key, the tail
// word at 0040:001C at the next free slot, both as offsets in segment 0040h. Head = tail means
// empty, so the ring holds at most 15 keys, as on the real machine; a program empties it by
// writing the tail into the head. Head and tail are read from memory on every access, so such
// writes take effect at once.
//
// INT 16h: AH = 00h waits for a key and removes it (AL character, AH scan code); AH = 01h looks
// at the next key without removing it (ZF set when none); AH = 02h returns the shift flags of
// 0040:0017 in AL. AH = 10h and 11h are the same for the enhanced keyboard; the plain functions
// report the E0h character of the grey extended keys as 0, so every extended key reads as
// character 0 plus its scan code. INT 1Bh (Ctrl-Break) points at a handler that returns at once.
class KeyboardBios : public Device {
 public:
  static constexpr uint16_t kShiftFlags = 0x0017;
  static constexpr uint16_t kHead = 0x001A;
  static constexpr uint16_t kTail = 0x001C;
  static constexpr uint16_t kBufferStart = 0x001E;
  static constexpr uint16_t kBufferEnd = 0x003E;  // one past the last slot

  explicit KeyboardBios(Machine& machine);

  // The host delivers a key press. False when the buffer is full (the real BIOS beeps and drops it).
  bool PushKey(uint8_t scan_code, uint8_t character);
  // The host's shift and lock state, bits of 0040:0017.
  void SetShiftFlags(uint8_t flags);
  // The last make or break code the keyboard sent, as port 60h returns it.
  void SetPortScanCode(uint8_t code);

 private:
  struct Key {
    uint8_t character;
    uint8_t scan_code;
  };
  bool Peek(Key& key) const;
  void Pop();
  void Service(Regs& regs);

  Machine& machine_;
  uint8_t port_scan_code_ = 0;
};

}  // namespace platform
