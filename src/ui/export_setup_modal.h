#pragma once
// ExportSetupModal: the dialog in which the user chooses how the prepared segments are
// exported: fast or convert mode and the convert options, the output name and folder, joining,
// chapters, audio extraction or removal and smart cut. It edits the editor screen's one
// ExportSettings in place (the settings outlive the dialog, so every change stays when it
// closes) and shows live the output names and the size estimate the planner derives from them.
//
// The keyframe and codec analysis of the items arrives later (DeliverAnalysis); until then
// the codec texts read "checking" and the smart cut row is hidden. Start hands the settings to
// the context's startExport, which replaces this dialog with the progress dialog when the
// export starts. UI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_planning.h"
#include "export/export_settings.h"
#include "ui/modal_host.h"
#include "ui/popup_list.h"
#include "ui/text_input.h"

namespace zx::ui {

class ExportSetupModal : public ModalHost, public ITextInput {
  public:
    // The hit zones, in hit-test order; the values are those the hovered and pressed fields
    // hold.
    enum class Part : uint8_t {
        None = 0,
        FastModeCard = 1,
        ConvertModeCard = 2,
        VideoCodecSelect = 3,
        AudioCodecSelect = 4,
        QualitySelect = 5,
        FrameRateSelect = 6,
        ResolutionSelect = 7,
        SpeedSelect = 8,
        PresetSelect = 9,
        NameField = 10,
        KeepNameCheck = 11,
        ChangeFolderButton = 12,
        OpenFolderButton = 13,
        SourceFolderCheck = 14,
        MergeCheck = 15,
        ChaptersCheck = 16,
        ExtractMp3Check = 17,
        RemoveAudioCheck = 18,
        SmartCutCheck = 19,
        CancelButton = 20,
        StartButton = 21,
        Count
    };

    // Adjusts mode, merge and removeAudio of `settings` to the items once (the construction
    // rules); `settings` must outlive the dialog.
    ExportSetupModal(UIContext& context, core::ExportSettings& settings,
                     std::vector<core::ExportItem> items);
    ~ExportSetupModal() override;

    // ModalHost
    bool HasMinimizeButton() override { return true; }
    float ContentHeight() override;
    void PaintContent(gfx::IRenderer& r, Rect content) override;
    bool OnContentMouse(const MouseEvent& e) override;
    Cursor ContentCursor(Pt p) override;
    bool IsFrameDragArea(Pt p) override;
    bool OnKey(const KeyEvent& e) override;

    // ITextInput: the name field while it is being edited.
    bool TextInputActive() override { return editing_; }
    Rect TextInputRect() override { return PartRect(Part::NameField); }
    void SetComposition(std::string_view text, int cursor) override;

    // Opens the dropdown of a select zone under `field`.
    void OpenSelect(Part part, Rect field);
    // The analysis of the items: one entry per item in each list.
    void DeliverAnalysis(std::vector<std::uint8_t> onKeyframe,
                         std::vector<std::string> videoCodecNames,
                         std::vector<std::string> audioCodecNames);

    // ---- what the dialog shows (also for tests) ----
    const core::ExportSettings& Settings() const { return settings_; }
    const std::vector<core::ExportItem>& Items() const { return items_; }
    bool Compatible() const { return compatible_; }
    const std::string& Blocker() const { return blocker_; }
    bool AllAudio() const { return allAudio_; }
    bool Mixed() const { return mixed_; }
    bool AutoSwitched() const { return autoSwitched_; }
    bool AnalysisReady() const { return analysisReady_; }
    const std::vector<std::uint8_t>& OnKeyframe() const { return onKeyframe_; }
    const std::vector<std::string>& VideoCodecNames() const { return videoCodecNames_; }
    const std::vector<std::string>& AudioCodecNames() const { return audioCodecNames_; }
    bool Editing() const { return editing_; }
    const std::string& EditBuffer() const { return buffer_; }
    const std::string& Composition() const { return composition_; }
    Part Hovered() const { return hovered_; }
    Part Pressed() const { return pressed_; }
    // The open dropdown (null when none is open) and the select zone it belongs to.
    PopupList* Dropdown() const { return dropdown_.get(); }
    Part DropdownPart() const { return dropdownPart_; }

    // A zone's rectangle as placed by the last paint (empty when the zone is not shown).
    Rect PartRect(Part p) const { return rects_[static_cast<std::size_t>(p)]; }
    // The first zone whose rectangle holds the point, None when there is none.
    Part PartAt(Pt p) const;
    // Whether a zone reacts to clicks now (a disabled control is drawn dimmed and ignores them).
    bool PartEnabled(Part p) const;
    // Whether the smart cut row is shown: fast mode, analysis in, and some segment off a
    // keyframe in H.264 or H.265 (the codecs the job can smart-cut).
    bool ShowsSmartCut() const;
    // Whether every output the settings name now is an MP3 file (an extraction makes nothing).
    bool OutputsAreMp3() const;
    // Whether the notice box above the options is shown.
    bool ShowsNotice() const;

    static constexpr float kWidth = 560;
    // Bytes the name buffer may reach before typed characters are refused.
    static constexpr std::size_t kMaxNameBytes = 120;

  private:
    // Painting (export_setup_modal_paint.cpp).
    float PaintModeCards(gfx::IRenderer& r, float x0, float y, float w);
    float PaintNotice(gfx::IRenderer& r, float x0, float y, float w);
    float PaintFastInfo(gfx::IRenderer& r, float x0, float y, float w);
    float PaintConvertGrid(gfx::IRenderer& r, float x0, float y, float w);
    float PaintSaveOptions(gfx::IRenderer& r, float x0, float y, float w);
    float PaintOptions(gfx::IRenderer& r, float x0, float y, float w);
    void PaintButtons(gfx::IRenderer& r, float x0, float y, float w);
    void PaintNameField(gfx::IRenderer& r, Rect field);
    // The label may run past the zone up to `labelRight` (a longer translation stays readable);
    // the zone itself keeps the row's size.
    void PaintCheck(gfx::IRenderer& r, Part part, Rect row, std::string_view label, bool checked,
                    float labelRight);
    void PaintSelect(gfx::IRenderer& r, Part part, Rect cell, std::string_view label,
                     std::string_view value);
    void PaintButton(gfx::IRenderer& r, Part part, Rect rect, std::string_view label);
    void Place(Part p, Rect r) { rects_[static_cast<std::size_t>(p)] = r; }

    // Input (export_setup_modal.cpp).
    void Act(Part p);
    void ChooseFast();
    void ChangeFolder();
    void OpenFolder();
    void Start();
    void BeginEdit();
    void CommitEdit();
    void TypeChar(std::uint32_t ch);
    void Backspace();
    void Pick(Part part, int index);
    void Status(std::string_view korean);

    core::ExportSettings& settings_;
    std::vector<core::ExportItem> items_;
    bool compatible_ = true;
    std::string blocker_;
    bool allAudio_ = false;
    bool mixed_ = false;
    bool autoSwitched_ = false;

    bool analysisReady_ = false;
    std::vector<std::uint8_t> onKeyframe_;
    std::vector<std::string> videoCodecNames_;
    std::vector<std::string> audioCodecNames_;

    bool editing_ = false;
    std::string buffer_;
    std::string composition_;
    int compositionCursor_ = 0;

    std::unique_ptr<PopupList> dropdown_;
    Part dropdownPart_ = Part::None;
    bool dropdownClosing_ = false;

    Part hovered_ = Part::None;
    Part pressed_ = Part::None;
    std::array<Rect, static_cast<std::size_t>(Part::Count)> rects_{};
};

}  // namespace zx::ui
