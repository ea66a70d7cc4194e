// The export job end to end on small generated media: fast copies, joins, chapters, MP3
// extraction, audio removal, convert mode, fallbacks and failures. Every test checks that
// the sources are byte-identical afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

#include "export/export_itest_media.h"
#include "media/tool_runner.h"

namespace zx::exporting::itest {
namespace {

// Hashes of the sources taken when they are made, checked at the end of the test.
class Sources {
  public:
    explicit Sources(const zx::test::TempDir& dir) : dir_(dir) {}
    std::string Make(const std::string& name, const SourceSpec& spec = {}) {
        const std::string path = dir_ / name;
        EXPECT_TRUE(MakeSource(path, spec)) << name;
        hashes_[path] = FileHash(path);
        return path;
    }
    std::string MakeAudio(const std::string& name, double seconds = 3.0) {
        const std::string path = dir_ / name;
        EXPECT_TRUE(zx::test::Ffmpeg(
            {"-f", "lavfi", "-i", "sine=f=300:d=" + std::to_string(seconds), "-c:a", "aac", path}));
        hashes_[path] = FileHash(path);
        return path;
    }
    void Add(const std::string& path) { hashes_[path] = FileHash(path); }
    ~Sources() {
        for (const auto& [path, hash] : hashes_) {
            EXPECT_EQ(FileHash(path), hash) << "source changed: " << path;
        }
    }

  private:
    const zx::test::TempDir& dir_;
    std::map<std::string, std::uint64_t> hashes_;
};

TEST(FastExport, SeparateCopiesOfTwoSourcesWithoutSmartCut) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string b = sources.Make("b.mkv");
    core::ExportSettings s = FastSeparate();
    s.smartCut = false;
    JobRun run = Export(s, {Item(a, 2.0, 4.0), Item(b, 0.0, 2.0)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 2u);
    EXPECT_EQ(run.result.outputs[0], dir / "a_cut_01.mp4");
    EXPECT_EQ(run.result.outputs[1], dir / "a_cut_02.mkv");
    // Both start on keyframes: no copy begins before its marked frame.
    EXPECT_FALSE(run.Logged("이전 키프레임부터 시작"));
    for (const auto& out : run.result.outputs) {
        // A plain copy begins at the keyframe before the start, so it may run a little longer.
        EXPECT_NEAR(FormatDuration(out), 2.1, 0.3) << out;
        EXPECT_EQ(DecodeErrors(out), "") << out;
    }
    EXPECT_EQ(run.perMille.back(), 1000);
    EXPECT_TRUE(run.Logged("[DONE] 출력 2개 생성 완료"));
}

// A plain copy's note says that it begins at an earlier keyframe exactly when its output
// shows frames before the marked one; a codec without smart cut is named only then, since
// smart cut would not have changed a start on a keyframe (nor was it offered there).
TEST(FastExport, KeyframeNotesOnlyForCopiesThatStartBeforeTheirMark) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string h264 = sources.Make("a.mp4", {.audio = false, .seconds = 4.0});
    const std::string vp9 = dir / "b.webm";
    ASSERT_TRUE(zx::test::Ffmpeg({"-f", "lavfi", "-i", BarcodeFilter({.seconds = 4.0}), "-c:v",
                                  "libvpx-vp9", "-g", "50", "-keyint_min", "50", "-deadline",
                                  "realtime", "-cpu-used", "8", "-b:v", "300k", vp9}));
    sources.Add(vp9);
    struct Case {
        const char* what;
        std::string source;
        bool smartCut;
        const char* note;  // the note of a copy that starts early
    } cases[] = {
        {"h264 without smart cut", h264, false, "이전 키프레임부터 시작 (스마트 컷 해제)"},
        {"vp9 with smart cut set", vp9, true,
         "vp9 코덱은 스마트 컷 미지원, 이전 키프레임부터 시작"},
        {"vp9 without smart cut", vp9, false, "이전 키프레임부터 시작 (스마트 컷 해제)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::ExportSettings s = FastSeparate();
        s.smartCut = c.smartCut;
        const std::string folder = dir / (std::string("out_") + std::to_string(&c - cases));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // Keyframes every 2 s: the first segment starts on one, the second a second after.
        JobRun run = Export(s, {Item(c.source, 2.0, 3.0), Item(c.source, 1.0, 2.0)}, folder);
        ASSERT_TRUE(run.result.ok) << run.result.message;
        ASSERT_EQ(run.result.outputs.size(), 2u);
        EXPECT_EQ(ReadBarcodes(run.result.outputs[0]).front(), 50);
        EXPECT_EQ(ReadBarcodes(run.result.outputs[1]).front(), 0);
        EXPECT_FALSE(run.Logged("[FAST] 구간 1/2 — "));
        EXPECT_TRUE(run.Logged(std::string("[FAST] 구간 2/2 — ") + c.note));
        EXPECT_FALSE(run.Logged("[SMART]"));
    }
}

TEST(FastExport, JoinWithChaptersAndMp3GivesVideoChapterFileAndMp3InOrder) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("clip.mp4");
    const std::string b = sources.Make("other.mp4");
    core::ExportSettings s;
    s.chapters = true;
    s.extractMp3 = true;
    JobRun run = Export(s, {Item(a, 0.0, 2.0), Item(b, 2.0, 4.0), Item(a, 4.0, 5.0)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 3u);
    EXPECT_EQ(run.result.outputs[0], dir / "clip_cut.mp4");
    EXPECT_EQ(run.result.outputs[1], dir / "clip_cut.txt");
    EXPECT_EQ(run.result.outputs[2], dir / "clip_cut.mp3");
    const std::vector<int> frames = ReadBarcodes(run.result.outputs[0]);
    // 0–2 s of clip (0…49), 2–4 s of other (50…99), 4–5 s of clip (100…124): the numbers
    // climb from 0 to 124 with every frame once.
    EXPECT_EQ(frames.front(), 0);
    EXPECT_TRUE(Consecutive(frames)) << ::testing::PrintToString(frames);
    EXPECT_NEAR(static_cast<double>(frames.size()), 125.0, 4.0);
    EXPECT_EQ(zx::test::ReadFile(run.result.outputs[1]),
              "0:00 clip - 구간 1\r\n0:02 other - 구간 2\r\n0:04 clip - 구간 3\r\n");
    EXPECT_TRUE(HasStream(run.result.outputs[2], "a:0"));
    EXPECT_NEAR(FormatDuration(run.result.outputs[2]), 5.0, 0.3);
    EXPECT_TRUE(run.Logged("[CONCAT] 구간 병합 중..."));
}

// A chapter file that cannot be written fails the job rather than a success without it; like
// every failed job it leaves nothing behind.
TEST(FastExport, ChapterFileThatCannotBeWrittenFailsTheJob) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("clip.mp4");
    ASSERT_EQ(mkdir((dir / "clip_cut.txt.tmp").c_str(), 0700), 0);
    core::ExportSettings s;
    s.chapters = true;
    JobRun run = Export(s, {Item(a, 0.0, 1.0), Item(a, 2.0, 3.0)}, dir.path());
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.result.ok);
    EXPECT_FALSE(run.result.canceled);
    EXPECT_EQ(run.result.message, "출력 파일 생성 실패");
    EXPECT_NE(run.result.reason.find(dir / "clip_cut.txt"), std::string::npos) << run.result.reason;
    EXPECT_TRUE(run.result.outputs.empty());
    EXPECT_FALSE(zx::test::FileExists(dir / "clip_cut.mp4"));
    EXPECT_FALSE(zx::test::FileExists(dir / "clip_cut.txt"));
    EXPECT_TRUE(run.Logged("[ERROR] 내보내기 실패 — 부분 출력 삭제됨"));
}

TEST(FastExport, IncompatibleSourcesFallBackToSeparateFiles) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string b = sources.Make("b.mp4", {.audio = false});
    core::ExportSettings s;  // merge on
    JobRun run = Export(s, {Item(a, 0.0, 1.0), Item(b, 0.0, 1.0)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_TRUE(run.Logged("고속 합치기가 불가합니다"));
    ASSERT_EQ(run.result.outputs.size(), 2u);
    EXPECT_EQ(run.result.outputs[0], dir / "a_cut_01.mp4");
    EXPECT_TRUE(HasStream(run.result.outputs[0], "a:0"));
    EXPECT_FALSE(HasStream(run.result.outputs[1], "a:0"));
}

TEST(FastExport, RemoveAudioAndMp3FromASourceWithoutAudio) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string silent = sources.Make("silent.mkv", {.audio = false});
    core::ExportSettings s = FastSeparate();
    s.removeAudio = true;
    JobRun run = Export(s, {Item(a, 1.0, 3.0)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_TRUE(HasStream(run.result.outputs[0], "v:0"));
    EXPECT_FALSE(HasStream(run.result.outputs[0], "a:0"));

    // An MP3 of a source without sound (or with the sound removed) is refused before any
    // tool runs, instead of a success without the promised file.
    const std::vector<std::string> before = FolderEntries(dir.path());
    for (const bool remove : {false, true}) {
        core::ExportSettings m = FastSeparate();
        m.extractMp3 = true;
        m.removeAudio = remove;
        JobRun mp3 = Export(m, {Item(remove ? a : silent, 0.0, 2.0)}, dir.path());
        ASSERT_TRUE(mp3.started);
        EXPECT_FALSE(mp3.result.ok);
        EXPECT_EQ(mp3.result.message, remove ? "소리 제거와 MP3 추출은 함께 쓸 수 없습니다"
                                             : "MP3로 추출할 오디오가 없습니다");
        EXPECT_TRUE(mp3.result.outputs.empty());
        EXPECT_FALSE(mp3.Logged("[FAST]"));
        EXPECT_EQ(FolderEntries(dir.path()).size(), before.size());
    }
}

TEST(FastExport, AudioOnlySourceIsCopied) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string song = sources.MakeAudio("song.m4a");
    core::ExportSettings s = FastSeparate();
    s.removeAudio = true;  // ignored for an audio-only list
    JobRun run = Export(s, {Item(song, 0.5, 2.5, 0, 0, 0.0f)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_TRUE(run.Logged("[SYSTEM] 오디오 전용 소스 — 소리 제거 옵션을 무시합니다"));
    EXPECT_EQ(run.result.outputs[0], dir / "song_cut.m4a");
    EXPECT_TRUE(HasStream(run.result.outputs[0], "a:0"));
    EXPECT_NEAR(FormatDuration(run.result.outputs[0]), 2.0, 0.2);
}

// A fast cut of an MP3 is an MP3 already: the extraction makes no second one and says so.
TEST(FastExport, Mp3ExtractionOfAnMp3OutputIsSkippedAndLogged) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string song = dir / "song.mp3";
    ASSERT_TRUE(zx::test::Ffmpeg(
        {"-f", "lavfi", "-i", "sine=f=300:d=2", "-c:a", "libmp3lame", "-q:a", "5", song}));
    sources.Add(song);
    core::ExportSettings s = FastSeparate();
    s.extractMp3 = true;
    JobRun run = Export(s, {Item(song, 0.5, 1.5, 0, 0, 0.0f)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    EXPECT_EQ(run.result.outputs[0], dir / "song_cut.mp3");
    EXPECT_TRUE(HasStream(run.result.outputs[0], "a:0"));
    EXPECT_TRUE(run.Logged("[AUDIO] 출력 파일이 이미 MP3라 오디오를 따로 추출하지 않습니다: " +
                           dir / "song_cut.mp3"));
    EXPECT_FALSE(run.Logged("[AUDIO] 오디오 추출"));
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);  // the source and the one output
}

TEST(FastExport, WithoutFfprobeSegmentsAreCopiedPlainly) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string ffmpeg = media::FindToolPath("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty());
    ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
    ASSERT_EQ(symlink(ffmpeg.c_str(), (dir / "bin/ffmpeg").c_str()), 0);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    const char* toolDir = getenv("ZOLVEX_FFMPEG_DIR");
    const std::string savedToolDir = toolDir ? toolDir : "";
    setenv("PATH", (dir / "bin").c_str(), 1);
    unsetenv("ZOLVEX_FFMPEG_DIR");
    JobRun run = Export(FastSeparate(), {Item(a, 1.0, 3.0)}, dir.path());
    setenv("PATH", path.c_str(), 1);
    if (toolDir) setenv("ZOLVEX_FFMPEG_DIR", savedToolDir.c_str(), 1);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_TRUE(run.Logged("[SYSTEM] ffprobe 없음"));
    EXPECT_FALSE(run.Logged("[SMART]"));
    EXPECT_TRUE(run.Logged("[FAST] 구간 1/1 무손실 복사 — 00:00:01.00 ~ 00:00:03.00"));
    EXPECT_TRUE(HasStream(run.result.outputs.at(0), "v:0"));
    // From the keyframe before the start to the end at least.
    EXPECT_GE(FormatDuration(run.result.outputs.at(0)), 2.0);
    // The part file took the reserved name: neither it nor the empty holder of the name stays.
    std::vector<std::string> entries = FolderEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"a.mp4", "a_cut.mp4", "bin"}));
}

// Without ffprobe the packets are not known: the marked times cut the frames after decoding,
// so the output still starts on the marked frame and holds the marked number of frames.
TEST(ConvertExport, WithoutFfprobeTheMarkedFramesAreKept) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string ffmpeg = media::FindToolPath("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty());
    ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
    ASSERT_EQ(symlink(ffmpeg.c_str(), (dir / "bin/ffmpeg").c_str()), 0);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    const char* toolDir = getenv("ZOLVEX_FFMPEG_DIR");
    const std::string savedToolDir = toolDir ? toolDir : "";
    setenv("PATH", (dir / "bin").c_str(), 1);
    unsetenv("ZOLVEX_FFMPEG_DIR");
    core::ExportSettings s = FastSeparate();
    s.mode = core::ExportMode::Convert;
    s.quality = 3;
    // Frames 25 to 74 at 25 fps, the times 2 ms after the frames as the editor gives them.
    JobRun run = Export(s, {Item(a, 1.002, 3.002)}, dir.path());
    setenv("PATH", path.c_str(), 1);
    if (toolDir) setenv("ZOLVEX_FFMPEG_DIR", savedToolDir.c_str(), 1);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_TRUE(run.Logged("[SYSTEM] ffprobe 없음"));
    const std::vector<int> frames = ReadBarcodes(run.result.outputs.at(0));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 25);
    EXPECT_EQ(frames.size(), 50u);
    EXPECT_TRUE(Consecutive(frames)) << ::testing::PrintToString(frames);
    EXPECT_TRUE(HasStream(run.result.outputs.at(0), "a:0"));
}

TEST(ConvertExport, SpeedResolutionAndFrameRate) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    core::ExportSettings s = FastSeparate();
    s.mode = core::ExportMode::Convert;
    s.speed = 2.0;
    s.resolution = core::ResolutionChoice::P480;
    s.frameRate = core::FrameRateChoice::Fps30;
    s.quality = 3;
    JobRun run = Export(s, {Item(a, 1.0, 3.0)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    const std::string out = run.result.outputs[0];
    EXPECT_EQ(out, dir / "a_cut.mp4");
    EXPECT_EQ(Probe(out, "v:0", "stream=height,r_frame_rate"), "480,30/1");
    EXPECT_NEAR(FormatDuration(out), 1.0, 0.1);
    EXPECT_TRUE(HasStream(out, "a:0"));
    EXPECT_TRUE(run.Logged("[ENCODER] "));
    EXPECT_EQ(DecodeErrors(out), "");
}

TEST(ConvertExport, JoinsSourcesOfDifferentSizeRateAndAudio) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string b = sources.Make(
        "b.mkv", {.audio = false, .seconds = 3.0, .fps = 30, .width = 320, .height = 180});
    core::ExportSettings s;
    s.mode = core::ExportMode::Convert;
    s.quality = 3;
    s.chapters = true;
    s.speed = 2.0;
    JobRun run = Export(s, {Item(a, 0.0, 2.0), Item(b, 0.0, 2.0, 320, 180, 30.0f)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 2u);
    const std::string out = run.result.outputs[0];
    EXPECT_EQ(Probe(out, "v:0", "stream=width,height,r_frame_rate"), "320,180,30/1");
    EXPECT_TRUE(HasStream(out, "a:0"));
    EXPECT_NEAR(FormatDuration(out), 2.0, 0.15);
    // Each piece is 1 s at 30 fps; the silence under the second lasts to its last frame.
    EXPECT_EQ(ReadBarcodes(out, 320, 180).size(), 60u);
    EXPECT_NEAR(StreamSpan(out, "a:0").end, StreamSpan(out, "v:0").end, 0.03);
    EXPECT_EQ(zx::test::ReadFile(run.result.outputs[1]), "0:00 a - 구간 1\r\n0:01 b - 구간 2\r\n");
    EXPECT_EQ(DecodeErrors(out), "");
}

// A list of videos and audio-only files cannot be joined; with "remove audio" the videos
// lose their sound while an audio-only segment keeps it rather than becoming an empty file.
TEST(ConvertExport, MixedListWithRemoveAudioGivesSeparateFiles) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string video = sources.Make("v.mp4");
    const std::string song = sources.MakeAudio("s.m4a");
    core::ExportSettings s;
    s.mode = core::ExportMode::Convert;
    s.quality = 3;
    s.removeAudio = true;
    JobRun run = Export(s, {Item(video, 0.0, 1.0), Item(song, 0.0, 1.0, 0, 0, 0.0f)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_TRUE(run.Logged("[SYSTEM] 영상과 오디오 소스는 하나로 합칠 수 없습니다"));
    ASSERT_EQ(run.result.outputs.size(), 2u);
    EXPECT_TRUE(HasStream(run.result.outputs[0], "v:0"));
    EXPECT_FALSE(HasStream(run.result.outputs[0], "a:0"));
    EXPECT_TRUE(HasStream(run.result.outputs[1], "a:0"));
    EXPECT_NEAR(FormatDuration(run.result.outputs[1]), 1.0, 0.1);
}

// "Remove audio" in a join: the pieces are video only and are copied into the joined file.
TEST(ConvertExport, JoinWithoutAudioHoldsEveryMarkedFrameOnce) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    core::ExportSettings s;
    s.mode = core::ExportMode::Convert;
    s.quality = 3;
    s.removeAudio = true;
    // Frames 12 to 36 and 50 to 74 (25 fps), 2 ms after the frames' times.
    JobRun run = Export(s, {Item(a, 0.482, 1.482), Item(a, 2.002, 3.002)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    const std::string out = run.result.outputs.at(0);
    EXPECT_FALSE(HasStream(out, "a:0"));
    std::vector<int> wanted;
    for (int n = 12; n <= 36; ++n) wanted.push_back(n);
    for (int n = 50; n <= 74; ++n) wanted.push_back(n);
    EXPECT_EQ(ReadBarcodes(out), wanted);
    EXPECT_EQ(Probe(out, "v:0", "stream=r_frame_rate"), "25/1");
    EXPECT_EQ(DecodeErrors(out), "");
}

TEST(ConvertExport, AudioOnlyJoinToMp3) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.MakeAudio("one.m4a");
    const std::string b = sources.MakeAudio("two.m4a");
    core::ExportSettings s;
    s.mode = core::ExportMode::Convert;
    s.audioCodec = core::AudioCodec::MP3;
    JobRun run =
        Export(s, {Item(a, 0.0, 1.0, 0, 0, 0.0f), Item(b, 1.0, 2.5, 0, 0, 0.0f)}, dir.path());
    ASSERT_TRUE(run.result.ok) << run.result.message;
    EXPECT_EQ(run.result.outputs[0], dir / "one_cut.mp3");
    EXPECT_TRUE(run.Logged("[ENCODER] 오디오 전용 — 비디오 인코더 없음"));
    EXPECT_NEAR(FormatDuration(run.result.outputs[0]), 2.5, 0.15);
}

TEST(ExportFailure, AFailingSegmentFailsTheJobAndRemovesEarlierOutputs) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string broken = dir / "broken.mp4";
    zx::test::WriteFile(broken, "this is not a video");
    sources.Add(broken);
    JobRun run = Export(FastSeparate(), {Item(a, 0.0, 1.0), Item(broken, 0.0, 1.0)}, dir.path());
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.result.ok);
    EXPECT_FALSE(run.result.canceled);
    // The reason is ffmpeg's own last line about the broken source.
    EXPECT_EQ(run.result.message, "ffmpeg 오류");
    EXPECT_NE(run.result.reason.find("Invalid data found"), std::string::npos) << run.result.reason;
    EXPECT_TRUE(run.result.outputs.empty());
    EXPECT_TRUE(run.Logged("[ERROR] 내보내기 실패 — 부분 출력 삭제됨"));
    EXPECT_FALSE(zx::test::FileExists(dir / "a_cut_01.mp4"));
    EXPECT_FALSE(zx::test::FileExists(dir / "a_cut_02.mp4"));
}

// The MP3 promised of an output is part of the result: when its ffmpeg is killed the job
// fails and leaves nothing behind, instead of reporting a success without it.
TEST(ExportFailure, AKilledMp3ExtractionFailsTheJob) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.MakeAudio("long.m4a", 120.0);
    core::ExportSettings s = FastSeparate();
    s.extractMp3 = true;
    const std::vector<core::ExportItem> items{Item(a, 0.0, 120.0, 0, 0, 0.0f)};
    app::MessageQueue queue;
    ExportEngine engine(&queue);
    ASSERT_TRUE(engine.Start(s, items, dir.path(), OutputNames(s, items)));
    JobRun run;
    bool killed = false;
    while (!killed) {
        auto m = queue.WaitTake(std::chrono::milliseconds(100));
        if (!m) continue;
        if (m->kind == app::kMsgExportDone) break;
        auto* line = m->payload.As<std::string>();
        if (m->kind != app::kMsgExportLog || !line) continue;
        run.logs.push_back(*line);
        if (line->find("[AUDIO] 오디오 추출") == std::string::npos) continue;
        for (int i = 0; i < 5000 && !killed; ++i) {
            if (const pid_t pid = engine.CurrentProcess(); pid > 0) {
                killed = ::kill(pid, SIGKILL) == 0;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    ASSERT_TRUE(killed);
    DrainUntilDone(queue, run);
    EXPECT_FALSE(run.result.ok);
    EXPECT_FALSE(run.result.canceled);
    EXPECT_EQ(run.result.message, "ffmpeg가 강제로 종료되었습니다");
    EXPECT_TRUE(run.Logged("[AUDIO] MP3 추출 실패"));
    EXPECT_TRUE(run.result.outputs.empty());
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"long.m4a"});
}

// An output folder that cannot be written is named as such (for root, whom permissions do
// not stop, the folder is made immutable instead).
TEST(ExportFailure, AReadOnlyFolderIsNamed) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string a = sources.Make("a.mp4");
    const std::string folder = dir / "locked";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        if (zx::test::RunProgram({"chattr", "+i", folder}).exitCode != 0) {
            GTEST_SKIP() << "cannot make a folder read-only here";
        }
    } else {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    JobRun run = Export(FastSeparate(), {Item(a, 0.0, 1.0)}, folder);
    if (root) zx::test::RunProgram({"chattr", "-i", folder});
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.message, "출력 폴더에 쓸 수 없습니다 (읽기 전용이거나 권한이 없습니다)");
    EXPECT_TRUE(FolderEntries(folder).empty());
}

// Outputs that would land on a source get another name, however the source is reached.
TEST(ExportSafety, OutputNamedLikeTheSourceNeverOverwritesIt) {
    zx::test::TempDir dir;
    Sources sources(dir);
    const std::string src = sources.Make("clip.mp4");
    ASSERT_EQ(symlink(dir.path().c_str(), (dir / "alias").c_str()), 0);
    core::ExportSettings s = FastSeparate();
    s.keepSourceName = false;
    s.outputName = "clip";
    for (const std::string& folder : {dir.path(), dir / "alias", dir / "alias/."}) {
        JobRun run = Export(s, {Item(src, 0.0, 1.0)}, folder, {"clip.mp4"});
        ASSERT_TRUE(run.result.ok) << folder << ": " << run.result.message;
        EXPECT_NE(run.result.outputs[0], folder + "/clip.mp4");
    }
}

// Line breaks in the temporary folder, the source and the output folder never reach the
// concat list as they are.
TEST(ExportSafety, LineBreaksInPathsDoNotBreakTheJoin) {
    zx::test::TempDir dir;
    Sources sources(dir);
    ASSERT_EQ(mkdir((dir / "tmp\nfolder").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "out\r\nput").c_str(), 0700), 0);
    const std::string src = sources.Make("two\nlines.mp4");
    const char* oldTmp = getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", (dir / "tmp\nfolder/").c_str(), 1);
    for (bool smart : {true, false}) {
        core::ExportSettings s;
        s.smartCut = smart;
        JobRun run = Export(s, {Item(src, 0.0, 2.0), Item(src, 3.0, 4.0)}, dir / "out\r\nput");
        ASSERT_TRUE(run.result.ok) << run.result.message;
        ASSERT_EQ(run.result.outputs.size(), 1u);
        const std::vector<int> frames = ReadBarcodes(run.result.outputs[0]);
        // Without smart cut the second piece starts at the keyframe at 2 s.
        EXPECT_NEAR(static_cast<double>(frames.size()), smart ? 75.0 : 100.0, 5.0);
        EXPECT_EQ(frames.front(), 0);
        EXPECT_TRUE(FolderEntries(dir / "tmp\nfolder").empty());
        unlink(run.result.outputs[0].c_str());
    }
    if (oldTmp) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

}  // namespace
}  // namespace zx::exporting::itest
