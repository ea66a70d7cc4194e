#pragma once
// SplitModal: cuts one medium into N equal parts or into pieces of a fixed length. The dialog
// only chooses the arguments of EditorState::SplitEqual / SplitInterval; its preview sentence
// is built from the same planners those operations use (core/splitting.h), so it never
// promises pieces the split would not make, and it shows the split's refusal instead when
// there is nothing to cut. UI thread only.
#include <cstdint>
#include <string>

#include "ui/modal_host.h"

namespace zx::ui {

class SplitModal : public ModalHost {
  public:
    enum class Mode : uint8_t { EqualParts, TimeInterval };
    enum class Zone : uint8_t {
        None,
        EqualOption,
        IntervalOption,
        CountMinus,
        CountPlus,
        IntervalMinus,
        IntervalPlus,
        Cancel,
        Split,
    };

    // `duration` is the medium's length in seconds as the editor model holds it.
    SplitModal(UIContext& context, int mediaId, std::string name, double duration);

    bool HidesEditor() override { return false; }
    float ContentHeight() override { return kContentHeight; }
    void PaintContent(gfx::IRenderer& r, Rect content) override;
    bool OnContentMouse(const MouseEvent& e) override;
    Cursor ContentCursor(Pt p) override;

    Mode CurrentMode() const { return mode_; }
    int Count() const { return count_; }
    int Interval() const { return interval_; }
    Zone Hovered() const { return hover_; }
    // The rectangle of a zone in the current frame (empty for None).
    Rect ZoneRect(Zone z) const;
    Zone ZoneAt(Pt p) const;

    // The preview line for the current choice: the pieces the split would make, or the
    // split's refusal message.
    std::string PreviewText() const;
    // "1h 05m", "5m 00s", "33s" (unit words through the text table); rounded to whole seconds.
    static std::string UnitDuration(double seconds);

    static constexpr float kWidth = 460;
    static constexpr float kContentHeight = 244;
    static constexpr int kMinCount = 2;
    static constexpr int kMaxCount = 99;
    static constexpr int kMinInterval = 30;
    static constexpr int kMaxInterval = 3600;
    static constexpr int kIntervalStep = 30;

  private:
    void PaintOption(gfx::IRenderer& r, Zone option, Mode mode, const std::string& label);
    void PaintStepper(gfx::IRenderer& r, Zone minus, Zone plus, Mode mode,
                      const std::string& value);

    int mediaId_;
    std::string name_;
    double duration_;
    Mode mode_ = Mode::EqualParts;
    int count_ = 3;
    int interval_ = 300;
    Zone hover_ = Zone::None;
};

}  // namespace zx::ui
