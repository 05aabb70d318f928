#include "ems/ems.h"
#include "game/game.h"
#include "platform/machine/machine.h"
#include "platform/runtime/console.h"
#include "platform/runtime/random.h"
#include "platform/runtime/rounding.h"
#include "svga/svga.h"
#include "vga/vga.h"
#include "video/video.h"

namespace game {
namespace {

constexpr int kStarPasses = 31009;

struct StarClass {
  float chance;
  float colour_range;
};
constexpr StarClass kStarClasses[] = {{0.1f, 95}, {0.05f, 145}, {0.03125f, 189}};

// Palette entries 65..254 become a grey ramp; each entry gets the value of the pass before it.
void SetGreyRamp() {
  int16_t v = 0;
  for (int16_t i = 65; i <= 254; ++i) {
    vga::SetPaletteEntry(i, v, v, v);
    // 0.3 is a single-precision constant used in double arithmetic: a product that would end
    // in exactly .5 lies just above it and rounds up (entry 80 gets 5).
    v = platform::nearest<int16_t>((i - 64) * static_cast<double>(0.3f));
  }
}

[[noreturn]] void EndWithoutSky(const char* message) {
  svga::RestoreTextMode();
  platform::PrintLine(message);
  EndProgram(1);
}

// The star sky needs an EMS block; without one there is nothing valid to draw the sky from.
int16_t AllocateSkyBlock() {
  if (ems::EmsPresent() == 0) EndWithoutSky("Error:No expanded memory (EMS) for the star sky");
  int16_t handle = ems::EmsAllocate(kStarBytes);
  if (handle == 0) EndWithoutSky("Error:Expanded memory block for the star sky refused");
  return handle;
}

void ScatterStars() {
  for (int pass = 0; pass < kStarPasses; ++pass) {
    for (const StarClass& star : kStarClasses) {
      if (platform::Rnd() < star.chance) {
        const int16_t x = platform::nearest<int16_t>(platform::Rnd() * 640);
        const int16_t y = platform::nearest<int16_t>(platform::Rnd() * 240);
        const int16_t colour = platform::nearest<int16_t>(platform::Rnd() * star.colour_range + 65);
        video::PutPixel(x, y, colour);
        // Re-seeding after every star ties the pattern to the timer (docs/QUIRKS.md: a thin sky).
        platform::Randomize(vga::TimeSeed());
      }
    }
  }
}

// The sky from its EMS block and the floor: two shaded triangles whose colour depends on the row.
void PaintSkyAndFloor() {
  svga::RestoreScreenRect(0, 0, State().StarHandle);
  video::FillShadedTriangle(0, 240, 0, 480, 640, 480, 65, 254, 254);
  video::FillShadedTriangle(640, 240, 0, 240, 640, 480, 65, 65, 254);
}

}  // namespace

void PaintBackground() {
  video::ClearPage(0);
  PaintSkyAndFloor();
}

void PrepareStartScreen() {
  GameState& s = State();
  s.PlayerX = 2;
  s.PlayerY = 2;
  s.Heading = 0;
  svga::SetMode640x480();
  video::ClearPage(0);
  SetGreyRamp();
  platform::Randomize(vga::TimeSeed());
  LoadLevel();
  video::ClearPage(0);
  svga::DrawText(0, 450, "Please wait... Generating Stars", 15, 0);
  s.StarHandle = AllocateSkyBlock();
  ScatterStars();
  svga::SaveScreenRect(0, 0, 640, 240, s.StarHandle);
  video::ClearPage(0);
  svga::DrawText(0, 450, "Please wait... All done. Press any key to continue", 15, 0);
  // The floor is painted after that line and over its rows, as on every later frame.
  PaintSkyAndFloor();
  s.PulseLevel = static_cast<float>(platform::WholePart<int16_t>(platform::Rnd() * 255));
  video::ShowMouse();
}

}  // namespace game
