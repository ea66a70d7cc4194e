// Copies from H.264 recovery points (open-GOP keyframes that are no IDR pictures), checked
// against ffmpeg's own decoding of the source: a smart cut whose copied tail starts on a
// recovery point with leading pictures, and a plain copy that starts on one. The copied
// frames must be the source's frames bit for bit (per-frame hashes), the re-encoded head's
// frames the right ones (barcodes), and the decoder must have nothing to say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_engine.h"
#include "export_itest_media.h"
#include "support/test_support.h"

namespace zx::exporting::itest {
namespace {

constexpr int kFps = 24;
constexpr int kGop = 24;  // with three B-frames, every recovery point has leading pictures
constexpr double kSeconds = 3.0;

struct OpenGopSource {
    const char* name;
    const char* x264;  // more x264 parameters
    const char* ext;
    bool audio;
};

const OpenGopSource kSources[] = {
    {"mp4_cabac_pyramid", "b-pyramid=normal", "mp4", true},
    {"mp4_cabac_flat", "b-pyramid=none", "mp4", false},
    {"mkv_cavlc_pyramid", "b-pyramid=normal:cabac=0", "mkv", true},
    {"mkv_cavlc_flat", "b-pyramid=none:cabac=0", "mkv", false},
    // No index: the plain copy is made by the piece commands instead of in process.
    {"ts_cabac_pyramid", "b-pyramid=normal", "ts", true},
};

bool MakeOpenGop(const std::string& path, const std::string& x264, bool audio, int height = kH) {
    SourceSpec spec;
    spec.height = height;
    spec.fps = kFps;
    spec.seconds = kSeconds;
    std::vector<std::string> a{"-f", "lavfi", "-i", BarcodeFilter(spec)};
    if (audio) a.insert(a.end(), {"-f", "lavfi", "-i", "sine=f=440:d=3"});
    const std::string k = std::to_string(kGop);
    a.insert(a.end(),
             {"-c:v", "libx264", "-bf", "3", "-x264-params",
              "keyint=" + k + ":min-keyint=" + k + ":scenecut=0:open-gop=1:b-adapt=0:" + x264});
    if (audio) a.insert(a.end(), {"-c:a", "aac", "-shortest"});
    a.push_back(path);
    return zx::test::Ffmpeg(a);
}

// ffmpeg's hash of every decoded frame, in display order.
std::vector<std::string> FrameHashes(const std::string& path) {
    auto r = zx::test::RunProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0",
                                   "-fps_mode", "passthrough", "-f", "framemd5", "-"});
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        out.push_back(line.substr(line.find_last_of(',') + 1));
    }
    return out;
}

// How many output frames from `from` on are the source's frames from `sourceFrom` on.
int SameFrames(const std::vector<std::string>& out, std::size_t from,
               const std::vector<std::string>& src, std::size_t sourceFrom) {
    int n = 0;
    while (from + n < out.size() && sourceFrom + n < src.size() &&
           out[from + n] == src[sourceFrom + n])
        ++n;
    return n;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

class RecoveryPointCopy : public ::testing::TestWithParam<OpenGopSource> {};

TEST_P(RecoveryPointCopy, CopiedFramesAreTheSourcesOwn) {
    const OpenGopSource& s = GetParam();
    zx::test::TempDir dir;
    const std::string src = dir / (std::string("src.") + s.ext);
    ASSERT_TRUE(MakeOpenGop(src, s.x264, s.audio));
    const std::vector<std::string> srcHashes = FrameHashes(src);
    ASSERT_EQ(srcHashes.size(), 72u);

    struct Case {
        const char* what;
        bool smart;
        double start, end;
        int first, last;  // frames wanted, [first, last)
        int copiedFrom;   // the first copied frame (a recovery point)
        int copiedAtLeast;
    };
    // Smart cut: the head 12..23 is encoded, the copy starts on the recovery point at 24 and
    // holds the next one (48) with its leading pictures. Plain copy: from the recovery point
    // at or before 1.2 s to the end.
    const Case cases[] = {
        {"smart", true, 0.5, 2.5, 12, 60, 24, 24},
        {"plain", false, 1.2, 3.0, 24, 72, 24, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::ExportSettings settings = FastSeparate();
        settings.smartCut = c.smart;
        core::ExportItem item = Item(src, c.start, c.end, kW, kH, kFps);
        item.duration = kSeconds;
        const std::string folder = dir / c.what;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        zx::test::LogCapture log;
        JobRun run = Export(settings, {item}, folder);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.result.ok) << run.result.message;
        ASSERT_EQ(run.result.outputs.size(), 1u);
        const std::string out = run.result.outputs[0];

        EXPECT_EQ(DecodeErrors(out), "");
        EXPECT_EQ(ReadBarcodes(out), Range(c.first, c.last));
        const std::vector<std::string> hashes = FrameHashes(out);
        ASSERT_EQ(hashes.size(), static_cast<std::size_t>(c.last - c.first));
        EXPECT_GE(SameFrames(hashes, c.copiedFrom - c.first, srcHashes, c.copiedFrom),
                  c.copiedAtLeast);
        // (MPEG-TS lists the stream under its program as well.)
        const std::string rates = Probe(out, "v:0", "stream=r_frame_rate,avg_frame_rate");
        EXPECT_EQ(rates.substr(0, rates.find('\n')), "24/1,24/1");
        if (s.audio) {
            EXPECT_TRUE(HasStream(out, "a:0"));
        }
        // A plain copy from an indexed source is rewritten as it is copied, in one pass.
        EXPECT_EQ(log.Contains("ExportEngine: 내부 복사 /"),
                  !c.smart && std::string(s.ext) != "ts");
    }
}

INSTANTIATE_TEST_SUITE_P(OpenGop, RecoveryPointCopy, ::testing::ValuesIn(kSources),
                         [](const auto& p) { return std::string(p.param.name); });

// A recovery point the rewrite refuses (frame/field adaptive coding) keeps the head that runs
// up to an IDR picture: the cut is still exact and decodes without a word.
TEST(RecoveryPointCopyRefused, InterlacedSourceIsReEncodedExactly) {
    zx::test::TempDir dir;
    const std::string src = dir / "src.mp4";
    // Interlaced coding needs a height of whole macroblock pairs.
    constexpr int kHeight = 96;
    ASSERT_TRUE(MakeOpenGop(src, "b-pyramid=normal:interlaced=1:tff=1", false, kHeight));
    core::ExportItem item = Item(src, 0.5, 2.5, kW, kHeight, kFps);
    item.duration = kSeconds;
    zx::test::LogCapture log;
    JobRun run = Export(FastSeparate(), {item}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    const std::string out = run.result.outputs[0];
    EXPECT_EQ(DecodeErrors(out), "");
    EXPECT_EQ(ReadBarcodes(out, kW, kHeight), Range(12, 60));
    EXPECT_TRUE(log.Contains("field coding")) << "the rewrite did not refuse the source";
}

// A plain copy from such a recovery point, which the in-process copy finds refused as it goes,
// is made by the piece commands, and starts on the recovery point without the rewrite.
TEST(RecoveryPointCopyRefused, InterlacedPlainCopyStartsOnTheRecoveryPoint) {
    zx::test::TempDir dir;
    const std::string src = dir / "src.mp4";
    constexpr int kHeight = 96;
    ASSERT_TRUE(MakeOpenGop(src, "b-pyramid=normal:interlaced=1:tff=1", false, kHeight));
    core::ExportItem item = Item(src, 1.2, 2.5, kW, kHeight, kFps);
    item.duration = kSeconds;
    core::ExportSettings plain = FastSeparate();
    plain.smartCut = false;
    zx::test::LogCapture log;
    JobRun run = Export(plain, {item}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    const std::string out = run.result.outputs[0];
    const std::vector<int> frames = ReadBarcodes(out, kW, kHeight);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 24);
    EXPECT_TRUE(Consecutive(frames));
    EXPECT_GE(frames.back(), 59);
    EXPECT_TRUE(log.Contains("내부 복사 중단")) << "the in-process copy was not tried";
    EXPECT_EQ(DecodeErrors(out), "");
}

// Behind another piece of a join, such a recovery point cannot start the copy, even when the
// piece starts on it: the copy starts on the IDR picture before it, and the log says so.
TEST(RecoveryPointCopyRefused, InterlacedJoinPieceStartsOnTheIdrPictureAndSaysSo) {
    zx::test::TempDir dir;
    const std::string src = dir / "src.mp4";
    constexpr int kHeight = 96;
    ASSERT_TRUE(MakeOpenGop(src, "b-pyramid=normal:interlaced=1:tff=1", false, kHeight));
    core::ExportSettings join;
    join.smartCut = false;
    JobRun run = Export(
        join, {Item(src, 2.0, 2.5, kW, kHeight, kFps), Item(src, 1.0, 1.5, kW, kHeight, kFps)},
        dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    const std::vector<int> frames = ReadBarcodes(run.result.outputs[0], kW, kHeight);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 48);
    const auto back = std::find(frames.begin(), frames.end(), 0);
    ASSERT_NE(back, frames.end()) << ::testing::PrintToString(frames);
    EXPECT_TRUE(Consecutive(std::vector<int>(back, frames.end())));
    EXPECT_FALSE(run.Logged("[FAST] 구간 1/2 — "));
    EXPECT_TRUE(run.Logged("[FAST] 구간 2/2 — 이전 키프레임부터 시작 (스마트 컷 해제)"));
    EXPECT_EQ(DecodeErrors(run.result.outputs[0]), "");
}

}  // namespace
}  // namespace zx::exporting::itest
