#pragma once

// Shared by the game's own files and its tests: the parts of the units that only the tests
// call from outside their own file, and the rule the letter commands are read by.

#include <cstdint>
#include <string>
#include <string_view>

#include "game/game.h"

namespace game {

// Level files.
int16_t LevelSide(int16_t level);
std::string LevelFileName(int16_t level);
// One line's cell code: the number at its start, rounded to the nearest (halves to even),
// 0 when the line does not start with one; held inside the 16-bit range.
int16_t CellCodeFromLine(std::string_view line);

// The action of the space key.
void BlastWall();

// The ray-cast view's arithmetic.
double RayDistance(double x1, double y1, double x2, double y2);
// Columns drawn for a column width w >= 1: x = 0, w, 2w, ... up to 640.
int ColumnCount(int16_t width);
// Half-height of a bar for a hit at distance d (single precision), at most 240.
float BarHeight(float distance);
// The colour of a bar of cell code c and half-height h.
int16_t BarColour(int16_t code, float height, int16_t shading_on);

// The HUD line and the compass.
std::string HudLine(int16_t fps_shown, int16_t column_width);
struct CompassPoint {
  int16_t x;
  int16_t y;
};
// The arrow for a heading: tail, head, the two corners of the closed triangle at the tail, the
// two ends of the open V at the head.
struct Compass {
  CompassPoint tail, head, p1, p2, q1, q2;
};
Compass CompassFor(int16_t heading);

// The champion screen's line.
std::string ChampionLine(int16_t move_count);

// The starting ColumnWidth from the command tail: 16 without one, else its number rounded to the
// nearest (halves to even) and held inside 1..320, the widths the renderer and the mouse corners
// work with.
int16_t ColumnWidthFromTail(std::string_view tail);

// The letter commands are read in upper case: only a..z change, whatever the host's locale. The
// extended keys are compared as read: 0 and "h" (Alt+F1) would read as the up arrow.
std::string UpperCase(std::string text);

}  // namespace game
