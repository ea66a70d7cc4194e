// EditorState, part 1: construction, queries, the status message, undo and redo, the library,
// and the project and dialog requests. Marking lives in editor_state_ranges.cpp, the timeline
// and playback in editor_state_playback.cpp, splitting in splitting.cpp.
#include "core/editor_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/demo_library.h"
#include "core/hash64.h"
#include "core/text_table.h"

namespace zx::core {

namespace {

// Ids are handed out until the type runs out; a project file may already carry the largest
// id, and wrapping into negative ids would collide with the "none" value -1.
int32_t TakeId(int32_t& counter) {
    const int32_t id = counter;
    if (counter < std::numeric_limits<int32_t>::max()) ++counter;
    return id;
}

// Gives the id counter a value past the largest id in a loaded document without ever lowering it:
// counter 10 with largest id 42 gives 43, counter 100 with largest id 7 stays 100. The sum is made
// in 64 bits because largestId may already be the int32 maximum.
int32_t NextAfter(int32_t counter, int64_t largestId) {
    const int64_t next = std::min<int64_t>(largestId + 1, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::max<int64_t>(counter, next));
}

}  // namespace

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double UsableDuration(const MediaItem& m) {
    return (std::isfinite(m.dur) && m.dur > 0) ? m.dur : 0.0;
}

bool IsReady(const MediaItem& m) {
    return !m.analyzing && UsableDuration(m) > 0;
}

double ClampValue(double v, double lo, double hi) {
    // The negated test is deliberate: v >= lo is false for NaN, so NaN leaves here with lo.
    // Written as v < lo it would fall through both tests and be returned unchanged.
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return v;
}

double RangeLength(const Range& r) {
    const double len = r.e - r.s;
    return (std::isfinite(r.s) && std::isfinite(r.e) && len > 0) ? len : 0.0;
}

double ClipLength(const Clip& c) {
    return RangeLength(Range{c.s, c.e});
}

EditorState::EditorState(Clock clockFn) : clock(clockFn ? std::move(clockFn) : MonotonicSeconds) {}

// ---------------------------------------------------------------------------------------------
// Queries

const MediaItem* EditorState::FindMedia(int id) const {
    for (const MediaItem& m : doc.media) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

MediaItem* EditorState::FindMedia(int id) {
    // Shares the search loop with the const overload. Casting the const away is legal because this
    // overload runs only on a non-const EditorState.
    return const_cast<MediaItem*>(std::as_const(*this).FindMedia(id));
}

const MediaItem* EditorState::ActiveMedia() const {
    return FindMedia(doc.activeId);
}

double EditorState::ActiveDuration() const {
    const MediaItem* m = ActiveMedia();
    return m ? UsableDuration(*m) : 0.0;
}

int EditorState::SelectedIndex() const {
    auto it = doc.ranges.find(doc.activeId);
    // The stored index is checked on each use because LoadDocument takes selectedRange from the
    // snapshot as it is, so it may be negative, past the end of the list, or belong to media
    // without an entry in ranges.
    if (it == doc.ranges.end() || doc.selectedRange < 0) return -1;
    if (static_cast<std::size_t>(doc.selectedRange) >= it->second.size()) return -1;
    return doc.selectedRange;
}

const Range* EditorState::SelectedRange() const {
    const int i = SelectedIndex();
    // at() cannot throw here: an index of 0 or more means SelectedIndex has just found the active
    // entry and checked the bounds.
    return i < 0 ? nullptr : &doc.ranges.at(doc.activeId)[static_cast<std::size_t>(i)];
}

std::vector<Range>* EditorState::ActiveRanges() {
    auto it = doc.ranges.find(doc.activeId);
    return it == doc.ranges.end() ? nullptr : &it->second;
}

namespace {

// Clip lengths are finite, but the sum of a few absurd ones is not; positions derived from it
// must stay finite for the widgets that turn them into pixels.
double SaturatedSum(double sum) {
    return std::isfinite(sum) ? sum : std::numeric_limits<double>::max();
}

}  // namespace

double EditorState::TimelineLength() const {
    double sum = 0;
    for (const Clip& c : doc.clips) sum += ClipLength(c);
    return SaturatedSum(sum);
}

double EditorState::ClipStart(int index) const {
    double sum = 0;
    // An index past the last clip gives the whole timeline length, and a negative one gives 0,
    // because the loop then does not run.
    const int n = std::min<int>(index, static_cast<int>(doc.clips.size()));
    for (int i = 0; i < n; ++i) sum += ClipLength(doc.clips[static_cast<std::size_t>(i)]);
    return SaturatedSum(sum);
}

int EditorState::SelectedClipIndex() const {
    if (doc.selectedClipId < 0) return -1;
    for (std::size_t i = 0; i < doc.clips.size(); ++i) {
        if (doc.clips[i].id == doc.selectedClipId) return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Status and change notification

void EditorState::Changed() {
    if (onChanged) onChanged();
}

// The message and its time are both set before Changed runs, so a listener sees them together. The
// time comes from the injected clock, not directly from the system.
void EditorState::SetStatus(std::string_view text) {
    doc.statusText.assign(text);
    doc.statusTime = clock();
    Changed();
}

void EditorState::Post(std::string_view korean) {
    SetStatus(Tr(korean));
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

void EditorState::PushUndo() {
    // Must be called before the edit, since it copies doc as it stands. While a group is open only
    // the first call stores a copy, so a drag that trims a clip many times is undone in one step,
    // back to the state before the drag.
    if (undoGroupOpen) {
        if (undoGroupPushed) return;
        undoGroupPushed = true;
    }
    undoStack.push_back(doc);
    // The oldest step goes first: the 51st push drops step 1 and leaves 50.
    if (undoStack.size() > kMaxUndoSteps) undoStack.erase(undoStack.begin());
    // A new edit starts a different future, so the undone states can no longer be reached by redo.
    redoStack.clear();
}

// Takes over a snapshot from the history, but first carries the fields that are not undoable from
// the current doc into it. The strings can be moved out because doc is overwritten right
// afterwards. Callers that still need the current state must therefore copy it before calling, as
// Undo and Redo do.
void EditorState::Restore(EditorSnapshot s) {
    // Transport settings, zoom, project identity and the toast are not part of the history.
    s.volume = doc.volume;
    s.speed = doc.speed;
    s.muted = doc.muted;
    s.zoom = doc.zoom;
    s.projectName = std::move(doc.projectName);
    s.projectPath = std::move(doc.projectPath);
    s.statusText = std::move(doc.statusText);
    s.statusTime = doc.statusTime;
    s.playMode = PlayMode::Stopped;
    // The file on disk may hold a different state than the one restored, so the document counts as
    // unsaved even if the snapshot was taken when it was saved.
    s.modified = true;
    doc = std::move(s);
    Changed();
    if (onDocumentReplaced) onDocumentReplaced();
}

void EditorState::Undo() {
    if (undoStack.empty()) {
        Post("되돌릴 작업이 없습니다");
        return;
    }
    // The current state goes onto the redo stack before Restore moves parts out of doc. The step
    // itself is taken off its stack before Restore runs the callbacks.
    redoStack.push_back(doc);
    EditorSnapshot s = std::move(undoStack.back());
    undoStack.pop_back();
    Restore(std::move(s));
    Post("실행 취소");
}

void EditorState::Redo() {
    if (redoStack.empty()) {
        Post("다시 실행할 작업이 없습니다");
        return;
    }
    // Pushed directly, because PushUndo would clear the redo stack that is being read. The limit
    // needs no check: undo and redo only move steps between the two stacks, so together they hold
    // no more than PushUndo allowed.
    undoStack.push_back(doc);
    EditorSnapshot s = std::move(redoStack.back());
    redoStack.pop_back();
    Restore(std::move(s));
    Post("다시 실행");
}

// ---------------------------------------------------------------------------------------------
// Library

void EditorState::SelectMedia(int id) {
    if (!FindMedia(id)) return;
    doc.activeId = id;
    doc.sourcePos = 0;
    doc.playMode = PlayMode::Stopped;
    doc.timelineView = false;
    auto it = doc.ranges.find(id);
    // Selects the first marked range of the new media, if it has one; the previous index referred
    // to another media's list.
    doc.selectedRange = (it != doc.ranges.end() && !it->second.empty()) ? 0 : -1;
    Changed();
}

int EditorState::AddMedia(const ImportRequest& request) {
    for (const MediaItem& m : doc.media) {
        // Entries with an empty path are skipped, so a demo entry can never count as a duplicate.
        // A real duplicate is selected instead of added, and leaves no undo step.
        if (!m.path.empty() && m.path == request.path) {
            const int existing = m.id;
            Post("이미 불러온 파일입니다");
            SelectMedia(existing);
            return -1;
        }
    }
    PushUndo();
    MediaItem m;
    // The id counter lives outside doc, so undoing an import does not give its id back. The next
    // import gets a fresh id, and a late worker result for the undone one cannot land on it.
    m.id = TakeId(nextMediaId);
    m.name = request.name;
    m.ext = request.ext;
    m.path = request.path;
    m.sizeMB = request.sizeMB;
    m.analyzing = true;
    // The colour follows from the file name alone, so the same name gets the same hue whenever it
    // is imported. A hash remainder of 350 gives hue 350 and hue2 388.
    m.hue = static_cast<float>(Hash64(m.name) % 360u);
    m.hue2 = m.hue + 38.0f;
    const int id = m.id;
    doc.media.push_back(std::move(m));
    doc.modified = true;
    Changed();
    return id;
}

void EditorState::ApplyAnalysis(int id, bool ok, double dur, int w, int h, float fps) {
    MediaItem* m = FindMedia(id);
    // The media may have been removed while the worker was busy; its result is then dropped.
    if (!m) return;
    // An infinite or NaN duration is as unusable as a missing one.
    if (!ok || !std::isfinite(dur) || dur <= 0) {
        // Copied before the erase, because m points into the vector being changed and the message
        // below still needs the name.
        const std::string name = m->name;
        std::erase_if(doc.media, [id](const MediaItem& x) { return x.id == id; });
        // The old selection index means nothing in the next entry's range list, and the old
        // playhead may lie beyond that entry's end.
        if (doc.activeId == id) {
            doc.activeId = doc.media.empty() ? -1 : doc.media.front().id;
            doc.selectedRange = -1;
            doc.sourcePos = 0;
        }
        if (onMediaRemoved) onMediaRemoved(id);
        SetStatus(std::string(Tr("불러올 수 없는 파일입니다 — ")) + name);
        return;
    }
    // An entry that came with its facts (from a project) is only checked again: announcing each
    // of them as loaded would cover the message that the project was opened.
    const bool imported = m->analyzing;
    m->dur = dur;
    m->w = w;
    m->h = h;
    m->fps = fps;
    m->analyzing = false;
    // Without an active entry, the first media to finish analysis becomes the active one; later
    // ones leave the user's choice alone.
    if (doc.activeId == -1) doc.activeId = id;
    if (imported) SetStatus(m->name + std::string(Tr(" 불러옴")));
}

// Removes the entry together with its clips and marked ranges, since both refer to it by id. The
// undo step is taken first and so holds all three, which lets one undo bring them back.
void EditorState::RemoveMedia(int id) {
    if (!FindMedia(id)) return;
    PushUndo();
    std::erase_if(doc.media, [id](const MediaItem& x) { return x.id == id; });
    std::erase_if(doc.clips, [id](const Clip& c) { return c.videoId == id; });
    doc.ranges.erase(id);
    // As for a failed analysis: no stale selection index or playhead for the next entry.
    if (doc.activeId == id) {
        doc.activeId = doc.media.empty() ? -1 : doc.media.front().id;
        doc.selectedRange = -1;
        doc.sourcePos = 0;
    }
    // Reset even when another media is active: the selected clip may be among those erased, and
    // the old timeline position may lie past the shortened end.
    doc.selectedClipId = -1;
    doc.timelinePos = 0;
    doc.playMode = PlayMode::Stopped;
    doc.modified = true;
    // Called after the erase, so the listener finds the model already without this id.
    if (onMediaRemoved) onMediaRemoved(id);
    Post("목록에서 삭제했습니다 (연결된 타임라인 구간 포함)");
}

void EditorState::LoadDemo() {
    // Adds one entry per call, the first whose id is not in the library. With ids 1 and 3 present,
    // the next call adds 2, and the one after that adds 4.
    for (const MediaItem& demo : DemoLibrary()) {
        if (FindMedia(demo.id)) continue;
        doc.media.push_back(demo);
        doc.modified = true;
        SetStatus(demo.name + std::string(Tr(" 불러옴")));
        return;
    }
    Post("데모의 모든 파일을 이미 불러왔습니다");
}

// ---------------------------------------------------------------------------------------------
// Project and dialogs

void EditorState::SaveProject() {
    // With a handler installed, modified stays set here. ProjectSaved clears it once the owner
    // reports the name and path that were stored.
    if (onSaveProject) {
        onSaveProject(false);
        return;
    }
    doc.modified = false;
    SetStatus(std::string(Tr("프로젝트 저장됨 — ")) + doc.projectName + ".zxp");
}

void EditorState::ProjectSaved(std::string_view name, std::string_view path) {
    doc.projectName.assign(name);
    doc.projectPath.assign(path);
    doc.modified = false;
    SetStatus(std::string(Tr("저장됨 — ")) + doc.projectName + ".zxp");
}

void EditorState::LoadDocument(EditorSnapshot s) {
    // Starting from the smallest int32 lets an empty list leave the counter where it is, because
    // NextAfter never goes below the counter.
    int64_t largestMedia = std::numeric_limits<int32_t>::min();
    for (const MediaItem& m : s.media) largestMedia = std::max<int64_t>(largestMedia, m.id);
    int64_t largestClip = std::numeric_limits<int32_t>::min();
    for (const Clip& c : s.clips) largestClip = std::max<int64_t>(largestClip, c.id);
    nextMediaId = NextAfter(nextMediaId, largestMedia);
    nextClipId = NextAfter(nextClipId, largestClip);

    // Playheads, play mode and clip selection start fresh whatever the snapshot says.
    // selectedRange is kept, and SelectedIndex checks it on use.
    s.playMode = PlayMode::Stopped;
    s.timelineView = false;
    s.sourcePos = 0;
    s.timelinePos = 0;
    s.selectedClipId = -1;
    s.modified = false;
    doc = std::move(s);
    // The old steps describe the previous document; undoing into them would bring its content back
    // under the new project's name and path. An open drag group ends for the same reason.
    undoStack.clear();
    redoStack.clear();
    undoGroupOpen = false;
    undoGroupPushed = false;
    // Set directly instead of through SetStatus, so that the new document and its message reach
    // listeners in a single Changed call.
    doc.statusText = std::string(Tr("프로젝트 열림 — ")) + doc.projectName + ".zxp";
    doc.statusTime = clock();
    Changed();
    if (onDocumentReplaced) onDocumentReplaced();
}

void EditorState::OpenExport() {
    if (doc.clips.empty()) {
        Post("타임라인에 구간을 먼저 추가하세요");
    } else if (onOpenExport) {
        onOpenExport();
    } else {
        Post("출력 설정 — 다음 단계에서 지원됩니다");
    }
}

void EditorState::ExportSelection() {
    const MediaItem* m = ActiveMedia();
    const std::vector<Range>* r = ActiveRanges();
    // The order decides which message appears: missing media or ranges come first, then media
    // without a file behind it, such as the demo entries.
    if (!m || !r || r->empty()) {
        Post("먼저 구간을 지정하세요");
    } else if (m->path.empty()) {
        Post("실제 파일이 아닌 미디어는 내보낼 수 없습니다");
    } else if (onExportSelection) {
        onExportSelection();
    }
}

void EditorState::OpenSplit(int id) {
    const MediaItem* m = FindMedia(id);
    if (!m) return;
    // An entry without a usable duration is turned away like one still being analysed, since a
    // split needs a length to divide.
    if (IsReady(*m)) {
        if (onOpenSplit) onOpenSplit(id);
    } else {
        Post("아직 분석 중인 미디어입니다");
    }
}

}  // namespace zx::core
