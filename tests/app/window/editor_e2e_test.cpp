// The editor end to end, in this process under an X server (DISPLAY): the real main window with
// its real panels, driven by SDL input events pushed into its queue. The demo library is loaded
// with the import button, segments are marked with the keys and added to the timeline, a clip
// is reordered and trimmed with the mouse, undone and redone; the program starts again with the
// setting "Language" = "en" and shows the English texts; and the editor is drawn in the four
// themes; last, the program itself starts with stored settings on the display. Each frame the
// window presented is saved as a PNG into a folder that is kept ($ZX_E2E_SCREENSHOTS, or a new
// folder under the temporary folder), for people to look at. Every test has an X server of its
// own when Xvfb is there, so that no other test's window covers or takes the focus from it.
#include "app/window/sdl_main_window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/settings_store.h"
#include "core/editor_state.h"
#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "support/test_support.h"
#include "ui/library_panel.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"
#include "ui/timeline.h"
#include "ui/title_bar.h"

// After gtest: Xlib's macros clash with its names.
#include "in_window_input.h"
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

// The folder the screenshots go to; made once per run and never removed.
const std::string& ShotDir() {
    static const std::string dir = [] {
        if (const char* d = std::getenv("ZX_E2E_SCREENSHOTS"); d && *d) return std::string(d);
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zolvex-e2e-XXXXXX";
        if (!mkdtemp(templ.data())) return std::string();
        return templ;
    }();
    return dir;
}

// Writes an RGB PNG; `pixel` gives 0xRRGGBB for a point.
template <class PixelFn>
bool SavePng(int w, int h, PixelFn pixel, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<size_t>(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t v = pixel(x, y);
                row[x * 3 + 0] = static_cast<png_byte>((v >> 16) & 0xFF);
                row[x * 3 + 1] = static_cast<png_byte>((v >> 8) & 0xFF);
                row[x * 3 + 2] = static_cast<png_byte>(v & 0xFF);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    std::fclose(f);
    return ok;
}

class EditorE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        e2e::UseTestFolders(dir_);
        setenv("ZOLVEX_SCALE", "1", 1);
        // The welcome guide would cover the editor.
        app::WriteSetting("HideWelcomeGuide", "1");
    }
    void TearDown() override {
        window_.reset();
        unsetenv("ZOLVEX_SCALE");
        core::SetLanguage("ko");
        ui::ApplyTheme("deepblue");
    }

    // A new run of the program with the stored settings.
    void Start() {
        window_.reset();
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->Create());
        screen_ = window_->Screen();
        ASSERT_NE(screen_, nullptr);
        ASSERT_NE(Library(), nullptr) << "the main window did not install the real panels";
        // Without the media dialog the import button loads the demo library, which these
        // tests edit.
        screen_->ctx->pickMediaFiles = nullptr;
        ASSERT_TRUE(PumpUntil([this] { return screen_->bounds.w >= 1240; }));
        Pump();
    }

    core::EditorState& Ed() { return screen_->Editor(); }
    ui::LibraryWidget* Library() {
        return dynamic_cast<ui::LibraryWidget*>(screen_->Panel(ui::PanelSlot::Library));
    }
    ui::TimelineWidget* Timeline() {
        return dynamic_cast<ui::TimelineWidget*>(screen_->Panel(ui::PanelSlot::Timeline));
    }

    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    // Handles what is queued, then waits for a frame drawn after it: the panels compute
    // their zones while painting, so the next input must see a painted frame.
    void Pump() { ASSERT_TRUE(e2e::PumpOneFrame(*window_, screen_, 30s)); }
    template <class F>
    bool PumpUntil(F condition) {
        return e2e::PumpWindowUntil(*window_, condition, 30s, 3ms);
    }

    void Key(SDL_Keycode sym, SDL_Scancode code, uint16_t mod = KMOD_NONE) {
        ASSERT_TRUE(e2e::PushKeyPress(sym, code, mod));
        Pump();
    }
    // Mouse input at a point in DIPs (the scale is 1).
    void Motion(ui::Pt p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<int>(p.x);
        e.motion.y = static_cast<int>(p.y);
        Push(e);
        Pump();
    }
    void Button(uint32_t type, ui::Pt p) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(p.x);
        e.button.y = static_cast<int>(p.y);
        Push(e);
        Pump();
    }
    void Click(ui::Pt p) {
        Motion(p);
        Button(SDL_MOUSEBUTTONDOWN, p);
        Button(SDL_MOUSEBUTTONUP, p);
    }
    void Drag(ui::Pt from, ui::Pt to) {
        Motion(from);
        Button(SDL_MOUSEBUTTONDOWN, from);
        Motion({(from.x + to.x) / 2, (from.y + to.y) / 2});
        Motion(to);
        Button(SDL_MOUSEBUTTONUP, to);
    }

    // Paints a frame now and saves what the window presents.
    void Screenshot(const std::string& name) {
        Pump();
        ASSERT_FALSE(ShotDir().empty());
        const std::string path = ShotDir() + "/" + name + ".png";
        const gfx::CairoRenderer& r = *window_->Renderer();
        ASSERT_TRUE(SavePng(
            r.PixelWidth(), r.PixelHeight(),
            [&r](int x, int y) { return r.PixelAt(x, y) & 0xFFFFFFu; }, path))
            << path;
        std::printf("screenshot: %s\n", path.c_str());
    }

    // The texts one paint of the editor draws.
    std::vector<std::string> PaintedTexts() {
        gfx::RecordingRenderer rec;
        screen_->Paint(rec);
        return rec.Texts();
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& t) {
        for (const std::string& s : texts) {
            if (s == t) return true;
        }
        return false;
    }

    // Marks [from, to) on the active medium with the keys: Shift+Right jumps to the next
    // 5-second mark (demo media have no keyframes), "[" and "]" set the segment.
    void MarkWithKeys(int fromJumps, int lengthJumps) {
        for (int i = 0; i < fromJumps; ++i) Key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT);
        Key(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET);
        for (int i = 0; i < lengthJumps; ++i) Key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT);
        Key(SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET);
    }

    struct ClipSpan {
        int videoId;
        double s, e;
        bool operator==(const ClipSpan&) const = default;
    };
    std::vector<ClipSpan> Clips() {
        std::vector<ClipSpan> out;
        for (const core::Clip& c : Ed().doc.clips) out.push_back({c.videoId, c.s, c.e});
        return out;
    }

    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;  // before the window: it outlives it
    std::unique_ptr<MainWindow> window_;
    ui::EditorScreen* screen_ = nullptr;
};

TEST_F(EditorE2E, DemoEditingWithKeysAndMouseThenUndoAndRedo) {
    app::WriteSetting("Language", "ko");
    app::WriteSetting("Theme", "deepblue");
    Start();
    EXPECT_EQ(core::uiLanguage(), "ko");

    // Four presses of the import button load the four demo entries (the media dialog is
    // taken away in Start).
    const ui::Pt import = Library()->ImportButton().Center();
    for (int i = 0; i < 4; ++i) Click(import);
    ASSERT_EQ(Ed().doc.media.size(), 4u);
    EXPECT_EQ(Ed().doc.media[3].name, "Penta_Kill_Replay.mp4");
    Pump();
    ASSERT_EQ(Library()->Cards().size(), 4u);

    // The first card's thumbnail makes it the medium being edited.
    Click(Library()->Cards()[0].thumb.Center());
    ASSERT_EQ(Ed().doc.activeId, 1);

    // Two segments on the first medium, one on the second; Enter puts each on the timeline
    // (a new mark replaces the selected segment).
    MarkWithKeys(2, 2);  // [10, 20]
    ASSERT_EQ(Ed().doc.ranges[1].size(), 1u);
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    MarkWithKeys(2, 1);  // [30, 35]
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    Click(Library()->Cards()[1].thumb.Center());
    ASSERT_EQ(Ed().doc.activeId, 2);
    MarkWithKeys(0, 1);  // [0, 5]
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    const std::vector<ClipSpan> added = {{1, 10, 20}, {1, 30, 35}, {2, 0, 5}};
    ASSERT_EQ(Clips(), added);
    Screenshot("1-three-clips-ko");

    // Reorder: the first clip dragged right just past the middle of the second.
    Pump();
    ui::TimelineWidget* tl = Timeline();
    ASSERT_NE(tl, nullptr);
    const ui::Rect c0 = tl->ClipRect(0);
    const ui::Rect c1 = tl->ClipRect(1);
    ASSERT_GT(c0.w, 0);
    Drag(c0.Center(), {c0.Center().x + c1.w / 2 + 9, c0.Center().y});
    const std::vector<ClipSpan> reordered = {{1, 30, 35}, {1, 10, 20}, {2, 0, 5}};
    ASSERT_EQ(Clips(), reordered);

    // Trim: the moved clip is selected; its end edge dragged 5 s (31 DIPs at zoom 1) left.
    const core::Clip& moved = Ed().doc.clips[1];
    ASSERT_EQ(Ed().doc.selectedClipId, moved.id);
    Pump();
    const ui::Rect m = tl->ClipRect(1);
    const float perSecond = ui::TimelineWidget::kPixelsPerSecond * Ed().doc.zoom;
    Drag({m.Right() - 2, m.Center().y}, {m.Right() - 2 - 5 * perSecond, m.Center().y});
    ASSERT_NEAR(Ed().doc.clips[1].e, 15, 0.05);
    const std::vector<ClipSpan> trimmed = Clips();
    Screenshot("2-reordered-and-trimmed-ko");

    // Undo twice: the trim, then the move; redo both.
    Key(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    EXPECT_NEAR(Ed().doc.clips[1].e, 20, 1e-9);
    Key(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    EXPECT_EQ(Clips(), added);
    Key(SDLK_y, SDL_SCANCODE_Y, KMOD_LCTRL);
    EXPECT_EQ(Clips(), reordered);
    Key(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT);
    EXPECT_EQ(Clips(), trimmed);

    // The title bar's undo button undoes as Ctrl+Z does.
    auto* bar = dynamic_cast<ui::TitleBarWidget*>(screen_->Panel(ui::PanelSlot::TitleBar));
    ASSERT_NE(bar, nullptr);
    Click(bar->ZoneRect(ui::TitleZone::Undo).Center());
    EXPECT_NEAR(Ed().doc.clips[1].e, 20, 1e-9);
    Screenshot("3-after-undo-ko");
    EXPECT_TRUE(Has(PaintedTexts(), "미디어 라이브러리"));
}

TEST_F(EditorE2E, StartsAgainInEnglish) {
    app::WriteSetting("Language", "ko");
    Start();
    EXPECT_TRUE(Has(PaintedTexts(), "미디어 가져오기"));
    window_.reset();

    app::WriteSetting("Language", "en");
    Start();
    EXPECT_EQ(core::uiLanguage(), "en");
    Click(Library()->ImportButton().Center());
    Click(Library()->Cards().at(0).thumb.Center());
    const std::vector<std::string> texts = PaintedTexts();
    for (const char* english : {"Media library", "Import media", "Open", "Save", "Export",
                                "Now editing", "Vlog_Tokyo_Trip_4K.mov loaded"}) {
        EXPECT_TRUE(Has(texts, english)) << english;
    }
    EXPECT_FALSE(Has(texts, "미디어 라이브러리"));
    Screenshot("4-english");
}

TEST_F(EditorE2E, DrawsTheEditorInTheFourThemes) {
    app::WriteSetting("Language", "ko");
    for (const char* theme : {"deepblue", "photoshop", "dark", "light"}) {
        SCOPED_TRACE(theme);
        app::WriteSetting("Theme", theme);
        Start();
        for (int i = 0; i < 3; ++i) Click(Library()->ImportButton().Center());
        Click(Library()->Cards().at(0).thumb.Center());
        MarkWithKeys(1, 2);  // [5, 15]
        Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        MarkWithKeys(2, 1);  // [25, 30]
        Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        ASSERT_EQ(Ed().doc.clips.size(), 2u);
        Screenshot(std::string("5-theme-") + theme);
        // The library's background in the presented frame is the theme's.
        const ui::Color want = ui::Pal().libraryBackground;
        const uint32_t px = window_->Renderer()->PixelAt(60 + 250, 760);
        EXPECT_NEAR(((px >> 16) & 0xFF) / 255.0, want.r, 1.5 / 255);
        EXPECT_NEAR(((px >> 8) & 0xFF) / 255.0, want.g, 1.5 / 255);
        EXPECT_NEAR((px & 0xFF) / 255.0, want.b, 1.5 / 255);
        window_.reset();
    }
}

TEST_F(EditorE2E, TheProgramStartsWithTheStoredLanguageAndTheme) {
    app::WriteSetting("Language", "en");
    app::WriteSetting("Theme", "light");
    e2e::AppRun app(dir_, {{"DISPLAY", std::getenv("DISPLAY")}});
    ASSERT_GT(app.Pid(), 0);
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    e2e::XClient x;
    ASSERT_NE(x.display(), nullptr);
    const Window w = x.WaitForWindow(app.Pid());
    ASSERT_NE(w, 0u);

    // The light theme's library and title bar colours where the panels lie.
    XImage* img = nullptr;
    int width = 0;
    int height = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    bool painted = false;
    while (!painted && std::chrono::steady_clock::now() < end) {
        if (img) XDestroyImage(img);
        img = nullptr;
        XWindowAttributes a{};
        if (XGetWindowAttributes(x.display(), w, &a) && a.map_state == IsViewable) {
            width = a.width;
            height = a.height;
            img = XGetImage(x.display(), w, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
        }
        painted = img && (XGetPixel(img, 200, 700) & 0xFFFFFF) == 0xF5F5F5 &&
                  (XGetPixel(img, 700, 5) & 0xFFFFFF) == 0xE4E4E4;
        if (!painted) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(painted) << std::hex << (XGetPixel(img, 200, 700) & 0xFFFFFF) << " "
                         << (XGetPixel(img, 700, 5) & 0xFFFFFF);
    const std::string path = ShotDir() + "/6-program-english-light.png";
    EXPECT_TRUE(SavePng(
        width, height,
        [img](int px, int py) { return static_cast<uint32_t>(XGetPixel(img, px, py)); }, path));
    std::printf("screenshot: %s\n", path.c_str());
    XDestroyImage(img);

    x.SendCloseRequest(w);
    EXPECT_EQ(app.WaitExit(), 0) << app.Log();
}

TEST_F(EditorE2E, TheSettingsDialogAppliesAndStoresEachChoice) {
    app::WriteSetting("Language", "ko");
    app::WriteSetting("Theme", "deepblue");
    Start();
    auto* bar = dynamic_cast<ui::TitleBarWidget*>(screen_->Panel(ui::PanelSlot::TitleBar));
    ASSERT_NE(bar, nullptr);
    Click(bar->ZoneRect(ui::TitleZone::Settings).Center());
    auto* dialog = dynamic_cast<ui::SettingsModal*>(screen_->ActiveModal());
    ASSERT_NE(dialog, nullptr);
    using T = ui::SettingsModal::Target;
    Click(dialog->TargetRect(T::English).Center());
    EXPECT_EQ(app::ReadSetting("Language"), "en");
    Click(dialog->TargetRect(T::AutoCheck).Center());
    EXPECT_EQ(app::ReadSetting("AutoCheckUpdates"), "0");
    Click(dialog->TargetRect(T::Tab1).Center());
    Click(dialog->TargetRect(T::Card3).Center());
    EXPECT_EQ(app::ReadSetting("Theme"), "light");
    Screenshot("7-settings-main-window-page");
    Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(screen_->ActiveModal(), nullptr);

    // The presented editor is in the light theme and in English at once.
    const uint32_t px = window_->Renderer()->PixelAt(60 + 250, 760);
    EXPECT_EQ(px & 0xFFFFFFu, 0xF5F5F5u) << std::hex << px;
    EXPECT_TRUE(Has(PaintedTexts(), "Import media"));

    // And the next run starts with them.
    window_.reset();
    core::SetLanguage("ko");
    ui::ApplyTheme("deepblue");
    Start();
    EXPECT_EQ(core::uiLanguage(), "en");
    EXPECT_EQ(app::ReadSetting("AutoCheckUpdates"), "0");
    EXPECT_FLOAT_EQ(ui::Pal().libraryBackground.r, ui::Color::FromRgb(0xF5F5F5).r);
}

}  // namespace
}  // namespace zx::platform
