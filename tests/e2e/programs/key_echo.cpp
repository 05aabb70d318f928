// A test program on the host runner: polls the BIOS keyboard as the game does and prints, through
// the DOS console, each key with the virtual time since its first read. Esc ends it with 0, "x"
// with exit code 7.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/program_runner.h"
#include "platform/machine/machine.h"

namespace {

constexpr platform::ProgramInfo kInfo{
    .name = "key_echo",
    .summary = "Prints the keys it reads.",
    .command_tail = "printed first",
};

platform::Regs Keyboard(uint8_t function) {
  platform::Regs in, out;
  in.ax = static_cast<uint16_t>(function << 8);
  platform::Interrupt(0x16, in, out);
  return out;
}

void Print(std::string_view text) {
  for (char c : text) {
    platform::Regs in, out;
    in.ax = 0x0200;
    in.dx = static_cast<uint8_t>(c);
    platform::Interrupt(0x21, in, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(
      argc, argv, kInfo, platform::CreateHeadlessFrontEnd,
      [](std::string_view tail, const platform::HostOptions&) {
        Print("tail [" + std::string(tail) + "]\r\n");
        uint64_t start = platform::CurrentMachine().NowUs();
        while (true) {
          if (Keyboard(0x01).zero()) continue;  // nothing yet: the BIOS idles for us
          platform::Regs key = Keyboard(0x00);
          char line[64];
          std::snprintf(
              line, sizeof line, "%llu ms: %02X %02X\r\n",
              static_cast<unsigned long long>((platform::CurrentMachine().NowUs() - start) / 1000),
              key.ah(), key.al());
          Print(line);
          if (key.al() == 27) throw platform::ProgramEnd{0};
          if (key.al() == 'x') throw platform::ProgramEnd{7};
        }
      });
}
