/*
 * Pins the translation of SDL keyboard input into widget key events, which has two routes.
 * MapKeyDown takes a symbol, a scancode and modifier bits and returns an empty optional for keys
 * that widgets do not handle. MapTextInput takes UTF-8 text and returns Char events, one per
 * decoded code point that it keeps. The key tests go from the table of widget keys to refused
 * keys, then to Num Lock and keyboard layouts. Both functions are called directly with plain
 * values, so no window or event queue is needed.
 */
#include "app/window/key_map.h"

#include <gtest/gtest.h>

namespace zx::platform {
namespace {

using ui::Key;

TEST(KeyMap, EveryWidgetKeyAndModifiers) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Key key;
    };
    const Case cases[] = {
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
    // Left and right variants are mixed because KMOD_SHIFT and KMOD_CTRL are masks over both
    // sides: KMOD_RCTRL must give ctrl without shift. The last entry, Alt with Num Lock, must set
    // neither flag and still map the key.
    const uint16_t mods[] = {KMOD_NONE, KMOD_LSHIFT, KMOD_RCTRL, KMOD_LCTRL | KMOD_RSHIFT,
                             KMOD_LALT | KMOD_NUM};
    for (const Case& c : cases) {
        for (uint16_t mod : mods) {
            const auto k = MapKeyDown(c.sym, c.scancode, mod);
            // Fatal, because the lines below dereference the optional.
            ASSERT_TRUE(k.has_value()) << c.sym;
            EXPECT_EQ(k->key, c.key) << c.sym;
            EXPECT_EQ(k->shift, (mod & KMOD_SHIFT) != 0) << c.sym << " mod " << mod;
            EXPECT_EQ(k->ctrl, (mod & KMOD_CTRL) != 0) << c.sym << " mod " << mod;
            // A key press carries no character, even for letters; characters arrive through
            // MapTextInput.
            EXPECT_EQ(k->ch, 0u);
        }
    }
}

TEST(KeyMap, OtherKeysKeepTheDefaultHandling) {
    // The keypad 5 is refused even with Num Lock off, unlike its neighbours 2, 4, 6 and 8. The
    // unknown scancode leaves the symbol alone to decide.
    const SDL_Keycode others[] = {SDLK_a,    SDLK_x,    SDLK_F4, SDLK_LALT, SDLK_LCTRL,
                                  SDLK_HOME, SDLK_KP_5, SDLK_1,  SDLK_MINUS};
    for (SDL_Keycode sym : others) {
        EXPECT_FALSE(MapKeyDown(sym, SDL_SCANCODE_UNKNOWN, KMOD_NONE).has_value()) << sym;
    }
}

TEST(KeyMap, KeypadArrowsAndDeleteWhileNumLockIsOff) {
    const struct {
        SDL_Keycode sym;
        Key key;
    } cases[] = {{SDLK_KP_4, Key::Left},
                 {SDLK_KP_6, Key::Right},
                 {SDLK_KP_8, Key::Up},
                 {SDLK_KP_2, Key::Down},
                 {SDLK_KP_PERIOD, Key::Delete}};
    for (const auto& c : cases) {
        // Shift is held here to show that it passes through and that only Num Lock turns these
        // keys off.
        const auto k = MapKeyDown(c.sym, SDL_SCANCODE_UNKNOWN, KMOD_LSHIFT);
        ASSERT_TRUE(k.has_value()) << c.sym;
        EXPECT_EQ(k->key, c.key);
        EXPECT_TRUE(k->shift);
        // With Num Lock on they type digits (text input) and are no widget keys.
        EXPECT_FALSE(MapKeyDown(c.sym, SDL_SCANCODE_UNKNOWN, KMOD_NUM).has_value()) << c.sym;
    }
}

TEST(KeyMap, LayoutsFollowTheSymbolLatinOrTheKeyPositionOtherwise) {
    // A German layout puts Z where Y is on a US keyboard: the symbol decides.
    auto k = MapKeyDown(SDLK_z, SDL_SCANCODE_Y, KMOD_CTRL);
    ASSERT_TRUE(k.has_value());
    // Were the position to decide, this would be Y, and Ctrl+Z would act as Ctrl+Y on such a
    // keyboard.
    EXPECT_EQ(k->key, Key::Z);
    // The same position with a Latin Y symbol gives Y.
    k = MapKeyDown(SDLK_y, SDL_SCANCODE_Z, KMOD_CTRL);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->key, Key::Y);
    // A Cyrillic layout: 'я' (U+044F) on the Z position still undoes.
    k = MapKeyDown(0x044F, SDL_SCANCODE_Z, KMOD_CTRL);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->key, Key::Z);
    EXPECT_TRUE(k->ctrl);
    // A non-Latin symbol on a position that has no widget key: nothing.
    EXPECT_FALSE(MapKeyDown(0x0444, SDL_SCANCODE_A, KMOD_NONE).has_value());
}

TEST(KeyMap, TextInputBecomesCharEvents) {
    struct Case {
        const char* text;
        std::vector<uint32_t> want;
    };
    // Malformed bytes become U+FFFD one by one, so the three-byte overlong and surrogate forms
    // give three replacements each, and decoding resumes at the next byte, as the z after 0xFF
    // shows. A hex escape takes in all hex digits that follow it, so a letter from a to f could
    // not stand where that z does.
    const Case cases[] = {
        {"a", {'a'}},
        {"1:2", {'1', ':', '2'}},
        {"\xED\x95\x9C", {0xD55C}},                  // 한
        {"\xF0\x9F\x98\x80", {0x1F600}},             // outside the BMP: one code point
        {"\x01 x\x7F", {' ', 'x', 0x7F}},            // control characters below 32 dropped
        {"\xC3", {0xFFFD}},                          // truncated sequence
        {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
        {"\xFFz", {0xFFFD, 'z'}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<ui::KeyEvent> got = MapTextInput(c.text);
        std::vector<uint32_t> cps;
        for (const ui::KeyEvent& k : got) {
            EXPECT_EQ(k.key, Key::Char);
            EXPECT_FALSE(k.shift);
            EXPECT_FALSE(k.ctrl);
            cps.push_back(k.ch);
        }
        // Comparing whole vectors checks count and order too; empty text must give no events.
        EXPECT_EQ(cps, c.want) << c.text;
    }
}

}  // namespace
}  // namespace zx::platform
