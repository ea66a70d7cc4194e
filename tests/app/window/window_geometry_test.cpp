#include <gtest/gtest.h>

#include "app/window/window_geometry.h"

namespace zx::platform {
namespace {

TEST(WindowScale, ChoiceOrder) {
    struct Case {
        const char* env;
        float ratio;
        float xftDpi;
        float want;
    };
    const Case cases[] = {
        {nullptr, 1, 0, 1},                            // nothing known
        {"", 1, 0, 1},                                 // empty variable: not set
        {"1.5", 2, 192, 1.5f},                         // the variable wins
        {"2", 1, 0, 2},          {"abc", 1, 0, 1},     // not a number: ignored
        {"1.5x", 1, 144, 1.5f},                        // trailing junk: ignored, Xft.dpi used
        {"0", 2, 0, 2},                                // out of range: ignored
        {"9", 1, 0, 1},          {nullptr, 2, 96, 2},  // a high-DPI drawable beats Xft.dpi
        {nullptr, 1, 144, 1.5f},                       // Xft.dpi
        {nullptr, 1, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ChooseScale(c.env, c.ratio, c.xftDpi), c.want)
            << (c.env ? c.env : "(unset)") << " ratio " << c.ratio << " dpi " << c.xftDpi;
    }
}

TEST(WindowScale, XftDpiFromResources) {
    EXPECT_FLOAT_EQ(ParseXftDpi("Xft.dpi:\t144\n"), 144);
    EXPECT_FLOAT_EQ(ParseXftDpi("Xcursor.size:\t24\nXft.dpi:\t192\nXft.hinting:\t1\n"), 192);
    EXPECT_FLOAT_EQ(ParseXftDpi("Xft.dpi: 120"), 120);  // no final line end
    EXPECT_FLOAT_EQ(ParseXftDpi("Xft.dpi:\tlarge\n"), 0);
    EXPECT_FLOAT_EQ(ParseXftDpi("Xft.dpi:\t-5\n"), 0);
    EXPECT_FLOAT_EQ(ParseXftDpi("*Xft.dpi:\t144\n"), 0);  // another resource name
    EXPECT_FLOAT_EQ(ParseXftDpi(""), 0);
    EXPECT_FLOAT_EQ(ParseXftDpi(nullptr), 0);
}

TEST(WindowPlacement, CentredInTheWorkArea) {
    const WindowRect work{0, 30, 1920, 1050};
    WindowRect r = CentredIn(work, 1240, 784);
    EXPECT_EQ(r.x, 340);
    EXPECT_EQ(r.y, 30 + 133);
    EXPECT_EQ(r.w, 1240);
    EXPECT_EQ(r.h, 784);
    // Larger than the work area: pinned to its top-left corner, never beyond.
    r = CentredIn({100, 50, 1024, 600}, 1240, 784);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 50);
    // Odd differences truncate.
    r = CentredIn({0, 0, 1001, 801}, 500, 400);
    EXPECT_EQ(r.x, 250);
    EXPECT_EQ(r.y, 200);
}

TEST(WindowPlacement, CompactWindowFollowsTheDialog) {
    const WindowRect work{0, 0, 1920, 1080};
    // 560 wide, 400 of content + the 52-DIP header, at 1.5 window units per DIP, centred on
    // the current window's centre (1000, 500).
    WindowRect r = CompactPlacement(560, 400, 1.5f, {400, 100, 1200, 800}, work);
    EXPECT_EQ(r.w, 840);
    EXPECT_EQ(r.h, 678);
    EXPECT_EQ(r.x, 1000 - 420);
    EXPECT_EQ(r.y, 500 - 339);
    // A window without a size is centred in the work area.
    r = CompactPlacement(560, 400, 1, {0, 0, 0, 0}, work);
    EXPECT_EQ(r.w, 560);
    EXPECT_EQ(r.h, 452);
    EXPECT_EQ(r.x, 680);
    EXPECT_EQ(r.y, 314);
    // Rounded, not truncated.
    r = CompactPlacement(100.4f, 47.7f, 1.0f, {0, 0, 10, 10}, work);
    EXPECT_EQ(r.w, 100);
    EXPECT_EQ(r.h, 100);
}

}  // namespace
}  // namespace zx::platform
