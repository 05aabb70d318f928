/*
 * Finds the PhysicalKey for a browser key name by its position in one of two tables. Each table
 * follows a consecutive stretch of the key numbers, so a name's index added to the stretch's first
 * key gives the result.
 */
#include "platform/host/web/web_keys.h"

#include <array>

namespace platform::web {
namespace {

// The browser's names of the keys from PhysicalKey::kKeyA on, in the order of their usages. The
// browser names the ISO keyboard's key beside Enter Backslash too, so kIsoHash has no name.
constexpr std::array<std::string_view, 0x61> kNamesFromKeyA = {
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL",
    "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX",
    "KeyY", "KeyZ", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7",
    "Digit8", "Digit9", "Digit0", "Enter", "Escape", "Backspace", "Tab", "Space", "Minus",
    "Equal", "BracketLeft", "BracketRight", "Backslash", "", "Semicolon", "Quote", "Backquote",
    "Comma", "Period", "Slash", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
    "F10", "F11", "F12", "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp",
    "Delete", "End", "PageDown", "ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp", "NumLock",
    "NumpadDivide", "NumpadMultiply", "NumpadSubtract", "NumpadAdd", "NumpadEnter", "Numpad1",
    "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
    "Numpad0", "NumpadDecimal", "IntlBackslash",
};
// The array's last slot must land on kIntlBackslash: kKeyA is 4 and there are 97 slots, so 4 + 97
// - 1 = 100. A size that disagrees with the key numbers stops the build.
static_assert(static_cast<int>(PhysicalKey::kKeyA) + kNamesFromKeyA.size() - 1 ==
              static_cast<int>(PhysicalKey::kIntlBackslash));

// And from PhysicalKey::kControlLeft on.
constexpr std::array<std::string_view, 8> kNamesFromControlLeft = {
    "ControlLeft", "ShiftLeft", "AltLeft", "MetaLeft",
    "ControlRight", "ShiftRight", "AltRight", "MetaRight",
};

// Compares whole names, so "Enter" does not match "NumpadEnter". "KeyC" is at index 2 and gives
// kKeyA + 2; kNone means no match.
PhysicalKey Find(const auto& names, PhysicalKey first, std::string_view code) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == code) return static_cast<PhysicalKey>(static_cast<size_t>(first) + i);
  }
  return PhysicalKey::kNone;
}

}  // namespace

PhysicalKey KeyOfCode(std::string_view code) {
  // The slot of kIsoHash has no name and would match an event without a code, so that case ends
  // here.
  if (code.empty()) return PhysicalKey::kNone;
  const PhysicalKey key = Find(kNamesFromKeyA, PhysicalKey::kKeyA, code);
  if (key != PhysicalKey::kNone) return key;
  return Find(kNamesFromControlLeft, PhysicalKey::kControlLeft, code);
}

}  // namespace platform::web
