/*
 * Turns SDL's key codes and modifier mask into BIOS terms and keeps no state: a key goes through
 * the caller's bindings, while the flag byte's held and lock bits are built separately from the
 * same mask.
 */
#include "platform/host/sdl/sdl_keys.h"

namespace platform {

// SDL numbers its scan codes by the keys' USB usages, as PhysicalKey does.
static_assert(static_cast<int>(SDL_SCANCODE_A) == static_cast<int>(PhysicalKey::kKeyA));
// TranslateKey casts the scan code unchecked, so a mismatch here must stop the build.
static_assert(static_cast<int>(SDL_SCANCODE_NONUSHASH) == static_cast<int>(PhysicalKey::kIsoHash));
static_assert(static_cast<int>(SDL_SCANCODE_NUMLOCKCLEAR) ==
              static_cast<int>(PhysicalKey::kNumLock));
static_assert(static_cast<int>(SDL_SCANCODE_NONUSBACKSLASH) ==
              static_cast<int>(PhysicalKey::kIntlBackslash));
static_assert(static_cast<int>(SDL_SCANCODE_RALT) == static_cast<int>(PhysicalKey::kAltRight));

HostKey TranslateKey(SDL_Scancode code, SDL_Keycode sym, uint16_t mods,
                     const KeyBindings& bindings) {
  KeyModifiers held;
  held.shift = (mods & KMOD_SHIFT) != 0;
  held.ctrl = (mods & KMOD_CTRL) != 0;
  // Right Alt alone leaves this false, though HeldFlags reports either Alt.
  held.left_alt = (mods & KMOD_LALT) != 0;
  held.num_lock = (mods & KMOD_NUM) != 0;
  // SDL's letter key codes stay lower case under Shift; a digit or 'é' (0xE9) gives 0.
  const char letter = sym >= 'a' && sym <= 'z' ? static_cast<char>(sym) : 0;
  return bindings.Translate(static_cast<PhysicalKey>(code), letter, held);
}

uint8_t HeldFlags(uint16_t mods) {
  uint8_t flags = 0;
  // Each Shift has its own bit; either Ctrl sets the single Ctrl bit, and Alt likewise.
  if (mods & KMOD_RSHIFT) flags |= kFlagRightShift;
  if (mods & KMOD_LSHIFT) flags |= kFlagLeftShift;
  if (mods & KMOD_CTRL) flags |= kFlagCtrl;
  if (mods & KMOD_ALT) flags |= kFlagAlt;
  return flags;
}

uint8_t LockFlags(uint16_t mods) {
  uint8_t flags = 0;
  // These mask bits mean the lock is on, not that its key is down.
  if (mods & KMOD_SCROLL) flags |= kFlagScrollLock;
  if (mods & KMOD_NUM) flags |= kFlagNumLock;
  if (mods & KMOD_CAPS) flags |= kFlagCapsLock;
  return flags;
}

}  // namespace platform
