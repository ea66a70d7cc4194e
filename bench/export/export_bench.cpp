// Measures in one run, each engine row against its peer in paired, alternating runs (the
// figure is the median of the per-pair ratios, beside the median time of each side):
//   1. fast-mode export of 10 segments of a 20-minute 1080p H.264 file by the engine running
//      the copy template (ffprobe hidden, so no packet cut), against the same ffmpeg copy
//      commands run one after another directly: the engine's own overhead;
//   2. the same 10 segments exported as the engine normally does, cut by packet from its
//      in-process probes (one in-process copy per segment on this MP4 source), against those
//      plain copies: the cost of exact cuts;
//   3. the same 10 segments joined into one file by plain copies (one in-process pass),
//      against those plain copies;
//   4. one 60 s smart-cut segment that starts between keyframes, against re-encoding the same
//      segment whole with the head's encoder settings (median of three runs each).
//   5. one 60 s plain copy that starts on a keyframe of a 90 s 1080p25 H.264 file with three
//      B-frames and a keyframe every 10 s, against the same copy command run directly: of an
//      open GOP, whose keyframe there is a recovery point (an I picture that is no IDR
//      picture, rewritten into one), and of a closed GOP, whose keyframe is an IDR picture
//      (the sources of smart_cut_bench, which makes them).
// Each engine row also tells how many ffmpeg processes one job started and how many segments
// it copied in process. The peer's commands start as a shell would start them (posix_spawn,
// output to /dev/null, a blocking wait), not through the engine's own process code. One
// untimed pair runs first, so that both sides find the source in the page cache and the
// media libraries loaded, as the application has them by the time it exports. The source is made
// once and kept in $ZX_BENCH_DIR (default $TMPDIR/zolvex_bench or /tmp/zolvex_bench).
//   export_bench [pairs] [rows]   (pairs default 5; rows: the row numbers to run, default 12345)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../bench_media.h"
#include "app/base/log.h"
#include "app/base/message_queue.h"
#include "export/export_engine.h"
#include "export/ffmpeg_args.h"
#include "media/tool_runner.h"

namespace {

using zx::bench::BenchDir;
using zx::bench::Exists;
using zx::bench::RunTool;

using zx::exporting::Args;

std::string EnsureSource(const std::string& ffmpeg) {
    const std::string path = BenchDir() + "src_20min_1080p.mp4";
    if (Exists(path)) return path;
    std::fprintf(stderr, "making %s (20 min, 1080p25, H.264 with B-frames, AAC)...\n",
                 path.c_str());
    const std::string tmp = BenchDir() + "gen_tmp.mp4";
    const std::vector<std::string> make{
        ffmpeg,      "-v",        "error",      "-y",
        "-f",        "lavfi",     "-i",         "testsrc2=s=1920x1080:r=25:d=1200",
        "-f",        "lavfi",     "-i",         "sine=f=440:d=1200",
        "-c:v",      "libx264",   "-preset",    "superfast",
        "-g",        "250",       "-bf",        "3",
        "-crf",      "23",        "-maxrate",   "8M",
        "-bufsize",  "16M",       "-c:a",       "aac",
        "-shortest", "-movflags", "+faststart", tmp};
    if (!RunTool(make) || rename(tmp.c_str(), path.c_str()) != 0) {
        return "";
    }
    return path;
}

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

extern "C" char** environ;

// Runs a command to its end as a shell script would: spawned, its output thrown away.
bool RunDirectly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Paired, alternating runs of two steps (each followed by the clean-up).
struct Paired {
    double mine = 0.0;
    double peer = 0.0;
    double ratio = 0.0;
    double lowest = 0.0;  // of the per-pair ratios
    double highest = 0.0;
};

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

Paired Pairs(int n, const std::function<void()>& mine, const std::function<void()>& peer,
             const std::function<void()>& cleanUp) {
    std::vector<double> a, b, r;
    mine();  // the untimed pair
    cleanUp();
    peer();
    cleanUp();
    for (int i = 0; i < n; ++i) {
        double x = 0.0, y = 0.0;
        if (i % 2 == 0) {
            x = Seconds(mine);
            cleanUp();
            y = Seconds(peer);
            cleanUp();
        } else {
            y = Seconds(peer);
            cleanUp();
            x = Seconds(mine);
            cleanUp();
        }
        a.push_back(x);
        b.push_back(y);
        r.push_back(x / y);
    }
    const auto [low, high] = std::minmax_element(r.begin(), r.end());
    return {MedianOf(a), MedianOf(b), MedianOf(r), *low, *high};
}

double Median3(const std::function<void()>& f, const std::function<void()>& cleanUp) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) {
        t.push_back(Seconds(f));
        cleanUp();
    }
    std::sort(t.begin(), t.end());
    return t[1];
}

zx::core::ExportItem Item(const std::string& path, double start, double end) {
    zx::core::ExportItem it;
    it.path = path;
    it.ext = "mp4";
    it.start = start;
    it.end = end;
    it.duration = 1200.0;
    it.width = 1920;
    it.height = 1080;
    it.fps = 25.0f;
    return it;
}

// The ffmpeg commands and in-process copies of the last job, counted from the engine's log.
struct JobCounts {
    std::atomic<int> commands{0};
    std::atomic<int> copies{0};
};
JobCounts gCounts;

void CountLine(int, const char* line, std::size_t length, void*) {
    const std::string_view text(line, length);
    if (text.find("ExportEngine: ") == std::string_view::npos) return;
    if (text.find(" -hide_banner ") != std::string_view::npos) ++gCounts.commands;
    if (text.find("내부 복사 /") != std::string_view::npos) ++gCounts.copies;
}

bool RunEngine(const zx::core::ExportSettings& s, const std::vector<zx::core::ExportItem>& items,
               const std::string& folder) {
    gCounts.commands = 0;
    gCounts.copies = 0;
    zx::app::MessageQueue queue;
    zx::exporting::ExportEngine engine(&queue);
    if (!engine.Start(s, items, folder, zx::exporting::OutputNames(s, items))) return false;
    while (true) {
        auto m = queue.WaitTake(std::chrono::milliseconds(200));
        if (!m || m->kind != zx::app::kMsgExportDone) continue;
        auto* r = m->payload.As<zx::exporting::ExportResult>();
        return r && r->ok;
    }
}

void ClearFolder(const std::string& folder) {
    std::string out;
    zx::media::RunCaptured({"find", folder, "-mindepth", "1", "-delete"}, out, 60000);
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string rows = argc > 2 ? argv[2] : "12345";
    auto wanted = [&](char row) { return rows.find(row) != std::string::npos; };
    zx::app::SetLogToStderr(false);
    zx::app::SetLogObserver(&CountLine, nullptr);
    const std::string ffmpeg = zx::media::FindToolPath("ffmpeg");
    if (ffmpeg.empty() || zx::media::FindToolPath("ffprobe").empty()) {
        std::fprintf(stderr, "ffmpeg and ffprobe are needed\n");
        return 1;
    }
    const std::string src = EnsureSource(ffmpeg);
    if (src.empty()) return 1;
    const std::string out = BenchDir() + "out";
    mkdir(out.c_str(), 0755);
    ClearFolder(out);
    auto clean = [&] { ClearFolder(out); };
    std::printf("source: %s\n", src.c_str());

    // Ten 60 s segments that start on keyframes (every 10 s).
    std::vector<zx::core::ExportItem> items;
    for (int i = 0; i < 10; ++i) items.push_back(Item(src, 20.0 + i * 110.0, 80.0 + i * 110.0));

    zx::core::ExportSettings plain;
    plain.merge = false;
    plain.smartCut = false;
    bool ok = true;
    // Only ffmpeg on the search path: the engine falls back to the copy template.
    const std::string bin = BenchDir() + "ffmpeg_only";
    mkdir(bin.c_str(), 0755);
    unlink((bin + "/ffmpeg").c_str());
    if (symlink(ffmpeg.c_str(), (bin + "/ffmpeg").c_str()) != 0) return 1;
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    const char* toolDir = getenv("ZOLVEX_FFMPEG_DIR");
    const std::string savedToolDir = toolDir ? toolDir : "";
    int copyCommands = 0;
    auto engineCopy = [&] {
        setenv("PATH", bin.c_str(), 1);
        unsetenv("ZOLVEX_FFMPEG_DIR");
        ok = RunEngine(plain, items, out) && ok;
        copyCommands = gCounts.commands;
        setenv("PATH", path.c_str(), 1);
        if (toolDir) setenv("ZOLVEX_FFMPEG_DIR", savedToolDir.c_str(), 1);
    };
    const auto names = zx::exporting::OutputNames(plain, items);
    auto directCopy = [&] {
        for (std::size_t i = 0; i < items.size(); ++i) {
            zx::exporting::FastCopySpec spec;
            spec.source = src;
            spec.start = items[i].start;
            spec.duration = items[i].end - items[i].start;
            spec.output = out + "/" + names[i];
            std::vector<std::string> command{ffmpeg, "-y", "-hide_banner", "-nostats"};
            const Args a = zx::exporting::FastCopyArgs(spec);
            command.insert(command.end(), a.begin(), a.end());
            ok = RunDirectly(command) && ok;
        }
    };
    auto row = [&](const char* what, const char* ratioName, const Paired& p, int commands,
                   int copies) {
        std::printf("%-48s %8.3f s  (%d ffmpeg, %d in process)\n", what, p.mine, commands, copies);
        std::printf("  against the same copy commands directly:       %8.3f s\n", p.peer);
        std::printf("  %-46s %8.3f  (median of %d paired ratios, %.3f to %.3f)\n", ratioName,
                    p.ratio, pairs, p.lowest, p.highest);
        std::fflush(stdout);
    };
    if (wanted('1')) {
        const Paired p = Pairs(pairs, engineCopy, directCopy, clean);
        row("10 segments x 60 s, copy template, engine:", "engine overhead ratio:", p, copyCommands,
            0);
    }

    zx::core::ExportSettings exact = plain;
    exact.smartCut = true;  // the segments start on keyframes: exact copies, no head
    if (wanted('2')) {
        int commands = 0, copies = 0;
        const Paired p = Pairs(
            pairs,
            [&] {
                ok = RunEngine(exact, items, out) && ok;
                commands = gCounts.commands;
                copies = gCounts.copies;
            },
            directCopy, clean);
        row("10 segments x 60 s, exact packet cut, engine:", "exact cut / plain copy commands:", p,
            commands, copies);
    }
    if (wanted('3')) {
        zx::core::ExportSettings joined = plain;
        joined.merge = true;
        int commands = 0, copies = 0;
        const Paired p = Pairs(
            pairs,
            [&] {
                ok = RunEngine(joined, items, out) && ok;
                commands = gCounts.commands;
                copies = gCounts.copies;
            },
            directCopy, clean);
        row("10 segments x 60 s joined, plain copies, engine:", "join / plain copy commands:", p,
            commands, copies);
    }
    if (wanted('5')) {
        for (const char* name :
             {"smartcut_h264_open_b3_90s_1080p.mp4", "smartcut_h264_closed_b3_90s_1080p.mp4"}) {
            const std::string file = BenchDir() + name;
            if (!Exists(file)) {
                std::printf("%s is missing: smart_cut_bench h264 makes it\n", file.c_str());
                ok = false;
                continue;
            }
            zx::core::ExportItem it = Item(file, 20.0, 80.0);
            it.duration = 90.0;
            const std::vector<zx::core::ExportItem> one{it};
            const std::string target = out + "/" + zx::exporting::OutputNames(plain, one)[0];
            int commands = 0, copies = 0;
            const Paired p = Pairs(
                pairs,
                [&] {
                    ok = RunEngine(plain, one, out) && ok;
                    commands = gCounts.commands;
                    copies = gCounts.copies;
                },
                [&] {
                    zx::exporting::FastCopySpec spec;
                    spec.source = file;
                    spec.start = it.start;
                    spec.duration = it.end - it.start;
                    spec.output = target;
                    std::vector<std::string> command{ffmpeg, "-y", "-hide_banner", "-nostats"};
                    const Args a = zx::exporting::FastCopyArgs(spec);
                    command.insert(command.end(), a.begin(), a.end());
                    ok = RunDirectly(command) && ok;
                },
                clean);
            std::printf("%s\n", name);
            row("1 segment x 60 s from a keyframe, plain copy:", "plain copy / copy command:", p,
                commands, copies);
        }
    }
    if (!wanted('4')) {
        if (!ok) std::printf("WARNING: a run failed\n");
        return ok ? 0 : 1;
    }

    // One segment from 305.5 s to 365.5 s: 4.5 s of head before the keyframe at 310 s.
    const std::vector<zx::core::ExportItem> one{Item(src, 305.5, 365.5)};
    const double smart = Median3([&] { ok = RunEngine(exact, one, out) && ok; }, clean);
    const int smartCommands = gCounts.commands;
    const double whole = Median3(
        [&] {
            ok = RunTool({ffmpeg,
                          "-y",
                          "-hide_banner",
                          "-nostats",
                          "-v",
                          "error",
                          "-ss",
                          "305.500000",
                          "-i",
                          src,
                          "-t",
                          "60.000000",
                          "-c:v",
                          "libx264",
                          "-preset",
                          "fast",
                          "-crf",
                          "15",
                          "-c:a",
                          "copy",
                          "-movflags",
                          "+faststart",
                          out + "/whole.mp4"}) &&
                 ok;
        },
        clean);

    std::printf("1 segment 60 s, smart cut (4.5 s head), engine:  %8.3f s  (%d ffmpeg)\n", smart,
                smartCommands);
    std::printf("1 segment 60 s, re-encoded whole, directly:      %8.3f s\n", whole);
    std::printf("  smart cut / whole re-encode ratio:             %8.3f\n", smart / whole);
    if (!ok) std::printf("WARNING: a run failed\n");
    return ok ? 0 : 1;
}
