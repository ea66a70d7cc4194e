// The in-process copy of a planned segment (copy_path.h). Sections: the thresholds the piece
// commands use, the output streams, the packet loop, the job's hook.
#include "export/copy_path.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>

#include "app/base/log.h"
#include "export/export_failure.h"
#include "export/export_job.h"
#include "export/ffmpeg_args.h"
#include "media/av_open.h"
#include "media/tool_runner.h"

namespace zx::exporting {

namespace {

// --- Thresholds ---

// The piece commands give their times as "%.6f" texts, which ffmpeg reads as whole
// microseconds; the same texts read the same way give the same thresholds.
std::int64_t Micros(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return std::llround(std::strtod(text, nullptr) * 1e6);
}

// Half a millisecond below a frame time (as the piece commands place their audio cut).
constexpr double kEdge = 0.0005;

bool IndexedContainer(const std::string& ext) {
    return ext == "mp4" || ext == "mov" || ext == "m4v" || ext == "mkv" || ext == "webm";
}

bool IndexedDemuxer(const AVInputFormat* f) {
    const std::string name = f && f->name ? f->name : "";
    return name.rfind("mov,", 0) == 0 || name.rfind("matroska", 0) == 0;
}

// --- Output streams ---

struct OutputCloser {
    void operator()(AVFormatContext* f) const {
        if (!f) return;
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// A stream of the output described as a stream copy of `in`: the codec tag is kept unless the
// container maps it to another codec and has its own tag for this one.
AVStream* AddCopyStream(AVFormatContext* out, const AVStream* in) {
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0) return nullptr;
    AVCodecParameters* par = st->codecpar;
    if (out->oformat->codec_tag) {
        unsigned int own = 0;
        const bool keep =
            av_codec_get_id(out->oformat->codec_tag, in->codecpar->codec_tag) == par->codec_id ||
            !av_codec_get_tag2(out->oformat->codec_tag, par->codec_id, &own);
        if (!keep) par->codec_tag = 0;
    }
    if (par->codec_type == AVMEDIA_TYPE_AUDIO &&
        ((par->codec_id == AV_CODEC_ID_MP3 &&
          (par->block_align == 1 || par->block_align == 1152 || par->block_align == 576)) ||
         par->codec_id == AV_CODEC_ID_AC3)) {
        par->block_align = 0;
    }
    st->time_base = in->time_base;
    st->avg_frame_rate = in->avg_frame_rate;
    st->r_frame_rate = in->r_frame_rate;
    st->sample_aspect_ratio =
        in->sample_aspect_ratio.num ? in->sample_aspect_ratio : in->codecpar->sample_aspect_ratio;
    st->disposition = in->disposition;
    av_dict_copy(&st->metadata, in->metadata, AV_DICT_DONT_OVERWRITE);
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& sd = in->side_data[i];
        std::uint8_t* copy = av_stream_new_side_data(st, sd.type, sd.size);
        if (!copy) return nullptr;
        std::copy(sd.data, sd.data + sd.size, copy);
    }
    return st;
}

int ErrnoOf(int averror) {
    return averror < 0 && -averror < 4096 ? -averror : 0;
}

// --- The packet loop ---

// One copied stream: its thresholds in microseconds (the first packet shown before `from` is
// left out; the stream ends at the first packet decoded at or after `to`) and its shift.
struct Lane {
    int in = -1;
    AVStream* out = nullptr;
    bool hasFrom = true;
    std::int64_t fromUs = 0;
    bool hasTo = true;
    std::int64_t toUs = 0;
    std::int64_t shift = 0;  // subtracted from every time, in the input time base
    bool started = false;
    bool done = false;
    std::int64_t nextDtsUs = AV_NOPTS_VALUE;  // predicted decode time of a packet without one
    std::int64_t lastDts = AV_NOPTS_VALUE;    // last decode time written, output time base
};

// The decode time of `pkt` in microseconds. A packet without one (the first packets of
// Matroska) gets the time ffmpeg predicts: the one before plus its duration, or for the
// first, its presentation time less the decoder's delay in frames.
std::int64_t DecodeMicros(Lane& lane, const AVPacket* pkt, AVRational tb, double frameStep,
                          int delayFrames) {
    const std::int64_t frameUs = std::llround(frameStep * 1e6);
    std::int64_t us = AV_NOPTS_VALUE;
    if (pkt->dts != AV_NOPTS_VALUE) {
        us = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
    } else if (lane.nextDtsUs != AV_NOPTS_VALUE) {
        us = lane.nextDtsUs;
    } else if (pkt->pts != AV_NOPTS_VALUE) {
        us = av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q) - delayFrames * frameUs;
    }
    if (us != AV_NOPTS_VALUE) {
        lane.nextDtsUs =
            us + (pkt->duration > 0 ? av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q) : frameUs);
    }
    return us;
}

class Copier {
  public:
    Copier(const SmartCutPlan& plan, const CopyPathSpec& spec, RunnerControl& control,
           app::MessageQueue* queue, const RunProgress& progress)
        : plan_(plan), spec_(spec), control_(control), queue_(queue), progress_(progress) {}

    CopyPathResult Run(int& error);

  private:
    bool OpenSource(media::detail::InputUse use);
    // 0, or the libav error that kept the output from being started.
    int OpenOutput();
    // Writes one packet of `lane` (shifted, rescaled, decode times kept rising).
    int Write(Lane& lane, AVPacket* pkt);
    void Report(double seconds);
    bool HoldWhilePaused();

    const SmartCutPlan& plan_;
    const CopyPathSpec& spec_;
    RunnerControl& control_;
    app::MessageQueue* queue_;
    RunProgress progress_;
    media::detail::InputHandle in_;
    std::unique_ptr<AVFormatContext, OutputCloser> out_;
    Lane video_;
    Lane audio_;
    double reported_ = -1.0;
};

bool Copier::OpenSource(media::detail::InputUse use) {
    if (in_.Open(spec_.source, use, 1) < 0) return false;
    if (!IndexedDemuxer(in_->iformat)) return false;
    video_.in = media::detail::FirstVideoStream(in_.get());
    if (video_.in < 0 || (in_->streams[video_.in]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return false;
    if (spec_.withAudio) {
        for (unsigned i = 0; i < in_->nb_streams; ++i) {
            if (in_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                audio_.in = static_cast<int>(i);
                break;
            }
        }
        if (audio_.in < 0) return false;
    }
    for (unsigned i = 0; i < in_->nb_streams; ++i) {
        const bool used = static_cast<int>(i) == video_.in || static_cast<int>(i) == audio_.in;
        in_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return true;
}

int Copier::OpenOutput() {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, spec_.output.c_str()) < 0 || !out)
        return AVERROR(EINVAL);
    out_.reset(out);
    av_dict_copy(&out_->metadata, in_->metadata, 0);
    av_dict_set(&out_->metadata, "encoder", LIBAVFORMAT_IDENT, 0);
    out_->max_delay = static_cast<int>(0.7 * AV_TIME_BASE);  // ffmpeg's own muxing delay
    video_.out = AddCopyStream(out_.get(), in_->streams[video_.in]);
    if (!video_.out) return AVERROR(ENOMEM);
    if (audio_.in >= 0) {
        audio_.out = AddCopyStream(out_.get(), in_->streams[audio_.in]);
        if (!audio_.out) return AVERROR(ENOMEM);
    }
    if (const int rc = avio_open(&out_->pb, spec_.output.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return rc;
    AVDictionary* options = nullptr;
    if (PathExtensionLower(spec_.output) == "mp4")
        av_dict_set(&options, "movflags", "+faststart", 0);
    int rc = avformat_write_header(out_.get(), &options);
    av_dict_free(&options);
    if (rc >= 0 && out_->pb->error < 0) rc = out_->pb->error;
    return rc < 0 ? rc : 0;
}

// A failure of the disk or the folder, which the piece commands would meet as well.
bool OutputSystemError(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EROFS:
        case EACCES:
        case EPERM:
        case EIO:
            return true;
        default:
            return false;
    }
}

int Copier::Write(Lane& lane, AVPacket* pkt) {
    const AVRational inTb = in_->streams[lane.in]->time_base;
    if (pkt->duration <= 0 && lane.in == video_.in) {
        pkt->duration = std::max<std::int64_t>(
            1, av_rescale_q(std::llround(plan_.frameStep * 1e6), AV_TIME_BASE_Q, inTb));
    }
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= lane.shift;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= lane.shift;
    pkt->stream_index = lane.out->index;
    pkt->pos = -1;
    av_packet_rescale_ts(pkt, inTb, lane.out->time_base);
    // Decode times must rise; ffmpeg moves a late one up to just after the one before.
    if (pkt->dts != AV_NOPTS_VALUE && lane.lastDts != AV_NOPTS_VALUE && pkt->dts <= lane.lastDts) {
        const std::int64_t fixed = lane.lastDts + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < fixed) pkt->pts = fixed;
        pkt->dts = fixed;
    }
    if (pkt->dts != AV_NOPTS_VALUE) lane.lastDts = pkt->dts;
    return av_interleaved_write_frame(out_.get(), pkt);
}

void Copier::Report(double seconds) {
    if (!queue_ || seconds < reported_ + 0.5) return;
    reported_ = seconds;
    queue_->Post(app::kMsgExportProgress,
                 static_cast<std::uint64_t>(ProgressPerMille(progress_, seconds)),
                 ProgressReportAt(progress_, seconds));
}

bool Copier::HoldWhilePaused() {
    while (control_.paused.load() && !control_.cancel.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !control_.cancel.load();
}

CopyPathResult Copier::Run(int& error) {
    error = 0;
    if (!HoldWhilePaused()) return CopyPathResult::kCanceled;
    // Where the piece commands seek: a second before the frames they need, less ffmpeg's
    // allowance for decode delay; without a seek the copy reads from the first packet.
    using media::detail::InputUse;
    if (!OpenSource(plan_.copyFromFileStart ? InputUse::kFromFirstPacket : InputUse::kSeekThenRead))
        return CopyPathResult::kNotApplicable;
    bool seeks = !plan_.copyFromFileStart;
    std::int64_t seek = Micros(std::min(plan_.tailSeek, plan_.headSeek));
    if (seeks) {
        if (in_->start_time != AV_NOPTS_VALUE) seek += in_->start_time;
        if (in_->streams[video_.in]->codecpar->video_delay > 0) seek -= 3 * AV_TIME_BASE / 23;
        seeks = in_->start_time == AV_NOPTS_VALUE || seek > in_->start_time;
        if (!seeks && !OpenSource(InputUse::kFromFirstPacket))
            return CopyPathResult::kNotApplicable;
    }
    if (const int rc = OpenOutput(); rc < 0) {
        error = ErrnoOf(rc);
        if (!OutputSystemError(error)) return CopyPathResult::kNotApplicable;
        app::Log(app::kLogWarn, "ExportEngine: 내부 복사 실패 (%d): %s", rc, spec_.output.c_str());
        return CopyPathResult::kFailed;
    }

    const AVStream* vin = in_->streams[video_.in];
    video_.hasFrom = !plan_.copyFromFileStart;
    video_.fromUs = Micros(plan_.copyFrom);
    video_.hasTo = !plan_.tailToEnd;
    video_.toUs = Micros(plan_.tailCutDts);
    video_.shift = av_rescale_q(Micros(plan_.firstPts), AV_TIME_BASE_Q, vin->time_base);
    if (audio_.in >= 0) {
        const double from = plan_.firstPts - kEdge;
        audio_.fromUs = Micros(from);
        audio_.toUs = Micros(std::max(plan_.segmentEnd - kEdge, from + kEdge));
        audio_.shift = av_rescale_q(Micros(plan_.firstPts), AV_TIME_BASE_Q,
                                    in_->streams[audio_.in]->time_base);
    } else {
        audio_.done = true;
    }
    app::Log(app::kLogDebug, "ExportEngine: 내부 복사 %s [%.6f, %.6f) -> %s", spec_.source.c_str(),
             plan_.firstPts, plan_.segmentEnd, spec_.output.c_str());

    if (seeks && avformat_seek_file(in_.get(), -1, INT64_MIN, seek, seek, 0) < 0)
        return CopyPathResult::kNotApplicable;

    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return CopyPathResult::kNotApplicable;
    std::deque<PacketPtr> early;  // audio read before the video's first packet
    bool wrote = false;
    auto failed = [&](int rc) {
        error = ErrnoOf(rc);
        app::Log(app::kLogWarn, "ExportEngine: 내부 복사 실패 (%d): %s", rc, spec_.output.c_str());
        return wrote ? CopyPathResult::kFailed : CopyPathResult::kNotApplicable;
    };
    while (!(video_.done && audio_.done)) {
        if (!HoldWhilePaused()) return CopyPathResult::kCanceled;
        const int rc = av_read_frame(in_.get(), pkt.get());
        if (rc < 0) break;  // the end of the source (or a read error: the check finds it short)
        const bool isVideo = pkt->stream_index == video_.in;
        Lane* lane = isVideo ? &video_ : pkt->stream_index == audio_.in ? &audio_ : nullptr;
        if (!lane || lane->done) {
            av_packet_unref(pkt.get());
            continue;
        }
        const AVRational tb = in_->streams[lane->in]->time_base;
        const int delay = isVideo ? in_->streams[lane->in]->codecpar->video_delay : 0;
        const std::int64_t dtsUs = DecodeMicros(*lane, pkt.get(), tb, plan_.frameStep, delay);
        if (pkt->dts == AV_NOPTS_VALUE && dtsUs != AV_NOPTS_VALUE)
            pkt->dts = av_rescale_q(dtsUs, AV_TIME_BASE_Q, tb);
        if (!lane->started) {
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            const bool before =
                lane->hasFrom && (pkt->pts == AV_NOPTS_VALUE ||
                                  pkt->pts < av_rescale_q(lane->fromUs, AV_TIME_BASE_Q, tb));
            if (!key || before) {
                av_packet_unref(pkt.get());
                continue;
            }
            if (isVideo) {
                // The first packet taken must be the planned keyframe, or the source is not
                // what the plan was made from.
                const double pts = static_cast<double>(pkt->pts) * av_q2d(tb);
                if (std::fabs(pts - plan_.keyPts) > 1e-5) return CopyPathResult::kNotApplicable;
            }
            lane->started = true;
        }
        if (lane->hasTo && dtsUs != AV_NOPTS_VALUE && dtsUs >= lane->toUs) {
            lane->done = true;
            av_packet_unref(pkt.get());
            continue;
        }
        if (!isVideo && !video_.started) {
            early.emplace_back(av_packet_clone(pkt.get()));
            av_packet_unref(pkt.get());
            if (!early.back()) return failed(AVERROR(ENOMEM));
            continue;
        }
        if (isVideo && !early.empty()) {
            for (auto& a : early) {
                if (const int w = Write(audio_, a.get()); w < 0) return failed(w);
            }
            early.clear();
        }
        if (isVideo && pkt->pts != AV_NOPTS_VALUE) {
            Report(static_cast<double>(pkt->pts) * av_q2d(tb) - plan_.firstPts);
        }
        if (const int w = Write(*lane, pkt.get()); w < 0) return failed(w);
        wrote = true;
        av_packet_unref(pkt.get());
    }
    if (!video_.started) return CopyPathResult::kNotApplicable;
    for (auto& a : early) {
        if (const int w = Write(audio_, a.get()); w < 0) return failed(w);
    }
    if (const int rc = av_write_trailer(out_.get()); rc < 0) return failed(rc);
    if (out_->pb && out_->pb->error < 0) return failed(out_->pb->error);
    if (const int rc = avio_closep(&out_->pb); rc < 0) return failed(rc);
    Report(1e18);
    return CopyPathResult::kDone;
}

}  // namespace

bool CopyPathApplies(const SmartCutPlan& plan, const std::string& source, const std::string& output,
                     bool intermediate) {
    if (!plan.valid || intermediate || !plan.hasTail || !plan.startsOnKey) return false;
    if (plan.hasEnd || plan.dropLeading) return false;
    return IndexedContainer(PathExtensionLower(source)) &&
           IndexedContainer(PathExtensionLower(output));
}

CopyPathResult RunCopyPath(const SmartCutPlan& plan, const CopyPathSpec& spec,
                           RunnerControl& control, app::MessageQueue* queue,
                           const RunProgress& progress, int& error) {
    Copier copier(plan, spec, control, queue, progress);
    return copier.Run(error);
}

}  // namespace zx::exporting

namespace zx::exporting {

bool ExportJob::CopySegment(std::size_t i, const SmartCutPlan& plan, bool withAudio,
                            const std::string& target, bool& copied) {
    copied = false;
    const ExportItem& item = items_[i];
    if (IsSourcePath(sources_, target)) {
        app::Log(app::kLogError, "ExportEngine: 출력 경로가 원본 파일을 가리킵니다 — 중단: %s",
                 target.c_str());
        return false;
    }
    CopyPathSpec spec;
    spec.source = item.path;
    spec.output = target;
    spec.withAudio = withAudio;
    int error = 0;
    switch (RunCopyPath(plan, spec, control_, queue_,
                        Progress(item.end - item.start, done_, offsets_[i], i), error)) {
        case CopyPathResult::kDone:
            copied = true;
            return true;
        case CopyPathResult::kNotApplicable:
            return true;
        case CopyPathResult::kCanceled:
            return false;
        case CopyPathResult::kFailed:
            break;
    }
    if (const std::string changed = ChangedSource(); !changed.empty()) {
        Fail("원본 파일이 바뀌었거나 사라졌습니다", changed);
    } else {
        Fail(SystemErrorKey(error), folder_);
    }
    return false;
}

}  // namespace zx::exporting
