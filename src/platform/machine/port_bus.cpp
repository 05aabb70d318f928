/*
 * Fills in the port table: blocks get the default cost when made, and devices then set readers,
 * writers, costs and known status values.
 */
#include "platform/machine/port_bus.h"

#include <algorithm>
#include <utility>

namespace platform {

PortBus::PortBus(const Clock& clock, uint64_t isa_cost) : clock_(clock), isa_cost_(isa_cost) {}

void PortBus::NewBlock(std::unique_ptr<std::array<Port, kBlock>>& block) const {
  block = std::make_unique<std::array<Port, kBlock>>();
  for (Port& p : *block) p.cost = isa_cost_;
}

void PortBus::Map(uint16_t port, PortReader reader, PortWriter writer) {
  Port& p = At(port);
  p.reader = std::move(reader);
  p.writer = std::move(writer);
}

void PortBus::SetCost(uint16_t first, uint16_t last, uint64_t ps) {
  // The counter is wider than a port number: with last at FFFFh, 16 bits would wrap to 0 and loop
  // forever.
  for (uint32_t port = first; port <= last; ++port) At(static_cast<uint16_t>(port)).cost = ps;
}

void PortBus::HoldValues(uint16_t port, std::span<const Step> steps) {
  Port& p = At(port);
  if (!p.status) p.status = std::make_unique<Port::Steps>();
  p.status->end = std::min(steps.size(), kStatusSteps);
  std::copy_n(steps.begin(), p.status->end, p.status->steps.begin());
  p.status->at = 0;
  p.held_until_us = 0;
  // Skips steps already over; if none remains, the next read asks the reader.
  p.NextStep(clock_.NowUs());
}

}  // namespace platform
