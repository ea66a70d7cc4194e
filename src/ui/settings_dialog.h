#pragma once
// SettingsModal: the preferences dialog. A navigation column (General, Main window, About and
// a check-for-updates button) and the page of the selected tab. Every choice takes effect and
// is stored the moment it is clicked; closing the dialog keeps everything, so there is nothing
// to confirm or cancel. The dialog holds no state that outlives it: the next one reads the UI
// language and the stored settings afresh. UI thread only.
#include <array>
#include <cstdint>
#include <string>

#include "ui/modal_host.h"

namespace zx::ui {

class SettingsModal : public ModalHost {
  public:
    // The things the pointer can be over, in hit-test order.
    enum class Target : uint8_t {
        None = 0,
        Tab0,
        Tab1,
        Tab2,
        CheckUpdates,
        Korean,
        English,
        AutoCheck,
        Card0,
        Card1,
        Card2,
        Card3,
        Website,
        Reset,  // "reset all settings": the first click arms it, the second resets
        Count
    };

    // Reads the UI language and the "AutoCheckUpdates" and "Theme" settings.
    explicit SettingsModal(UIContext& context);

    // ModalHost
    bool HidesEditor() override { return false; }
    float ContentHeight() override { return 400; }
    void PaintContent(gfx::IRenderer& r, Rect content) override;
    bool OnContentMouse(const MouseEvent& e) override;
    Cursor ContentCursor(Pt p) override;
    std::string ContentTooltip(Pt p) override;

    // The state the dialog shows.
    int SelectedTab() const { return tab_; }
    const std::string& Language() const { return language_; }
    bool AutoCheck() const { return autoCheck_; }
    const std::string& Theme() const { return theme_; }
    bool ResetArmed() const { return resetArmed_; }
    Target Hovered() const { return hover_; }

    // A target's rectangle as placed by the last paint (empty when it is not shown).
    Rect TargetRect(Target t) const { return rects_[static_cast<std::size_t>(t)]; }
    // The first target containing the point, None when there is none.
    Target TargetAt(Pt p) const;

    // The address the website button opens.
    static std::string WebPageUrl();

  private:
    void PaintNavigation(gfx::IRenderer& r, Rect b);
    void PaintGeneral(gfx::IRenderer& r, Rect p);
    void PaintMainWindow(gfx::IRenderer& r, Rect p);
    void PaintAbout(gfx::IRenderer& r, Rect p);
    void PaintButton(gfx::IRenderer& r, Target t, Rect rect, std::string_view label);
    void PaintRadioRow(gfx::IRenderer& r, Target t, Rect row, std::string_view label,
                       bool selected);
    void PaintToggle(gfx::IRenderer& r, Rect t);
    void Place(Target t, Rect rect) { rects_[static_cast<std::size_t>(t)] = rect; }
    void Activate(Target t);
    void ChooseLanguage(const char* code);
    void ChooseTheme(int card);
    void Reset();

    int tab_ = 0;
    Target hover_ = Target::None;
    std::string language_;
    bool autoCheck_ = true;
    std::string theme_;
    bool resetArmed_ = false;
    std::array<Rect, static_cast<std::size_t>(Target::Count)> rects_{};
};

}  // namespace zx::ui
