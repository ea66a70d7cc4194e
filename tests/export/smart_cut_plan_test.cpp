// Where the smart cut puts its head, tail and audio, from fixed packet lists, and the
// command lines that make the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "export/smart_cut_args.h"
#include "export/source_timing.h"

namespace zx::exporting {
namespace {

constexpr double kStep = 0.04;  // 25 fps

// Decode order of 8-frame groups starting at frame k, one frame of decode delay:
// closed: I(k) P(k+3) B(k+1) B(k+2) P(k+6) B(k+4) B(k+5) P(k+7)
// open:   the first group as closed; later keyframes come before their last two B-frames,
//         I(k) B(k-2) B(k-1) P(k+3) B(k+1) B(k+2) P(k+6) B(k+4) B(k+5), so those B-frames
//         need the previous group.
PacketProbe Gops(int groups, bool open, double formatStart = 0.0, int cleanFrom = 1 << 30) {
    std::vector<int> order;
    for (int g = 0; g < groups; ++g) {
        const int k = g * 8;
        const bool leading = open && g > 0 && k < cleanFrom;
        if (leading) {
            // The previous group held back its last two B-frames.
            order.erase(std::remove(order.begin(), order.end(), k - 2), order.end());
            order.erase(std::remove(order.begin(), order.end(), k - 1), order.end());
        }
        order.push_back(k);
        if (leading) order.insert(order.end(), {k - 2, k - 1});
        order.insert(order.end(), {k + 3, k + 1, k + 2, k + 6, k + 4, k + 5, k + 7});
    }
    PacketProbe p;
    p.formatStart = formatStart;
    for (std::size_t i = 0; i < order.size(); ++i) {
        VideoPacket v;
        v.pts = formatStart + kStep + order[i] * kStep;
        v.dts = formatStart + static_cast<double>(i) * kStep;
        v.key = order[i] % 8 == 0;
        p.packets.push_back(v);
    }
    return p;
}

double FrameTime(int n, double formatStart = 0.0) {
    return formatStart + kStep + n * kStep;
}

// One keyframe, then P-frames only.
PacketProbe OneKeyframe(int frames) {
    PacketProbe p;
    for (int i = 0; i < frames; ++i) {
        VideoPacket v;
        v.pts = kStep + i * kStep;
        v.dts = i * kStep;
        v.key = i == 0;
        p.packets.push_back(v);
    }
    return p;
}

TEST(SplitHead, StretchesBeginOnKeyframesCoverTheHeadAndDecodeFromBeforeThemselves) {
    struct Case {
        const char* what;
        PacketProbe probe;
        int first, end;  // frames
        int maxChunks;
        std::size_t chunks;
        bool onKeyframes;
    };
    const Case cases[] = {
        {"one allowed", Gops(8, false), 3, 60, 1, 1, true},
        {"keyframes every 0.32 s, three allowed", Gops(8, false), 3, 60, 3, 3, true},
        {"open groups", Gops(8, true), 3, 60, 4, 4, true},
        {"keyframes closer than a stretch", Gops(8, false), 3, 40, 16, 2, true},
        {"too short to split", Gops(8, false), 3, 12, 8, 1, true},
        {"no keyframe inside, long: halves", OneKeyframe(100), 3, 80, 4, 2, false},
        {"no keyframe inside, short", OneKeyframe(100), 3, 60, 4, 1, false},
    };
    for (const Case& c : cases) {
        SmartCutPlan plan;
        plan.firstPts = FrameTime(c.first);
        plan.headEnd = FrameTime(c.end);
        plan.headSeek = 0.0;
        const std::vector<HeadChunk> chunks = SplitHead(c.probe, plan, c.maxChunks);
        ASSERT_EQ(chunks.size(), c.chunks) << c.what;
        EXPECT_DOUBLE_EQ(chunks.front().from, plan.firstPts) << c.what;
        EXPECT_DOUBLE_EQ(chunks.back().to, plan.headEnd) << c.what;
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            if (k > 0) {
                EXPECT_DOUBLE_EQ(chunks[k].from, chunks[k - 1].to) << c.what;
            }
            if (chunks.size() > 1) {
                EXPECT_GE(chunks[k].to - chunks[k].from, kMinHeadChunk - 1e-9) << c.what;
            }
            if (k == 0 || !c.onKeyframes) continue;
            bool key = false;
            for (const auto& p : c.probe.packets) key = key || (p.key && p.pts == chunks[k].from);
            EXPECT_TRUE(key) << c.what << ": stretch " << k << " from " << chunks[k].from;
            // The input seek lies before the stretch's keyframe.
            EXPECT_LE(chunks[k].seek, chunks[k].from) << c.what;
        }
        // Where seeks land only near (MPEG-TS), a stretch without a keyframe of its own
        // decodes from before the one in front of the head.
        if (!c.onKeyframes && chunks.size() > 1) {
            PacketProbe near = c.probe;
            near.seeksNearOnly = true;
            const std::vector<HeadChunk> nearChunks = SplitHead(near, plan, c.maxChunks);
            ASSERT_EQ(nearChunks.size(), 2u) << c.what;
            EXPECT_LE(nearChunks[1].seek, near.packets.front().pts) << c.what;
        }
    }
}

TEST(PlanSmartCut, ClosedGopHeadEndsAtTheNextKeyframeAndTheEndIsReEncodedFromTheLastOne) {
    const PacketProbe probe = Gops(4, false);
    // Frame 3 to just before frame 20.
    const SmartCutPlan plan = PlanSmartCut(probe, FrameTime(3), FrameTime(20));
    ASSERT_TRUE(plan.valid);
    EXPECT_DOUBLE_EQ(plan.firstPts, FrameTime(3));
    ASSERT_TRUE(plan.hasTail);
    EXPECT_FALSE(plan.startsOnKey);
    EXPECT_DOUBLE_EQ(plan.keyPts, FrameTime(8));
    EXPECT_DOUBLE_EQ(plan.headEnd, FrameTime(8));
    EXPECT_DOUBLE_EQ(plan.keyDts, 8 * kStep);
    EXPECT_NEAR(plan.headDelay, kStep, 1e-9);
    EXPECT_DOUBLE_EQ(plan.copyFrom, 7.5 * kStep);
    // Frames up to 19 are complete once B(18) is in (decode index 19), and P(22) shows no
    // earlier picture: the copy ends there, exactly at the mark.
    EXPECT_FALSE(plan.tailToEnd);
    EXPECT_DOUBLE_EQ(plan.tailCutDts, 19.5 * kStep);
    EXPECT_FALSE(plan.hasEnd);
    EXPECT_DOUBLE_EQ(plan.segmentEnd, FrameTime(20));

    // Frame 20 needs P(22): the copy still ends before P(22) and frame 20 is re-encoded.
    const SmartCutPlan longer = PlanSmartCut(probe, FrameTime(3), FrameTime(21));
    EXPECT_DOUBLE_EQ(longer.tailCutDts, 19.5 * kStep);
    ASSERT_TRUE(longer.hasEnd);
    EXPECT_DOUBLE_EQ(longer.endFrom, FrameTime(20));
    EXPECT_DOUBLE_EQ(longer.segmentEnd, FrameTime(21));

    // Ending right before a keyframe: the copy ends there and nothing is re-encoded.
    const SmartCutPlan onKey = PlanSmartCut(probe, FrameTime(3), FrameTime(16));
    EXPECT_FALSE(onKey.hasEnd);
    EXPECT_DOUBLE_EQ(onKey.tailCutDts, 15.5 * kStep);
    EXPECT_DOUBLE_EQ(onKey.segmentEnd, FrameTime(16));

    // Ending inside the group after the first keyframe: I(8) P(11) B(9) B(10) are copied
    // and show 8 to 11; up to 12, frame 12 needs P(14) and is re-encoded.
    const SmartCutPlan inside = PlanSmartCut(probe, FrameTime(3), FrameTime(12));
    EXPECT_TRUE(inside.hasTail);
    EXPECT_DOUBLE_EQ(inside.headEnd, FrameTime(8));
    EXPECT_DOUBLE_EQ(inside.tailCutDts, 11.5 * kStep);
    EXPECT_FALSE(inside.hasEnd);
    const SmartCutPlan past = PlanSmartCut(probe, FrameTime(3), FrameTime(13));
    EXPECT_DOUBLE_EQ(past.tailCutDts, 11.5 * kStep);
    ASSERT_TRUE(past.hasEnd);
    EXPECT_DOUBLE_EQ(past.endFrom, FrameTime(12));
    EXPECT_DOUBLE_EQ(past.segmentEnd, FrameTime(13));

    // Up to the end of the packets: the tail runs to the end of the file.
    const SmartCutPlan toEnd = PlanSmartCut(probe, FrameTime(3), FrameTime(31) + 0.01);
    EXPECT_TRUE(toEnd.tailToEnd);
    EXPECT_FALSE(toEnd.hasEnd);
    EXPECT_DOUBLE_EQ(toEnd.segmentEnd, FrameTime(32));
}

TEST(PlanSmartCut, HevcCopiesFromAKeyframeWithLeadingPicturesWithoutThem) {
    // Keyframes at 8 and 16 have leading pictures (6, 7 and 14, 15 follow them).
    PacketProbe probe = Gops(4, true);
    probe.leadingDroppable = true;
    const SmartCutPlan plan = PlanSmartCut(probe, FrameTime(3), FrameTime(28));
    ASSERT_TRUE(plan.hasTail);
    EXPECT_DOUBLE_EQ(plan.keyPts, FrameTime(8));
    EXPECT_TRUE(plan.dropLeading);
    // The group of I(8) ends in front of I(16): the rest is copied as it is.
    EXPECT_GT(plan.leadingCutDts, plan.keyDts);
    EXPECT_LT(plan.leadingCutDts, plan.tailCutDts);
    // Frames 24 to 27 are complete before P(30) (decode index 27): the copy ends there.
    EXPECT_DOUBLE_EQ(plan.segmentEnd, FrameTime(28));
    EXPECT_FALSE(plan.hasEnd);
    EXPECT_DOUBLE_EQ(plan.tailCutDts, 27.5 * kStep);
}

TEST(SourceTiming, TransportStreamSeeksStartBeforeTheKeyframeBeforeATime) {
    PacketProbe probe = Gops(4, false, 1.4);
    EXPECT_NEAR(InputSeekBefore(probe, FrameTime(13, 1.4)), FrameTime(13) - 1.0, 1e-9);
    probe.seeksNearOnly = true;
    EXPECT_NEAR(InputSeekBefore(probe, FrameTime(13, 1.4)), FrameTime(8) - 1.0, 1e-9);
    EXPECT_NEAR(InputSeekBefore(probe, 1.0), 1.0 - 1.4 - 10.0, 1e-9);
    // Half a frame decides what is on a keyframe, never more than 20 ms.
    EXPECT_NEAR(KeyTolerance(probe), 0.02, 1e-9);
    EXPECT_TRUE(SeeksNearOnly("/a/b.M2TS"));
    EXPECT_FALSE(SeeksNearOnly("/a/ts.mp4"));
}

TEST(PlanSmartCut, OpenGopKeyframesAreSkippedUntilOneOpensCleanly) {
    // Keyframes at 8 and 16 have leading pictures; 24 does not.
    const PacketProbe probe = Gops(5, true, 0.0, 24);
    const SmartCutPlan plan = PlanSmartCut(probe, FrameTime(3), FrameTime(34));
    ASSERT_TRUE(plan.hasTail);
    EXPECT_DOUBLE_EQ(plan.keyPts, FrameTime(24));
    EXPECT_DOUBLE_EQ(plan.headEnd, FrameTime(24));

    // Without a clean keyframe the head is the whole segment.
    const SmartCutPlan whole = PlanSmartCut(Gops(4, true), FrameTime(3), FrameTime(28));
    ASSERT_TRUE(whole.valid);
    EXPECT_FALSE(whole.hasTail);
    EXPECT_DOUBLE_EQ(whole.headEnd, FrameTime(28));
    EXPECT_DOUBLE_EQ(whole.segmentEnd, FrameTime(28));
}

TEST(PlanSmartCut, StartOnAKeyframeAndEndBeforeTheNextOne) {
    const double s0 = 1.4;  // MPEG-TS style container start: segment times are relative to it
    const PacketProbe probe = Gops(3, false, s0);
    const SmartCutPlan plan = PlanSmartCut(probe, FrameTime(8, s0) - s0, FrameTime(20, s0) - s0);
    ASSERT_TRUE(plan.hasTail);
    EXPECT_TRUE(plan.startsOnKey);
    EXPECT_DOUBLE_EQ(plan.firstPts, FrameTime(8, s0));

    const SmartCutPlan head = PlanSmartCut(probe, FrameTime(2, s0) - s0, FrameTime(6, s0) - s0);
    ASSERT_TRUE(head.valid);
    EXPECT_FALSE(head.hasTail);
    EXPECT_DOUBLE_EQ(head.firstPts, FrameTime(2, s0));
    EXPECT_DOUBLE_EQ(head.headEnd, FrameTime(6, s0));

    // A start a little before a frame picks that frame; past the segment there is nothing.
    EXPECT_DOUBLE_EQ(PlanSmartCut(probe, FrameTime(5, s0) - s0 - 0.004, 1.0).firstPts,
                     FrameTime(5, s0));
    EXPECT_FALSE(PlanSmartCut(probe, 50.0, 60.0).valid);
}

TEST(PlanCopyFromKeyframeBefore, StartsOnTheLastCleanKeyframeAtOrBeforeTheFirstFrame) {
    const PacketProbe closed = Gops(4, false);
    const SmartCutPlan plan = PlanCopyFromKeyframeBefore(closed, FrameTime(13), FrameTime(20));
    ASSERT_TRUE(plan.valid);
    EXPECT_TRUE(plan.startsOnKey);
    EXPECT_DOUBLE_EQ(plan.firstPts, FrameTime(8));
    EXPECT_DOUBLE_EQ(plan.keyPts, FrameTime(8));
    EXPECT_DOUBLE_EQ(plan.segmentEnd, FrameTime(20));
    // On a keyframe: that keyframe.
    EXPECT_DOUBLE_EQ(PlanCopyFromKeyframeBefore(closed, FrameTime(16), FrameTime(20)).keyPts,
                     FrameTime(16));
    // Keyframes with leading pictures are passed over for an earlier clean one.
    const SmartCutPlan open =
        PlanCopyFromKeyframeBefore(Gops(4, true), FrameTime(20), FrameTime(28));
    ASSERT_TRUE(open.valid);
    EXPECT_DOUBLE_EQ(open.keyPts, FrameTime(0));
    // No keyframe before the start in the packets: not valid.
    PacketProbe late = closed;
    for (auto& p : late.packets) p.key = p.key && p.pts > FrameTime(13);
    EXPECT_FALSE(PlanCopyFromKeyframeBefore(late, FrameTime(13), FrameTime(20)).valid);
}

// The argument after the `nth` (0-based) `flag` in `args` ("" when there is none).
std::string After(const Args& args, const std::string& flag, int nth = 0) {
    auto at = args.begin();
    for (int k = 0;; ++k, ++at) {
        at = std::find(at, args.end(), flag);
        if (at == args.end() || at + 1 == args.end()) return "";
        if (k == nth) return *(at + 1);
    }
}

TEST(PlanRecoveryPoints, NoCopyBehindAHeadAFreshCopyLeavesTheLeadingPacketsOut) {
    // H.264 open GOP: every keyframe after the IDR picture at 0 is a recovery point; those at
    // 8 and 16 have leading pictures.
    PacketProbe probe = Gops(5, true, 0.0, 24);
    for (auto& p : probe.packets) p.recoveryPoint = p.key && p.pts > FrameTime(0);
    // Behind a re-encoded head none can start the copy: the segment is encoded whole.
    const SmartCutPlan smart = PlanSmartCut(probe, FrameTime(3), FrameTime(34));
    ASSERT_TRUE(smart.valid);
    EXPECT_FALSE(smart.hasTail);
    EXPECT_DOUBLE_EQ(smart.headEnd, FrameTime(34));

    // A plain copy that begins the output starts on I(16) (decode index 14) alone, then copies
    // from P(19) (index 17) on, past B(14) and B(15).
    probe.leadingByPacket = true;
    const SmartCutPlan copy = PlanCopyFromKeyframeBefore(probe, FrameTime(20), FrameTime(30));
    ASSERT_TRUE(copy.valid);
    EXPECT_DOUBLE_EQ(copy.keyPts, FrameTime(16));
    EXPECT_TRUE(copy.dropLeading);
    EXPECT_TRUE(copy.leadingByPacket);
    SmartCutPieces p;
    p.source = "/m/a.mp4";
    p.encoder = "libx264";
    p.tail = "/t/tail_0.ts";
    p.tailRest = "/t/rest_0.ts";
    const Args tail = SmartTailArgs(copy, p);
    EXPECT_EQ(After(tail, "-to"), "0.580000");
    // Its decode time moves up by the two packets left out (0.08 s in 1/90000 s ticks), so
    // that it does not last three frames.
    EXPECT_EQ(After(tail, "-bsf:v"),
              "h264_mp4toannexb,dump_extra=freq=keyframe,setts=pts=PTS:dts=DTS+7200");
    const Args rest = SmartTailRestArgs(copy, p);
    EXPECT_EQ(After(rest, "-ss", 1), "0.660000");
    EXPECT_NE(std::find(rest.begin(), rest.end(), "-copyinkf"), rest.end());
    EXPECT_EQ(rest.back(), "/t/rest_0.ts");

    // Behind another piece of a join it cannot start either: the copy starts on the IDR.
    probe.recoveryStartsCopy = false;
    probe.leadingByPacket = false;
    EXPECT_DOUBLE_EQ(PlanCopyFromKeyframeBefore(probe, FrameTime(20), FrameTime(30)).keyPts,
                     FrameTime(0));
}

TEST(PlanRecoveryPoints, ARewrittenCopyStartsOnTheFirstRecoveryPointBehindTheHead) {
    PacketProbe probe = Gops(5, true, 0.0, 24);
    for (auto& p : probe.packets) p.recoveryPoint = p.key && p.pts > FrameTime(0);
    probe.recoverySplice = true;
    probe.leadingByPacket = true;
    const SmartCutPlan plan = PlanSmartCut(probe, FrameTime(3), FrameTime(34));
    ASSERT_TRUE(plan.valid);
    ASSERT_TRUE(plan.hasTail);
    EXPECT_TRUE(plan.spliceRecovery);
    EXPECT_DOUBLE_EQ(plan.keyPts, FrameTime(8));
    EXPECT_DOUBLE_EQ(plan.headEnd, FrameTime(8));
    EXPECT_TRUE(plan.dropLeading);
    EXPECT_TRUE(plan.leadingByPacket);
    // The head's last decode time lies a frame before the keyframe's moved one.
    EXPECT_NEAR(plan.headEnd - plan.frameStep - plan.headDelay,
                plan.keyDts + plan.keyDtsShift - plan.frameStep, 1e-9);
    // The end piece decodes after the last copied packet.
    ASSERT_TRUE(plan.hasEnd);
    EXPECT_GE(plan.endDelay, 0.0);
    EXPECT_GT(plan.endFrom - plan.endDelay, plan.tailCutDts - 1e-9);

    // Rewritten, a recovery point starts a plain copy behind another piece of a join as well.
    probe.recoveryStartsCopy = false;
    const SmartCutPlan join = PlanCopyFromKeyframeBefore(probe, FrameTime(20), FrameTime(30));
    ASSERT_TRUE(join.valid);
    EXPECT_DOUBLE_EQ(join.keyPts, FrameTime(16));
    EXPECT_TRUE(join.spliceRecovery);
    EXPECT_TRUE(StartsBeforeMark(join));
    EXPECT_FALSE(StartsBeforeMark(PlanCopyFromKeyframeBefore(probe, FrameTime(16), FrameTime(30))));
}

TEST(ParsePacketProbe, ReadsFfprobeCsvAndFillsMissingDecodeTimes) {
    const PacketProbe p = ParsePacketProbe(
        "packet,0.023000,N/A,K_\n"
        "packet,0.063000,N/A,__\r\n"
        "\n"
        "packet,0.143000,0.023000,__\n"
        "packet,0.103000,0.063000,__\n"
        "packet,N/A,0.103000,__\n"
        "format,1.456778\n");
    EXPECT_DOUBLE_EQ(p.formatStart, 1.456778);
    ASSERT_EQ(p.packets.size(), 4u);
    EXPECT_TRUE(p.packets[0].key);
    EXPECT_FALSE(p.packets[0].dtsKnown);
    EXPECT_NEAR(p.packets[0].dts, 0.023 - 2 * kStep, 1e-9);
    EXPECT_NEAR(p.packets[1].dts, 0.023 - kStep, 1e-9);
    EXPECT_TRUE(p.packets[2].dtsKnown);
    EXPECT_FALSE(p.packets[3].key);
    const std::vector<double> keys = RelativeKeyframes(p);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NEAR(keys[0], 0.023 - 1.456778, 1e-9);

    // A keyframe without its own decode time opens the file: the copy starts there.
    const SmartCutPlan plan = PlanSmartCut(p, 0.023 - 1.456778, 0.1);
    EXPECT_TRUE(plan.copyFromFileStart);
}

TEST(SmartCutArgs, PiecesKeepTheSourceTimelineAndTheMuxMovesTheFirstFrameToZero) {
    SmartCutPlan plan;
    plan.valid = true;
    plan.formatStart = 1.4;
    plan.firstPts = 2.52;
    plan.hasTail = true;
    plan.keyPts = 3.44;
    plan.keyDts = 3.36;
    plan.copyFrom = 3.34;
    plan.headEnd = 3.44;
    plan.tailCutDts = 6.42;
    plan.segmentEnd = 6.52;
    plan.headDelay = 0.08;
    plan.headSeek = 0.12;
    plan.tailSeek = 1.04;
    plan.frameStep = 0.04;
    SmartCutPieces p;
    p.source = "/m/in put.ts";
    p.encoder = "libx264";
    p.pixelFormat = "yuv420p";
    p.head = "/t/head_0.ts";
    p.tail = "/t/tail_0.ts";
    p.audio = "/t/audio_0.mka";

    EXPECT_EQ(SmartHeadArgs(plan, p), (Args{"-copyts",
                                            "-noaccurate_seek",
                                            "-noautorotate",
                                            "-ss",
                                            "0.120000",
                                            "-i",
                                            "/m/in put.ts",
                                            "-map",
                                            "0:v:0",
                                            "-vf",
                                            "trim=start=2.519500:end=3.439500",
                                            "-fps_mode",
                                            "passthrough",
                                            "-enc_time_base:v",
                                            "1:90000",
                                            "-c:v",
                                            "libx264",
                                            "-bf",
                                            "0",
                                            "-x264-params",
                                            "rc-lookahead=0:sync-lookahead=0",
                                            "-preset",
                                            "fast",
                                            "-crf",
                                            "15",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-bsf:v",
                                            "setts=dts=DTS-7200",
                                            "-output_ts_offset",
                                            "10.000000",
                                            "-muxdelay",
                                            "0",
                                            "-muxpreload",
                                            "0",
                                            "-f",
                                            "mpegts",
                                            "-progress",
                                            "pipe:1",
                                            "/t/head_0.ts"}));
    EXPECT_EQ(SmartTailArgs(plan, p), (Args{"-copyts",
                                            "-ss",
                                            "1.040000",
                                            "-i",
                                            "/m/in put.ts",
                                            "-map",
                                            "0:v:0",
                                            "-c",
                                            "copy",
                                            "-bsf:v",
                                            "h264_mp4toannexb,dump_extra=freq=keyframe",
                                            "-ss",
                                            "3.340000",
                                            "-to",
                                            "6.420000",
                                            "-output_ts_offset",
                                            "13.340000",
                                            "-muxdelay",
                                            "0",
                                            "-muxpreload",
                                            "0",
                                            "-f",
                                            "mpegts",
                                            "-progress",
                                            "pipe:1",
                                            "/t/tail_0.ts"}));
    EXPECT_EQ(SmartAudioArgs(plan, p), (Args{"-copyts",
                                             "-ss",
                                             "0.120000",
                                             "-i",
                                             "/m/in put.ts",
                                             "-map",
                                             "0:a:0",
                                             "-c",
                                             "copy",
                                             "-ss",
                                             "2.519500",
                                             "-to",
                                             "6.519500",
                                             "-output_ts_offset",
                                             "12.519500",
                                             "-muxdelay",
                                             "0",
                                             "-muxpreload",
                                             "0",
                                             "-f",
                                             "matroska",
                                             "-progress",
                                             "pipe:1",
                                             "/t/audio_0.mka"}));
    EXPECT_EQ(SmartMuxArgs(plan, "/t/video_0.ts", "/t/audio_0.mka", false, "/o/x_cut.mp4"),
              (Args{"-copyts",
                    "-i",
                    "/t/video_0.ts",
                    "-i",
                    "/t/audio_0.mka",
                    "-map",
                    "0:v:0",
                    "-map",
                    "1:a:0",
                    "-c",
                    "copy",
                    "-bsf:v",
                    "setts=pts=PTS:dts=DTS:duration=3600",
                    "-output_ts_offset",
                    "-12.520000",
                    "-movflags",
                    "+faststart",
                    "-progress",
                    "pipe:1",
                    "/o/x_cut.mp4"}));
    EXPECT_EQ(SmartMuxArgs(plan, "/t/video_0.ts", "", true, "/t/seg_000.ts"),
              (Args{"-copyts", "-i", "/t/video_0.ts", "-map", "0:v:0", "-c", "copy", "-bsf:v",
                    "setts=pts=PTS:dts=DTS:duration=3600", "-output_ts_offset", "-12.520000", "-f",
                    "mpegts", "-progress", "pipe:1", "/t/seg_000.ts"}));
    // A display rotation, which the MPEG-TS pieces lost, goes back on an MP4 or MOV output;
    // an MPEG-TS intermediate cannot carry it.
    const Args turned = SmartMuxArgs(plan, "/t/video_0.ts", "", false, "/o/x_cut.mov", -90);
    const auto tag = std::find(turned.begin(), turned.end(), "-metadata:s:v:0");
    ASSERT_NE(tag, turned.end());
    EXPECT_EQ(*(tag + 1), "rotate=-90");
    EXPECT_EQ(SmartMuxArgs(plan, "/t/video_0.ts", "", true, "/t/seg_000.ts", 90),
              SmartMuxArgs(plan, "/t/video_0.ts", "", true, "/t/seg_000.ts"));

    // The end piece is encoded like the head, with the copy's decode delay.
    plan.hasEnd = true;
    plan.endFrom = 6.04;
    plan.endSeek = 4.64;
    p.end = "/t/end_0.ts";
    const Args end = SmartEndArgs(plan, p);
    EXPECT_NE(std::find(end.begin(), end.end(), "trim=start=6.039500:end=6.519500"), end.end());
    EXPECT_NE(std::find(end.begin(), end.end(), "4.640000"), end.end());
    EXPECT_NE(std::find(end.begin(), end.end(), "setts=dts=DTS-7200"), end.end());
    EXPECT_EQ(end.back(), "/t/end_0.ts");

    // H.265 heads turn B-frames off through the encoder's own parameters; a relative source
    // path cannot be read as an option.
    p.encoder = "libx265";
    p.source = "-x.mkv";
    const Args h265 = SmartHeadArgs(plan, p);
    EXPECT_NE(std::find(h265.begin(), h265.end(), "bframes=0:rc-lookahead=0:log-level=error"),
              h265.end());
    EXPECT_NE(std::find(h265.begin(), h265.end(), "file:-x.mkv"), h265.end());
    // A keyframe that opens the file is copied from the file's first packet on.
    plan.copyFromFileStart = true;
    const Args first = SmartTailArgs(plan, p);
    EXPECT_EQ(std::count(first.begin(), first.end(), "-ss"), 1);
    EXPECT_NE(std::find(first.begin(), first.end(), "10.000000"), first.end());
    // A head that is the whole segment keeps its own decode times.
    plan.hasTail = false;
    const Args alone = SmartHeadArgs(plan, p);
    EXPECT_EQ(std::find(alone.begin(), alone.end(), "-bsf:v"), alone.end());
}

}  // namespace
}  // namespace zx::exporting
