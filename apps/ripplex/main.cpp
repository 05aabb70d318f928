/*
 * Runs the water-ripple demo as a program of its own. The demo comes from apps::Ripplex(), as it
 * does for the maze game; the callback here checks the launch token first, so that a start by hand
 * gets a fuller explanation than the demo's own usage line.
 */
#include <string_view>

#include "game/game.h"
#include "platform/host/program_runner.h"
#include "platform/host/front_end_factory.h"
#include "platform/machine/machine.h"
#include "platform/runtime/console.h"
#include "ripplex/ripplex.h"

namespace {

constexpr platform::ProgramInfo kInfo{
    .name = "ripplex",
    .summary = "A water-ripple demo in the 320 x 200 mode.",
    .usage = "TOKEN",
    .command_tail = "the launch token that the maze game passes, as in ripplex RPX4Q7ZK2M9TB",
    .details = "mazegame starts it as it starts, with its launch token; on its own it runs only\n"
               "with that token.\n",
    .writes_trace = false,
};
// Ties the example in the help to the token that main compares with: changing one without the
// other stops the build.
static_assert(kInfo.command_tail.ends_with(game::kRipplexToken));

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // With two spaces, AB and one space, first is 2 and the last kept index is 3, so the length is 3
  // - 2 + 1 = 2.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The demo on its own: started by hand without the token, it says what it is and how to watch
// it, where the game's own child keeps its one-line usage.
int main(int argc, char** argv) {
  const platform::Program ripplex = apps::Ripplex();
  return platform::RunProgram(
      argc, argv, kInfo, platform::CreateFrontEnd,
      [&ripplex](std::string_view command_tail, const platform::HostOptions& host) {
        if (Trimmed(command_tail) != game::kRipplexToken) {
          platform::PrintLine("ripplex is the water-ripple demo of mazegame, which runs it as it starts");
          platform::PrintLine(std::string("and passes it its launch token. To watch it alone: ripplex ") +
                              game::kRipplexToken);
          throw platform::ProgramEnd{1};
        }
        // The tail goes on untrimmed, as the demo trims and checks it again itself.
        ripplex.main(command_tail, host);
      });
}
