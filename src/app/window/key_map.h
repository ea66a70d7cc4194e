#pragma once
// SDL keyboard input → the toolkit's KeyEvent. Pure: no display and no SDL calls, so the
// table can be tested on its own.
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/widget.h"

namespace zx::platform {

// The key event for a key press, or nothing for keys the widgets never see (those keep the
// default handling). Letters are matched by the symbol of the active layout; on a layout
// whose symbol is not ASCII (Cyrillic, Greek, ...) by the key's position, so shortcuts keep
// working there. With Num Lock off the keypad's 4, 6, 8, 2 and decimal point are the arrows and
// Delete. Shift and Ctrl come from `mod`, either side.
std::optional<ui::KeyEvent> MapKeyDown(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod);
inline std::optional<ui::KeyEvent> MapKeyDown(const SDL_Keysym& k) {
    return MapKeyDown(k.sym, k.scancode, k.mod);
}

// The Char events of one text-input event: one per code point of 32 or more. Invalid UTF-8
// becomes U+FFFD per bad byte.
std::vector<ui::KeyEvent> MapTextInput(std::string_view utf8);

}  // namespace zx::platform
