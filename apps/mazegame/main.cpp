/*
 * Starts the maze game on the emulated PC. main hands the program runner the help text, the
 * front-end factory, a callback that runs the game, and a list holding the ripple demo, which the
 * game starts as a child program. The callback prepares the game's state and trace, then gives the
 * command tail to the game unparsed.
 */
#include <string_view>

#include "game/game.h"
#include "platform/host/program_runner.h"
#include "platform/host/front_end_factory.h"
#include "ripplex/ripplex.h"

namespace {

// writes_trace goes with the SetTraceFile call in main, where the host's trace is handed to the
// game.
constexpr platform::ProgramInfo kInfo{
    .name = "mazegame",
    .summary =
        "A first-person grid maze on an emulated PC.",
    .command_tail = "the starting column width, as in mazegame 8",
    .details =
        "The water-ripple demo plays first (any key ends it); then the start screen, stars over\n"
        "a floor, waits for your first move.\n"
        "\n"
        "Keys:\n"
        "  Up, Down              step forward, step back\n"
        "  Left, Right           turn left, turn right (10 degrees)\n"
        "  , and .               step sideways to the left, to the right\n"
        "  Space                 blast the first breakable wall in view\n"
        "  M                     distance shading on or off\n"
        "  O                     load the built-in 12 x 12 maze\n"
        "  R                     add a random maze\n"
        "  S                     save the view as SShotQBL.bmp in the DOS current directory\n"
        "  Esc                   quit\n"
        "  Alt+Enter             switch between the window and fullscreen\n"
        "  Pause                 pause (the PC stands still); any key goes on\n"
        "The mouse steers while a button is held: the edges step sideways, the sides turn, the\n"
        "middle goes forward (left button) or back (right); the top corners set the quality.\n",
    .writes_trace = true,
};

}  // namespace

int main(int argc, char** argv) {
  return platform::RunProgram(
      argc, argv, kInfo, platform::CreateFrontEnd,
      [](std::string_view command_tail, const platform::HostOptions& host) {
        // The game keeps its state outside this callback, so it is reset before the trace and the
        // command tail are applied to it.
        game::ResetState();
        game::SetTraceFile(host.trace);
        game::RunGame(command_tail);
      },
      {apps::Ripplex()});
}
