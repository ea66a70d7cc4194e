#pragma once
// Small media for the export integration tests, and the checks run on what an export wrote.
// Every video carries its frame number as a barcode: the top third of the picture is a row of
// 16 black or white blocks, bit b of the number in block b. The barcode survives encoding at
// any sensible quality, so the frames of an output can be read back exactly.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/base/message_queue.h"
#include "export/export_engine.h"
#include "support/test_support.h"

namespace zx::exporting::itest {

constexpr int kW = 160;
constexpr int kH = 90;

struct SourceSpec {
    std::string codec = "h264";  // h264 or h265
    bool openGop = false;
    bool audio = true;
    double seconds = 6.0;
    int fps = 25;
    int keyint = 50;
    int width = kW;
    int height = kH;
    bool idrAt4 = false;  // a closed keyframe at 4 s among the open ones
};

inline std::string BarcodeFilter(const SourceSpec& s) {
    return "testsrc2=s=" + std::to_string(s.width) + "x" + std::to_string(s.height) +
           ":r=" + std::to_string(s.fps) + ":d=" + std::to_string(s.seconds) +
           ",format=yuv420p,geq=lum='if(lt(Y,H/3),255*mod(floor(N/pow(2,floor(X*16/W))),2),"
           "lum(X,Y))':cb='if(lt(Y,H/3),128,cb(X,Y))':cr='if(lt(Y,H/3),128,cr(X,Y))'";
}

inline bool MakeSource(const std::string& path, const SourceSpec& s = {}) {
    std::vector<std::string> a{"-f", "lavfi", "-i", BarcodeFilter(s)};
    if (s.audio) {
        a.insert(a.end(), {"-f", "lavfi", "-i", "sine=f=440:d=" + std::to_string(s.seconds)});
    }
    const std::string k = std::to_string(s.keyint);
    if (s.codec == "h265") {
        a.insert(a.end(), {"-c:v", "libx265", "-x265-params",
                           "keyint=" + k + ":min-keyint=" + k + ":scenecut=0:bframes=3:open-gop=" +
                               (s.openGop ? "1" : "0") + ":log-level=error"});
    } else {
        a.insert(a.end(), {"-c:v", "libx264", "-bf", "3", "-x264-params",
                           "keyint=" + k + ":min-keyint=" + k + ":scenecut=0" +
                               (s.openGop ? ":open-gop=1" : "")});
    }
    if (s.idrAt4) a.insert(a.end(), {"-force_key_frames", "4", "-forced-idr", "1"});
    if (s.audio) a.insert(a.end(), {"-c:a", "aac", "-shortest"});
    a.push_back(path);
    return zx::test::Ffmpeg(a);
}

// The frame numbers of every decoded frame, in display order, as the file delivers them.
// `asStored`: the pictures as coded, not turned by the stream's display matrix.
inline std::vector<int> ReadBarcodes(const std::string& path, int width = kW, int height = kH,
                                     bool asStored = false) {
    std::vector<std::string> args{"ffmpeg", "-v", "error"};
    if (asStored) args.push_back("-noautorotate");
    args.insert(args.end(), {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                             "rawvideo", "-pix_fmt", "gray", "-"});
    auto r = zx::test::RunProgram(args);
    std::vector<int> out;
    const std::size_t frame = static_cast<std::size_t>(width) * height;
    if (r.exitCode != 0) return out;
    for (std::size_t at = 0; at + frame <= r.out.size(); at += frame) {
        int v = 0;
        for (int b = 0; b < 16; ++b) {
            const int x = (2 * b + 1) * width / 32;
            const auto px = static_cast<unsigned char>(r.out[at + (height / 6) * width + x]);
            if (px > 128) v |= 1 << b;
        }
        out.push_back(v);
    }
    return out;
}

// Whether `frames` is first, first + 1, … with no gap, repeat or reversal.
inline bool Consecutive(const std::vector<int>& frames) {
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] != frames[i - 1] + 1) return false;
    }
    return !frames.empty();
}

inline std::string Probe(const std::string& path, const std::string& select,
                         const std::string& entries) {
    auto r = zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", select,
                                   "-show_entries", entries, "-of", "csv=p=0", path});
    std::string s = r.out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

inline double StreamStart(const std::string& path, const std::string& select) {
    const std::string s = Probe(path, select, "stream=start_time");
    return s.empty() ? -1.0 : std::atof(s.c_str());
}

// First and last-plus-one presentation time of a stream's packets (container durations of
// MPEG-TS are estimates, packets are not).
struct Span {
    double begin = 0.0;
    double end = 0.0;
};
inline Span StreamSpan(const std::string& path, const std::string& select) {
    auto r =
        zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries",
                              "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    Span span{1e18, -1e18};
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) nl = r.out.size();
        const std::string line = r.out.substr(at, nl - at);
        at = nl + 1;
        if (line.empty() || line[0] == 'N') continue;
        const double pts = std::atof(line.c_str());
        const auto comma = line.find(',');
        const double dur = comma == std::string::npos ? 0.0 : std::atof(line.c_str() + comma + 1);
        span.begin = std::min(span.begin, pts);
        span.end = std::max(span.end, pts + dur);
    }
    return span;
}

inline double FormatDuration(const std::string& path) {
    auto r = zx::test::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    return std::atof(r.out.c_str());
}

inline bool HasStream(const std::string& path, const std::string& select) {
    return !Probe(path, select, "stream=index").empty();
}

// What ffmpeg complains about while decoding the whole file ("" when nothing).
inline std::string DecodeErrors(const std::string& path) {
    auto r = zx::test::RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
    return r.exitCode == 0 ? r.err : "exit " + std::to_string(r.exitCode) + ": " + r.err;
}

inline std::uint64_t FileHash(const std::string& path) {
    std::uint64_t h = 0x14650FB0739D0383ull;
    for (unsigned char c : zx::test::ReadFile(path)) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

inline core::ExportItem Item(const std::string& path, double start, double end, int width = kW,
                             int height = kH, float fps = 25.0f) {
    core::ExportItem it;
    it.path = path;
    const auto dot = path.find_last_of('.');
    it.ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    it.start = start;
    it.end = end;
    it.duration = 6.0;
    it.sizeMB = 0.1;
    it.width = width;
    it.height = height;
    it.fps = fps;
    return it;
}

struct JobRun {
    bool started = false;
    ExportResult result;
    std::vector<std::string> logs;
    std::vector<int> perMille;
    bool Logged(const std::string& text) const {
        for (const auto& l : logs) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// Collects the engine's messages until the job's result arrives (or 120 s pass).
inline void DrainUntilDone(app::MessageQueue& queue, JobRun& run) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        auto msg = queue.WaitTake(std::chrono::milliseconds(100));
        if (!msg) continue;
        if (msg->kind == app::kMsgExportLog) {
            if (auto* s = msg->payload.As<std::string>()) run.logs.push_back(*s);
        } else if (msg->kind == app::kMsgExportProgress) {
            run.perMille.push_back(static_cast<int>(msg->wParam));
        } else if (msg->kind == app::kMsgExportDone) {
            if (auto* r = msg->payload.As<ExportResult>()) run.result = *r;
            return;
        }
    }
    ADD_FAILURE() << "the export did not finish";
}

// Runs one export to its end. Output names come from the planning unless given.
inline JobRun Export(const core::ExportSettings& settings,
                     const std::vector<core::ExportItem>& items, const std::string& folder,
                     std::vector<std::string> names = {}) {
    app::MessageQueue queue;
    ExportEngine engine(&queue);
    if (names.empty()) names = OutputNames(settings, items);
    JobRun run;
    run.started = engine.Start(settings, items, folder, names);
    if (run.started) DrainUntilDone(queue, run);
    return run;
}

inline core::ExportSettings FastSeparate() {
    core::ExportSettings s;
    s.merge = false;
    return s;
}

// Entries of a folder (names), "." and ".." left out.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

}  // namespace zx::exporting::itest
