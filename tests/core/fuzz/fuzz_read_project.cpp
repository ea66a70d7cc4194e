// Fuzzes the project reader with arbitrary bytes. An accepted project must write back and read
// again to the same text, and the editor must stay sound (no crash, no hang, finite playheads)
// through a handful of operations chosen by the input's last bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/base/log.h"
#include "core/editor_state.h"
#include "core/project_reader.h"
#include "core/project_writer.h"

namespace {

using zx::core::EditorSnapshot;
using zx::core::EditorState;

// Aborts instead of using assert, so a broken promise also stops the run in a build that defines
// NDEBUG.
void Check(bool condition) {
    if (!condition) std::abort();
}

// One byte picks the operation and its arguments: op % 20 selects the case, and the top two bits
// choose a direction, an edge or the sign of an extreme value. For example 5 calls
// JumpKeyframe(1), while 205 (0xCD, also case 5) has the top bit set and calls JumpKeyframe(-1).
// With an empty library first is -1, so the calls that take it get an id that stands for no media.
void RunOperation(EditorState& state, uint8_t op) {
    int first = state.doc.media.empty() ? -1 : state.doc.media.front().id;
    switch (op % 20) {
        case 0:
            state.SelectMedia(first);
            break;
        case 1:
            state.SeekSource(1e300);
            break;
        case 2:
            state.TogglePlaySource();
            break;
        case 3:
            state.Tick(1000);
            break;
        case 4:
            state.StepFrames(op & 0x80 ? -1000000 : 1000000);
            break;
        case 5:
            state.JumpKeyframe(op & 0x80 ? -1 : 1);
            break;
        case 6:
            state.MarkIn();
            break;
        case 7:
            state.MarkOut();
            break;
        case 8:
            state.NudgeRange(op & 0x80, op & 0x40 ? -1e9 : 1e9);
            break;
        case 9:
            state.AddRangesToTimeline();
            break;
        case 10:
            // The bytes that reach this case are 10, 30 and so on up to 250, so op / 20 is 0 to 12
            // and the split asks for 1 to 13 parts.
            state.SplitEqual(first, 1 + op / 20);
            break;
        case 11:
            state.SplitInterval(first, op & 0x80 ? 60 : 3600);
            break;
        case 12:
            state.TogglePlayTimeline();
            break;
        case 13:
            state.SeekTimeline(op & 0x80 ? -1e300 : 1e300);
            break;
        case 14:
            state.ZoomBy(op & 0x80 ? 0.001f : 1000.0f);
            break;
        case 15:
            state.ZoomToFit(1200);
            break;
        case 16:
            state.ToggleLoopRange();
            break;
        case 17:
            state.TrimClip(0, op & 0x80, op & 0x40 ? 1e300 : -1e300);
            break;
        case 18:
            state.Undo();
            break;
        default:
            state.DragSelect(-1e300, 1e300);
            break;
    }
}

}  // namespace

// libFuzzer calls this once before the first input, so the log is kept off stderr for the whole
// run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zx::app::SetLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    EditorSnapshot snapshot;
    std::string error;
    if (!zx::core::ReadProject(text, snapshot, error)) {
        // A refusal has to carry a reason, since callers show it.
        Check(!error.empty());
        return 0;
    }

    // What was accepted is in the writer's domain: it reads back to the same text.
    std::string written = zx::core::WriteProject(snapshot);
    // A fresh snapshot, so that nothing left from the first reading can hide a value the text
    // lost.
    EditorSnapshot again;
    Check(zx::core::ReadProject(written, again, error));
    Check(zx::core::WriteProject(again) == written);

    // The editor's clock reads this variable by reference, so it is declared before state and
    // outlives it.
    double now = 0;
    EditorState state([&now] { return now; });
    state.LoadDocument(std::move(snapshot));
    // Bytes are taken from the end backwards. The reader ignores text after the root object, so
    // trailing bytes can vary the operations without changing the project. The i < size test keeps
    // the index from wrapping on short input.
    for (std::size_t i = 0; i < 24 && i < size; ++i) {
        RunOperation(state, data[size - 1 - i]);
        now += 0.5;
        Check(std::isfinite(state.doc.sourcePos) && std::isfinite(state.doc.timelinePos));
        Check(std::isfinite(state.TimelineLength()));
    }
    return 0;
}
