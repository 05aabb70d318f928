// A test program on the host runner: polls the BIOS keyboard as the game does and prints each
// key with the virtual time since its first read. Esc ends it with 0, "x" with exit code 7.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/program_runner.h"
#include "platform/machine/machine.h"

namespace {

constexpr platform::ProgramInfo kInfo{
    .name = "key_echo",
    .summary = "Prints the keys it reads.",
    .command_tail = "printed first.",
};

platform::Regs Keyboard(uint8_t function) {
  platform::Regs in, out;
  in.ax = static_cast<uint16_t>(function << 8);
  platform::Interrupt(0x16, in, out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, kInfo, [](std::string_view tail) {
    std::printf("tail [%.*s]\n", static_cast<int>(tail.size()), tail.data());
    uint64_t start = platform::CurrentMachine().NowUs();
    while (true) {
      if (Keyboard(0x01).zero()) continue;  // nothing yet: the BIOS idles for us
      platform::Regs key = Keyboard(0x00);
      uint64_t ms = (platform::CurrentMachine().NowUs() - start) / 1000;
      std::printf("%" PRIu64 " ms: %02X %02X\n", ms, key.ah(), key.al());
      if (key.al() == 27) throw platform::ProgramEnd{0};
      if (key.al() == 'x') throw platform::ProgramEnd{7};
    }
  });
}
