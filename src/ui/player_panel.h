#pragma once
// PlayerWidget: the preview panel. A header with the medium's name, the play-mode and speed
// badges and the snapshot button; the picture area; a thin progress bar along the bottom edge
// that seeks when clicked or dragged; a volume overlay after wheel changes.
//
// The picture itself comes from outside: the main window places the video layer over
// PictureRect() after every paint, and whenever that layer does not cover the picture, the
// widget draws what its frame source answers, or the medium's placeholder. UI thread only.
#include <functional>
#include <string>

#include "core/editor_state.h"
#include "ui/placeholder_images.h"
#include "ui/range_bar_tiles.h"
#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

class PlayerWidget : public Widget {
  public:
    PlayerWidget(UIContext& context, const core::EditorSnapshot* doc);

    // The rectangle the picture occupies, from the last paint; empty while nothing is shown.
    Rect PictureRect() const { return picture_; }
    Rect ProgressBarRect() const { return bar_; }
    Rect SnapshotButton() const { return snapshot_; }
    bool BarHovered() const { return barHovered_; }
    bool Dragging() const { return dragging_; }
    // Shows the volume overlay as after a change made elsewhere.
    void NoteVolumeChange();
    // The video layer covers the picture this frame: no picture is asked for or drawn under it.
    void SetVideoCovers(bool covers) { videoCovers_ = covers; }

    // What the player shows: the medium and the time on it (timeline view: the current clip's
    // medium), and the title of the header.
    struct Shown {
        const core::MediaItem* media = nullptr;
        double time = 0;
        bool timeline = false;
        int clipIndex = -1;  // timeline view only
    };
    Shown WhatIsShown() const;

    // Widget operations; Layout places the header, the bar and the button.
    void Layout() override;
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    bool IsDragArea(Pt p) override;

    static constexpr float kHeaderHeight = 38;
    static constexpr double kVolumeOverlayTime = 1.1;

  private:
    bool TimelineView() const;
    bool InBarZone(Pt p) const;
    void SeekTo(float x);
    void PaintHeader(gfx::IRenderer& r, const Shown& shown);
    void PaintPicture(gfx::IRenderer& r, const Shown& shown);
    void PaintVolume(gfx::IRenderer& r);
    void PaintProgress(gfx::IRenderer& r);

    const core::EditorSnapshot* doc_;
    Rect header_{};
    Rect area_{};
    Rect picture_{};
    Rect bar_{};
    Rect snapshot_{};
    double volumeChangedAt_ = -1e9;
    bool barHovered_ = false;
    bool dragging_ = false;
    bool snapshotHovered_ = false;
    bool videoCovers_ = false;
    PlaceholderImages placeholders_;
};

// The clip of the timeline at a position: the first whose cumulative end exceeds the position
// (clamped to the timeline), or the last one at the very end. -1 without clips.
int ShownClipIndex(const core::EditorSnapshot& doc);
// The source time shown for a timeline position inside clip `index`: its start plus the offset
// into it, at most its end.
double ShownClipTime(const core::EditorSnapshot& doc, int index);

}  // namespace zx::ui
