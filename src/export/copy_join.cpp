// Joins of plain copies in one pass: the segment loop hands each segment of a fast join whose
// plan is a plain copy from a keyframe to the job instead of making its piece; when every
// segment of the join is such a copy, the join copies them one after another into the output
// in process (copy_path.h). Otherwise, or when the sources' streams differ, the pieces are
// made after all and joined by the concat command as before.
#include "app/base/log.h"
#include "core/time_text.h"
#include "export/copy_path.h"
#include "export/export_failure.h"
#include "export/export_job.h"

namespace zx::exporting {

bool ExportJob::DeferJoinLeg(std::size_t i, const SmartCutPlan& plan, bool withAudio,
                             const std::string& encoder, const std::string& target,
                             const PacketProbe& probe, bool fromKeyframeBefore) {
    if (!deferLegs_ || !Joining() || settings_.mode != core::ExportMode::Fast) return false;
    if (!CopyPathApplies(plan, items_[i].path, names_.front(), false)) return false;
    joinLegs_.push_back({i, encoder, target, probe, fromKeyframeBefore, plan, withAudio});
    return true;
}

bool ExportJob::JoinLegs(std::string& output, bool& joined) {
    joined = false;
    if (joinLegs_.empty()) return true;
    bool all = joinLegs_.size() == items_.size();
    for (const JoinLeg& leg : joinLegs_) all = all && leg.withAudio == joinLegs_.front().withAudio;
    if (all) {
        std::vector<CopyLeg> legs;
        for (const JoinLeg& leg : joinLegs_) {
            const ExportItem& item = items_[leg.index];
            PostLog("[FAST] " + Label(leg.index) + " 무손실 복사 — " +
                    core::FormatTime(item.start) + " ~ " + core::FormatTime(item.end));
            legs.push_back({item.path, leg.plan});
        }
        PostLog("[CONCAT] 구간 병합 중...");
        output = FinalTarget(0);
        if (output.empty()) return false;
        if (IsSourcePath(sources_, output)) {
            app::Log(app::kLogError, "ExportEngine: 출력 경로가 원본 파일을 가리킵니다 — 중단: %s",
                     output.c_str());
            return false;
        }
        int error = 0;
        switch (RunCopyJoin(legs, output, joinLegs_.front().withAudio, control_, queue_,
                            Progress(totalOutput_, done_, 0.0, 0), error)) {
            case CopyPathResult::kDone:
                done_ += totalOutput_;
                joinLegs_.clear();
                joined = true;
                return true;
            case CopyPathResult::kNotApplicable:
                break;
            case CopyPathResult::kCanceled:
                return false;
            case CopyPathResult::kFailed:
                if (const std::string changed = ChangedSource(); !changed.empty()) {
                    Fail("원본 파일이 바뀌었거나 사라졌습니다", changed);
                } else {
                    Fail(SystemErrorKey(error), folder_);
                }
                return false;
        }
    }
    // The pieces after all, in segment order (their targets are on the list already).
    deferLegs_ = false;
    for (JoinLeg& leg : joinLegs_) {
        double work = 0.0;
        if (!SmartCutSegment(leg.index, leg.encoder, leg.target, std::move(leg.probe),
                             leg.fromKeyframeBefore, work))
            return false;
        done_ += work;
    }
    joinLegs_.clear();
    return true;
}

}  // namespace zx::exporting
