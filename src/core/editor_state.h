#pragma once
// The editor model: the media library, the ranges marked on each source, the single timeline,
// playheads and play mode, transport settings, project identity, the status message and the
// undo/redo history, with every operation that changes them.
//
// Threading: UI thread only. Workers never call in; their results arrive as messages that the
// main window turns into calls here.
// Ownership: EditorState owns everything by value. Callers must not keep pointers or
// references into its vectors across calls: every operation may reallocate them.
//
// Robustness: a snapshot may come from a project file with any numbers in it. The operations
// treat such values soundly rather than trusting them: a duration that is not finite or not
// positive counts as 0 (the entry is not ready), clamps send NaN to their lower bound, a range
// or clip whose bounds are not finite has length 0, playback at a speed that is not a positive
// finite number runs at 1.0, a timeline whose length overflows counts as the largest double,
// operations given a NaN time or delta do nothing, and splitting refuses to make more than
// kMaxSplitRanges ranges.
//
// Sections of this header: value types, the snapshot, EditorState (callbacks and fields,
// queries, marking, library, timeline, playhead and playback, undo, project and dialogs,
// splitting, status).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zx::core {

// One library entry.
struct MediaItem {
    int32_t id = 0;
    std::string name;  // file name with its extension
    std::string ext;   // upper-case extension without the dot, e.g. "MP4"
    double dur = 0;    // seconds; 0 until analysis has finished
    double sizeMB = 0;
    float hue = 0;     // 0 <= hue < 360
    float hue2 = 0;    // hue + 38, not wrapped
    std::string path;  // empty for the demo entries
    bool analyzing = false;
    int32_t w = 0;
    int32_t h = 0;
    float fps = 0;
    std::vector<double> keyframes;  // ascending, seconds; not stored in project files
};

// A segment marked on a source, seconds on that source.
struct Range {
    double s = 0;
    double e = 0;
};

// One timeline entry, cut from media `videoId` between s and e (seconds on the source).
struct Clip {
    int32_t id = 0;
    int32_t videoId = 0;
    double s = 0;
    double e = 0;
};

enum class PlayMode : uint8_t {
    Stopped = 0,
    PlaySource = 1,    // source position, until the end of the active media
    LoopRange = 2,     // source position inside the selected range, looping
    PlayTimeline = 3,  // timeline position, until the end of the timeline
    PlayRange = 4,     // source position, until the end of the selected range
};

// The value that undo, redo and project files work on.
struct EditorSnapshot {
    PlayMode playMode = PlayMode::Stopped;
    bool timelineView = false;
    std::vector<MediaItem> media;
    int32_t activeId = -1;
    std::map<int32_t, std::vector<Range>> ranges;  // by media id; an empty entry == no entry
    int32_t selectedRange = -1;                    // index into ranges[activeId], or -1
    double sourcePos = 0;
    double timelinePos = 0;
    double speed = 1.0;
    int32_t volume = 70;
    bool muted = false;
    std::vector<Clip> clips;
    int32_t selectedClipId = -1;
    float zoom = 1.0f;
    std::string projectName = "새 프로젝트_01";
    std::string projectPath;
    bool modified = true;
    std::string statusText;
    double statusTime = -1e9;
};

// What the importer knows about a file before it is analysed.
struct ImportRequest {
    std::string path;
    std::string name;
    std::string ext;
    double sizeMB = 0;
};

inline constexpr std::size_t kMaxUndoSteps = 50;
// Interval splitting of an absurdly long (or corrupt) duration would make millions of ranges
// and copy them into every undo step; beyond this count the split is refused.
inline constexpr std::size_t kMaxSplitRanges = 100000;

// The default clock: a monotonic clock in seconds.
double MonotonicSeconds();

// Duration usable for clamping and playback: `dur` when finite and > 0, else 0.
double UsableDuration(const MediaItem& m);
// Not analysing and with a usable duration.
bool IsReady(const MediaItem& m);
// std::clamp, except that NaN gives `lo` instead of passing through.
double ClampValue(double v, double lo, double hi);
// e - s when both are finite and e > s, else 0.
double RangeLength(const Range& r);
double ClipLength(const Clip& c);

class EditorState {
  public:
    using Clock = std::function<double()>;

    // An empty clock selects MonotonicSeconds. Tests pass their own to control statusTime.
    explicit EditorState(Clock clockFn = {});

    // --- Outgoing callbacks, empty until the owner installs them ---
    std::function<void(int mediaId)> onMediaRemoved;
    std::function<void()> onDocumentReplaced;
    std::function<void(bool saveAs)> onSaveProject;
    std::function<void()> onOpenProject;
    std::function<void()> onOpenExport;
    std::function<void()> onExportSelection;
    std::function<void(int mediaId)> onOpenSplit;

    EditorSnapshot doc;
    Clock clock;
    std::function<void()> onChanged;
    int32_t nextClipId = 100;
    int32_t nextMediaId = 10;
    bool playheadHeld = false;  // while set, Tick does not move the playhead
    // The frame steps the player has not made yet. StepFrames moves the position (the source's,
    // or the timeline's in timeline view) by the medium's average frame duration and counts the
    // frames here; the player makes the steps on the decoded frames and puts the position on
    // the frame it reached (a variable rate or a video that starts between two frames would
    // drift from it otherwise). Counts only while the position is still `to`, the one the last
    // step left, in the same view.
    struct PendingSteps {
        int frames = 0;
        double to = 0;
        bool timeline = false;
    };
    PendingSteps pendingSteps;
    std::vector<EditorSnapshot> undoStack;
    std::vector<EditorSnapshot> redoStack;
    bool undoGroupOpen = false;  // a mouse drag in progress: one undo step for all of it
    bool undoGroupPushed = false;

    // --- Queries (no side effects) ---
    const MediaItem* FindMedia(int id) const;
    MediaItem* FindMedia(int id);
    const MediaItem* ActiveMedia() const;
    // The selected range of the active media, or nullptr.
    const Range* SelectedRange() const;
    // Sum of the clip lengths, in play order.
    double TimelineLength() const;
    // Start of clip `index` on the timeline (sum of the lengths before it).
    double ClipStart(int index) const;
    int SelectedClipIndex() const;

    // --- Marking on the source ---
    void MarkIn();
    void MarkOut();
    void DeleteSelectedRange();
    void ClearRanges();
    void DragRangeStart(double t);
    void DragRangeEnd(double t);
    void MoveRange(double t);
    void DragSelect(double a, double b);
    // True when the text parsed and an active media took it.
    bool EnterRangeTime(bool isEnd, std::string_view text);
    void NudgeRange(bool isEnd, double delta);

    // --- Library ---
    void SelectMedia(int id);
    // The new media id, or -1 when the path is already in the library.
    int AddMedia(const ImportRequest& request);
    void ApplyAnalysis(int id, bool ok, double dur, int w, int h, float fps);
    void RemoveMedia(int id);
    void LoadDemo();

    // --- Timeline ---
    void AddRangesToTimeline();
    void DeleteSelectedClip();
    void MoveSelectedClip(int offset);
    void SwapClips(int i, int j);
    void TrimClip(int index, bool isEnd, double t);
    void ZoomBy(float factor);
    void ZoomToFit(float width);

    // --- Playhead and playback ---
    void SeekSource(double t);
    void SeekTimeline(double t);
    void FollowTimelinePlayback(double t);
    void StepFrames(int n);
    void JumpKeyframe(int direction);
    void TogglePlaySource();
    void ToggleLoopRange();
    void TogglePlayRange();
    void TogglePlayTimeline();
    void ShowTimelineStart();
    void Tick(double dt);

    // --- Undo and redo ---
    void PushUndo();
    void Undo();
    void Redo();

    // --- Project and dialogs ---
    void SaveProject();
    void ProjectSaved(std::string_view name, std::string_view path);
    void LoadDocument(EditorSnapshot snapshot);
    void OpenExport();
    void ExportSelection();
    void OpenSplit(int id);

    // --- Splitting (all ranges of one media replaced by a gap-free cover) ---
    void SplitEqual(int mediaId, int parts);
    void SplitInterval(int mediaId, double interval);
    void ApplySplitPoints(int mediaId, const std::vector<double>& points);

    // --- Status message: texts must already have gone through Tr ---
    void SetStatus(std::string_view text);

  private:
    void Changed();
    void CountSteps(int n, double from, double to, bool timeline);
    void Post(std::string_view korean);  // SetStatus(Tr(korean))
    void Restore(EditorSnapshot snapshot);
    std::vector<Range>* ActiveRanges();
    // Index of the selected range in the active media's list, or -1.
    int SelectedIndex() const;
    int InsertRange(std::vector<Range>& list, Range r);
    void DropEmptyActiveEntry();
    void StopRangePlayback();
    double ActiveDuration() const;  // usable duration of the active media, 0 without one
    // When the active media is analysed but too short to hold any marked range, tells the
    // user so and returns true; otherwise does nothing and returns false.
    bool PostIfTooShortToMark();
    // Edge edits of range i of the active media, kept inside its neighbours.
    void SetRangeStart(int i, double x);
    void SetRangeEnd(int i, double x);
    // The end of every edit of a range: the playhead shows the edited edge (clamped to the
    // media), playback stops, the source view shows, and the document changes.
    void ShowRangeEdit(double edge);
    double PlaybackSpeed() const;
};

}  // namespace zx::core
