// The choice between presenting through SDL's software renderer and its accelerated one.
#include "app/window/render_path.h"

#include <gtest/gtest.h>

namespace {

using zx::platform::ChooseRenderPath;

TEST(RenderPath, ChoiceOrder) {
    struct Case {
        const char* zolvex;
        const char* sdl;
        const char* video;
        bool gpu;
        bool software;
    };
    const Case cases[] = {
        // The machine decides: software unless OpenGL runs on a GPU.
        {nullptr, nullptr, "x11", false, true},
        {nullptr, nullptr, "x11", true, false},
        // No window framebuffer of SDL's own outside X11.
        {nullptr, nullptr, "wayland", false, false},
        {nullptr, nullptr, nullptr, false, false},
        // SDL's own variable names its renderer.
        {nullptr, "opengl", "x11", false, false},
        {nullptr, "software", "x11", true, true},
        {nullptr, "", "x11", true, false},
        // Ours wins over everything; an unknown value means nothing.
        {"software", "opengl", "wayland", true, true},
        {"accelerated", "software", "x11", false, false},
        {"fast", nullptr, "x11", false, true},
    };
    for (const Case& c : cases) {
        const auto choice = ChooseRenderPath(c.zolvex, c.sdl, c.video, c.gpu);
        EXPECT_EQ(choice.software, c.software)
            << (c.zolvex ? c.zolvex : "-") << " " << (c.sdl ? c.sdl : "-") << " "
            << (c.video ? c.video : "-") << " gpu=" << c.gpu;
        EXPECT_FALSE(choice.reason.empty());
    }
}

}  // namespace
