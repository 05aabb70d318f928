/*
 * Hands the runner the maze game's entry point and, beside it, the Ripplex demo that the game can
 * start. The entry point resets the game's state, then sets the trace file, then runs the game on
 * the command tail.
 */
#include <string_view>

#include "game/game.h"
#include "platform/host/program_runner.h"
#include "platform/host/front_end_factory.h"
#include "ripplex/ripplex.h"

namespace {

constexpr platform::ProgramInfo kInfo{
    .name = "mazegame",
    .summary = "A first-person grid maze on an emulated PC.",
    .command_tail = "the starting column width, as in mazegame 8",
    .writes_trace = true,
};

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(
      argc, argv, kInfo, platform::CreateFrontEnd,
      [](std::string_view command_tail, const platform::HostOptions& host) {
        game::ResetState();
        game::SetTraceFile(host.trace);
        game::RunGame(command_tail);
      },
      {apps::Ripplex()});
}
