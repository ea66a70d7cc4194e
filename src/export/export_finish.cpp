// The phases after the segment loop: the concat join, the chapter list, MP3 extraction, and
// the finish that removes what a failed or stopped job created and reports the result.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/text_util.h"
#include "core/text_table.h"
#include "export/export_job.h"
#include "export/source_timing.h"

namespace zx::exporting {

std::string ChapterTime(double seconds) {
    const long long total =
        seconds > 0.0 && std::isfinite(seconds) ? static_cast<long long>(std::floor(seconds)) : 0;
    char buf[64];
    if (total < 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", total / 60, total % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    }
    return buf;
}

std::string ChapterText(const std::vector<ExportItem>& items, double speedDivisor) {
    if (!(speedDivisor > 0.0)) speedDivisor = 1.0;
    std::string text;
    double t = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string stem = app::PathStem(items[i].path);
        // One chapter per line: a line break in a file name must not start another.
        for (char& c : stem) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        text += ChapterTime(t) + " " + stem + " - 구간 " + std::to_string(i + 1) + "\r\n";
        t += (items[i].end - items[i].start) / speedDivisor;
    }
    return text;
}

bool ExportJob::ConcatJoin() {
    const std::size_t n = items_.size();
    std::string output;
    bool joined = false;
    if (!JoinLegs(output, joined)) return false;
    if (!joined) {
        PostLog("[CONCAT] 구간 병합 중...");
        const std::string list = TempPath("list.txt");
        const bool listed = WriteList(list, intermediates_);
        if (output.empty()) output = FinalTarget(0);
        if (!listed) return false;
        // Copied pictures keep their stored orientation; the first source's rotation shows
        // them.
        const float fps = items_.front().fps;
        const std::string rate =
            fps > 0.0f ? NominalFrameRate(static_cast<double>(fps)).Text() : std::string();
        const Args args =
            settings_.mode == core::ExportMode::Convert
                ? ConvertJoinCommand(list, output)
                : ConcatJoinArgs(list, output, codecs_[items_.front().path].rotation, rate);
        if (args.empty() || !Run(args, output, Progress(totalOutput_, done_, -1.0, n - 1))) {
            return false;
        }
    }
    outputs_.push_back(output);
    done_ += 0.5 + 0.06 * totalOutput_;
    if (settings_.chapters) WriteChapters(output);
    return true;
}

void ExportJob::WriteChapters(const std::string& output) {
    const std::string named = FinalPath(output);
    const std::size_t dot = named.find_last_of('.');
    const std::size_t slash = named.find_last_of('/');
    std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? named.substr(0, dot)
                           : named;
    // The list is written whole and atomically, so it goes straight to its reserved name.
    const std::string path = ReserveWhole(base + ".txt");
    if (path.empty()) return;
    if (IsSourcePath(sources_, path) || IsSourcePath(sources_, path + ".tmp")) {
        app::Log(app::kLogError, "ExportEngine: 챕터 파일 경로가 원본을 가리킵니다: %s",
                 path.c_str());
        Fail("출력 파일 생성 실패", path);
        return;
    }
    if (!app::WriteFileAtomic(path, ChapterText(items_, speedDivisor_))) {
        Fail("출력 파일 생성 실패", path);
        return;
    }
    outputs_.push_back(path);
    PostLog("[INFO] 유튜브 챕터 텍스트 저장: " + path);
}

void ExportJob::ExtractMp3() {
    const std::size_t n = items_.size();
    const std::vector<std::string> entries = outputs_;
    const double k = static_cast<double>(entries.size());
    const double m = done_;
    for (const std::string& entry : entries) {
        if (control_.cancel.load()) break;
        const std::string ext = PathExtensionLower(entry);
        if (ext == "txt") continue;
        if (ext == "mp3") {
            // An MP3 output is its own audio track: say so rather than leave the box ignored.
            PostLog("[AUDIO] 출력 파일이 이미 MP3라 오디오를 따로 추출하지 않습니다: " +
                    FinalPath(entry));
            continue;
        }
        OutputPromise promise;
        if (const OutputPromise* of = PromiseOf(entry)) {
            promise.duration = of->duration;
            promise.tolerance = of->tolerance + 0.1;  // the encoder's delay and padding
        }
        promise.audio = true;
        const std::string named = SplitExtension(FinalPath(entry)).stem + ".mp3";
        const std::string mp3 = Reserve(named, promise);
        if (mp3.empty()) return;
        PostLog("[AUDIO] 오디오 추출: " + FinalPath(mp3));
        if (Run(Mp3ExtractArgs(entry, mp3), mp3, Progress(totalOutput_ / k, m, -1.0, n - 1))) {
            outputs_.push_back(mp3);
        } else if (!control_.cancel.load()) {
            // A promised MP3 that could not be made fails the job: reporting success without
            // it would leave the user to find out.
            PostLog("[AUDIO] MP3 추출 실패 — 원본에 오디오가 없을 수 있습니다: " + FinalPath(mp3));
            Fail("MP3 추출 실패", FinalPath(mp3));
            return;
        }
    }
}

void ExportJob::Finish() {
    const std::size_t n = items_.size();
    const bool canceled = control_.cancel.load();
    if (!canceled && !failed_ && (!VerifyOutputs() || !PublishOutputs())) failed_ = true;
    if (canceled || failed_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        int removed = 0;
        for (const std::string& path : created_) {
            // A created path is never a source; the check keeps a deletion from ever
            // reaching one should a link have been put in its place meanwhile.
            if (IsSourcePath(sources_, path)) continue;
            // The count is of the names the user would have seen; hidden part files go too.
            if (unlink(path.c_str()) == 0 && FinalPath(path) == path) ++removed;
        }
        if (canceled) {
            result_.canceled = true;
            result_.message = "canceled";
            PostLog("[STOP] 작업이 중단되었습니다 — 출력 파일 " + std::to_string(removed) +
                    "개 삭제됨");
        } else {
            result_.message = failure_.empty() ? "ffmpeg 실행 실패 — 로그를 확인하세요" : failure_;
            result_.reason = std::string(core::Tr(result_.message));
            if (!failureDetail_.empty()) result_.reason += ": " + failureDetail_;
            PostLog("[ERROR] " + result_.message +
                    (failureDetail_.empty() ? "" : ": " + failureDetail_));
            PostLog("[ERROR] 내보내기 실패 — 부분 출력 삭제됨");
        }
        outputs_.clear();
        result_.ok = false;
    } else {
        result_.ok = true;
        ProgressReport done;
        done.timelinePos = -1.0;
        done.segmentIndex = static_cast<std::int32_t>(n) - 1;
        done.segmentCount = static_cast<std::int32_t>(n);
        if (queue_) queue_->Post(app::kMsgExportProgress, 1000, done);
        PostLog("[DONE] 출력 " + std::to_string(outputs_.size()) + "개 생성 완료");
        for (const std::string& path : outputs_) PostLog("[DONE]   " + path);
    }
    RemoveJobTempFolder(temp_);
    result_.outputs = outputs_;
    result_.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    control_.running.store(false);
    control_.paused.store(false);
    if (queue_) queue_->Post(app::kMsgExportDone, 0, std::move(result_));
}

}  // namespace zx::exporting
