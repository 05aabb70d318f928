/*
 * Answers queries from the counters that the recording calls fill. The look-ups use find or test
 * for null rather than create an entry, so asking about an interrupt, port or address that was not
 * counted gives 0 and leaves the tables unchanged.
 */
#include "platform/machine/call_probe.h"

namespace platform {

uint64_t CallProbe::Calls(uint8_t n) const {
  const auto& counts = calls_[n];
  if (!counts) return 0;
  uint64_t sum = 0;
  for (uint32_t c : *counts) sum += c;
  return sum;
}

uint64_t CallProbe::CallsAx(uint8_t n, uint16_t ax) const {
  const auto& counts = calls_[n];
  return counts ? (*counts)[ax] : 0;
}

uint64_t CallProbe::CallsAh(uint8_t n, uint8_t ah) const {
  const auto& counts = calls_[n];
  if (!counts) return 0;
  uint64_t sum = 0;
  // AH is the high byte of the index, so ah = 4Fh sums counters 4F00h to 4FFFh. The loop variable
  // is wider than a byte because it has to reach 256 to stop.
  for (uint32_t al = 0; al < 256; ++al) sum += (*counts)[(uint32_t{ah} << 8) | al];
  return sum;
}

uint64_t CallProbe::FarCalls(FarPtr target) const {
  auto it = far_calls_.find(target.Packed());
  return it == far_calls_.end() ? 0 : it->second;
}

uint64_t CallProbe::PortReads(uint16_t port) const {
  auto it = ports_.find(port);
  return it == ports_.end() ? 0 : it->second.reads;
}

uint64_t CallProbe::PortWrites(uint16_t port) const {
  auto it = ports_.find(port);
  return it == ports_.end() ? 0 : it->second.writes;
}

uint64_t CallProbe::UnservedPortAccesses(uint16_t port) const {
  auto it = ports_.find(port);
  return it == ports_.end() ? 0 : it->second.unserved;
}

}  // namespace platform
