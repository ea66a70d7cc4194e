// The pieces of a smart cut run side by side: the job's ffmpeg children overlap, a pause holds
// every one of them and lets no progress through, and after the resume the segment still has
// exactly its frames (read back by barcode).
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "export/export_itest_media.h"

namespace zx::exporting::itest {
namespace {

using namespace std::chrono_literals;

// The running children of this process (the export's ffmpeg commands) and their states.
std::map<pid_t, char> Children() {
    std::map<pid_t, char> out;
    const pid_t self = ::getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = all.rfind(')');
        if (close == std::string::npos || close + 4 >= all.size()) continue;
        const char state = all[close + 2];
        const pid_t parent = static_cast<pid_t>(std::atoi(all.c_str() + close + 4));
        if (parent == self && state != 'Z') out[pid] = state;
    }
    closedir(proc);
    return out;
}

TEST(SideBySide, SmartCutPiecesOverlapAndAPauseHoldsThemAll) {
    zx::test::TempDir dir;
    const std::string src = dir.path() + "src.mp4";
    SourceSpec spec;
    spec.seconds = 24.0;
    spec.keyint = 250;  // keyframes at 0, 10 and 20 s: a head of almost 10 s to encode
    ASSERT_TRUE(MakeSource(src, spec));

    core::ExportSettings settings = FastSeparate();
    settings.smartCut = true;
    app::MessageQueue queue;
    ExportEngine engine(&queue);
    const std::vector<core::ExportItem> items{Item(src, 0.2, 20.0)};
    ASSERT_TRUE(engine.Start(settings, items, dir.path(), OutputNames(settings, items)));

    // Wait until two pieces run at once, then pause.
    std::map<pid_t, char> running;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until && running.size() < 2) {
        running = Children();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(running.size(), 2u) << "the pieces never ran side by side";
    engine.Control(core::ExportControl::Pause);
    std::this_thread::sleep_for(300ms);
    while (queue.TryTake()) {
    }
    std::this_thread::sleep_for(300ms);
    const auto held = Children();
    EXPECT_FALSE(held.empty());
    for (const auto& [pid, state] : held) EXPECT_EQ(state, 'T') << "child " << pid;
    while (auto m = queue.TryTake()) {
        EXPECT_NE(m->kind, app::kMsgExportProgress);
        EXPECT_NE(m->kind, app::kMsgExportDone);
    }

    engine.Control(core::ExportControl::Resume);
    JobRun run;
    DrainUntilDone(queue, run);
    ASSERT_TRUE(run.result.ok) << run.result.message << " " << run.result.reason;
    EXPECT_TRUE(std::is_sorted(run.perMille.begin(), run.perMille.end()));
    const std::vector<int> frames = ReadBarcodes(run.result.outputs.at(0));
    ASSERT_TRUE(Consecutive(frames));
    EXPECT_EQ(frames.front(), 5);   // 0.2 s at 25 fps
    EXPECT_EQ(frames.back(), 499);  // the last frame before 20 s
}

}  // namespace
}  // namespace zx::exporting::itest
