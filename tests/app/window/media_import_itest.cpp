// The media import with the real services behind it: files made by ffmpeg go through the
// importer, the thumbnail service (probe, tiles, cache) and the keyframe scanner, and their
// messages through the window's dispatch into the editor and the picture store. Tiles are read
// back by their barcodes and compared with ffprobe's own frame list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window/app_services.h"
#include "app/window/worker_dispatch.h"
#include "core/editor_state.h"
#include "core/project_file.h"
#include "core/text_table.h"
#include "gfx/recording_renderer.h"
#include "media/barcode_media.h"
#include "media/media_importer.h"
#include "media/thumb_store.h"
#include "media/thumbnail_service.h"
#include "support/test_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;
using media::testing::BarcodeSpec;
using media::testing::MakeBarcodeVideo;
using media::testing::ProbeFrames;
using media::testing::ReadBarcode;

// The keyframe times ffprobe reports, ascending.
std::vector<double> FfprobeKeyframes(const std::string& path) {
    std::vector<double> out;
    for (const auto& f : ProbeFrames(path)) {
        if (f.key) out.push_back(f.time);
    }
    return out;
}

// The application's services around one editor, as the main window wires them.
class Services {
  public:
    Services() {
        core::SetLanguage("ko");
        services.Start(&renderer, &editor, &sources);
        DispatchHooks hooks;
        hooks.editor = &editor;
        services.Wire(editor, hooks);
        dispatch = std::make_unique<WorkerDispatch>(std::move(hooks));
    }
    ~Services() { services.Release(); }

    void Drain() {
        while (auto m = services.Queue().TryTake()) dispatch->Handle(*m);
    }
    template <class F>
    bool PumpUntil(F done, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    int Import(const std::string& path) {
        const std::vector<int> ids = services.Importer()->ImportPaths({path});
        return ids.size() == 1 ? ids[0] : -1;
    }
    int Tiles(int id) { return services.Pictures()->FilledTiles(id); }
    bool Analysed(int id) {
        const core::MediaItem* m = editor.FindMedia(id);
        return m && !m->analyzing;
    }

    gfx::RecordingRenderer renderer;
    core::EditorState editor;
    media::MediaSourceMap sources;
    AppServices services;
    std::unique_ptr<WorkerDispatch> dispatch;
};

class MediaImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        media_ = dir_ / "clip.mp4";
    }
    std::vector<std::string> CacheFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e :
             std::filesystem::directory_iterator(dir_ / "cache/zolvex/thumbcache", ec)) {
            if (e.path().extension() == ".zxt") names.push_back(e.path().filename());
        }
        return names;
    }

    test::TempDir dir_;
    std::string media_;
};

TEST_F(MediaImportTest, ImportShowsFactsTilesAndKeyframesThenTheNextRunHitsTheCache) {
    BarcodeSpec spec;
    spec.seconds = 2.0;
    spec.keyint = 5;
    ASSERT_TRUE(MakeBarcodeVideo(media_, spec));
    const auto frames = ProbeFrames(media_);
    ASSERT_EQ(frames.size(), 50u);
    // What tile i must show: the keyframe at or before its time (a tile is the first frame
    // after the seek).
    auto expectedFrame = [&](int i, double duration) {
        const double t = std::min((i + 0.5) / 16 * duration, duration - 0.05);
        int want = -1;
        for (size_t f = 0; f < frames.size(); ++f) {
            if (frames[f].key && frames[f].time <= t + 1e-6) want = static_cast<int>(f);
        }
        return want;
    };
    test::LogCapture log;
    {
        Services s;
        const int id = s.Import(media_);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(s.PumpUntil([&] { return s.Tiles(id) == 16 && !CacheFiles().empty(); }));
        const core::MediaItem* m = s.editor.FindMedia(id);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->dur, 2.0, 0.05);
        EXPECT_EQ(m->w, 160);
        EXPECT_EQ(m->h, 90);
        EXPECT_FLOAT_EQ(m->fps, 25.0f);
        ASSERT_TRUE(s.PumpUntil([&] { return !s.editor.FindMedia(id)->keyframes.empty(); }));
        EXPECT_EQ(s.editor.FindMedia(id)->keyframes.size(), FfprobeKeyframes(media_).size());
        for (int i = 0; i < 16; ++i) {
            const media::ImageRef ref = s.services.Pictures()->Tile(id, i);
            EXPECT_EQ(ref.width, 160) << i;
            EXPECT_EQ(ref.height, 90) << i;
            const media::FrameImage* tile = s.services.Pictures()->TilePixels(id, i);
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(ReadBarcode(*tile), expectedFrame(i, m->dur)) << "tile " << i;
        }
        // The source answers with the pictures the store holds.
        auto* source = s.sources.at(id).get();
        EXPECT_EQ(source->Item().dur, m->dur);
        EXPECT_EQ(source->Thumbnail(5, 16).kind, media::MediaPicture::kImage);
        EXPECT_EQ(source->Thumbnail(0, 1).image, s.services.Pictures()->Tile(id, 8).image);
        // Logged right after the file took its name.
        EXPECT_TRUE(s.PumpUntil([&] { return log.Contains("썸네일 캐시 저장"); }));
    }
    EXPECT_EQ(CacheFiles().size(), 1u);
    EXPECT_TRUE(log.Contains("ThumbnailService 종료"));

    // A second run of the application: the probe is a cache hit and the strip comes with it.
    Services again;
    const int id = again.Import(media_);
    ASSERT_TRUE(again.PumpUntil([&] { return again.Analysed(id); }));
    // With the probe result, in the same drain.
    EXPECT_EQ(again.Tiles(id), 16);
    EXPECT_TRUE(again.PumpUntil([&] { return log.Contains("프로브: 캐시 히트"); }));
    const double duration = again.editor.FindMedia(id)->dur;
    EXPECT_NEAR(duration, 2.0, 0.05);
    for (int i = 0; i < 16; ++i) {
        const media::FrameImage* tile = again.services.Pictures()->TilePixels(id, i);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(ReadBarcode(*tile), expectedFrame(i, duration)) << "cached tile " << i;
    }
    ASSERT_TRUE(again.PumpUntil([&] { return !again.editor.FindMedia(id)->keyframes.empty(); }));
}

TEST_F(MediaImportTest, UndoCancelsTheImportAndRedoHitsTheCache) {
    ASSERT_TRUE(test::MakeVideo(media_, 1.0, 25, false));
    test::LogCapture log;
    Services s;
    const int id = s.Import(media_);
    ASSERT_TRUE(s.PumpUntil([&] { return s.Tiles(id) == 16 && !CacheFiles().empty(); }));
    const uint64_t registration = s.services.Thumbnails()->Registration(id);
    ASSERT_NE(registration, 0u);

    s.editor.Undo();
    EXPECT_EQ(s.editor.FindMedia(id), nullptr);
    EXPECT_EQ(s.sources.count(id), 0u);
    EXPECT_EQ(s.services.Thumbnails()->Registration(id), 0u);
    EXPECT_EQ(s.Tiles(id), 0);
    EXPECT_TRUE(log.Contains("미디어 정리 (id=" + std::to_string(id) + ") — 상태에 없음"));

    s.editor.Redo();
    ASSERT_NE(s.editor.FindMedia(id), nullptr);
    EXPECT_EQ(s.sources.count(id), 1u);
    EXPECT_NE(s.services.Thumbnails()->Registration(id), registration);
    EXPECT_TRUE(log.Contains("미디어 재부착 (id=" + std::to_string(id) + "): " + media_));
    // The probe logs its hit right after it posted the result.
    ASSERT_TRUE(
        s.PumpUntil([&] { return s.Tiles(id) == 16 && log.Contains("프로브: 캐시 히트"); }));
}

TEST_F(MediaImportTest, LateMessagesOfTheFileAnIdHadBeforeAProjectOpenAreDropped) {
    // File a (160x90, 2 s) is imported; its tiles and keyframes wait in the queue while a
    // project is opened whose entry with the same id is file b (96x64, 3 s).
    ASSERT_TRUE(test::MakeVideo(media_, 2.0, 25, false));
    const std::string other = dir_ / "other.mkv";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=3", "-c:v",
                              "libx264", "-g", "15", other}));
    Services s;
    const int id = s.Import(media_);
    // Only the probe result is handled (it starts the keyframe scan); everything else of file
    // a, its 16 tiles and its keyframes, is held back.
    std::vector<app::Message> held;
    int tiles = 0;
    bool keyframes = false;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while ((tiles < 16 || !keyframes) && std::chrono::steady_clock::now() < end) {
        auto m = s.services.Queue().WaitTake(20ms);
        if (!m) continue;
        if (m->kind == app::kMsgProbeResult) {
            s.dispatch->Handle(*m);
            continue;
        }
        tiles += m->kind == app::kMsgThumbTile;
        keyframes = keyframes || m->kind == app::kMsgKeyframes;
        held.push_back(std::move(*m));
    }
    ASSERT_EQ(tiles, 16);
    ASSERT_TRUE(keyframes);

    core::EditorSnapshot project;
    core::MediaItem b;
    b.id = id;
    b.name = "other.mkv";
    b.ext = "MKV";
    b.path = other;
    b.dur = 3;
    b.w = 96;
    b.h = 64;
    project.media.push_back(b);
    project.clips.push_back(core::Clip{300, id, 0.5, 2.5});
    s.editor.LoadDocument(project);
    for (app::Message& m : held) s.dispatch->Handle(m);
    EXPECT_EQ(s.Tiles(id), 0);
    EXPECT_TRUE(s.editor.FindMedia(id)->keyframes.empty());

    ASSERT_TRUE(s.PumpUntil([&] {
        const core::MediaItem* m = s.editor.FindMedia(id);
        return s.Tiles(id) == 16 && m && !m->keyframes.empty();
    }));
    const core::MediaItem* m = s.editor.FindMedia(id);
    EXPECT_EQ(m->path, other);
    EXPECT_NEAR(m->dur, 3.0, 0.05);
    EXPECT_EQ(m->w, 96);
    EXPECT_EQ(m->keyframes.size(), FfprobeKeyframes(other).size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.services.Pictures()->TilePixels(id, i)->width, 96) << i;
    EXPECT_EQ(s.sources.at(id)->Item().path, other);
}

TEST_F(MediaImportTest, AProjectWhoseFileIsMissingKeepsItsEntryAndClipsThroughSaveAndOpen) {
    core::EditorSnapshot doc;
    core::MediaItem gone;
    gone.id = 40;
    gone.name = "gone.mp4";
    gone.ext = "MP4";
    gone.path = dir_ / "gone.mp4";
    gone.dur = 12;
    gone.w = 640;
    gone.h = 360;
    doc.media.push_back(gone);
    doc.ranges[40] = {core::Range{1, 2}};
    doc.clips.push_back(core::Clip{120, 40, 3, 7});
    const std::string projectPath = dir_ / "p.zxp";
    {
        core::EditorState writer;
        writer.LoadDocument(doc);
        ASSERT_TRUE(core::SaveProjectToFile(writer, projectPath));
    }
    test::LogCapture log;
    Services s;
    ASSERT_TRUE(core::OpenProjectFromFile(s.editor, projectPath));
    // Re-attached, probed, failed: kept with what the project knew.
    ASSERT_TRUE(s.PumpUntil([&] { return log.Contains("프로브 실패: " + gone.path); }));
    ASSERT_TRUE(s.PumpUntil([&] { return log.Contains("항목 유지 (id=40)"); }));
    ASSERT_NE(s.editor.FindMedia(40), nullptr);
    EXPECT_DOUBLE_EQ(s.editor.FindMedia(40)->dur, 12);
    ASSERT_EQ(s.editor.doc.clips.size(), 1u);
    ASSERT_TRUE(core::SaveProjectToFile(s.editor, projectPath));

    core::EditorState reader;
    ASSERT_TRUE(core::OpenProjectFromFile(reader, projectPath));
    ASSERT_EQ(reader.doc.media.size(), 1u);
    EXPECT_EQ(reader.doc.media[0].path, gone.path);
    ASSERT_EQ(reader.doc.clips.size(), 1u);
    EXPECT_DOUBLE_EQ(reader.doc.clips[0].s, 3);
    EXPECT_DOUBLE_EQ(reader.doc.clips[0].e, 7);
    EXPECT_EQ(reader.doc.ranges[40].size(), 1u);
}

// Transport streams from recorders and camcorders, whatever the case of their extension, are
// imported and analysed like any other video.
TEST_F(MediaImportTest, TransportStreamsAreImportedAsVideo) {
    Services s;
    for (const char* name : {"news.ts", "00001.MTS", "disc.m2ts"}) {
        const std::string path = dir_ / name;
        ASSERT_TRUE(test::MakeVideo(path, 1.0, 25, true)) << name;
        const int id = s.Import(path);
        ASSERT_GE(id, 0) << name << ": " << s.editor.doc.statusText;
        ASSERT_TRUE(s.PumpUntil([&] { return s.Analysed(id); })) << name;
        const core::MediaItem* m = s.editor.FindMedia(id);
        ASSERT_NE(m, nullptr) << name << " was dropped by its analysis";
        EXPECT_NEAR(m->dur, 1.0, 0.1) << name;
        EXPECT_EQ(m->w, 160) << name;
        EXPECT_NEAR(m->fps, 25, 0.01) << name;
    }
}

TEST_F(MediaImportTest, MalformedFilesEachGetTheirFailureAndNothingHangs) {
    const std::string good = dir_ / "good.mp4";
    ASSERT_TRUE(test::MakeVideo(good, 1.0, 25, false));
    const std::string goodBytes = test::ReadFile(good);
    struct Case {
        std::string name;
        bool refused;  // at the import (no entry at all) rather than by its probe
    };
    std::vector<Case> cases = {
        {"empty.mp4", false}, {"truncated.mp4", false}, {"random.mp4", false},
        {"text.mkv", false},  {"folder.mp4", false},    {"fifo.mp4", true},
        {"huge.avi", false},  {"gone.mp4", true},       {"archive.tar.gz", true},
    };
    test::WriteFile(dir_ / "empty.mp4", "");
    test::WriteFile(dir_ / "truncated.mp4", goodBytes.substr(0, goodBytes.size() / 2));
    std::string noise(20000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u + 13u) >> 3);
    test::WriteFile(dir_ / "random.mp4", noise);
    test::WriteFile(dir_ / "text.mkv", "this is not a video\n");
    ASSERT_EQ(::mkdir((dir_ / "folder.mp4").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir_ / "fifo.mp4").c_str(), 0644), 0);
    // A raw video header that promises a picture far larger than any screen, and no frame.
    test::WriteFile(dir_ / "huge.avi", "YUV4MPEG2 W60000 H60000 F25:1 Ip A1:1 C420jpeg\nFRAME\n");
    test::WriteFile(dir_ / "archive.tar.gz", "x");

    core::SetLanguage("ko");
    test::LogCapture log;
    Services s;
    std::vector<std::string> statuses;
    std::vector<int> ids;
    for (const Case& c : cases) {
        const std::string path = dir_ / c.name;
        const std::vector<int> got = s.services.Importer()->ImportPaths({path});
        statuses.push_back(s.editor.doc.statusText);
        ids.push_back(got.empty() ? -1 : got[0]);
        if (c.name == "gone.mp4") {
            // Deleted before anyone read it.
            EXPECT_TRUE(got.empty());
        }
        EXPECT_EQ(got.empty(), c.refused) << c.name;
    }
    EXPECT_EQ(statuses[5], "파일을 열 수 없습니다: fifo.mp4");
    EXPECT_EQ(statuses[7], "파일을 열 수 없습니다: gone.mp4");
    EXPECT_EQ(statuses[8], "지원하지 않는 파일: archive.tar.gz");
    // Every accepted one fails its probe and leaves the library with its own message.
    ASSERT_TRUE(s.PumpUntil([&] { return s.editor.doc.media.empty(); }, 60s))
        << s.editor.doc.media.size() << " entries left";
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].refused) continue;
        // Logged right after the result was posted.
        const std::string line = "프로브 실패: " + (dir_ / cases[i].name);
        EXPECT_TRUE(s.PumpUntil([&] { return log.Contains(line); })) << cases[i].name;
    }
    // The workers are free: a good file imported afterwards still gets its strip.
    const int id = s.Import(good);
    ASSERT_TRUE(s.PumpUntil([&] { return s.Tiles(id) == 16; }));
    const auto start = std::chrono::steady_clock::now();
    s.services.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(MediaImportTest, AFileDeletedWhileItsTilesAreMadeEndsCleanly) {
    ASSERT_TRUE(test::MakeVideo(media_, 2.0, 25, false));
    Services s;
    const int id = s.Import(media_);
    ASSERT_TRUE(s.PumpUntil([&] { return s.Analysed(id); }));
    ASSERT_EQ(::unlink(media_.c_str()), 0);
    // The open reader still reads the file's data; whatever it manages, nothing hangs, and the
    // service stops at once.
    s.PumpUntil([&] { return s.Tiles(id) == 16; }, 5s);
    EXPECT_LE(s.Tiles(id), 16);
    const auto start = std::chrono::steady_clock::now();
    s.services.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace zx::platform
