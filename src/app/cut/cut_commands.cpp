#include "app/cut/cut_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/base/export_folder.h"
#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/message_queue.h"
#include "app/base/system_language.h"
#include "app/base/text_util.h"
#include "app/cut/cut_progress.h"
#include "core/project_reader.h"
#include "core/project_writer.h"
#include "core/text_table.h"
#include "core/time_text.h"
#include "export/codec_probe.h"
#include "export/export_engine.h"
#include "export/export_planning.h"
#include "export/smart_cut_args.h"
#include "media/av_probe.h"
#include "media/keyframe_map.h"
#include "media/media_importer.h"
#include "media/media_probe.h"

namespace zx::cut {
namespace {

// A segment may end this far past the probed duration (durations are rounded by containers).
constexpr double kEndTolerance = 0.001;

volatile std::sig_atomic_t g_stopRequested = 0;

void Say(const std::string& text) {
    std::string line = "zolvex-cut: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Why `path` can't be read as an input, or "".
std::string InputProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path + ": no such file";
    if (S_ISDIR(st.st_mode)) return path + ": is a folder, not a file";
    // A FIFO, socket or device would block every reader (or never end): files only.
    if (!S_ISREG(st.st_mode)) return path + ": is not a regular file";
    if (::access(path.c_str(), R_OK) != 0) return path + ": not readable";
    return {};
}

std::string UpperExtension(const std::string& path) {
    std::string name = app::PathFileName(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

// The window's importer takes media by extension; what it refuses (FLV, WMV, MPEG program
// streams, files without an extension) is refused here too, with its message: the engine is
// not made for those containers and their copies come out wrong.
bool ImportableMedia(const std::string& path) {
    std::string ext = UpperExtension(path);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (media::MediaImporter::IsSupportedExtension(ext)) return true;
    Say(std::string(core::Tr("지원하지 않는 파일: ")) + app::PathFileName(path));
    return false;
}

double FileSizeMB(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1048576.0 : 0.0;
}

// Probes a media input; prints the problem and returns false when it is no usable media.
bool ProbeInput(const std::string& path, media::ProbeOutcome& out) {
    if (std::string p = InputProblem(path); !p.empty()) {
        Say(p);
        return false;
    }
    out = media::ProbeMedia(path);
    if (!out.ok || !(out.info.duration > 0)) {
        Say(path + ": not a media file that can be read");
        return false;
    }
    return true;
}

bool ReadProjectFile(const std::string& path, core::EditorSnapshot& snapshot) {
    if (std::string p = InputProblem(path); !p.empty()) {
        Say(p);
        return false;
    }
    std::string bytes, error;
    if (!app::ReadWholeFile(path, bytes)) {
        struct stat st {};
        const bool tooLarge = ::stat(path.c_str(), &st) == 0 &&
                              static_cast<unsigned long long>(st.st_size) > app::kMaxReadFileSize;
        Say(path + ": " +
            (tooLarge ? std::string(core::Tr(core::kProjectTooLarge)) : "cannot read the file"));
        return false;
    }
    if (!core::ReadProject(bytes, snapshot, error)) {
        Say(path + ": " + std::string(core::Tr(error)));
        return false;
    }
    return true;
}

// The export items of the inputs, or false after printing why there are none.
bool BuildItems(const Invocation& v, std::vector<core::ExportItem>& items) {
    const bool project = v.inputs.size() == 1 && v.inputs[0].cuts.empty() &&
                         app::HasProjectExtension(v.inputs[0].path);
    if (project) {
        const std::string& path = v.inputs[0].path;
        core::EditorSnapshot snapshot;
        if (!ReadProjectFile(path, snapshot)) return false;
        items = v.useRanges ? exporting::BuildRangeItems(snapshot)
                            : exporting::BuildTimelineItems(snapshot);
        if (items.empty()) {
            Say(path + (v.useRanges ? ": the active media has no ranges to export"
                                    : ": the timeline has no segments to export"));
            return false;
        }
        // The project's stored durations and sizes may be stale or wrong: every media is
        // probed as a media input would be, and each clip must lie inside its file.
        std::map<std::string, media::ProbeOutcome> probes;
        for (auto& item : items) {
            if (std::string p = InputProblem(item.path); !p.empty()) {
                Say(path + ": media of the project missing: " + p);
                return false;
            }
            auto known = probes.find(item.path);
            if (known == probes.end()) {
                media::ProbeOutcome probe = media::ProbeMedia(item.path);
                if (!probe.ok || !(probe.info.duration > 0)) {
                    Say(path + ": media of the project " + item.path +
                        ": not a media file that can be read");
                    return false;
                }
                if (!ImportableMedia(item.path)) return false;
                known = probes.emplace(item.path, probe).first;
            }
            const media::MediaInfo& info = known->second.info;
            item.duration = info.duration;
            item.sizeMB = FileSizeMB(item.path);
            item.width = info.hasVideo ? info.width : 0;
            item.height = info.hasVideo ? info.height : 0;
            item.fps = info.fps;
            if (item.end > info.duration && item.end <= info.duration + kEndTolerance)
                item.end = info.duration;
            if (!(item.start < info.duration) || item.end > info.duration) {
                Say(path + ": clip " + core::FormatTime(item.start) + "-" +
                    core::FormatTime(item.end) + " lies outside " + item.path + " (duration " +
                    core::FormatTime(info.duration) + ")");
                return false;
            }
        }
        return true;
    }
    if (v.useRanges) {
        Say("--ranges needs a project file");
        return false;
    }
    for (std::size_t i = 0; i < v.inputs.size(); ++i) {
        const Input& in = v.inputs[i];
        if (app::HasProjectExtension(in.path)) {
            Say(in.path + ": a project file must be the only input and takes no --cut");
            return false;
        }
        media::ProbeOutcome probe;
        if (!ProbeInput(in.path, probe) || !ImportableMedia(in.path)) return false;
        core::ExportItem base;
        base.mediaId = static_cast<std::int32_t>(i + 1);
        base.path = in.path;
        base.ext = UpperExtension(in.path);
        base.duration = probe.info.duration;
        base.sizeMB = FileSizeMB(in.path);
        base.width = probe.info.hasVideo ? probe.info.width : 0;
        base.height = probe.info.hasVideo ? probe.info.height : 0;
        base.fps = probe.info.fps;
        std::vector<CutText> cuts = in.cuts;
        if (cuts.empty()) cuts.push_back(CutText{"whole", 0.0, -1.0});
        for (const CutText& cut : cuts) {
            core::ExportItem item = base;
            item.start = cut.start;
            item.end = cut.end < 0 ? base.duration : cut.end;
            // A segment that begins inside the media and runs past its end is the part that
            // lies inside; one that begins at or after the end holds nothing.
            if (!(item.start < base.duration)) {
                Say(in.path + ": segment " + cut.text + " lies outside the media (duration " +
                    core::FormatTime(base.duration) + ")");
                return false;
            }
            if (item.end > base.duration + kEndTolerance) {
                Say(in.path + ": segment " + cut.text + " runs past the end of the media " +
                    "(duration " + core::FormatTime(base.duration) + "): cut to the end");
            }
            item.end = std::min(item.end, base.duration);
            items.push_back(item);
        }
    }
    return true;
}

bool FolderWritable(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// With --verbose every log line of the run is shown above the progress bar; the job's own
// user-facing lines arrive there too, as "[EXPORT] ..." lines.
void ForwardLog(int, const char* line, std::size_t length, void* user) {
    static_cast<ProgressView*>(user)->Line(std::string(line, length));
}

// An MP3 of every output is promised: refused up front when an output would have no sound.
bool Mp3HasSound(const Invocation& v, const std::vector<core::ExportItem>& items) {
    if (!v.settings.extractMp3) return true;
    const bool joined = v.settings.merge && items.size() >= 2;
    bool any = false;
    const core::ExportItem* without = nullptr;
    std::map<std::string, bool> sound;
    for (const auto& item : items) {
        auto it = sound.find(item.path);
        if (it == sound.end()) {
            it = sound.emplace(item.path, !exporting::CodecProbe(item.path).audioCodecName.empty())
                     .first;
        }
        const bool has = it->second && (core::IsAudioOnly(item) || !v.settings.removeAudio);
        any = any || has;
        if (!has && !without) without = &item;
    }
    if (joined ? any : without == nullptr) return true;
    if (v.settings.removeAudio)
        Say("--mp3 needs the sound that --remove-audio drops");
    else
        Say(without->path + ": has no audio to extract as MP3 (--mp3)");
    return false;
}

int RunExport(const Invocation& v) {
    std::vector<core::ExportItem> items;
    if (!BuildItems(v, items)) return kExitUsage;
    if (!Mp3HasSound(v, items)) return kExitUsage;
    if (v.settings.mode == core::ExportMode::Convert) {
        for (const auto& item : items) {
            if (!exporting::PictureFitsConvert(item.width, item.height)) {
                Say(item.path + ": the picture is " + std::to_string(item.width) + "x" +
                    std::to_string(item.height) +
                    ", larger than convert mode takes (16384 on a side, 8192x8192 in all)");
                return kExitUsage;
            }
        }
    }

    core::ExportSettings settings = v.settings;
    std::string folder =
        exporting::PrepareOutputFolder(settings, items, [] { return app::DefaultExportFolder(); });
    if (folder.empty() || !FolderWritable(folder)) {
        Say("output folder " + (folder.empty() ? std::string("(none)") : folder) +
            " does not exist or is not writable");
        return kExitFailed;
    }
    std::vector<std::string> names = exporting::OutputNames(settings, items);
    // Fast mode joins only pieces it can copy into one stream; the others become a file each,
    // which the caller who asked for one file must be told.
    if (settings.mode == core::ExportMode::Fast && settings.merge && items.size() >= 2 &&
        !exporting::FastMergeCompatible(items)) {
        Say("fast mode cannot join these segments: " + exporting::FastMergeBlocker(items) +
            "; writing one file each (--mode convert joins them)");
    }

    app::MessageQueue queue;
    exporting::ExportEngine engine(&queue);
    if (!engine.Start(settings, items, folder, names)) {
        if (!engine.MissingTool().empty())
            Say(engine.MissingTool() +
                " not found: put it next to zolvex-cut, in its ffmpeg/ folder, in "
                "$ZOLVEX_FFMPEG_DIR or on PATH");
        else
            Say("the export could not start");
        return kExitFailed;
    }

    ProgressView view(::isatty(STDERR_FILENO) == 1);
    if (v.verbose) app::SetLogObserver(&ForwardLog, &view);
    bool stopSent = false;
    int exitCode = kExitFailed;
    for (;;) {
        if (g_stopRequested && !stopSent) {
            stopSent = true;
            engine.Control(core::ExportControl::Stop);
        }
        auto m = queue.WaitTake(std::chrono::milliseconds(100));
        if (!m) continue;
        if (m->kind == app::kMsgExportProgress) {
            if (auto* p = m->payload.As<exporting::ProgressReport>())
                view.Update(static_cast<int>(m->wParam), p->segmentIndex, p->segmentCount);
        } else if (m->kind == app::kMsgExportDone) {
            view.Finish();
            auto* result = m->payload.As<exporting::ExportResult>();
            if (result && result->ok) {
                for (const auto& path : result->outputs) Out(path + "\n");
                exitCode = kExitOk;
            } else if (result && result->canceled) {
                Say("the export was stopped; the files it made were removed");
            } else {
                std::string why;
                if (result) why = !result->reason.empty() ? result->reason : result->message;
                Say("the export failed" + (why.empty() ? std::string() : ": " + why) +
                    (v.verbose ? "" : " (run with --verbose for the log)"));
            }
            break;
        }
    }
    engine.Shutdown();
    app::SetLogObserver(nullptr, nullptr);
    return exitCode;
}

int RunProbe(const Invocation& v) {
    int code = kExitOk;
    for (const Input& in : v.inputs) {
        media::ProbeOutcome probe;
        if (!ProbeInput(in.path, probe)) {
            code = kExitUsage;
            continue;
        }
        nlohmann::ordered_json j;
        j["path"] = in.path;
        j["duration"] = probe.info.duration;
        j["width"] = probe.info.hasVideo ? probe.info.width : 0;
        j["height"] = probe.info.hasVideo ? probe.info.height : 0;
        j["fps"] = std::round(static_cast<double>(probe.info.fps) * 1000.0) / 1000.0;
        j["video"] = probe.info.hasVideo;
        // The in-process probe looks for audio only when there is no picture; the codec probe
        // answers for files with both.
        j["audio"] =
            probe.info.hasAudio ||
            (probe.info.hasVideo && !exporting::CodecProbe(in.path).audioCodecName.empty());
        Out(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    }
    return code;
}

int RunKeyframes(const Invocation& v) {
    const std::string& path = v.inputs[0].path;
    std::vector<double> times;
    // A video track listed by the container's own tables needs no probe of the file, and when
    // the same headers give the container start the FFmpeg libraries are never loaded.
    std::optional<double> containerStart;
    if (!media::KeyframesFromContainer(path, times, &containerStart)) {
        media::ProbeOutcome probe;
        if (!ProbeInput(path, probe)) return kExitUsage;
        if (!probe.info.hasVideo) return kExitOk;  // no picture, no keyframes
        if (!media::ReadKeyframeMap(path, times)) {
            Say(path + ": the keyframes could not be read");
            return kExitFailed;
        }
    }
    // On the scale --cut counts on: from the container start. Keyframes before it (kept by a
    // trimmed file only as references) are not on that scale and are left out.
    std::string start;
    const double origin = containerStart ? *containerStart
                          : media::FormatStartCsv(path, start)
                              ? exporting::ParsePacketProbe(start).formatStart
                              : 0.0;
    std::string out;
    char buf[64];
    for (double t : times) {
        const double relative = t - origin;
        if (relative < -1e-6) continue;
        std::snprintf(buf, sizeof buf, "%.6f\n", std::max(0.0, relative));
        out += buf;
    }
    Out(out);
    return kExitOk;
}

int RunCheck(const Invocation& v) {
    core::EditorSnapshot snapshot;
    if (!ReadProjectFile(v.inputs[0].path, snapshot)) return kExitUsage;
    Out(core::WriteProject(snapshot));
    return kExitOk;
}

}  // namespace

void RequestStop() {
    g_stopRequested = 1;
}

int RunInvocation(const Invocation& v) {
    core::SetLanguage(app::SystemLanguageIsKorean() ? "ko" : "en");
    // The tool speaks through its own messages; the diagnostic log is shown only on request.
    app::SetLogToStderr(false);
    switch (v.command) {
        case Command::Help:
            Out(HelpText());
            return kExitOk;
        case Command::Export:
            return RunExport(v);
        case Command::Probe:
            return RunProbe(v);
        case Command::Keyframes:
            return RunKeyframes(v);
        case Command::Check:
            return RunCheck(v);
    }
    return kExitUsage;
}

}  // namespace zx::cut
