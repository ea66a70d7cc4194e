#pragma once
// TransportWidget: the bar under the player. The current time and the medium's length on the
// left, the stepping and play buttons in the middle, the speed selector, the mute button and the
// volume slider on the right. Buttons call editing operations; the widget itself keeps only
// hover, press and drag state. UI thread only.
#include <array>
#include <string>

#include "core/editor_state.h"
#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

class TransportWidget : public Widget {
  public:
    // Parts as the hit test numbers them; None is 0.
    enum Part : int {
        None = 0,
        PrevKeyframe = 1,
        PrevFrame = 2,
        PlayPause = 3,
        NextFrame = 4,
        NextKeyframe = 5,
        Speed = 6,
        Mute = 7,
        VolumeSlider = 8,
    };
    static constexpr int kPartCount = 9;
    static constexpr std::array<double, 5> kSpeeds = {0.2, 0.5, 1.0, 1.5, 2.0};
    static constexpr float kSliderWidth = 86;

    TransportWidget(UIContext& context, const core::EditorSnapshot* doc);

    Part PartAt(Pt p) const;
    Rect PartRect(Part part) const { return parts_[part]; }
    Part Hovered() const { return hovered_; }
    bool DraggingVolume() const { return draggingVolume_; }

    // Widget operations; Layout places the parts.
    void Layout() override;
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    bool IsDragArea(Pt p) override;

  private:
    void Click(Part part);
    void OpenSpeedList();
    void SetVolumeFrom(float x);
    void Notify();

    const core::EditorSnapshot* doc_;
    std::array<Rect, kPartCount> parts_{};
    Part hovered_ = None;
    Part pressed_ = None;
    bool draggingVolume_ = false;
};

}  // namespace zx::ui
