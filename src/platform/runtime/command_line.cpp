#include "platform/runtime/command_line.h"

#include <optional>
#include <string>

#include "platform/machine/machine.h"
#include "platform/runtime/fatal_error.h"

namespace platform {
namespace {

constexpr std::string_view kInterpreter = "COMMAND.COM";
constexpr size_t kMaxTail = 126;  // the tail's count byte, its text and the CR fill 128 bytes

// The exec call's block: the interpreter's name, the parameter block, the command tail and two
// empty FCBs, together in one piece of conventional memory.
constexpr uint16_t kNameAt = 0;
constexpr uint16_t kParamsAt = 16;  // environment segment, tail, FCB 1, FCB 2
constexpr uint16_t kTailAt = 32;
constexpr uint16_t kFcb1At = kTailAt + 128;
constexpr uint16_t kFcb2At = kFcb1At + 16;
constexpr uint32_t kBlockSize = kFcb2At + 16;

}  // namespace

void RunCommandLine(std::string_view line) {
  std::string tail = "/C " + std::string(line);
  if (tail.size() > kMaxTail) FatalRuntimeError(RuntimeError::kIllegalFunctionCall);

  Machine& machine = CurrentMachine();
  std::optional<FarPtr> block = machine.Allocate(kBlockSize);
  if (!block) FatalRuntimeError(RuntimeError::kOutOfMemory);
  AddressSpace& memory = machine.memory();
  FarPtr base = *block;
  memory.CopyIn(base + kNameAt, kInterpreter.data(), static_cast<uint32_t>(kInterpreter.size()));
  memory.WriteWord(base + kParamsAt, 0);  // the child gets a copy of our environment
  memory.WriteDword(base + kParamsAt + 2, (base + kTailAt).Packed());
  memory.WriteDword(base + kParamsAt + 6, (base + kFcb1At).Packed());
  memory.WriteDword(base + kParamsAt + 10, (base + kFcb2At).Packed());
  memory.WriteByte(base + kTailAt, static_cast<uint8_t>(tail.size()));
  memory.CopyIn(base + kTailAt + 1, tail.data(), static_cast<uint32_t>(tail.size()));
  memory.WriteByte(base + kTailAt + 1 + static_cast<uint32_t>(tail.size()), '\r');

  Regs in, out;
  in.ax = 0x4B00;  // load and execute
  in.ds = base.segment;
  in.dx = static_cast<uint16_t>(base.offset + kNameAt);
  in.es = base.segment;
  in.bx = static_cast<uint16_t>(base.offset + kParamsAt);
  Interrupt(0x21, in, out);
  machine.Free(base);
  if (out.carry()) FatalRuntimeError(RuntimeError::kIllegalFunctionCall);
}

}  // namespace platform
