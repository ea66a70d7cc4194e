/*
 * Runs the export and the keyframe analysis on two background threads, so the owning thread waits
 * only when it joins one. The job thread works on its own copy of the input and shares control_
 * with the engine: Start raises running, and the job's finish clears it before posting the result.
 * Analyses form a chain in which each joins the one before, and a generation number tells which
 * result is current.
 */
#include "export/export_engine.h"

#include <cmath>
#include <map>

#include "app/base/log.h"
#include "app/base/paths.h"
#include "export/codec_probe.h"
#include "export/smart_cut.h"
#include "media/tool_runner.h"

namespace zx::exporting {

ExportEngine::ExportEngine(app::MessageQueue* queue) : queue_(queue) {}

ExportEngine::~ExportEngine() {
    Shutdown();
}

bool ExportEngine::Start(const core::ExportSettings& settings,
                         const std::vector<core::ExportItem>& items,
                         const std::string& outputFolder,
                         const std::vector<std::string>& outputNames) {
    missingTool_.clear();
    if (control_.running.load() || items.empty() || outputNames.empty()) return false;
    ExportJobInput input;
    input.ffmpegPath = media::FindToolPath("ffmpeg");
    if (input.ffmpegPath.empty()) {
        const std::string dir = app::ExeDir();
        app::Log(app::kLogError, "ExportEngine: ffmpeg 없음 — 탐색 위치: %s / %sffmpeg/ / PATH",
                 dir.c_str(), dir.c_str());
        missingTool_ = "ffmpeg";
        return false;
    }
    input.ffprobePath = media::FindToolPath("ffprobe");
    if (input.ffprobePath.empty()) {
        app::Log(app::kLogWarn,
                 "ExportEngine: ffprobe 없음 — 스마트 컷 비활성(이전 키프레임 스냅), 코덱 정보는 "
                 "ffmpeg 출력으로 대체");
    }
    // A finished job has cleared running but its thread stays joinable, and assigning over a
    // joinable std::thread terminates the process.
    if (job_.joinable()) job_.join();
    input.settings = settings;
    input.items = items;
    input.outputFolder = outputFolder;
    input.outputNames = outputNames;
    // Set before the thread exists: an old stop must not cancel the new job, and a quick job must
    // not clear running before it is raised.
    control_.cancel.store(false);
    control_.paused.store(false);
    control_.running.store(true);
    job_ = std::thread([this, input = std::move(input)]() mutable {
        ExportJob job(std::move(input), control_, queue_);
        job.Run();
    });
    return true;
}

void ExportEngine::Analyze(const std::vector<core::ExportItem>& items) {
    const std::int32_t mine = ++generation_;
    // The new thread takes over the old one and joins it, so the caller does not block and joining
    // analysis_ waits for the whole chain.
    std::thread previous = std::move(analysis_);
    analysis_ = std::thread([this, mine, items, previous = std::move(previous)]() mutable {
        if (previous.joinable()) previous.join();
        // Checked once, before probing; an analysis already past this point still posts, and its
        // generation number shows that it is outdated.
        if (generation_.load() != mine) return;
        const std::string ffprobe = media::FindToolPath("ffprobe");
        AnalysisResult result;
        result.generation = mine;
        std::map<std::string, CodecInfo> codecs;
        for (const auto& item : items) {
            auto it = codecs.find(item.path);
            if (it == codecs.end()) it = codecs.emplace(item.path, CodecProbe(item.path)).first;
            // Audio-only items, and all items when ffprobe is missing, count as starting on a
            // keyframe.
            std::uint8_t onKey = 1;
            if (!ffprobe.empty() && !core::IsAudioOnly(item)) {
                // By the rules the job copies with, for a copy that begins its output.
                PacketProbe probe;
                SetCopyRules(probe, it->second.videoCodecName, true);
                // Reads only packets around the cut: a start of 10.0 probes 9.0 to 12.0. A failed
                // probe gives 0.
                onKey = ProbeSourcePackets(ffprobe, item.path, item.start - 1.0, item.start + 2.0,
                                           probe) &&
                                StartsOnKeyframe(probe, item.start, item.end)
                            ? 1
                            : 0;
            }
            result.onKeyframe.push_back(onKey);
            result.videoCodecNames.push_back(it->second.videoCodecName);
            result.audioCodecNames.push_back(it->second.audioCodecName);
        }
        if (queue_) queue_->Post(app::kMsgExportAnalysis, 0, std::move(result));
    });
}

void ExportEngine::Control(core::ExportControl control) {
    switch (control) {
        case core::ExportControl::Pause:
            control_.Pause();
            break;
        case core::ExportControl::Resume:
            control_.Resume();
            break;
        case core::ExportControl::Stop:
            control_.Stop();
            break;
    }
}

void ExportEngine::Shutdown() {
    // Cancel is set before resuming, so a paused job finds the stop when it continues.
    control_.cancel.store(true);
    control_.Resume();
    if (job_.joinable()) job_.join();
    if (analysis_.joinable()) analysis_.join();
}

}  // namespace zx::exporting
