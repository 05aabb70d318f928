/*
 * Reads the first stick's position and three buttons from the game port. A position is the number
 * of polls its axis bit stayed set, so it depends on how fast the loop runs.
 */
#include <cstdint>

#include "platform/machine/machine.h"
#include "vga/vga.h"

namespace vga {
namespace {

constexpr uint16_t kGamePort = 0x201;
constexpr uint8_t kAxisAX = 0x01;
constexpr uint8_t kAxisAY = 0x02;
constexpr uint8_t kButtonA1 = 0x10;
constexpr uint8_t kButtonA2 = 0x20;
constexpr uint8_t kButtonB2 = 0x80;
constexpr int kMaxCount = 255;

// A pressed button pulls its bit to 0.
int16_t Held(uint8_t bits, uint8_t button) { return (bits & button) ? 0 : -1; }

}  // namespace

void ReadJoystick(int16_t& x, int16_t& y, int16_t& button1, int16_t& button2,
                  int16_t& button3) {
  // Any write fires the one-shots; each axis bit stays 1 for a time that grows with the position.
  platform::PortOut(kGamePort, 0);
  int16_t count_x = 0;
  int16_t count_y = 0;
  // The limit ends the wait when an axis bit never drops, as with no stick attached; that axis
  // then reads 255.
  for (int i = 0; i < kMaxCount; ++i) {
    uint8_t bits = platform::PortIn(kGamePort);
    if (!(bits & (kAxisAX | kAxisAY))) break;
    if (bits & kAxisAX) ++count_x;
    if (bits & kAxisAY) ++count_y;
  }
  uint8_t buttons = platform::PortIn(kGamePort);
  x = count_x;
  y = count_y;
  button1 = Held(buttons, kButtonA1);
  button2 = Held(buttons, kButtonA2);
  button3 = Held(buttons, kButtonB2);
}

}  // namespace vga
