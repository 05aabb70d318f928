#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>

#include "platform/host/key_translation.h"

namespace platform {

// The BIOS meaning of an SDL key press (key_translation.h): SDL's scan code is the physical key,
// `sym` the layout's key code (for Ctrl with a letter), `mods` the host's modifiers.
HostKey TranslateKey(SDL_Scancode code, SDL_Keycode sym, uint16_t mods,
                     const KeyBindings& bindings = {});

// The held-key bits of the flag byte (Shift, Ctrl, Alt) from the host's modifiers.
uint8_t HeldFlags(uint16_t mods);
// The lock bits of the flag byte from the host's modifiers (Insert is the BIOS's own).
uint8_t LockFlags(uint16_t mods);

}  // namespace platform
