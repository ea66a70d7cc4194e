#pragma once
// RangeBarWidget: the filmstrip of the active medium with its segments, and the controls that
// create, select, move, trim, nudge, type, play and export them. Every change of a segment goes
// through an EditorState operation; the bar only converts positions to times. The one direct
// write is the choice of the selected segment when a drag starts inside another segment.
//
// Layout is computed during Paint; hit tests between two paints use the last painted layout.
// A drag holds the mouse capture and keeps the editor's undo group open, so the whole drag is
// one undo step. UI thread only.
#include <array>
#include <cstdint>
#include <string>

#include "core/editor_state.h"
#include "ui/placeholder_images.h"
#include "ui/range_bar_tiles.h"
#include "ui/root_widget.h"
#include "ui/widget.h"

namespace zx::ui {

class RangeBarWidget : public Widget, public ITimeEntry {
  public:
    // In hit-test order.
    enum class Zone : uint8_t {
        None,
        CloseChip,
        StartEdge,
        EndEdge,
        Playhead,
        Strip,
        PlaySegment,
        SetStart,
        SetEnd,
        StartField,
        EndField,
        StartPlus,
        StartMinus,
        EndPlus,
        EndMinus,
        Loop,
        Remove,
        ExportNow,
        AddToTimeline,
        Count
    };
    enum class DragMode : uint8_t { None, Draw, Scrub, StartEdge, EndEdge, MoveSegment };
    enum class EntryMode : uint8_t { None, Start, End };

    // `doc` is the live snapshot of the editor published in the context; not owned.
    RangeBarWidget(UIContext& context, const core::EditorSnapshot* doc);

    // Widget operations.
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    bool OnKey(const KeyEvent& e) override;  // time entry only
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    bool IsDragArea(Pt p) override;

    // ITimeEntry: the root commits the entry before another panel sees a press.
    bool InTimeEntry() override { return entry_ != EntryMode::None; }
    void CommitTimeEntry() override;

    // Inspection (tests and the screen): the last painted layout and the interaction state.
    Zone HitZone(Pt p) const;
    Rect ZoneRect(Zone z) const { return zones_[static_cast<std::size_t>(z)]; }
    Rect StripRect() const { return strip_; }
    // t(x) over the last painted strip.
    double TimeAt(float x) const;
    // Screen x of a source time over the last painted strip.
    float XAt(double t) const;
    // The row above the strip where the active medium's keyframes are marked.
    Rect KeyframeRow() const;
    DragMode Dragging() const { return drag_; }
    EntryMode Entry() const { return entry_; }
    const std::string& EntryText() const { return entryText_; }
    bool EntryFresh() const { return entryFresh_; }

    static constexpr float kHeight = 193;
    static constexpr std::size_t kMaxEntryChars = 12;
    // Colours of the segment bars under the strip, by segment index mod 8.
    static constexpr uint32_t kSegmentColors[8] = {0xE53935, 0xFFC107, 0x43CC66, 0x29B6F6,
                                                   0xAB47BC, 0xFF7043, 0xEC407A, 0x26C6A2};
    // Keyframe marks: `ink` ticks this wide and high, this far above the strip, drawn at least
    // kKeyTickSpacing apart.
    static constexpr float kKeyTickWidth = 1;
    static constexpr float kKeyTickHeight = 4;
    static constexpr float kKeyTickGap = 3;
    static constexpr float kKeyTickSpacing = 3;
    static constexpr float kKeyTickAlpha = 0.42f;

  private:
    enum class MenuAction : uint8_t {
        ExportNow,
        AddToTimeline,
        StartHere,
        EndHere,
        PlaySegment,
        Loop,
        Remove,
        RemoveAll
    };

    void ComputeLayout(gfx::IRenderer& r);
    // The header row and the time entry (range_bar_header.cpp).
    void LayoutHeader(gfx::IRenderer& r);
    void PaintHeader(gfx::IRenderer& r);
    void PaintStrip(gfx::IRenderer& r);
    void PaintSegments(gfx::IRenderer& r);
    void PaintKeyframes(gfx::IRenderer& r);  // range_bar_keyframes.cpp
    void PaintCloseChip(gfx::IRenderer& r);

    bool StartDrag(const MouseEvent& e, Zone zone);
    void DragTo(const MouseEvent& e);
    void EndDrag();
    void RunZone(Zone z, bool shift);
    void BeginEntry(EntryMode mode);
    void OpenMenu(Pt p);
    void RunMenu(MenuAction a, double t);

    const core::MediaItem* Active() const;
    double Duration() const;
    // The active medium's segments, or null.
    const std::vector<core::Range>* Ranges() const;
    const core::Range* Selected() const;
    void Changed();

    const core::EditorSnapshot* doc_;
    PlaceholderImages placeholders_;

    Zone hover_ = Zone::None;
    Zone pressed_ = Zone::None;
    DragMode drag_ = DragMode::None;
    float dragStartX_ = 0;
    double dragStartTime_ = 0;
    double segStartAtPress_ = 0;
    bool moved_ = false;

    EntryMode entry_ = EntryMode::None;
    std::string entryText_;
    bool entryFresh_ = false;

    std::array<Rect, static_cast<std::size_t>(Zone::Count)> zones_{};
    Rect strip_{};
    Rect header_{};
    Rect title_{};
    Rect badge_{};
    Rect tilde_{};
    Rect lengthLabel_{};
    Rect lengthValue_{};
    std::array<bool, 3> compact_{};  // labelled buttons shown without their labels
    bool segmentSelected_ = false;
    bool handlesShown_ = false;
    bool mediumPresent_ = false;
    bool actionsEnabled_ = false;
};

}  // namespace zx::ui
