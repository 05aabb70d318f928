#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine/far_ptr.h"

// The maze game: game state and maze grid, levels, input, movement, the ray-cast view, the start
// screen, the HUD with the page flip, the two end screens and the program flow.
namespace game {

inline constexpr double kDegreesPerRadian = 57.29577950560105;
inline constexpr int16_t kGridMax = 100;  // MazeGrid is indexed 0..100 on both axes
inline constexpr int16_t kSmallSide = 26;
inline constexpr int16_t kLargeSide = 51;
inline constexpr int16_t kChampionLevel = 10;
inline constexpr uint32_t kMapImageWords = 11001;  // MapImage is indexed 0..11000
inline constexpr uint32_t kStarBytes = 153600;     // the star sky: 640 x 240 bytes in EMS

// The launch argument of the sibling demo: it starts only when it gets this on its command line.
inline constexpr char kRipplexToken[] = "RPX4Q7ZK2M9TB";
inline constexpr char kRipplexProgram[] = "Ripplex.exe";
inline constexpr char kScreenshotName[] = "SShotQBL.bmp";

// The commands of a frame as the keyboard read gives them (extended keys: character 0 and the
// scan-code letter); the mouse zones produce the same strings.
inline const std::string kKeyUp = std::string(1, '\0') + "H";
inline const std::string kKeyDown = std::string(1, '\0') + "P";
inline const std::string kKeyLeft = std::string(1, '\0') + "K";
inline const std::string kKeyRight = std::string(1, '\0') + "M";
inline const std::string kKeyEscape = std::string(1, '\x1b');
inline const std::string kKeySpace = " ";

// The game's module-wide variables, with the values they have when the main loop starts.
struct GameState {
  double PlayerX = 2;
  double PlayerY = 2;
  int16_t Heading = 90;
  int16_t Level = 0;
  int16_t MoveCount = 0;
  float QuitFlag = 0;
  int16_t ExitX = 22;
  int16_t ExitY = 3;
  int16_t ColumnWidth = 16;
  double AngleStep = 1.5;
  int16_t FineDivisor = 48;
  int16_t ShadingOn = 0;
  int16_t PageFlag = 0;
  int16_t FrameCount = 0;
  int16_t FpsShown = 0;
  float PulseLevel = 0;
  int16_t StarHandle = 0;
  std::string LastKey;
};

// 101 x 101 cell codes indexed (x, y): 0 is empty, anything else a wall whose code is its colour.
struct MazeGrid {
  std::array<int16_t, (kGridMax + 1) * (kGridMax + 1)> cells{};

  static bool Inside(int x, int y) { return x >= 0 && y >= 0 && x <= kGridMax && y <= kGridMax; }
  // Cells outside the grid read as empty; no position of the game ever reaches them.
  int16_t Get(int x, int y) const { return Inside(x, y) ? cells[x * (kGridMax + 1) + y] : 0; }
  void Set(int x, int y, int16_t code) {
    if (Inside(x, y)) cells[x * (kGridMax + 1) + y] = code;
  }
};

// Where a level starts and where its exit is.
struct LevelStart {
  double PlayerX;
  double PlayerY;
  int16_t Heading;
  int16_t ExitX;
  int16_t ExitY;
};

// Levels 0..9. Level 9's row is our own: the levels before it leave the player inside the exit
// window of (23, 23), which would end level 9 at the next command.
inline constexpr std::array<LevelStart, 10> LevelStartTable = {{
    {2, 2, 90, 22, 3},
    {2, 2, 90, 24, 1},
    {2, 2, 180, 11, 14},
    {2, 2, 180, 24, 24},
    {2, 2, 180, 24, 24},
    {2, 2, 90, 24, 24},
    {2, 2, 135, 24, 24},
    {6, 6, 315, 23, 23},
    {3, 24, 315, 23, 23},
    {25, 25, 0, 49, 1},
}};

// The 12 x 12 maze of key O: row r gives the cells y = r + 1, x = 1..12.
inline constexpr int16_t BuiltinMaze[12][12] = {
    {9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1},  {1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 9},
    {9, 0, 2, 10, 0, 0, 0, 0, 0, 12, 0, 1}, {1, 0, 10, 2, 0, 0, 0, 0, 0, 4, 0, 9},
    {9, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 1},  {1, 0, 0, 0, 0, 7, 7, 0, 0, 0, 0, 9},
    {9, 0, 0, 0, 0, 7, 7, 0, 0, 0, 0, 1},   {1, 0, 13, 0, 0, 0, 0, 8, 0, 12, 0, 9},
    {9, 0, 5, 0, 0, 0, 0, 7, 0, 4, 0, 1},   {1, 0, 13, 0, 0, 0, 0, 8, 0, 12, 0, 9},
    {9, 0, 5, 0, 0, 0, 0, 7, 0, 4, 0, 1},   {1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9},
};

// The module's records. ResetState gives a fresh game (tests start every case with it);
// CreateArrays makes MazeGrid and MapImage (MapImage lives in conventional memory, as the image
// operations take it by address).
GameState& State();
MazeGrid& Grid();
platform::FarPtr MapImage();
void ResetState();
void CreateArrays();

// Levels.
void LoadLevel();
void LoadBuiltinMaze();
void MakeRandomMaze();
void DrawMapAndGrab(int16_t side);

// Input.
std::string ReadKeyNoWait();
void ReadMouseZones();
// ColumnWidth and the AngleStep that goes with it.
void SetColumnWidth(int16_t width);

// Movement and actions.
void ApplyCommand();

// The ray-cast view.
void RenderView();

// The start screen.
void PrepareStartScreen();
// The background of every frame: the star sky from EMS and the floor.
void PaintBackground();

// HUD, frame rate and page flip.
void DrawCompass();
void DrawHudAndFlip();
void FpsTick();

// The two end screens.
[[noreturn]] void ShowChampion();
[[noreturn]] void FailureEnding();

// Program flow.
// A BIOS video mode (INT 10h AH = 00h), which also clears the screen.
void SetBiosVideoMode(int16_t mode);
// Waits until a key is pressed and takes it.
void WaitForKey();
// Gives back the mouse event handler and the sky's EMS block, then ends the program.
[[noreturn]] void EndProgram(int exit_code);
void RunIntro();
// One JSON line per frame into this file (empty: none).
void SetTraceFile(const std::filesystem::path& path);
// The whole program: start-up, the main loop, the endings. Ends with platform::ProgramEnd.
[[noreturn]] void RunGame(std::string_view command_tail);

}  // namespace game
