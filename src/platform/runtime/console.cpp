#include "platform/runtime/console.h"

#include "platform/machine/machine.h"

namespace platform {

// One character per call: it needs no transfer buffer, so even the report of "Out of memory"
// can be printed.
void PrintText(std::string_view text) {
  for (char c : text) {
    Regs in, out;
    in.set_ah(0x02);
    in.set_dl(static_cast<uint8_t>(c));
    Interrupt(0x21, in, out);
  }
}

void PrintLine(std::string_view text) {
  PrintText(text);
  PrintText("\r\n");
}

}  // namespace platform
