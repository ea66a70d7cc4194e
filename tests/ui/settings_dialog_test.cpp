// The settings dialog against the real settings store in a temporary config folder: what each
// click applies and what the settings file holds afterwards, the two-click reset, and which
// targets answer on which page.
#include "ui/settings_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/base/settings_store.h"
#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "support/test_support.h"
#include "ui/editor_screen.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using T = SettingsModal::Target;
using nlohmann::json;

class SettingsDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (old) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        core::SetLanguage("ko");
        ApplyTheme("deepblue");
        tc.ctx.readSetting = [](const std::string& n) { return app::ReadSetting(n); };
        tc.ctx.writeSetting = [](const std::string& n, const std::string& v) {
            app::WriteSetting(n, v);
        };
        tc.ctx.resetSettings = [this] {
            ++resets;
            app::ResetSettings();
            core::SetLanguage("ko");
        };
        tc.ctx.checkForUpdates = [this] { ++checks; };
        tc.ctx.openUrl = [this](const std::string& u) { urls.push_back(u); };
    }
    void TearDown() override {
        core::SetLanguage("ko");
        ApplyTheme("deepblue");
        if (had_) {
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    std::unique_ptr<SettingsModal> Open() {
        auto m = std::make_unique<SettingsModal>(tc.ctx);
        m->bounds = {0, 0, 1240, 784};
        Paint(*m);
        return m;
    }
    // Paints (placing the targets of the shown page) and returns the recording.
    gfx::RecordingRenderer Paint(SettingsModal& m) {
        gfx::RecordingRenderer r;
        tc.clock += 1;  // past the fade
        m.Paint(r);
        return r;
    }
    bool Click(SettingsModal& m, T t) {
        const Pt c = m.TargetRect(t).Center();
        const bool consumed = m.OnContentMouse(Down(c.x, c.y));
        Paint(m);
        return consumed;
    }
    // The settings file as the store left it; an empty object when there is none.
    json File() {
        if (!zx::test::FileExists(app::SettingsFilePath())) return json::object();
        return json::parse(zx::test::ReadFile(app::SettingsFilePath()));
    }

    zx::test::TempDir dir_;
    std::string saved_;
    bool had_ = false;
    TestContext tc;
    int resets = 0;
    int checks = 0;
    std::vector<std::string> urls;
};

TEST_F(SettingsDialog, EveryClickIsAppliedAndStoredAtOnce) {
    auto m = Open();
    EXPECT_EQ(m->Title(), "환경설정");
    EXPECT_FLOAT_EQ(m->Frame().h, 452);
    EXPECT_FALSE(m->HidesEditor());
    const std::string darkAccent = [] {
        ApplyTheme("dark");
        const Color c = Pal().accent;
        ApplyTheme("deepblue");
        return std::to_string(c.r) + std::to_string(c.g) + std::to_string(c.b);
    }();

    struct Step {
        T target;
        json file;  // the whole settings file after the click
        const char* language;
        bool autoCheck;
        const char* theme;
    };
    const Step steps[] = {
        {T::English, {{"Language", "en"}}, "en", true, "deepblue"},
        {T::English, {{"Language", "en"}}, "en", true, "deepblue"},  // again: stored again
        {T::Korean, {{"Language", "ko"}}, "ko", true, "deepblue"},
        {T::AutoCheck, {{"Language", "ko"}, {"AutoCheckUpdates", "0"}}, "ko", false, "deepblue"},
        {T::AutoCheck, {{"Language", "ko"}, {"AutoCheckUpdates", "1"}}, "ko", true, "deepblue"},
        {T::Tab1, {{"Language", "ko"}, {"AutoCheckUpdates", "1"}}, "ko", true, "deepblue"},
        {T::Card0,
         {{"Language", "ko"}, {"AutoCheckUpdates", "1"}, {"Theme", "dark"}},
         "ko",
         true,
         "dark"},
        {T::Card3,
         {{"Language", "ko"}, {"AutoCheckUpdates", "1"}, {"Theme", "light"}},
         "ko",
         true,
         "light"},
        {T::Card1,
         {{"Language", "ko"}, {"AutoCheckUpdates", "1"}, {"Theme", "photoshop"}},
         "ko",
         true,
         "photoshop"},
        {T::Card0,
         {{"Language", "ko"}, {"AutoCheckUpdates", "1"}, {"Theme", "dark"}},
         "ko",
         true,
         "dark"},
    };
    int step = 0;
    for (const Step& s : steps) {
        const int before = tc.invalidations;
        EXPECT_TRUE(Click(*m, s.target)) << step;
        EXPECT_GT(tc.invalidations, before) << step;
        EXPECT_EQ(File(), s.file) << step;
        EXPECT_EQ(core::uiLanguage(), s.language) << step;
        EXPECT_EQ(m->Language(), s.language) << step;
        EXPECT_EQ(m->AutoCheck(), s.autoCheck) << step;
        EXPECT_EQ(m->Theme(), s.theme) << step;
        ++step;
    }
    // The dark palette is the one in effect, not only the stored key.
    const Color c = Pal().accent;
    EXPECT_EQ(std::to_string(c.r) + std::to_string(c.g) + std::to_string(c.b), darkAccent);
    EXPECT_EQ(m->SelectedTab(), 1);
    EXPECT_EQ(checks, 0);
}

TEST_F(SettingsDialog, ShowsTheAutomaticCheckOnUnlessTheStoredValueIsExactlyZero) {
    struct Case {
        const char* stored;  // nullptr: absent
        bool shown;
    };
    const Case cases[] = {{nullptr, true}, {"", true},     {"1", true},
                          {"no", true},    {"true", true}, {"0", false}};
    for (const Case& c : cases) {
        app::ResetSettings();
        if (c.stored) {
            ASSERT_TRUE(app::WriteSetting("AutoCheckUpdates", c.stored));
        }
        auto m = Open();
        EXPECT_EQ(m->AutoCheck(), c.shown) << (c.stored ? c.stored : "absent");
        // Toggling from what is shown stores the opposite.
        Click(*m, T::AutoCheck);
        EXPECT_EQ(app::ReadSetting("AutoCheckUpdates"), c.shown ? "0" : "1");
    }
    // Without a settings reader the defaults are shown.
    tc.ctx.readSetting = nullptr;
    ASSERT_TRUE(app::WriteSetting("Theme", "dark"));
    auto m = Open();
    EXPECT_TRUE(m->AutoCheck());
    EXPECT_EQ(m->Theme(), "deepblue");
}

TEST_F(SettingsDialog, ResetNeedsASecondClickAndRestoresTheDefaults) {
    ASSERT_TRUE(app::WriteSetting("HideWelcomeGuide", "1"));
    ASSERT_TRUE(app::WriteSetting("LastExportDir", "/home/u/clips"));
    core::EditorState editor([this] { return tc.clock; });
    tc.ctx.editor = &editor;
    auto m = Open();
    Click(*m, T::English);
    Click(*m, T::AutoCheck);
    Click(*m, T::Tab1);
    Click(*m, T::Card0);
    Click(*m, T::Tab0);
    const json before = File();
    ASSERT_EQ(before.size(), 5u);

    // A first click only arms; any other click disarms.
    EXPECT_TRUE(Click(*m, T::Reset));
    EXPECT_TRUE(m->ResetArmed());
    EXPECT_EQ(File(), before);
    EXPECT_NE(Paint(*m).FindText("Really reset all settings?"), nullptr);
    Click(*m, T::Tab0);
    EXPECT_FALSE(m->ResetArmed());
    EXPECT_NE(Paint(*m).FindText("Reset all settings"), nullptr);
    Click(*m, T::Reset);
    EXPECT_EQ(resets, 0);

    Click(*m, T::Reset);
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(m->ResetArmed());
    EXPECT_FALSE(zx::test::FileExists(app::SettingsFilePath()));
    EXPECT_EQ(m->Language(), "ko");
    EXPECT_EQ(m->Title(), "환경설정");  // it was "Preferences" after the switch above
    EXPECT_TRUE(m->AutoCheck());
    EXPECT_EQ(m->Theme(), "deepblue");
    const Color accent = Pal().accent;
    ApplyTheme("deepblue");
    EXPECT_FLOAT_EQ(accent.r, Pal().accent.r);
    EXPECT_FLOAT_EQ(accent.b, Pal().accent.b);
    EXPECT_EQ(editor.doc.statusText, "모든 설정을 기본값으로 되돌렸습니다");
    EXPECT_NE(Paint(*m).FindText("한국어"), nullptr);

    // Without a reset service the confirmed click changes nothing.
    tc.ctx.resetSettings = nullptr;
    Click(*m, T::English);
    Click(*m, T::Reset);
    Click(*m, T::Reset);
    EXPECT_EQ(File(), json({{"Language", "en"}}));
    EXPECT_EQ(m->Language(), "en");
    tc.ctx.editor = nullptr;
}

TEST_F(SettingsDialog, SwitchingToEnglishRelabelsTheOpenDialogAndItsTitleButNotCardNames) {
    auto m = Open();
    Click(*m, T::English);
    auto r = Paint(*m);
    for (const char* text : {"General", "Main window", "About", "Check for updates", "Korean",
                             "Updates", "Check for updates automatically"}) {
        EXPECT_NE(r.FindText(text), nullptr) << text;
    }
    EXPECT_EQ(r.FindText("일반"), nullptr);
    EXPECT_EQ(m->Title(), "Preferences");
    EXPECT_NE(r.FindText("Preferences"), nullptr);  // the header is painted in it too
    EXPECT_EQ(r.FindText("환경설정"), nullptr);
    Click(*m, T::Tab1);
    auto cards = Paint(*m);
    for (const char* name : {"다크", "포토샵 그레이", "딥 블루 (기본)", "라이트"}) {
        EXPECT_NE(cards.FindText(name), nullptr) << name;
    }
    EXPECT_NE(cards.FindText("Applied as soon as you click."), nullptr);
    // And back: the title follows each switch.
    Click(*m, T::Tab0);
    Click(*m, T::Korean);
    EXPECT_EQ(m->Title(), "환경설정");
    // The next dialog opens in the language chosen last.
    EXPECT_EQ(Open()->Title(), "환경설정");
}

TEST_F(SettingsDialog, OnlyTheShownPageAnswersAndGapsDoNothing) {
    auto m = Open();
    // The About page's website button position while the General page is shown.
    Click(*m, T::Tab2);
    const Pt web = m->TargetRect(T::Website).Center();
    EXPECT_EQ(m->ContentCursor(web), Cursor::Hand);
    EXPECT_EQ(m->ContentTooltip(web), std::string(core::kProductWebAddress) + " 열기");
    Click(*m, T::Website);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], "https://" + std::string(core::kProductWebAddress));
    Click(*m, T::Tab0);
    EXPECT_EQ(m->TargetAt(web), T::None);
    EXPECT_EQ(m->ContentCursor(web), Cursor::Arrow);
    EXPECT_EQ(m->ContentTooltip(web), "");
    EXPECT_FALSE(m->OnContentMouse(Down(web.x, web.y)));
    EXPECT_EQ(urls.size(), 1u);

    // Between two theme cards (the 12-DIP gap) nothing is hit and nothing is stored.
    Click(*m, T::Tab1);
    const Rect c0 = m->TargetRect(T::Card0);
    const Rect c1 = m->TargetRect(T::Card1);
    EXPECT_FLOAT_EQ(c1.x - c0.Right(), 12);
    const Pt gap{c0.Right() + 6, c0.y + 20};
    const int before = tc.invalidations;
    EXPECT_FALSE(m->OnContentMouse(Down(gap.x, gap.y)));
    EXPECT_EQ(tc.invalidations, before);
    EXPECT_FALSE(zx::test::FileExists(app::SettingsFilePath()));
    // Right edge outside, left edge inside.
    EXPECT_EQ(m->TargetAt({c0.Right(), c0.y + 1}), T::None);
    EXPECT_EQ(m->TargetAt({c1.x, c1.y}), T::Card1);

    // The check-now button is on every page, with its tooltip; other events change nothing.
    const Pt check = m->TargetRect(T::CheckUpdates).Center();
    EXPECT_EQ(m->ContentTooltip(check), "새 버전이 있는지 지금 확인");
    EXPECT_FALSE(m->OnContentMouse(Up(check.x, check.y)));
    EXPECT_FALSE(m->OnContentMouse(Mouse(MouseEventType::LeftDoubleClick, check.x, check.y)));
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(m->OnContentMouse(Down(check.x, check.y)));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(m->SelectedTab(), 1);
    EXPECT_EQ(m->ContentTooltip(m->TargetRect(T::Card0).Center()), "");
}

TEST_F(SettingsDialog, HoverFollowsThePointerAndMarksTheControls) {
    auto m = Open();
    const Pt toggle = m->TargetRect(T::AutoCheck).Center();
    const int before = tc.invalidations;
    EXPECT_TRUE(m->OnContentMouse(MoveTo(toggle.x, toggle.y)));
    EXPECT_EQ(m->Hovered(), T::AutoCheck);
    EXPECT_EQ(tc.invalidations, before + 1);
    m->OnContentMouse(MoveTo(toggle.x + 1, toggle.y));
    EXPECT_EQ(tc.invalidations, before + 1);  // same target: no repaint asked
    // The hovered toggle that is on uses accentHover; its knob sits at the right end.
    auto r = Paint(*m);
    const Rect t = m->TargetRect(T::AutoCheck);
    std::vector<const gfx::RecordedCall*> parts;
    for (const gfx::RecordedCall* c : r.All(gfx::RecordedOp::FillRoundRect)) {
        if (c->rect.y >= t.y && c->rect.Bottom() <= t.Bottom()) parts.push_back(c);
    }
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_FLOAT_EQ(parts[0]->fill.color.r, Pal().accentHover.r);
    EXPECT_FLOAT_EQ(parts[1]->rect.x, t.Right() - 2 - 18);
    // Leave keeps the hover.
    m->OnContentMouse(Mouse(MouseEventType::Leave, 0, 0));
    EXPECT_EQ(m->Hovered(), T::AutoCheck);
}

TEST_F(SettingsDialog, MarksTheChosenCardAndLanguageAndTranslatesTheWebsiteTooltip) {
    ASSERT_TRUE(app::WriteSetting("Theme", "photoshop"));
    auto m = Open();
    // Radio rows: the chosen one has the accent ring and the inner dot (three discs).
    auto general = Paint(*m);
    const Rect korean = m->TargetRect(T::Korean);
    int accentDiscs = 0;
    for (const gfx::RecordedCall* c : general.All(gfx::RecordedOp::FillEllipse)) {
        const bool onKorean = c->a.y == korean.y + korean.h / 2;
        if (c->fill.color.r == Pal().accent.r && c->fill.color.b == Pal().accent.b) {
            EXPECT_TRUE(onKorean);
            ++accentDiscs;
        }
    }
    EXPECT_EQ(accentDiscs, 2);

    Click(*m, T::Tab1);
    auto r = Paint(*m);
    // One card outline is the 2-DIP accent stroke, on the stored theme's card.
    int wide = 0;
    for (const gfx::RecordedCall* c : r.All(gfx::RecordedOp::StrokeRect)) {
        if (c->width == 2) {
            ++wide;
            EXPECT_FLOAT_EQ(c->rect.x, m->TargetRect(T::Card1).x + 0.5f);
            EXPECT_FLOAT_EQ(c->fill.color.r, Pal().accent.r);
        }
    }
    EXPECT_EQ(wide, 1);
    const gfx::RecordedCall* chosen = r.FindText("포토샵 그레이");
    const gfx::RecordedCall* other = r.FindText("다크");
    ASSERT_TRUE(chosen && other);
    EXPECT_FLOAT_EQ(chosen->color.r, Pal().text.r);
    EXPECT_FLOAT_EQ(other->color.r, Pal().textSecondary.r);

    Click(*m, T::Tab0);
    Click(*m, T::English);
    Click(*m, T::Tab2);
    EXPECT_EQ(m->ContentTooltip(m->TargetRect(T::Website).Center()),
              "Open " + std::string(core::kProductWebAddress));
    EXPECT_EQ(m->ContentTooltip(m->TargetRect(T::CheckUpdates).Center()),
              "Check now for a new version");
}

TEST_F(SettingsDialog, TheEditorScreenOpensItFromItsHook) {
    EditorScreen screen(tc.ctx);
    ASSERT_TRUE(screen.openSettings);
    screen.openSettings();
    auto* dialog = dynamic_cast<SettingsModal*>(screen.ActiveModal());
    ASSERT_NE(dialog, nullptr);
    screen.bounds = {0, 0, 1240, 784};
    screen.Layout();
    gfx::RecordingRenderer r;
    tc.clock += 1;
    screen.Paint(r);
    // A click through the root is stored; Esc closes and keeps it.
    const Pt toggle = dialog->TargetRect(T::AutoCheck).Center();
    screen.OnMouse(Down(toggle.x, toggle.y));
    screen.OnMouse(Up(toggle.x, toggle.y));
    EXPECT_EQ(File(), json({{"AutoCheckUpdates", "0"}}));
    screen.OnKey(KeyOf(Key::Escape));
    EXPECT_EQ(screen.ActiveModal(), nullptr);
    EXPECT_EQ(File(), json({{"AutoCheckUpdates", "0"}}));
}

}  // namespace
}  // namespace zx::ui::test
