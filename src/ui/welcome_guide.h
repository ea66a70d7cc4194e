#pragma once
// WelcomeGuideModal: the first-run guide. Four steps of the workflow and a "do not show
// again" checkbox; closing through Close (the OK button, the frame's close button, a press
// outside the frame, Enter) stores the choice through UIContext::hideWelcomeGuide when it is
// ticked. Esc retires the guide through the root without Close, so it stores nothing. UI thread
// only.
#include <string>
#include <string_view>

#include "ui/glyphs.h"
#include "ui/modal_host.h"

namespace zx::ui {

class WelcomeGuideModal : public ModalHost {
  public:
    struct Step {
        Glyph glyph;
        std::string_view title;
        std::string_view first;
        std::string_view second;  // empty: the step has one line
    };

    explicit WelcomeGuideModal(UIContext& context);

    bool HidesEditor() override { return false; }
    float ContentHeight() override;
    void PaintContent(gfx::IRenderer& r, Rect content) override;
    bool OnContentMouse(const MouseEvent& e) override;
    Cursor ContentCursor(Pt p) override;
    // Enter is the OK button.
    bool OnKey(const KeyEvent& e) override;
    void Close() override;

    bool DoNotShowAgain() const { return doNotShowAgain_; }
    bool CheckboxHovered() const { return checkboxHovered_; }
    bool OkHovered() const { return okHovered_; }
    // The checkbox and OK button in the current frame.
    Rect CheckboxRect() const;
    Rect OkRect() const;

    static constexpr float kWidth = 600;

  private:
    // Top of the line under the steps, relative to the content top.
    static float StepsBottom();

    bool doNotShowAgain_ = false;
    bool checkboxHovered_ = false;
    bool okHovered_ = false;
};

// The main window's start-up rule: shows the guide through showModal unless the stored
// "HideWelcomeGuide" setting is non-empty. Returns whether it was shown.
bool ShowWelcomeGuideIfWanted(UIContext& context);

}  // namespace zx::ui
