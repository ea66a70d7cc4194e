/*
 * Translates SDL keyboard input into UI key events along two separate paths. MapKeyDown turns a
 * key press into one of the named keys with its Shift and Ctrl state, or nothing when the key is
 * not in the tables. MapTextInput decodes typed UTF-8 into one Char event per code point, without
 * modifiers.
 */
#include "app/window/key_map.h"

namespace zx::platform {
namespace {

using ui::Key;

struct KeyEntry {
    SDL_Keycode sym;
    SDL_Scancode scancode;  // the US-layout position, for non-ASCII layouts
    Key key;
};

constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDLK_TAB, SDL_SCANCODE_TAB, Key::Tab},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, Key::Enter},
    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, Key::Enter},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, Key::Space},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, Key::Left},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, Key::Right},
    {SDLK_UP, SDL_SCANCODE_UP, Key::Up},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, Key::Down},
    {SDLK_DELETE, SDL_SCANCODE_DELETE, Key::Delete},
    {SDLK_i, SDL_SCANCODE_I, Key::I},
    {SDLK_l, SDL_SCANCODE_L, Key::L},
    {SDLK_o, SDL_SCANCODE_O, Key::O},
    {SDLK_s, SDL_SCANCODE_S, Key::S},
    {SDLK_y, SDL_SCANCODE_Y, Key::Y},
    {SDLK_z, SDL_SCANCODE_Z, Key::Z},
    {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, Key::BracketLeft},
    {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, Key::BracketRight},
};

// Printable symbols outside ASCII mean the layout is not Latin; special keys carry the
// scancode mask and are never letters.
bool NonAsciiSymbol(SDL_Keycode sym) {
    // Keys without a character, such as the arrows, have the mask bit set and would otherwise pass
    // the 0x80 test.
    return (sym & SDLK_SCANCODE_MASK) == 0 && sym >= 0x80;
}

// The keypad's arrows and delete while Num Lock is off.
constexpr KeyEntry kKeypadKeys[] = {
    {SDLK_KP_4, SDL_SCANCODE_KP_4, Key::Left},
    {SDLK_KP_6, SDL_SCANCODE_KP_6, Key::Right},
    {SDLK_KP_8, SDL_SCANCODE_KP_8, Key::Up},
    {SDLK_KP_2, SDL_SCANCODE_KP_2, Key::Down},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, Key::Delete},
};

ui::KeyEvent Make(Key key, uint16_t mod) {
    ui::KeyEvent k;
    k.key = key;
    k.shift = (mod & KMOD_SHIFT) != 0;
    k.ctrl = (mod & KMOD_CTRL) != 0;
    return k;
}

}  // namespace

std::optional<ui::KeyEvent> MapKeyDown(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod) {
    // With Num Lock on, these keypad keys match neither table and return nothing, so no arrow or
    // delete event is made.
    if ((mod & KMOD_NUM) == 0) {
        for (const KeyEntry& e : kKeypadKeys) {
            if (e.sym == sym) return Make(e.key, mod);
        }
    }
    // On a Russian layout the key at the US Z position reports U+044F, so Ctrl with it still gives
    // Key::Z. Latin layouts match by symbol, so a German Z works wherever it sits.
    const bool byPosition = NonAsciiSymbol(sym);
    for (const KeyEntry& e : kKeys) {
        if (byPosition ? e.scancode == scancode : e.sym == sym) return Make(e.key, mod);
    }
    return std::nullopt;
}

std::vector<ui::KeyEvent> MapTextInput(std::string_view utf8) {
    std::vector<ui::KeyEvent> out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // The defaults cover bad input: one U+FFFD and an advance of one byte.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            size_t need = 0;
            uint32_t min = 0;
            // The lead byte fixes how many continuation bytes follow and the smallest value that
            // length may encode. E2 82 AC starts with 2, becomes 0x82 and ends as U+20AC.
            if (c >= 0xC2 && c <= 0xDF) {
                need = 1, cp = c & 0x1Fu, min = 0x80;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need = 2, cp = c & 0x0Fu, min = 0x800;
            } else if (c >= 0xF0 && c <= 0xF4) {
                need = 3, cp = c & 0x07u, min = 0x10000;
            }
            bool ok = need > 0;
            for (size_t j = 1; ok && j <= need; ++j) {
                if (i + j >= n || (s[i + j] & 0xC0) != 0x80) {
                    ok = false;
                } else {
                    cp = (cp << 6) | (s[i + j] & 0x3Fu);
                }
            }
            // Rejects overlong forms, values past U+10FFFF and surrogates. E0 80 80 decodes to 0,
            // below the minimum 0x800.
            if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            if (ok) {
                len = need + 1;
            } else {
                cp = 0xFFFD;
            }
        }
        // After a bad sequence only its first byte is skipped, so E2 41 gives U+FFFD and then 'A'.
        i += len;
        // Control characters produce no Char event; Enter, Tab and Backspace come through
        // MapKeyDown.
        if (cp < 32) continue;
        ui::KeyEvent k;
        k.key = Key::Char;
        k.ch = cp;
        out.push_back(k);
    }
    return out;
}

}  // namespace zx::platform
