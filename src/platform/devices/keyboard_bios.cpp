/*
 * Passes host keys to a DOS program through the BIOS type-ahead buffer and answers its INT 16h
 * calls. PushKey adds at the tail, Peek and Pop work at the head, and Service combines these two
 * for the program, waiting through the scheduler when a read finds no key. The ring and its
 * pointers live in emulated memory, not in the class. The scan code of port 60h is kept apart from
 * them: setting it queues no key.
 */
#include "platform/devices/keyboard_bios.h"

namespace platform {
namespace {

constexpr uint16_t kBufferStartPointer = 0x0080;  // where the BIOS keeps the buffer's bounds
constexpr uint16_t kBufferEndPointer = 0x0082;
constexpr uint8_t kGreyKeyCharacter = 0xE0;

FarPtr Bda(uint16_t offset) { return {offset, Machine::kBiosDataSegment}; }

// Slots are two bytes: after 003Ch comes 003Eh, the end, which wraps to 001Eh.
uint16_t Next(uint16_t slot) {
  slot = static_cast<uint16_t>(slot + 2);
  return slot >= KeyboardBios::kBufferEnd ? KeyboardBios::kBufferStart : slot;
}

}  // namespace

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {
  AddressSpace& memory = machine.memory();
  memory.WriteWord(Bda(kHead), kBufferStart);
  memory.WriteWord(Bda(kTail), kBufferStart);
  // These bounds are there for programs to read; this code wraps by its own constants, so changing
  // the words does not move the ring.
  memory.WriteWord(Bda(kBufferStartPointer), kBufferStart);
  memory.WriteWord(Bda(kBufferEndPointer), kBufferEnd);
  memory.WriteByte(Bda(kShiftFlags), 0);
  machine.interrupts().InstallInterrupt(0x16, [this](Regs& regs) { Service(regs); });
  // Ctrl+Break's handler: nothing but the return.
  machine.interrupts().InstallInterrupt(
      0x1B, [&machine](Regs&) { machine.Charge(machine.costs().bios_call); });
  // Reading does not use up the code: the port repeats it until SetPortScanCode sets another.
  machine.ports().Map(0x60, [this](uint16_t) { return port_scan_code_; }, nullptr);
}

bool KeyboardBios::PushKey(uint8_t scan_code, uint8_t character) {
  // Noted before the test for space, so a key that is then dropped has been noted too.
  machine_.scheduler().NoteHostInput(
      {.kind = HostInput::Kind::kBiosKey, .scan_code = scan_code, .character = character});
  AddressSpace& memory = machine_.memory();
  uint16_t tail = memory.ReadWord(Bda(kTail));
  uint16_t next = Next(tail);
  // One slot always stays free, as head = tail means empty (docs/QUIRKS.md).
  if (next == memory.ReadWord(Bda(kHead))) return false;
  // The key is stored before the tail moves past it, so the tail never covers an unwritten slot.
  memory.WriteByte(Bda(tail), character);
  memory.WriteByte(Bda(static_cast<uint16_t>(tail + 1)), scan_code);
  memory.WriteWord(Bda(kTail), next);
  return true;
}

void KeyboardBios::SetShiftFlags(uint8_t flags) {
  machine_.scheduler().NoteHostInput({.kind = HostInput::Kind::kShiftFlags, .code = flags});
  machine_.memory().WriteByte(Bda(kShiftFlags), flags);
}

void KeyboardBios::SetPortScanCode(uint8_t code) {
  machine_.scheduler().NoteHostInput({.kind = HostInput::Kind::kPortCode, .code = code});
  port_scan_code_ = code;
}

bool KeyboardBios::Peek(Key& key) const {
  const AddressSpace& memory = machine_.memory();
  uint16_t head = memory.ReadWord(Bda(kHead));
  if (head == memory.ReadWord(Bda(kTail))) return false;
  key.character = memory.ReadByte(Bda(head));
  key.scan_code = memory.ReadByte(Bda(static_cast<uint16_t>(head + 1)));
  return true;
}

// Does not test for an empty buffer. Called on one, it would move the head past the tail and make
// 15 stale slots look filled, so a successful Peek must come first.
void KeyboardBios::Pop() {
  AddressSpace& memory = machine_.memory();
  memory.WriteWord(Bda(kHead), Next(memory.ReadWord(Bda(kHead))));
}

void KeyboardBios::Service(Regs& regs) {
  machine_.Charge(machine_.costs().bios_call);
  uint8_t function = regs.ah();
  bool enhanced = function >= 0x10;
  auto put = [&regs, enhanced](Key key) {
    // Scan code 48h with character E0h reads as AX = 4800h here and as 48E0h through function 10h.
    // With scan code 0 the character is kept, as nothing else would identify the key.
    if (!enhanced && key.character == kGreyKeyCharacter && key.scan_code != 0) key.character = 0;
    regs.set_al(key.character);
    regs.set_ah(key.scan_code);
  };
  Key key{};
  switch (function) {
    case 0x00:
    case 0x10:
      // The buffer is looked at again after each wait, so a wait that ends without a key just
      // leads to another.
      machine_.scheduler().NoteKeyboardRead();
      while (!Peek(key)) machine_.scheduler().WaitForInput();
      Pop();
      put(key);
      break;
    case 0x01:
    case 0x11:
      machine_.scheduler().NoteKeyboardRead();
      if (Peek(key)) {
        put(key);
        regs.set_zero(false);
      } else {
        regs.set_zero(true);
        machine_.scheduler().IdleForInput();
      }
      break;
    case 0x02:
      regs.set_al(machine_.memory().ReadByte(Bda(kShiftFlags)));
      break;
    // Other functions, 12h among them, cost a call but leave the registers and flags alone.
    default:
      break;
  }
}

}  // namespace platform
