// Export commands that do not depend on each other (the pieces of a smart cut: the encoded
// head and end, the copied tail, the audio), run side by side instead of one after another:
// each on its own thread through RunFfmpeg, sharing the job's pause and stop, their progress
// summed into one report for the segment.
#include <algorithm>
#include <mutex>
#include <thread>

#include "app/base/log.h"
#include "export/export_failure.h"
#include "export/export_job.h"

namespace zx::exporting {

bool ExportJob::RunSideBySide(const std::vector<SideStep>& steps, double doneBefore,
                              double timelineOffset, std::size_t segment) {
    for (const SideStep& step : steps) {
        if (step.output.empty()) return false;
        if (IsSourcePath(sources_, step.output)) {
            app::Log(app::kLogError, "ExportEngine: 출력 경로가 원본 파일을 가리킵니다 — 중단: %s",
                     step.output.c_str());
            return false;
        }
    }
    double share = 0.0;
    for (const SideStep& step : steps) share += step.share;
    const RunProgress whole = Progress(share, doneBefore, timelineOffset, segment);

    std::mutex lock;  // guards done and the order of the posts
    std::vector<double> done(steps.size(), 0.0);
    auto report = [&](std::size_t k, double seconds) {
        std::lock_guard<std::mutex> hold(lock);
        const double own = std::clamp(seconds, 0.0, steps[k].share);
        if (own <= done[k]) return;
        done[k] = own;
        double sum = 0.0;
        for (double d : done) sum += d;
        if (queue_) {
            queue_->Post(app::kMsgExportProgress,
                         static_cast<std::uint64_t>(ProgressPerMille(whole, sum)),
                         ProgressReportAt(whole, sum));
        }
    };
    std::vector<RunOutcome> outcomes(steps.size());
    std::vector<char> ok(steps.size(), 0);
    std::vector<std::thread> threads;
    threads.reserve(steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        threads.emplace_back([&, k] {
            RunProgress p = whole;
            p.outTimeOrigin = steps[k].outTimeOrigin;
            p.report = [&report, k](double seconds) { report(k, seconds); };
            ok[k] = RunFfmpeg(control_, queue_, ffmpeg_, steps[k].args, p, &outcomes[k]) ? 1 : 0;
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (ok[k]) continue;
        if (!control_.cancel.load()) {
            FailureContext context;
            context.outputFolder = folder_;
            context.changedSource = ChangedSource();
            const FailureReason why = ExplainFfmpegFailure(outcomes[k], context);
            Fail(why.key, why.detail);
        }
        return false;
    }
    return true;
}

}  // namespace zx::exporting
