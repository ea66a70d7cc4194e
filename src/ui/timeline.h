#pragma once
// TimelineWidget: the single timeline. Clips laid out left to right at zoom × 6.2 DIPs per
// second (at least 30 DIPs each), a ruler, the playhead with its position bubble, a toolbar
// (preview, go to start, position, clip count, move and delete, zoom, fit) and a bottom bar
// with the help line and the export button. Clips are selected by clicking, reordered by
// dragging and trimmed by dragging the selected clip's edges.
//
// Every change of the clips goes through an EditorState operation; only selectedClipId and,
// on a plain click on a clip, the playhead fields are written directly (each followed by
// onChanged). Layout is computed during Paint; hit tests use the last painted layout. A drag
// holds the mouse capture and the editor's undo group, so it is one undo step.
//
// Painting cost grows with the visible clips only: clips, cells and ruler ticks outside the
// track are skipped, and the per-clip layout lives in a buffer that is reused between frames.
// UI thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "ui/placeholder_images.h"
#include "ui/range_bar_tiles.h"
#include "ui/widget.h"

namespace zx::ui {

class TimelineWidget : public Widget {
  public:
    // Controls in hit-test order (the delete chip first: it lies over a clip).
    enum class Zone : uint8_t {
        None,
        DeleteChip,
        Preview,
        GoToStart,
        MoveEarlier,
        MoveLater,
        DeleteButton,
        ZoomOut,
        ZoomIn,
        Fit,
        Export,
        Count
    };
    enum class DragMode : uint8_t { None, Scrub, Move, TrimStart, TrimEnd };

    // `doc` is the live snapshot of the editor published in the context; not owned.
    TimelineWidget(UIContext& context, const core::EditorSnapshot* doc);

    // Widget operations.
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    bool IsDragArea(Pt p) override;

    // Inspection (tests): the last painted layout and the interaction state.
    Zone HitZone(Pt p) const;
    Rect ZoneRect(Zone z) const { return zones_[static_cast<std::size_t>(z)]; }
    Rect TrackRect() const { return track_; }
    // Screen rectangle of clip i at the last paint (without a drag offset).
    Rect ClipRect(int i) const;
    // The clip under a screen point at the last paint, or -1.
    int ClipAt(Pt p) const;
    // Timeline time under a screen x, and the screen x of a timeline time.
    double TimeAtX(float x) const;
    float XAtTime(double t) const;
    float Scroll() const { return scroll_; }
    DragMode Dragging() const { return drag_; }
    int DragIndex() const { return dragIndex_; }
    float DragOffset() const { return dragOffset_; }
    bool BubbleVisible() const { return bubbleShown_; }
    // Clips drawn at the last paint (the ones that intersect the track).
    int PaintedClipCount() const { return paintedClips_; }

    // The ruler: tick step in seconds for a scale, and the label of a tick.
    static double TickStep(double pps);
    static std::string RulerLabel(double seconds);

    static constexpr float kHeight = 210;
    static constexpr float kPixelsPerSecond = 6.2f;  // at zoom 1
    static constexpr float kMinClipWidth = 30;
    static constexpr float kClipGap = 6;
    static constexpr float kLeadIn = 16;
    static constexpr float kTrimZone = 13;
    static constexpr double kBubbleLife = 1.2;
    static constexpr std::size_t kPlaceholderCapacity = 256;

  private:
    enum class MenuAction : uint8_t {
        Seek,
        PlayFromHere,
        MoveForward,
        MoveBackward,
        Delete,
        Deselect,
        Fit,
        ZoomIn,
        ZoomOut
    };

    // Per-clip layout in content offsets (the screen x is track.x + offset − scroll).
    struct ClipBox {
        float offset = 0;
        float width = 0;
        double start = 0;  // on the timeline
        double length = 0;
    };

    float Pps() const;
    float ClipWidth(const core::Clip& c) const;
    void ComputeLayout(gfx::IRenderer& r);
    void PaintToolbar(gfx::IRenderer& r);
    void PaintTrack(gfx::IRenderer& r);
    void PaintClip(gfx::IRenderer& r, int index, float shift);
    void PaintRuler(gfx::IRenderer& r);
    void PaintPlayhead(gfx::IRenderer& r);
    void PaintBubble(gfx::IRenderer& r);
    void PaintBottomBar(gfx::IRenderer& r);

    void StartDrag(const MouseEvent& e);
    void DragTo(const MouseEvent& e);
    void EndDrag();
    void RunZone(Zone z);
    void OpenMenu(Pt p);
    void RunMenu(MenuAction a, double t, float trackWidth);
    void SelectClip(int32_t id);
    void Changed();
    int SelectedIndex() const;

    const core::EditorSnapshot* doc_;
    // Every visible cell has a colour of its own (its point in the medium), so the set holds
    // a track's worth of cells.
    PlaceholderImages placeholders_{kPlaceholderCapacity};

    float scroll_ = 0;
    float contentWidth_ = 0;
    bool positionSeen_ = false;
    double lastPos_ = 0;
    double posChangedAt_ = -1e9;
    bool bubbleShown_ = false;

    Zone hover_ = Zone::None;
    Zone pressed_ = Zone::None;
    DragMode drag_ = DragMode::None;
    int dragIndex_ = -1;
    float anchorX_ = 0;
    bool moved_ = false;
    float dragOffset_ = 0;
    double startAtPress_ = 0;
    double endAtPress_ = 0;

    std::array<Rect, static_cast<std::size_t>(Zone::Count)> zones_{};
    Rect toolbar_{};
    Rect track_{};
    Rect bottomBar_{};
    Rect positionText_{};
    Rect badge_{};
    Rect help_{};
    std::vector<ClipBox> boxes_;  // reused between paints
    int paintedClips_ = 0;
};

}  // namespace zx::ui
