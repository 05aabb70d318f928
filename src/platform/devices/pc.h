#pragma once

#include "platform/machine/front_end.h"
#include "platform/machine/machine.h"

namespace platform {

// Puts every device of the emulated PC on a bare machine, in the order they build on each other.
void InstallDevices(Machine& machine);

// The emulated PC: a machine with all its devices, made current for its lifetime. What a program
// runs on and what a test starts each case from.
class ScopedPc {
 public:
  explicit ScopedPc(MachineConfig config = {}, FrontEnd* front_end = nullptr)
      : machine_(std::move(config), front_end) {
    InstallDevices(*machine_);
  }
  Machine& operator*() { return *machine_; }
  Machine* operator->() { return &*machine_; }

 private:
  ScopedMachine machine_;
};

}  // namespace platform
