/*
 * Runs the two endings of the game, neither of which returns: both leave through EndProgram with
 * exit code 0. The champion screen draws its title once, grabs it into conventional memory and
 * then spins four enlarged copies until a key is read. The failure screen prints two lines and
 * waits for a key. Both first empty the keyboard queue.
 */
#include <optional>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/machine/machine.h"
#include "platform/runtime/console.h"
#include "platform/runtime/fatal_error.h"
#include "platform/runtime/number_text.h"
#include "platform/runtime/random.h"
#include "platform/runtime/rounding.h"
#include "svga/svga.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {
namespace {

constexpr uint32_t kChampionImageWords = 4801;

void DiscardKeys() {
  while (!ReadKeyNoWait().empty()) {
  }
}

// For Rnd in [0, 1) the result is 55..254; 0.5 gives 155.
int16_t FlashComponent() { return static_cast<int16_t>(platform::WholePart<int16_t>(platform::Rnd() * 200) + 55); }

// Separate statements fix the order of the random draws; C++ leaves the order of function
// arguments open.
void FlashEntry(int16_t index) {
  // Drawn in the order red, green, blue.
  const int16_t red = FlashComponent();
  const int16_t green = FlashComponent();
  const int16_t blue = FlashComponent();
  vga::SetPaletteEntry(index, red, green, blue);
}

}  // namespace

std::string ChampionLine(int16_t move_count) {
  return "Well Done. You only took" + platform::NumberText(move_count) + " moves!. Come Again.";
}

void ShowChampion() {
  GameState& s = State();
  std::optional<platform::FarPtr> block =
      platform::CurrentMachine().Allocate(kChampionImageWords * sizeof(int16_t));
  if (!block) platform::FatalRuntimeError(platform::RuntimeError::kOutOfMemory);
  const platform::FarPtr image = *block;
  svga::RestoreTextMode();
  svga::SetMode640x480();
  video::ClearPage(0);
  svga::DrawText(120, 90, "CHAMPIONEA", 255, 0);
  svga::GrabImage(100, 80, 220, 120, image);
  // The title now lives in the grabbed image, so its source can go.
  video::ClearPage(0);
  // Keys struck during the last frame do not end the screen at once.
  for (int i = 0; i < 3; ++i) DiscardKeys();
  for (;;) {
    // From 360 the angle runs on past it (drawing the same pictures); 16-bit, it wraps.
    s.Heading = static_cast<int16_t>(s.Heading + 1);
    if (s.Heading == 360) s.Heading = 0;
    for (auto [x, y] : {std::pair<int16_t, int16_t>{160, 120}, {480, 120}, {160, 360}, {480, 360}}) {
      svga::DrawImageRotated(x, y, s.Heading, 2.0f, image);
    }
    FlashEntry(255);
    FlashEntry(14);
    svga::DrawText(0, 450, ChampionLine(s.MoveCount), 15, 0);
    // Bit 3 of the VGA status port is set during vertical retrace; waiting for it paces the loop.
    while ((platform::PortIn(0x3DA) & 8) == 0) {
    }
    if (!ReadKeyNoWait().empty()) break;
  }
  SetBiosVideoMode(4);
  video::HideMouse();
  EndProgram(0);
}

void FailureEnding() {
  SetBiosVideoMode(0x10);
  platform::PrintLine("Oh, yes hilarious. You failure");
  platform::PrintLine("Press owt to return to system");
  // Without this, a key struck earlier would satisfy WaitForKey at once.
  DiscardKeys();
  video::HideMouse();
  WaitForKey();
  EndProgram(0);
}

}  // namespace game
