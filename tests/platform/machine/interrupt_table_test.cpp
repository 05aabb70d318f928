#include "platform/machine/interrupt_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace platform {
namespace {

TEST(InterruptTable, InterruptsDispatchThroughTheVectorTable) {
  ScopedMachine m;
  m->AttachProbe();
  FarPtr entry = m->interrupts().InstallInterrupt(
      0x60, [](Regs& r) { r.bx = static_cast<uint16_t>(r.ax + 1); });
  EXPECT_EQ(m->interrupts().GetVector(0x60), entry);
  Regs in, out;
  in.ax = 0x1234;
  in.cx = 7;
  Interrupt(0x60, in, out);
  EXPECT_EQ(out.bx, 0x1235);
  EXPECT_EQ(out.cx, 7);  // registers the handler leaves alone come back as they went in
  EXPECT_EQ(m->CallsAx(0x60, 0x1234), 1u);
  EXPECT_EQ(m->CallsAh(0x60, 0x12), 1u);
  EXPECT_EQ(m->Calls(0x60), 1u);

  // Pointing the vector elsewhere takes the service away: the call changes nothing.
  m->interrupts().SetVector(0x60, FarPtr{0, 0});
  Interrupt(0x60, in, out);
  EXPECT_EQ(out.bx, 0);
  EXPECT_EQ(m->UnservedCalls(0x60), 1u);
  EXPECT_EQ(m->Calls(0x60), 2u);
}

TEST(InterruptTable, AHandlerThatReplacesItsEntryPointRunsToItsEndAndTheNextCallFindsTheNewOne) {
  ScopedMachine m;
  m->AttachProbe();
  std::vector<std::string> calls;
  std::string name = "first";  // copied into the handler: used after the handler is replaced
  FarPtr entry{};
  entry = m->interrupts().InstallInterrupt(0x61, [&, name](Regs& r) {
    m->interrupts().AddEntryPoint(entry, [&](Regs& inner) {
      calls.push_back("second");
      inner.bx = 2;
    });
    calls.push_back(name);
    r.bx = 1;
  });
  Regs in, out;
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 1);
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

  // A vector led elsewhere, an entry point removed: each call looks where the vector leads now.
  FarPtr other = m->interrupts().InstallInterrupt(0x62, [](Regs& r) { r.bx = 3; });
  m->interrupts().SetVector(0x61, other);
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 3);
  m->interrupts().RemoveEntryPoint(other);
  out.bx = 0;
  Interrupt(0x61, in, out);
  EXPECT_EQ(out.bx, 0);
  EXPECT_EQ(m->UnservedCalls(0x61), 1u);
  // And a handler that removes its own entry point while it runs.
  FarPtr self{};
  self = m->interrupts().InstallInterrupt(0x63, [&, name](Regs& r) {
    m->interrupts().RemoveEntryPoint(self);
    r.bx = static_cast<uint16_t>(name.size());
  });
  Interrupt(0x63, in, out);
  EXPECT_EQ(out.bx, 5);
  Interrupt(0x63, in, out);
  EXPECT_EQ(m->UnservedCalls(0x63), 1u);
}

TEST(InterruptTable, FarCallsReachRegisteredEntryPoints) {
  ScopedMachine m;
  m->AttachProbe();
  FarPtr handler = m->interrupts().AddProgramEntryPoint([](Regs& r) { r.ax = r.cx; });
  Regs r;
  r.cx = 99;
  m->FarCall(handler, r);
  EXPECT_EQ(r.ax, 99);
  EXPECT_EQ(m->FarCalls(handler), 1u);
  m->interrupts().RemoveEntryPoint(handler);
  r.cx = 5;
  m->FarCall(handler, r);
  EXPECT_EQ(r.ax, 99);
}

// A program's event handlers live in its code: they go when it ends, and the next program's are
// where a new machine's would be.
TEST(InterruptTable, AProgramsEntryPointsGoWithItsEnd) {
  ScopedMachine m;
  int calls = 0;
  const FarPtr first = m->interrupts().AddProgramEntryPoint([&](Regs&) { ++calls; });
  const FarPtr second = m->interrupts().AddProgramEntryPoint([&](Regs&) { ++calls; });
  EXPECT_NE(first, second);
  const FarPtr bios = m->interrupts().InstallInterrupt(0x60, [&](Regs&) { ++calls; });
  m->ReleaseProgramResources();
  Regs r;
  m->FarCall(first, r);
  m->FarCall(second, r);
  EXPECT_EQ(calls, 0);
  m->FarCall(bios, r);  // the BIOS's stay
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m->interrupts().AddProgramEntryPoint([](Regs&) {}), first);
}

}  // namespace
}  // namespace platform
