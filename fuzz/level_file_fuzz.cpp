// LoadLevel on any Maze0.VAD: it fills the grid, or ends through the fatal run-time error report.

#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "game/game.h"
#include "platform/machine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput("Maze0.VAD", data, size);
  fuzz::ReusedPc::Get().Run([](platform::Machine& m) {
    game::CreateArrays();
    fuzz::PushKey(m);
    try {
      game::LoadLevel();
    } catch (const platform::ProgramEnd&) {
    }
  });
  return 0;
}
