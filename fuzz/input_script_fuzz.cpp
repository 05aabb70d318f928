// The input-script parser on any text: a script, or an error naming the line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/host/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::ParsedScript parsed = platform::ParseInputScript(text, "fuzz.txt");
  // Exactly one of the two, and the script's events in time order.
  if (parsed.script.has_value() == !parsed.error.empty()) std::abort();
  if (parsed.script) {
    uint64_t last = 0;
    for (const auto& event : parsed.script->events) {
      if (event.at_us < last) std::abort();
      last = event.at_us;
    }
  }
  return 0;
}
