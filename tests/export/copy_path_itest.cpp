// The in-process copy of a planned segment against the piece commands it replaces: the same
// frames, packet times and audio packets (read back with ffmpeg and ffprobe), every video
// packet byte for byte the source's own, and the job's pause, stop and write failures.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <thread>

#include "export/copy_path.h"
#include "export/export_itest_media.h"
#include "export/smart_cut.h"
#include "media/tool_runner.h"

namespace zx::exporting::itest {
namespace {

struct Packet {
    double pts = 0.0;
    double dts = 0.0;
    bool key = false;
    int size = 0;
    std::string hash;
};

// Every packet of one stream as ffprobe lists it, with the MD5 of its payload.
std::vector<Packet> Packets(const std::string& path, const std::string& select) {
    auto r = zx::test::RunProgram(
        {"ffprobe", "-v", "error", "-select_streams", select, "-show_data_hash", "md5",
         "-show_entries", "packet=pts_time,dts_time,flags,size,data_hash", "-of", "csv=p=0", path});
    std::vector<Packet> out;
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) nl = r.out.size();
        const std::string line = r.out.substr(at, nl - at);
        at = nl + 1;
        std::vector<std::string> f;
        std::size_t from = 0;
        while (true) {
            const std::size_t comma = line.find(',', from);
            f.push_back(line.substr(from, comma == std::string::npos ? comma : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        if (f.size() < 5) continue;
        Packet p;
        p.pts = std::atof(f[0].c_str());
        p.dts = std::atof(f[1].c_str());
        p.size = std::atoi(f[2].c_str());
        p.key = !f[3].empty() && f[3][0] == 'K';
        p.hash = f[4];
        out.push_back(p);
    }
    return out;
}

// Runs one piece command the way the job does.
bool RunPiece(const Args& args) {
    std::vector<std::string> argv{"ffmpeg", "-y", "-hide_banner", "-nostats", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return zx::test::RunProgram(argv).exitCode == 0;
}

struct CopyCase {
    const char* name;
    const char* ext;
    double start;
    double end;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

// 3 s at 25 fps with three B-frames, keyframes every second, AAC.
const CopyCase kCases[] = {
    {"mp4_mid_group", "mp4", 1.30, 2.50}, {"mp4_to_the_end", "mp4", 0.52, 3.00},
    {"mkv_mid_group", "mkv", 1.30, 2.50}, {"mkv_from_the_start", "mkv", 0.20, 1.70},
    {"mov_on_a_key", "mov", 2.00, 2.80},
};

class CopyPathVsPieces : public ::testing::TestWithParam<CopyCase> {};

SmartCutPlan PlanFor(const std::string& src, double start, double end) {
    PacketProbe probe;
    const std::string ffprobe = media::FindToolPath("ffprobe");
    if (!ProbeSourcePackets(ffprobe, src, start - 12.0, start + 30.0, probe)) return {};
    return PlanCopyFromKeyframeBefore(probe, start, end);
}

TEST_P(CopyPathVsPieces, SameFramesTimesAndAudioAsThePieceCommands) {
    const CopyCase& c = GetParam();
    zx::test::TempDir dir;
    const std::string src = dir.path() + "src." + c.ext;
    SourceSpec spec;
    spec.seconds = 3.0;
    spec.keyint = 25;
    ASSERT_TRUE(MakeSource(src, spec));
    const SmartCutPlan plan = PlanFor(src, c.start, c.end);
    ASSERT_TRUE(plan.valid);
    const std::string mine = dir.path() + "copy." + c.ext;
    ASSERT_TRUE(CopyPathApplies(plan, src, mine, false));

    RunnerControl control;
    int error = -1;
    CopyPathSpec copy{src, mine, true};
    ASSERT_EQ(RunCopyPath(plan, copy, control, nullptr, RunProgress{}, error),
              CopyPathResult::kDone);

    SmartCutPieces pieces;
    pieces.source = src;
    pieces.tail = dir.path() + "tail.ts";
    pieces.audio = dir.path() + "audio.mka";
    const std::string theirs = dir.path() + "pieces." + c.ext;
    ASSERT_TRUE(RunPiece(SmartTailArgs(plan, pieces)));
    ASSERT_TRUE(RunPiece(SmartAudioArgs(plan, pieces)));
    ASSERT_TRUE(RunPiece(SmartMuxArgs(plan, pieces.tail, pieces.audio, false, theirs)));

    // The frames: from the keyframe at or before the start, every one once, as the pieces.
    const std::vector<int> frames = ReadBarcodes(mine);
    EXPECT_EQ(frames, ReadBarcodes(theirs));
    ASSERT_TRUE(Consecutive(frames));
    EXPECT_EQ(frames.front(), static_cast<int>(std::floor(c.start)) * 25);
    EXPECT_EQ(DecodeErrors(mine), "");

    // The packet times (to the millisecond: the pieces pass through MPEG-TS's 90 kHz clock).
    const auto v = Packets(mine, "v:0");
    const auto vp = Packets(theirs, "v:0");
    ASSERT_EQ(v.size(), vp.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(v[i].pts, vp[i].pts, 0.0015) << "video packet " << i;
        EXPECT_NEAR(v[i].dts, vp[i].dts, 0.0015) << "video packet " << i;
        EXPECT_EQ(v[i].key, vp[i].key) << "video packet " << i;
    }
    // Every video packet is the source's own, unchanged.
    std::map<long long, std::string> source;
    for (const auto& p : Packets(src, "v:0")) source[std::llround(p.pts * 1000)] = p.hash;
    for (const auto& p : v) {
        const auto found = source.find(std::llround((p.pts + plan.firstPts) * 1000));
        ASSERT_NE(found, source.end()) << p.pts;
        EXPECT_EQ(found->second, p.hash) << p.pts;
    }
    // The same audio packets, starting where the pieces' audio starts.
    const auto a = Packets(mine, "a:0");
    const auto ap = Packets(theirs, "a:0");
    ASSERT_EQ(a.size(), ap.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].hash, ap[i].hash) << "audio packet " << i;
        EXPECT_NEAR(a[i].pts, ap[i].pts, 0.0015) << "audio packet " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyPathVsPieces, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CopyPathApplies, OnlyPlainCopiesBetweenIndexedContainers) {
    SmartCutPlan copy;
    copy.valid = true;
    copy.hasTail = true;
    copy.startsOnKey = true;
    SmartCutPlan smart = copy;
    smart.startsOnKey = false;
    SmartCutPlan withEnd = copy;
    withEnd.hasEnd = true;
    SmartCutPlan leading = copy;  // HEVC: the leading pictures are left out by unit type
    leading.dropLeading = true;
    SmartCutPlan leadingPackets = leading;  // H.264: by packet, with a decode time moved
    leadingPackets.leadingByPacket = true;
    struct Case {
        const SmartCutPlan* plan;
        const char* source;
        const char* output;
        bool intermediate;
        bool applies;
    };
    const Case cases[] = {
        {&copy, "/m/a.mp4", "/o/.zolvex-1-0.mp4", false, true},
        {&copy, "/m/a.MKV", "/o/b.mkv", false, true},
        {&copy, "/m/a.mov", "/o/b.mov", false, true},
        {&copy, "/m/a.webm", "/o/b.webm", false, true},
        {&copy, "/m/a.ts", "/o/b.ts", false, false},        // seeks land only near a time
        {&copy, "/m/a.mp4", "/t/seg_000.ts", true, false},  // a piece for the join
        {&copy, "/m/a.mp4", "/o/b.avi", false, false},
        {&smart, "/m/a.mp4", "/o/b.mp4", false, false},  // a head to encode
        {&withEnd, "/m/a.mp4", "/o/b.mp4", false, false},
        {&leading, "/m/a.mkv", "/o/b.mkv", false, true},
        {&leadingPackets, "/m/a.mp4", "/o/b.mp4", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopyPathApplies(*c.plan, c.source, c.output, c.intermediate), c.applies)
            << c.source << " -> " << c.output;
    }
}

class CopyPathControl : public ::testing::Test {
  protected:
    void SetUp() override {
        src_ = dir_.path() + "src.mp4";
        SourceSpec spec;
        spec.seconds = 3.0;
        spec.keyint = 25;
        ASSERT_TRUE(MakeSource(src_, spec));
        plan_ = PlanFor(src_, 1.3, 2.5);
        ASSERT_TRUE(plan_.valid);
    }
    zx::test::TempDir dir_;
    std::string src_;
    SmartCutPlan plan_;
};

TEST_F(CopyPathControl, PauseHoldsTheCopyAndStopEndsItWithoutAFile) {
    const std::string out = dir_.path() + "held.mp4";
    RunnerControl control;
    control.running = true;
    control.Pause();
    CopyPathResult result = CopyPathResult::kNotApplicable;
    int error = 0;
    std::thread job([&] {
        result = RunCopyPath(plan_, {src_, out, true}, control, nullptr, RunProgress{}, error);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(zx::test::FileExists(out)) << "a paused copy went on";
    control.Stop();
    job.join();
    EXPECT_EQ(result, CopyPathResult::kCanceled);
    EXPECT_FALSE(zx::test::FileExists(out));

    // Resumed instead, it finishes.
    RunnerControl again;
    again.running = true;
    again.Pause();
    std::thread resumed([&] {
        result = RunCopyPath(plan_, {src_, out, true}, again, nullptr, RunProgress{}, error);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    again.Resume();
    resumed.join();
    EXPECT_EQ(result, CopyPathResult::kDone);
    EXPECT_EQ(ReadBarcodes(out).size(), 38u);  // frames 25 to 62: the key at 1 s to 2.5 s
}

TEST_F(CopyPathControl, AFullDiskFailsTheCopyWithItsError) {
    const std::string out = dir_.path() + "full.mp4";
    ASSERT_EQ(::symlink("/dev/full", out.c_str()), 0);
    RunnerControl control;
    int error = 0;
    EXPECT_EQ(RunCopyPath(plan_, {src_, out, true}, control, nullptr, RunProgress{}, error),
              CopyPathResult::kFailed);
    EXPECT_EQ(error, ENOSPC);
}

TEST_F(CopyPathControl, TheJobCopiesInProcessWithProgressAndTheUsualLog) {
    core::ExportSettings settings = FastSeparate();
    settings.smartCut = false;
    JobRun run = Export(settings, {Item(src_, 1.3, 2.5)}, dir_.path());
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.result.ok) << run.result.message << " " << run.result.reason;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    EXPECT_TRUE(run.Logged("[FAST] 구간 1/1 무손실 복사 — 00:00:01.30 ~ 00:00:02.50"));
    const std::vector<int> frames = ReadBarcodes(run.result.outputs[0]);
    ASSERT_TRUE(Consecutive(frames));
    EXPECT_EQ(frames.front(), 25);
    EXPECT_EQ(frames.back(), 62);
    EXPECT_TRUE(HasStream(run.result.outputs[0], "a:0"));
    ASSERT_FALSE(run.perMille.empty());
    EXPECT_TRUE(std::is_sorted(run.perMille.begin(), run.perMille.end()));
    EXPECT_LE(run.perMille.back(), 1000);
}

// A phone video's rotation lives in its stream's display matrix: a plain copy keeps it (an
// MPEG-TS piece on the way would drop it and the cut would play sideways).
TEST_F(CopyPathControl, ACopyKeepsTheSourcesRotation) {
    const std::string rotated = dir_.path() + "rotated.mp4";
    ASSERT_TRUE(
        zx::test::Ffmpeg({"-i", src_, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated}));
    ASSERT_EQ(Probe(rotated, "v:0", "stream_side_data=rotation"), "90");
    core::ExportSettings settings = FastSeparate();
    settings.smartCut = false;
    JobRun run = Export(settings, {Item(rotated, 1.3, 2.5)}, dir_.path());
    ASSERT_TRUE(run.result.ok) << run.result.message << " " << run.result.reason;
    EXPECT_EQ(Probe(run.result.outputs.at(0), "v:0", "stream_side_data=rotation"), "90");
}

// Where each packet of `out` comes from in `src`: the index of the source packet with the
// same payload, searched from the one after the last match (so repeats are told apart).
std::vector<int> SourceIndices(const std::vector<Packet>& out, const std::vector<Packet>& src) {
    std::vector<int> at;
    int from = 0;
    for (const Packet& p : out) {
        int found = -1;
        for (int pass = 0; pass < 2 && found < 0; ++pass) {
            const int begin = pass == 0 ? from : 0;
            for (int i = begin; i < static_cast<int>(src.size()) && found < 0; ++i)
                if (src[i].hash == p.hash && src[i].size == p.size) found = i;
        }
        at.push_back(found);
        from = found + 1;
    }
    return at;
}

// A fast join of plain copies from keyframes is one pass in process: the output's video
// packets are the source's own, leg after leg, every frame once and in order, and the audio
// runs on without a gap or an overlap at the join.
TEST_F(CopyPathControl, AJoinOfPlainCopiesIsTheSourcesPacketsInOnePass) {
    core::ExportSettings settings = FastSeparate();
    settings.smartCut = false;
    settings.merge = true;
    // The later part first: the legs go in timeline order, not source order.
    JobRun run = Export(settings, {Item(src_, 1.3, 1.9), Item(src_, 0.5, 1.2)}, dir_.path());
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.result.ok) << run.result.message << " " << run.result.reason;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    const std::string out = run.result.outputs[0];
    EXPECT_EQ(DecodeErrors(out), "");

    // The frames: from the keyframe at 1 s past 1.9 s, then from the one at 0 past 1.2 s.
    const std::vector<int> frames = ReadBarcodes(out);
    ASSERT_FALSE(frames.empty());
    std::size_t join = 1;
    while (join < frames.size() && frames[join] == frames[join - 1] + 1) ++join;
    ASSERT_LT(join, frames.size());
    const std::vector<int> first(frames.begin(), frames.begin() + join);
    const std::vector<int> second(frames.begin() + join, frames.end());
    EXPECT_EQ(first.front(), 25);
    EXPECT_GE(first.back(), 47);
    EXPECT_LE(first.back(), 47 + 4);
    EXPECT_EQ(second.front(), 0);
    EXPECT_TRUE(Consecutive(second));
    EXPECT_GE(second.back(), 29);
    EXPECT_LE(second.back(), 29 + 4);

    // Each video packet byte for byte the source's, in two runs of consecutive packets.
    const std::vector<Packet> outVideo = Packets(out, "v:0");
    const std::vector<int> from = SourceIndices(outVideo, Packets(src_, "v:0"));
    ASSERT_EQ(outVideo.size(), frames.size());
    int breaks = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        ASSERT_GE(from[i], 0) << "video packet " << i << " is not the source's";
        if (i > 0 && from[i] != from[i - 1] + 1) ++breaks;
    }
    EXPECT_EQ(breaks, 1);

    // The audio: packets end to end, the join's within half a packet of the video's.
    const std::vector<Packet> audio = Packets(out, "a:0");
    ASSERT_GT(audio.size(), 10u);
    const double packet = audio[1].pts - audio[0].pts;
    for (std::size_t i = 1; i < audio.size(); ++i)
        EXPECT_NEAR(audio[i].pts - audio[i - 1].pts, packet, 1e-4) << "audio packet " << i;
    const double joinTime = static_cast<double>(join) / 25.0;
    std::size_t at = 0;
    while (at + 1 < audio.size() && audio[at + 1].pts <= joinTime) ++at;
    const double nearest =
        std::min(std::fabs(audio[at].pts - joinTime),
                 at + 1 < audio.size() ? std::fabs(audio[at + 1].pts - joinTime) : 1.0);
    EXPECT_LE(nearest, packet / 2 + 1e-4);
}

// Sources whose streams differ in their parameters (here the profile, so the second's pictures
// cannot be decoded with the first's parameter sets) are joined from pieces instead.
TEST_F(CopyPathControl, AJoinOfSourcesWithOtherParametersIsMadeFromPieces) {
    const std::string other = dir_.path() + "baseline.mp4";
    SourceSpec spec;
    spec.seconds = 3.0;
    ASSERT_TRUE(zx::test::Ffmpeg({"-f", "lavfi", "-i", BarcodeFilter(spec), "-f", "lavfi", "-i",
                                  "sine=f=440:d=3", "-c:v", "libx264", "-profile:v", "baseline",
                                  "-x264-params", "keyint=25:min-keyint=25:scenecut=0", "-c:a",
                                  "aac", "-shortest", other}));
    core::ExportSettings settings = FastSeparate();
    settings.smartCut = false;
    settings.merge = true;
    JobRun run = Export(settings, {Item(src_, 1.3, 1.9), Item(other, 1.3, 1.9)}, dir_.path());
    ASSERT_TRUE(run.result.ok) << run.result.message << " " << run.result.reason;
    const std::string out = run.result.outputs.at(0);
    EXPECT_EQ(DecodeErrors(out), "");
    const std::vector<int> frames = ReadBarcodes(out);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 25);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 25), 2) << "both legs from their key";
    EXPECT_EQ(frames.back(), 47);
}

}  // namespace
}  // namespace zx::exporting::itest
