#pragma once
// PlaybackSync: brings the playback graph in line with the editor model once per rendered
// frame, before the widgets paint. The model's play modes say what should play; the sync opens
// the wanted file, seeks, steps, runs and pauses the graph, sets rate and volume, decides
// whether the video layer shows and where it lies, and while a play mode runs it carries the
// graph's position back into the model (the playhead is then "held": the model's own clock
// tick leaves it alone). When no file can play, the playhead is left to that tick and the
// player shows preview pictures.
//
// Faults of the plain rules that are mended here:
// - a file that failed to open is not tried again while it stays the wanted file, also while
//   a play mode runs (every try would block and log);
// - when the next clip's file cannot be opened during timeline playback, the layer stays
//   hidden, the file counts as failed and playback moves on as for a clip without a file.
// - a file whose load error shows only after the graph's Open returned (the graph then closes
//   itself) counts as failed, with the same single warning, instead of being opened again.
// - while stopped, the frame shown for a position is the editor's frame at it (the first frame
//   starting at or after it less the tolerance: the frame a cut from there starts with),
//   whether the position came from a seek or a step; the editor's frame steps are made on the
//   decoded frames and the position is put on the frame reached, so a step lands on the next
//   or previous frame also at a variable frame rate or in a video that starts between frames;
// - while a play mode runs, a file is opened without waiting for its first picture, so that a
//   clip change never stalls the frame: until the next clip's file shows its own first frame,
//   the layer keeps the previous clip's last picture (HoldsPicture) and the playhead stays at
//   the clip's start (the graph reports the position it is opening at).
//
// UI thread only. The graph is owned here; the window draws the layer from LayerVisible(),
// VideoRect() and the graph's picture.
#include <cstddef>
#include <memory>
#include <string>

#include "core/editor_state.h"
#include "media/frame_times.h"
#include "playback/i_playback_graph.h"
#include "ui/widget.h"

namespace zx::platform {

// What the window knows that the sync needs, each frame.
struct PlaybackView {
    bool modalOpen = false;         // a modal is open and not closing
    bool modalFillsScreen = false;  // ... and it covers the editor
    ui::Rect modalBounds{};
    ui::Rect pictureRect{};  // the player's picture in DIPs, from the last paint
    float scale = 1;         // pixels per DIP
};

// Pixel edges of the video layer; all 0 when forgotten.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PixelRect&) const = default;
};

class PlaybackSync {
  public:
    explicit PlaybackSync(std::unique_ptr<playback::IPlaybackGraph> graph);

    void Synchronize(core::EditorState& editor, const PlaybackView& view);

    playback::IPlaybackGraph* Graph() const { return graph_.get(); }
    bool LayerVisible() const { return layerVisible_; }
    PixelRect VideoRect() const { return videoRect_; }
    int TimelineClipIndex() const { return timelineClipIndex_; }
    const std::string& FailedPath() const { return failedPath_; }
    // The layer is visible but the graph is still opening the next clip's file: the layer
    // shows the last picture it drew until the graph has one of its own.
    bool HoldsPicture() const { return holdPicture_; }
    // A file opened while stopped has not shown the frame asked for yet (its first picture,
    // or the one of a move made while it opened): the layer must not show.
    bool FirstPictureDue() const {
        return awaitFirst_ && (!graph_->Picture() || graph_->Settling());
    }

    // Set by the command line's --pos: the next open starts at the wanted position.
    bool startAtPos = false;

    static constexpr double kForgotten = -1e18;
    // How long Open may wait for the first picture: while stopped, with a start from the
    // command line, and while playing. A stopped open does not wait: the layer stays off
    // (the player shows its preview picture) until FirstPictureDue is over.
    static constexpr int kStoppedOpenWaitMs = 0;
    static constexpr int kStartOpenWaitMs = 1500;
    static constexpr int kPlayingOpenWaitMs = 0;
    // Frame steps that piled up while a step was on its way are made one by one up to this
    // many; more (a held arrow key) seek to the frame as many steps reach, found from the
    // file's frame times (FrameTimes).
    static constexpr int kMaxFrameSteps = 2;

  private:
    struct Wanted {
        const core::MediaItem* media = nullptr;
        double pos = 0;
        bool playing = false;
        double rate = 30;  // frames per second for the frame thresholds
    };
    Wanted Want(const core::EditorState& editor);
    bool OpenWanted(core::EditorState& editor, const Wanted& w, const PlaybackView& view);
    void WhilePlaying(core::EditorState& editor, const Wanted& w);
    void FollowTimeline(core::EditorState& editor);
    void WhileStopped(core::EditorState& editor, const Wanted& w);
    // Puts the model's position on the frame a step reached; false when it lies outside the
    // clip the timeline's playhead is on.
    bool PutOnFrame(core::EditorState& editor, const Wanted& w, double reached);
    void NoFile(core::EditorState& editor);
    void PlaceVideo(const PlaybackView& view);
    void SetFrameRateFrom(const core::MediaItem* m);

    std::unique_ptr<playback::IPlaybackGraph> graph_;
    media::FrameTimes frameTimes_;
    bool layerVisible_ = false;
    PixelRect videoRect_;
    int timelineClipIndex_ = -1;
    double lastSeekTarget_ = kForgotten;
    std::string failedPath_;
    bool holdPicture_ = false;
    size_t keyframesGiven_ = 0;  // keyframes of the open file handed to the graph
    bool awaitFirst_ = false;    // see FirstPictureDue
    bool stepping_ = false;
    bool nudged_ = false;  // a move of about a frame forward went by a step of the graph's      //
                           // a frame step of the model's is on its way to the screen
};

}  // namespace zx::platform
