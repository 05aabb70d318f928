/*
 * Turns keyboard and mouse input into the key strings that ApplyCommand acts on. ReadKeyNoWait
 * polls the BIOS and returns an empty string when no key waits. ReadMouseZones writes LastKey
 * itself, so a button held in a zone replaces the key read just before it.
 */
#include <string>

#include "game/game.h"
#include "game/game_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/regs.h"
#include "video/video.h"

namespace game {

std::string ReadKeyNoWait() {
  platform::Regs in, out;
  in.ax = 0x0100;  // is a key waiting?
  platform::Interrupt(0x16, in, out);
  if (out.zero()) return "";
  // The check above leaves the key in the buffer; this call takes it out.
  in.ax = 0x0000;
  platform::Interrupt(0x16, in, out);
  // An extended key has no character and becomes a zero followed by its scan code: F1 (0x3B) gives
  // "\0;".
  if (out.al() == 0) return std::string(1, '\0') + static_cast<char>(out.ah());
  return std::string(1, static_cast<char>(out.al()));
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void ReadMouseZones() {
  if (video::MouseButtons() == 0) return;
  GameState& s = State();
  // Each test reads the mouse anew; a later match overwrites an earlier one.
  if (video::MouseX() < 170) s.LastKey = kKeyLeft;
  if (video::MouseX() > 170 && video::MouseX() < 470) s.LastKey = kKeyUp;
  // With button state 2 or 3 the line above has already set up; this one turns it into down.
  if (video::MouseButtons() != 1 && video::MouseX() > 170 && video::MouseX() < 470) {
    s.LastKey = kKeyDown;
  }
  if (video::MouseX() > 470) s.LastKey = kKeyRight;
  if (video::MouseX() < 20) s.LastKey = ",";
  if (video::MouseX() > 620) s.LastKey = ".";
  if (video::MouseX() > 620 && video::MouseY() < 20) {
    if (s.ColumnWidth > 1) SetColumnWidth(static_cast<int16_t>(s.ColumnWidth - 1));
  }
  if (video::MouseX() < 20 && video::MouseY() < 20) {
    if (s.ColumnWidth < 320) SetColumnWidth(static_cast<int16_t>(s.ColumnWidth + 1));
  }
}

}  // namespace game
