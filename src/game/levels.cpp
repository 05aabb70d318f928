#include <string>

#include "game/game.h"
#include "platform/runtime/number_reading.h"
#include "platform/runtime/rounding.h"

namespace game {

int16_t LevelSide(int16_t level) { return level >= 8 ? kLargeSide : kSmallSide; }

std::string LevelFileName(int16_t level) { return "Maze" + std::to_string(level) + ".VAD"; }

bool LevelLines::Next(std::string_view& line) {
  if (pos >= text.size()) return false;
  size_t end = pos;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  line = text.substr(pos, end - pos);
  pos = end;
  if (pos < text.size()) {
    // A line feed after a carriage return belongs to it; a lone line feed ends a line too, so
    // that levels made on Linux load.
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    ++pos;
  }
  return true;
}

int16_t CellCodeFromLine(std::string_view line) {
  return platform::nearest<int16_t>(platform::ReadNumber(line));
}

}  // namespace game
