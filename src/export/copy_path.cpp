// The in-process copy of a planned segment (copy_path.h). Sections: the thresholds the piece
// commands use, the output streams, the packet loop, the job's hook.
#include "export/copy_path.h"

#include <sys/stat.h>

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
#include <utility>
#include <vector>

#include "app/base/log.h"
#include "export/export_failure.h"
#include "export/export_job.h"
#include "export/ffmpeg_args.h"
#include "export/recovery_copy.h"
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

// What decides whether two sources' streams can be described by one output stream: the
// codec and its parameters, extradata and side data (the rotation among them). Time bases may
// differ, as every time is rescaled. Kept as plain values, so that no two inputs are open.
struct StreamDesc {
    std::vector<std::int64_t> numbers;
    AVRational sar{0, 1};
    std::vector<std::uint8_t> extradata;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> sideData;

    void Take(const AVStream* st) {
        const AVCodecParameters* p = st->codecpar;
        numbers = {p->codec_type,
                   p->codec_id,
                   p->width,
                   p->height,
                   p->format,
                   p->profile,
                   p->level,
                   p->field_order,
                   p->color_range,
                   p->color_primaries,
                   p->color_trc,
                   p->color_space,
                   p->video_delay,
                   p->sample_rate,
                   p->frame_size,
                   p->initial_padding,
                   p->ch_layout.order,
                   p->ch_layout.nb_channels,
                   p->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                       ? static_cast<std::int64_t>(p->ch_layout.u.mask)
                       : 0};
        sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : p->sample_aspect_ratio;
        extradata.assign(p->extradata, p->extradata + std::max(0, p->extradata_size));
        sideData.clear();
        for (int i = 0; i < st->nb_side_data; ++i) {
            const AVPacketSideData& sd = st->side_data[i];
            sideData.emplace_back(static_cast<int>(sd.type),
                                  std::vector<std::uint8_t>(sd.data, sd.data + sd.size));
        }
        std::sort(sideData.begin(), sideData.end());
    }
    bool operator==(const StreamDesc& o) const {
        return numbers == o.numbers && av_cmp_q(sar, o.sar) == 0 && extradata == o.extradata &&
               sideData == o.sideData;
    }
};

// The first video stream (not cover art) and, when `withAudio`, the first audio stream of
// an indexed source, described; false when it has not got them.
bool DescribeSource(const std::string& source, bool withAudio, StreamDesc& video,
                    StreamDesc& audio) {
    media::detail::InputHandle in;
    if (in.Open(source, media::detail::InputUse::kHeaderOnly, 1) < 0 ||
        !IndexedDemuxer(in->iformat))
        return false;
    const int v = media::detail::FirstVideoStream(in.get());
    if (v < 0 || (in->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return false;
    video.Take(in->streams[v]);
    if (!withAudio) return true;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio.Take(in->streams[i]);
            return true;
        }
    }
    return false;
}

// The size of the length field before each NAL unit of H.264 or HEVC in MP4 and Matroska, from
// the stream's configuration record; 0 for other codecs or another form.
int NalLengthSize(const AVCodecParameters* par) {
    const std::uint8_t* x = par->extradata;
    if (!x || par->extradata_size < 7 || x[0] != 1) return 0;
    if (par->codec_id == AV_CODEC_ID_H264) return (x[4] & 3) + 1;
    if (par->codec_id == AV_CODEC_ID_HEVC && par->extradata_size >= 23) return (x[21] & 3) + 1;
    return 0;
}

// Calls `unit` with the first byte of each NAL unit of a packet whose units carry
// `lengthSize`-byte length prefixes, in order, until it returns false, the packet ends or a
// length does not fit.
template <typename Byte, typename Unit>
void ForEachUnit(Byte* d, int size, int lengthSize, Unit&& unit) {
    int at = 0;
    while (at + lengthSize < size) {
        std::uint32_t length = 0;
        for (int i = 0; i < lengthSize; ++i) length = (length << 8) | d[at + i];
        at += lengthSize;
        if (length == 0 || length > static_cast<std::uint32_t>(size - at)) return;
        if (!unit(d + at)) return;
        at += static_cast<int>(length);
    }
}

// Makes the slices of an HEVC clean random access picture (CRA) those of a broken link
// access picture (BLA_W_RADL), the picture that starts a sequence after a splice: the decoder
// then counts the order of the pictures from it anew instead of on from the pictures of
// another part of the source before it (whose counts the CRA's may repeat or fall below), and
// still shows those. Its skipped leading pictures are left out of the copy already; the slice
// syntax of the two is the same.
int MarkSplice(AVPacket* pkt, int lengthSize) {
    if (lengthSize == 0) return 0;
    if (const int rc = av_grow_packet(pkt, 0); rc < 0) return rc;  // a buffer of its own
    ForEachUnit(pkt->data, pkt->size, lengthSize, [](std::uint8_t* u) {
        if (((u[0] >> 1) & 0x3f) == 21) u[0] = static_cast<std::uint8_t>((17 << 1) | (u[0] & 1));
        return true;
    });
    return 0;
}

// Whether an HEVC packet holds a skipped leading picture (RASL, NAL types 8 and 9), which refers
// to pictures before its keyframe.
bool SkippedLeadingPicture(const AVPacket* pkt, int lengthSize) {
    if (lengthSize == 0) return false;
    bool skipped = false;
    ForEachUnit(static_cast<const std::uint8_t*>(pkt->data), pkt->size, lengthSize,
                [&](const std::uint8_t* u) {
                    const int type = (u[0] >> 1) & 0x3f;
                    if (type >= 32) return true;       // not a picture slice
                    skipped = type == 8 || type == 9;  // the first picture slice decides
                    return false;
                });
    return skipped;
}

// --- The packet loop ---

// One stream of the output, fed by one input stream of each leg in turn: the current leg's
// thresholds in microseconds on its source's timeline (the first packet shown before `from`
// is left out; the stream ends at the first packet decoded at or after `to`, or for audio
// that goes on into another leg, at the first one that would start at or after `stopOut`),
// and how its times map to the output's: less `shiftIn` (input time base), rescaled, plus
// `offsetOut` (output time base).
struct Lane {
    AVStream* out = nullptr;
    int in = -1;
    AVRational inTb{1, 1};
    bool hasFrom = true;
    std::int64_t fromUs = 0;
    bool hasTo = true;
    std::int64_t toUs = 0;
    bool hasStopOut = false;
    std::int64_t stopOut = 0;
    std::int64_t shiftIn = 0;
    std::int64_t offsetOut = 0;
    bool started = false;
    bool done = false;
    std::int64_t nextDtsUs = AV_NOPTS_VALUE;  // predicted decode time of a packet without one
    // Across the legs, in the output time base:
    std::int64_t lastDts = AV_NOPTS_VALUE;  // last decode time written
    std::int64_t endOut = AV_NOPTS_VALUE;   // where the last packet written ends
    std::int64_t lastDuration = 0;          // its length

    void BeginLeg(int stream, AVRational tb) {
        in = stream;
        inTb = tb;
        hasFrom = true;
        hasTo = true;
        hasStopOut = false;
        started = false;
        done = false;
        nextDtsUs = AV_NOPTS_VALUE;
    }
    std::int64_t ToOut(std::int64_t ts) const {
        return av_rescale_q(ts - shiftIn, inTb, out->time_base) + offsetOut;
    }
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
    Copier(const std::vector<CopyLeg>& legs, const std::string& output, bool withAudio,
           RunnerControl& control, app::MessageQueue* queue, const RunProgress& progress)
        : legs_(legs),
          output_(output),
          withAudio_(withAudio),
          control_(control),
          queue_(queue),
          progress_(progress),
          firstSegment_(progress.segmentIndex) {}

    CopyPathResult Run(int& error);

  private:
    bool OpenSource(const std::string& source, media::detail::InputUse use);
    // Whether every leg's source has streams like the first leg's (opens each other source).
    bool LegsAlike() const;
    // 0, or the libav error that kept the output from being started.
    int OpenOutput();
    // Copies leg k into the open output.
    CopyPathResult CopySegment(std::size_t k, int& error);
    // Sets up the audio lane for leg k once its first packet `pkt` is taken.
    void StartAudio(std::size_t k, const AVPacket* pkt);
    // Writes one packet of `lane` (mapped to the output, decode times kept rising).
    int Write(Lane& lane, AVPacket* pkt, double frameStep);
    void Report(double seconds);
    bool HoldWhilePaused();

    const std::vector<CopyLeg>& legs_;
    const std::string& output_;
    const bool withAudio_;
    RunnerControl& control_;
    app::MessageQueue* queue_;
    RunProgress progress_;
    const std::int32_t firstSegment_;
    media::detail::InputHandle in_;
    std::unique_ptr<AVFormatContext, OutputCloser> out_;
    Lane video_;
    Lane audio_;
    // Where the current leg begins in the output: video time base ticks and microseconds.
    std::int64_t legStartOut_ = 0;
    std::int64_t legStartUs_ = 0;
    std::int64_t legEndUs_ = 0;  // where its video ends
    RecoveryCopy recovery_;      // a copy that starts on an H.264 recovery point
    bool wrote_ = false;
    double reported_ = -1.0;
};

bool Copier::OpenSource(const std::string& source, media::detail::InputUse use) {
    if (in_.Open(source, use, 1) < 0) return false;
    if (!IndexedDemuxer(in_->iformat)) return false;
    const int v = media::detail::FirstVideoStream(in_.get());
    if (v < 0 || (in_->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return false;
    int a = -1;
    if (withAudio_) {
        for (unsigned i = 0; i < in_->nb_streams; ++i) {
            if (in_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                a = static_cast<int>(i);
                break;
            }
        }
        if (a < 0) return false;
    }
    for (unsigned i = 0; i < in_->nb_streams; ++i) {
        const bool used = static_cast<int>(i) == v || static_cast<int>(i) == a;
        in_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    video_.BeginLeg(v, in_->streams[v]->time_base);
    if (a >= 0) audio_.BeginLeg(a, in_->streams[a]->time_base);
    return true;
}

bool Copier::LegsAlike() const {
    StreamDesc video;
    StreamDesc audio;
    bool described = false;
    for (std::size_t k = 1; k < legs_.size(); ++k) {
        if (legs_[k].source == legs_[0].source) continue;
        if (!described && !DescribeSource(legs_[0].source, withAudio_, video, audio)) return false;
        described = true;
        StreamDesc otherVideo;
        StreamDesc otherAudio;
        if (!DescribeSource(legs_[k].source, withAudio_, otherVideo, otherAudio) ||
            !(video == otherVideo) || (withAudio_ && !(audio == otherAudio)))
            return false;
    }
    return true;
}

int Copier::OpenOutput() {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, output_.c_str()) < 0 || !out)
        return AVERROR(EINVAL);
    out_.reset(out);
    av_dict_copy(&out_->metadata, in_->metadata, 0);
    av_dict_set(&out_->metadata, "encoder", LIBAVFORMAT_IDENT, 0);
    out_->max_delay = static_cast<int>(0.7 * AV_TIME_BASE);  // ffmpeg's own muxing delay
    video_.out = AddCopyStream(out_.get(), in_->streams[video_.in]);
    if (!video_.out) return AVERROR(ENOMEM);
    // Legs that start on a recovery point need parameter sets that allow frame_num gaps; the
    // other legs (alike, LegsAlike) decode the same with them.
    const bool splices = std::any_of(legs_.begin(), legs_.end(),
                                     [](const CopyLeg& l) { return l.plan.spliceRecovery; });
    if (splices && !RecoveryCopy::RewriteRecord(video_.out->codecpar)) return AVERROR(EINVAL);
    if (audio_.in >= 0) {
        audio_.out = AddCopyStream(out_.get(), in_->streams[audio_.in]);
        if (!audio_.out) return AVERROR(ENOMEM);
    }
    // A reserved part file is still empty: opened without truncation, it is not written back
    // to the disk the moment it is closed (ExportJob::IntoPart tells why).
    AVDictionary* open = nullptr;
    struct stat st {};
    if (::stat(output_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        av_dict_set(&open, "truncate", "0", 0);
    const int opened = avio_open2(&out_->pb, output_.c_str(), AVIO_FLAG_WRITE, nullptr, &open);
    av_dict_free(&open);
    if (opened < 0) return opened;
    AVDictionary* options = nullptr;
    if (PathExtensionLower(output_) == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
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

int Copier::Write(Lane& lane, AVPacket* pkt, double frameStep) {
    if (pkt->duration <= 0 && &lane == &video_) {
        pkt->duration = std::max<std::int64_t>(
            1, av_rescale_q(std::llround(frameStep * 1e6), AV_TIME_BASE_Q, lane.inTb));
    }
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = lane.ToOut(pkt->pts);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = lane.ToOut(pkt->dts);
    if (pkt->duration > 0)
        pkt->duration = av_rescale_q(pkt->duration, lane.inTb, lane.out->time_base);
    pkt->stream_index = lane.out->index;
    pkt->pos = -1;
    // Decode times must rise; ffmpeg moves a late one up to just after the one before.
    if (pkt->dts != AV_NOPTS_VALUE && lane.lastDts != AV_NOPTS_VALUE && pkt->dts <= lane.lastDts) {
        const std::int64_t fixed = lane.lastDts + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < fixed) pkt->pts = fixed;
        pkt->dts = fixed;
    }
    if (pkt->dts != AV_NOPTS_VALUE) lane.lastDts = pkt->dts;
    if (pkt->pts != AV_NOPTS_VALUE && pkt->duration > 0) {
        const std::int64_t end = pkt->pts + pkt->duration;
        lane.endOut = lane.endOut == AV_NOPTS_VALUE ? end : std::max(lane.endOut, end);
        lane.lastDuration = pkt->duration;
    }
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

void Copier::StartAudio(std::size_t k, const AVPacket* pkt) {
    audio_.started = true;
    if (k == 0 || audio_.endOut == AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE) return;
    // The leg's first packet goes where the audio before it ended when that is within half a
    // packet of where its own video puts it; a wider gap is left as it is.
    const std::int64_t natural = audio_.ToOut(pkt->pts);
    const std::int64_t half = audio_.lastDuration / 2 + 1;
    const std::int64_t shift = audio_.endOut - natural;
    if (shift >= -half && shift <= half) audio_.offsetOut += shift;
}

CopyPathResult Copier::CopySegment(std::size_t k, int& error) {
    const SmartCutPlan& plan = legs_[k].plan;
    const bool last = k + 1 == legs_.size();
    progress_.segmentIndex = firstSegment_ + static_cast<std::int32_t>(k);
    // Where the piece commands seek: a second before the frames they need, less ffmpeg's
    // allowance for decode delay; without a seek the copy reads from the first packet.
    using media::detail::InputUse;
    if (!OpenSource(legs_[k].source,
                    plan.copyFromFileStart ? InputUse::kFromFirstPacket : InputUse::kSeekThenRead))
        return CopyPathResult::kNotApplicable;
    recovery_ = RecoveryCopy();
    if (plan.spliceRecovery && !recovery_.Begin(plan, in_->streams[video_.in]->codecpar))
        return CopyPathResult::kNotApplicable;
    bool seeks = !plan.copyFromFileStart;
    std::int64_t seek = Micros(std::min(plan.tailSeek, plan.headSeek));
    if (seeks) {
        if (in_->start_time != AV_NOPTS_VALUE) seek += in_->start_time;
        if (in_->streams[video_.in]->codecpar->video_delay > 0) seek -= 3 * AV_TIME_BASE / 23;
        seeks = in_->start_time == AV_NOPTS_VALUE || seek > in_->start_time;
        if (!seeks && !OpenSource(legs_[k].source, InputUse::kFromFirstPacket))
            return CopyPathResult::kNotApplicable;
    }
    if (k == 0) {
        if (const int rc = OpenOutput(); rc < 0) {
            error = ErrnoOf(rc);
            if (!OutputSystemError(error)) return CopyPathResult::kNotApplicable;
            app::Log(app::kLogWarn, "ExportEngine: 내부 복사 실패 (%d): %s", rc, output_.c_str());
            return CopyPathResult::kFailed;
        }
    }

    video_.hasFrom = !plan.copyFromFileStart;
    video_.fromUs = Micros(plan.copyFrom);
    video_.hasTo = !plan.tailToEnd;
    video_.toUs = Micros(plan.tailCutDts);
    video_.shiftIn = av_rescale_q(Micros(plan.firstPts), AV_TIME_BASE_Q, video_.inTb);
    video_.offsetOut = legStartOut_;
    const std::int64_t lengthIn =
        av_rescale_q(Micros(plan.segmentEnd), AV_TIME_BASE_Q, video_.inTb) - video_.shiftIn;
    legEndUs_ = legStartUs_ + av_rescale_q(lengthIn, video_.inTb, AV_TIME_BASE_Q);
    if (audio_.in >= 0) {
        const std::int64_t firstUs = Micros(plan.firstPts);
        audio_.shiftIn = av_rescale_q(firstUs, AV_TIME_BASE_Q, audio_.inTb);
        audio_.offsetOut = av_rescale_q(legStartUs_, AV_TIME_BASE_Q, audio_.out->time_base);
        std::int64_t from = Micros(plan.firstPts - kEdge);
        if (k > 0 && audio_.endOut != AV_NOPTS_VALUE) {
            // From the packet that starts at most half a packet before the audio so far ends
            // (never more than that before the leg's first frame).
            const std::int64_t half =
                av_rescale_q(audio_.lastDuration / 2, audio_.out->time_base, AV_TIME_BASE_Q);
            const std::int64_t endUs =
                av_rescale_q(audio_.endOut, audio_.out->time_base, AV_TIME_BASE_Q);
            from = std::max(firstUs + (endUs - legStartUs_) - half, firstUs - half - 1000);
        }
        audio_.fromUs = from;
        if (last) {
            audio_.toUs = Micros(std::max(plan.segmentEnd - kEdge, plan.firstPts));
        } else {
            // Up to the packet that would start half a packet or less before the next leg.
            audio_.hasTo = false;
            audio_.hasStopOut = true;
        }
    } else {
        audio_.done = true;
    }
    app::Log(app::kLogDebug, "ExportEngine: 내부 복사 %s [%.6f, %.6f) -> %s",
             legs_[k].source.c_str(), plan.firstPts, plan.segmentEnd, output_.c_str());

    if (seeks && avformat_seek_file(in_.get(), -1, INT64_MIN, seek, seek, 0) < 0)
        return CopyPathResult::kNotApplicable;

    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return CopyPathResult::kNotApplicable;
    std::deque<PacketPtr> early;  // audio read before the video's first packet
    auto failed = [&](int rc) {
        error = ErrnoOf(rc);
        app::Log(app::kLogWarn, "ExportEngine: 내부 복사 실패 (%d): %s", rc, output_.c_str());
        return wrote_ ? CopyPathResult::kFailed : CopyPathResult::kNotApplicable;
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
        const AVRational tb = lane->inTb;
        const int delay = isVideo ? in_->streams[lane->in]->codecpar->video_delay : 0;
        const std::int64_t dtsUs = DecodeMicros(*lane, pkt.get(), tb, plan.frameStep, delay);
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
                if (std::fabs(pts - plan.keyPts) > 1e-5) return CopyPathResult::kNotApplicable;
                lane->started = true;
                const AVCodecParameters* par = in_->streams[lane->in]->codecpar;
                if (k > 0 && par->codec_id == AV_CODEC_ID_HEVC) {
                    if (const int w = MarkSplice(pkt.get(), NalLengthSize(par)); w < 0)
                        return failed(w);
                }
            } else {
                StartAudio(k, pkt.get());
                if (audio_.hasStopOut) {
                    const std::int64_t half =
                        audio_.lastDuration > 0
                            ? audio_.lastDuration / 2
                            : av_rescale_q(pkt->duration / 2, tb, audio_.out->time_base);
                    audio_.stopOut =
                        av_rescale_q(legEndUs_, AV_TIME_BASE_Q, audio_.out->time_base) - half;
                }
            }
        }
        const bool ends = lane->hasStopOut
                              ? pkt->pts != AV_NOPTS_VALUE && lane->ToOut(pkt->pts) >= lane->stopOut
                              : lane->hasTo && dtsUs != AV_NOPTS_VALUE && dtsUs >= lane->toUs;
        if (ends) {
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
        // HEVC: the keyframe's first group is copied without the pictures that need the
        // group before it.
        if (isVideo && plan.dropLeading && !plan.leadingByPacket &&
            (!(plan.leadingCutDts > 0.0) || dtsUs < Micros(plan.leadingCutDts)) &&
            SkippedLeadingPicture(pkt.get(), NalLengthSize(in_->streams[video_.in]->codecpar))) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (isVideo && plan.spliceRecovery) {
            const RecoveryCopy::Step step = recovery_.Take(pkt.get(), dtsUs, av_q2d(tb));
            if (step == RecoveryCopy::Step::kSkip) {
                av_packet_unref(pkt.get());
                continue;
            }
            if (step == RecoveryCopy::Step::kRefused) {
                // The piece commands make the segment again and meet the refusal themselves.
                app::Log(app::kLogDebug, "ExportEngine: 내부 복사 중단 (%s)",
                         recovery_.Why().c_str());
                return CopyPathResult::kNotApplicable;
            }
        }
        if (isVideo && !early.empty()) {
            for (auto& a : early) {
                if (const int w = Write(audio_, a.get(), plan.frameStep); w < 0) return failed(w);
            }
            early.clear();
        }
        if (isVideo && pkt->pts != AV_NOPTS_VALUE) {
            Report(static_cast<double>(av_rescale_q(pkt->pts - video_.shiftIn, tb, AV_TIME_BASE_Q) +
                                       legStartUs_) /
                   1e6);
        }
        if (const int w = Write(*lane, pkt.get(), plan.frameStep); w < 0) return failed(w);
        wrote_ = true;
        av_packet_unref(pkt.get());
    }
    if (!video_.started) return CopyPathResult::kNotApplicable;
    for (auto& a : early) {
        if (const int w = Write(audio_, a.get(), plan.frameStep); w < 0) return failed(w);
    }
    legStartOut_ += av_rescale_q(lengthIn, video_.inTb, video_.out->time_base);
    legStartUs_ = legEndUs_;
    return CopyPathResult::kDone;
}

CopyPathResult Copier::Run(int& error) {
    error = 0;
    if (legs_.empty()) return CopyPathResult::kNotApplicable;
    if (!HoldWhilePaused()) return CopyPathResult::kCanceled;
    if (!LegsAlike()) return CopyPathResult::kNotApplicable;
    for (std::size_t k = 0; k < legs_.size(); ++k) {
        if (const CopyPathResult r = CopySegment(k, error); r != CopyPathResult::kDone) return r;
    }
    auto failed = [&](int rc) {
        error = ErrnoOf(rc);
        app::Log(app::kLogWarn, "ExportEngine: 내부 복사 실패 (%d): %s", rc, output_.c_str());
        return CopyPathResult::kFailed;
    };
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
    // Leading pictures are removed in process by their HEVC unit type, and by packet behind an
    // H.264 recovery point that is rewritten into an IDR picture.
    if (plan.hasEnd || (plan.dropLeading && plan.leadingByPacket && !plan.spliceRecovery))
        return false;
    return IndexedContainer(PathExtensionLower(source)) &&
           IndexedContainer(PathExtensionLower(output));
}

CopyPathResult RunCopyPath(const SmartCutPlan& plan, const CopyPathSpec& spec,
                           RunnerControl& control, app::MessageQueue* queue,
                           const RunProgress& progress, int& error) {
    const std::vector<CopyLeg> legs{{spec.source, plan}};
    Copier copier(legs, spec.output, spec.withAudio, control, queue, progress);
    return copier.Run(error);
}

CopyPathResult RunCopyJoin(const std::vector<CopyLeg>& legs, const std::string& output,
                           bool withAudio, RunnerControl& control, app::MessageQueue* queue,
                           const RunProgress& progress, int& error) {
    Copier copier(legs, output, withAudio, control, queue, progress);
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
