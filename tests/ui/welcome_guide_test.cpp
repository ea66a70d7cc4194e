// The welcome guide over the real editor screen, with the real settings store in a private
// config folder: what each way of closing leaves in the settings file, and whether the guide
// opens at the next start.
#include "ui/welcome_guide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/base/settings_store.h"
#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "support/test_support.h"
#include "ui/editor_screen.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

class WelcomeGuideTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (old) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        Start();
    }
    void TearDown() override {
        screen.reset();
        if (had_) {
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        core::SetLanguage("ko");
    }
    // A start of the application as far as the guide is concerned: a new screen, the settings
    // callbacks the main window installs, and its start-up rule.
    bool Start() {
        screen.reset();
        tc.ctx.readSetting = [](const std::string& n) { return app::ReadSetting(n); };
        tc.ctx.hideWelcomeGuide = [] { app::WriteSetting("HideWelcomeGuide", "1"); };
        screen = std::make_unique<EditorScreen>(tc.ctx);
        screen->bounds = {0, 0, 1240, 784};
        screen->Layout();
        return ShowWelcomeGuideIfWanted(tc.ctx);
    }
    WelcomeGuideModal* Guide() { return dynamic_cast<WelcomeGuideModal*>(screen->ActiveDialog()); }
    void Click(Pt p) {
        screen->OnMouse(Down(p.x, p.y));
        screen->OnMouse(Up(p.x, p.y));
    }
    gfx::RecordingRenderer Paint() {
        gfx::RecordingRenderer r;
        screen->Paint(r);
        return r;
    }
    // The value in the settings file itself, read without the store; "" when absent.
    std::string Stored() {
        std::ifstream in(app::SettingsFilePath());
        if (!in) return "";
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_object() || !j.contains("HideWelcomeGuide")) return "";
        return j["HideWelcomeGuide"].is_string() ? j["HideWelcomeGuide"].get<std::string>()
                                                 : "(not a string)";
    }

    TestContext tc;
    std::unique_ptr<EditorScreen> screen;

  private:
    zx::test::TempDir dir_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(WelcomeGuideTest, EachWayOfClosingStoresTheChoiceOrNot) {
    enum class Way { Ok, CloseButton, Esc, Outside, Enter };
    struct Case {
        int ticks;  // presses on the checkbox
        Way way;
        bool stored;
    } cases[] = {
        {1, Way::Ok, true},    {1, Way::CloseButton, true}, {1, Way::Outside, true},
        {1, Way::Esc, false},  {0, Way::Ok, false},         {0, Way::CloseButton, false},
        {2, Way::Ok, false},  // ticked and unticked again
        {1, Way::Enter, true}, {0, Way::Enter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.way) * 10 + c.ticks);
        app::ResetSettings();
        ASSERT_TRUE(Start());
        WelcomeGuideModal* g = Guide();
        ASSERT_NE(g, nullptr);
        Paint();
        for (int i = 0; i < c.ticks; ++i) Click(g->CheckboxRect().Center());
        EXPECT_EQ(g->DoNotShowAgain(), c.ticks % 2 == 1);
        EXPECT_EQ(Stored(), "");  // nothing is stored before the guide closes
        const Rect f = g->Frame();
        switch (c.way) {
            case Way::Ok:
                Click(g->OkRect().Center());
                break;
            case Way::CloseButton:
                Click(g->CloseButton().Center());
                break;
            case Way::Esc:
                screen->OnKey(KeyOf(Key::Escape));
                break;
            case Way::Outside:
                screen->OnMouse(Down(f.x - 10, f.y + 10));
                break;
            case Way::Enter:
                screen->OnKey(KeyOf(Key::Enter));
                break;
        }
        Paint();
        EXPECT_EQ(screen->ActiveDialog(), nullptr);
        EXPECT_EQ(Stored(), c.stored ? "1" : "");
        // The next start opens the guide again exactly when nothing was stored.
        EXPECT_EQ(Start(), !c.stored);
        EXPECT_EQ(Guide() != nullptr, !c.stored);
    }
}

TEST_F(WelcomeGuideTest, LaysOutTheFourStepsAndFollowsThePointer) {
    WelcomeGuideModal* g = Guide();
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->HidesEditor());
    EXPECT_FLOAT_EQ(g->ContentHeight(), 431);
    EXPECT_FLOAT_EQ(g->Frame().w, 600);
    gfx::RecordingRenderer r = Paint();
    const Rect c = g->ContentRect();
    // Steps: 48 + 65 + 3 × 86 = 371 below the content top; the controls 11 below that.
    EXPECT_FLOAT_EQ(g->CheckboxRect().y, c.y + 14 + 34 + 65 + 3 * 86 + 11);
    EXPECT_FLOAT_EQ(g->OkRect().x, c.x + c.w - 20 - 96);
    for (const char* text :
         {"1. 미디어 가져오기", "2. 구간 선택", "3. 타임라인에 추가", "4. 내보내기",
          "원본 파일은 절대 변경되지 않습니다", "다시 띄우지 않기", "확인"}) {
        EXPECT_NE(r.FindText(text), nullptr) << text;
    }
    const gfx::RecordedCall* step2 = r.FindText("2. 구간 선택");
    ASSERT_NE(step2, nullptr);
    EXPECT_FLOAT_EQ(step2->rect.y, c.y + 14 + 34 + 65 + 4);

    const Pt ok = g->OkRect().Center();
    screen->OnMouse(MoveTo(ok.x, ok.y));
    EXPECT_TRUE(g->OkHovered());
    EXPECT_FALSE(g->CheckboxHovered());
    EXPECT_EQ(screen->CursorAt(ok), Cursor::Hand);
    const Pt box = g->CheckboxRect().Center();
    screen->OnMouse(MoveTo(box.x, box.y));
    EXPECT_TRUE(g->CheckboxHovered());
    EXPECT_FALSE(g->OkHovered());
    const Pt blank{c.x + c.w / 2, c.y + 5};
    EXPECT_EQ(screen->CursorAt(blank), Cursor::Arrow);
    EXPECT_FALSE(g->OnContentMouse(Down(blank.x, blank.y)));
    EXPECT_EQ(screen->ActiveDialog(), g);
}

TEST_F(WelcomeGuideTest, EnglishTexts) {
    core::SetLanguage("en");
    ASSERT_TRUE(Start());
    WelcomeGuideModal* g = Guide();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Title(), "How to use Zolvex");
    gfx::RecordingRenderer r = Paint();
    EXPECT_NE(r.FindText("Don't show this again"), nullptr);
    EXPECT_NE(r.FindText("4. Export"), nullptr);
}

}  // namespace
}  // namespace zx::ui::test
