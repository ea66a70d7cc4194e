// The in-process frame reader on real files: which frame a tile and a preview get (checked
// against ffprobe's frame list through the barcode each frame carries), the delivered size,
// the end of the file, cancelling and special files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "media/av_frame_reader.h"
#include "media/barcode_media.h"
#include "media/picture_size.h"

namespace zx::media {
namespace {

using testing::BarcodeSpec;
using testing::ProbedFrame;

constexpr double kFps = 25.0;

class FrameReaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        path_ = *dir_ / "bars.mp4";
        // 75 frames, keyframes every 20 frames plus one forced at 1.0 s (frame 25), B-frames.
        BarcodeSpec spec;
        spec.extra = {"-force_key_frames", "1.0"};
        ASSERT_TRUE(testing::MakeBarcodeVideo(path_, spec));
        frames_ = testing::ProbeFrames(path_);
        ASSERT_EQ(frames_.size(), 75u);
    }
    static void TearDownTestSuite() { delete dir_; }

    // Index of the frame whose time is nearest `t` in ffprobe's list.
    static int FrameAt(double t) {
        int best = 0;
        for (int i = 0; i < static_cast<int>(frames_.size()); ++i) {
            if (std::fabs(frames_[i].time - t) < std::fabs(frames_[best].time - t)) best = i;
        }
        return best;
    }

    static test::TempDir* dir_;
    static std::string path_;
    static std::vector<ProbedFrame> frames_;
};

test::TempDir* FrameReaderTest::dir_ = nullptr;
std::string FrameReaderTest::path_;
std::vector<ProbedFrame> FrameReaderTest::frames_;

TEST_F(FrameReaderTest, TileIsTheKeyframeAtOrBeforeItsTime) {
    AvFrameReader reader;
    ASSERT_TRUE(reader.Open(path_));
    const double duration = reader.info.duration;
    std::atomic<bool> cancel{false};
    // Between keyframes, on one, just before one, on the forced one, at and past the end.
    for (double t : {0.0, 0.5, 0.79, 0.8, 0.99, 1.0, 1.3, 2.9, duration, 50.0}) {
        SCOPED_TRACE("t=" + std::to_string(t));
        const double seek = std::min(t, duration - 0.05);
        int expected = -1;
        for (int i = 0; i < static_cast<int>(frames_.size()); ++i) {
            if (frames_[i].key && frames_[i].time <= seek + 1e-6) expected = i;
        }
        FrameImage tile;
        ASSERT_TRUE(reader.ReadFrame(t, 216, tile, cancel, false));
        EXPECT_EQ(testing::ReadBarcode(tile), expected);
        EXPECT_NEAR(tile.time, frames_[expected].time, 1e-3);
        EXPECT_EQ(tile.width, 160);  // smaller than the target: not enlarged
        EXPECT_EQ(tile.height, 90);
        ASSERT_EQ(tile.pixels.size(), 160u * 90u * 4u);
        bool opaque = true;
        for (std::size_t i = 3; i < tile.pixels.size(); i += 4) opaque &= tile.pixels[i] == 255;
        EXPECT_TRUE(opaque);
    }
}

TEST_F(FrameReaderTest, PreviewIsTheFrameAtItsPosition) {
    AvFrameReader reader;
    ASSERT_TRUE(reader.Open(path_));
    const double duration = reader.info.duration;
    std::atomic<bool> cancel{false};
    // Forward and backward in one reader: on a frame, between frames (the next one), across
    // keyframes, at and past the end (the last frame).
    struct Case {
        double t;
        int frame;
    };
    for (const Case c :
         {Case{1.52, 38}, Case{0.0, 0}, Case{0.37, 10}, Case{0.795, 20}, Case{2.0, 50},
          Case{1.0, 25}, Case{2.95, 74}, Case{duration, 74}, Case{100.0, 74}}) {
        SCOPED_TRACE("t=" + std::to_string(c.t));
        FrameImage preview;
        ASSERT_TRUE(reader.ReadFrame(c.t, 480, preview, cancel, true));
        const int got = testing::ReadBarcode(preview);
        EXPECT_EQ(got, c.frame);
        ASSERT_GE(got, 0);
        ASSERT_LT(got, static_cast<int>(frames_.size()));
        EXPECT_NEAR(preview.time, frames_[got].time, 1e-3);
    }
}

TEST_F(FrameReaderTest, CancelStopsARead) {
    AvFrameReader reader;
    ASSERT_TRUE(reader.Open(path_));
    std::atomic<bool> cancel{true};
    FrameImage out;
    out.width = 7;
    EXPECT_FALSE(reader.ReadFrame(1.0, 216, out, cancel, false));
    EXPECT_EQ(out.width, 7);  // untouched

    // A long exact read (hundreds of frames after the only keyframe), cancelled while it runs.
    test::TempDir dir;
    const std::string longGop = dir / "long_gop.mp4";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=12", "-c:v",
                              "libx264", "-preset", "ultrafast", "-g", "300", longGop}));
    ASSERT_TRUE(reader.Open(longGop));
    // How long the whole read takes here; the cancel comes a quarter of the way through it. On
    // a loaded machine the read may still win the race: then it is tried again, cancelled sooner.
    std::atomic<bool> go{false};
    FrameImage full;
    ASSERT_TRUE(reader.ReadFrame(11.9, 480, full, go, true));  // warm
    auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(reader.ReadFrame(11.9, 480, full, go, true));
    const auto whole = std::chrono::steady_clock::now() - begin;
    EXPECT_NEAR(full.time, 11.92, 1e-3);  // the first frame at or after 11.9 s
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        std::atomic<bool> started{false};
        std::atomic<bool> stop{false};
        std::thread canceller([&] {
            while (!started) std::this_thread::yield();
            std::this_thread::sleep_for(whole / (4 << attempt));
            stop = true;
        });
        FrameImage picture;
        picture.width = 7;
        started = true;
        stopped = !reader.ReadFrame(11.9, 480, picture, stop, true);
        canceller.join();
        if (stopped) {
            EXPECT_EQ(picture.width, 7);  // untouched
        }
    }
    EXPECT_TRUE(stopped);
    // The reader stays usable after a cancel.
    ASSERT_TRUE(reader.ReadFrame(11.9, 216, out, go, true));
    EXPECT_NEAR(out.time, 11.92, 1e-3);
}

// MPEG-TS has no index: a seek can land after the wanted time. The reader goes back until the
// pictures start at or before it. Positions count from the container's start (this file
// starts at about 1.4 s).
TEST(FrameReaderTs, LateSeeksAreTakenFurtherBack) {
    test::TempDir dir;
    const std::string path = dir / "bars.ts";
    BarcodeSpec spec;
    spec.seconds = 6.0;
    spec.keyint = 30;
    ASSERT_TRUE(testing::MakeBarcodeVideo(path, spec));
    const std::vector<ProbedFrame> frames = testing::ProbeFrames(path);
    ASSERT_EQ(frames.size(), 150u);
    const double start = testing::ProbeStart(path);
    ASSERT_GT(start, 0.5);
    AvFrameReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::atomic<bool> cancel{false};
    for (double t : {1.1, 2.3, 3.5, 4.1}) {
        SCOPED_TRACE("t=" + std::to_string(t));
        FrameImage tile, preview;
        ASSERT_TRUE(reader.ReadFrame(t, 216, tile, cancel, false));
        const int k = testing::ReadBarcode(tile);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 150);
        EXPECT_TRUE(frames[k].key);
        EXPECT_LE(frames[k].time - start, t + 1e-6);
        EXPECT_GT(frames[k].time - start, t - 30 / kFps);
        ASSERT_TRUE(reader.ReadFrame(t, 480, preview, cancel, true));
        const int p = testing::ReadBarcode(preview);
        ASSERT_GE(p, 0);
        ASSERT_LT(p, 150);
        EXPECT_GE(frames[p].time - start, t - 0.005);
        EXPECT_LT(frames[p - 1].time - start, t - 0.005);
        EXPECT_NEAR(preview.time, frames[p].time - start, 1e-3);
    }
}

// A preview is the frame the player shows and a cut from its position starts with: the first
// frame (as ffprobe lists them) starting at or after the position less 5 ms, the position
// counted from the container's start. Rates with and without a whole frame duration; an
// MPEG-TS file (starting at about 1.4 s) and an MP4 whose video is moved later by an edit
// list; positions on a frame, just after and just before one, between two and at the end.
TEST(FrameReaderPositions, PreviewIsTheFrameACutFromItsPositionTakes) {
    test::TempDir dir;
    struct Source {
        const char* name;
        const char* rate;
        const char* offset;  // -itsoffset for a remux of the file, "" for none
    };
    const Source sources[] = {
        {"r25.ts", "25", ""},      {"r2997.ts", "30000/1001", ""},      {"r60.ts", "60", ""},
        {"r25.mp4", "25", "0.37"}, {"r2997.mp4", "30000/1001", "0.37"}, {"r60.mp4", "60", "0.37"},
    };
    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        const std::string path = dir / src.name;
        BarcodeSpec spec;
        spec.rate = src.rate;
        spec.seconds = 1.0;
        spec.keyint = 12;
        if (*src.offset) {
            const std::string plain = dir / (std::string(src.name) + ".src.mp4");
            ASSERT_TRUE(testing::MakeBarcodeVideo(plain, spec));
            ASSERT_TRUE(test::Ffmpeg({"-itsoffset", src.offset, "-i", plain, "-c", "copy", path}));
        } else {
            ASSERT_TRUE(testing::MakeBarcodeVideo(path, spec));
        }
        const std::vector<ProbedFrame> frames = testing::ProbeFrames(path);
        ASSERT_GE(frames.size(), 20u);
        const double start = testing::ProbeStart(path);
        // The frame at a position by ffprobe's list; the last past it.
        auto frameAt = [&](double t) {
            for (size_t i = 0; i < frames.size(); ++i) {
                if (frames[i].time - start >= t - 0.005) return static_cast<int>(i);
            }
            return static_cast<int>(frames.size()) - 1;
        };
        AvFrameReader reader;
        ASSERT_TRUE(reader.Open(path));
        std::atomic<bool> cancel{false};
        const int n = static_cast<int>(frames.size());
        const double duration = reader.info.duration;
        std::vector<double> positions;
        for (const int k : {0, 1, 7, 12, 13, n - 2, n - 1}) {
            const double at = frames[k].time - start;
            const double next = k + 1 < n ? frames[k + 1].time - start : at + 0.02;
            positions.insert(positions.end(), {at, at + 0.003, at - 0.002, (at + next) / 2});
        }
        positions.push_back(duration);
        for (const double t : positions) {
            SCOPED_TRACE("t=" + std::to_string(t));
            FrameImage preview;
            ASSERT_TRUE(reader.ReadFrame(t, 90, preview, cancel, true));
            const int got = testing::ReadBarcode(preview);
            EXPECT_EQ(got, frameAt(t));
            if (got >= 0 && got < n) {
                EXPECT_NEAR(preview.time, frames[got].time - start, 1e-3);
            }
        }
    }
}

// The delivered size for sources of various shapes: never enlarged, even width of at least 2,
// never wider than four times the target height.
TEST(FrameReaderSize, SizesStayWithinTheTargetAndTheWidthBound) {
    struct Case {
        int w, h, target, wantW, wantH;
    };
    const Case cases[] = {
        {1920, 1080, 216, 384, 216},  // scaled down, aspect kept
        {320, 180, 216, 320, 180},    // smaller than the target: left as it is
        {1920, 1080, 480, 852, 480},  // 853.33 rounds to 853, then down to even
        {2, 1000, 216, 2, 216},       // tall and thin: width 2, never 0
        {4096, 16, 216, 864, 3},      // wide and flat: bounded to 4 x 216, aspect kept
        {4096, 64, 216, 864, 14},     // 4096 x 64 would be 4096 wide at 64 rows
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(name + " at " + std::to_string(c.target));
        const std::string path = dir / (name + ".mp4");
        if (!test::FileExists(path)) {
            ASSERT_TRUE(
                test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=" + name + ":r=5:d=0.4", "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path}));
        }
        AvFrameReader reader;
        ASSERT_TRUE(reader.Open(path));
        std::atomic<bool> cancel{false};
        FrameImage f;
        ASSERT_TRUE(reader.ReadFrame(0.1, c.target, f, cancel, false));
        EXPECT_EQ(f.width, c.wantW);
        EXPECT_EQ(f.height, c.wantH);
        EXPECT_EQ(f.pixels.size(), static_cast<std::size_t>(f.width) * f.height * 4);
        EXPECT_EQ(reader.configuredHeight, c.target);
        EXPECT_LE(f.width, kMaxWidthPerHeight * c.target);
    }
}

// A picture stored on its side with a display matrix (how phones keep portrait video) comes
// out upright and sized as displayed, matching ffmpeg's own upright decode of the file.
TEST(FrameReaderRotation, TurnedStreamsComeOutUprightAsFfmpegShowsThem) {
    test::TempDir dir;
    const std::string flat = dir / "flat.mp4";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=5:d=0.4", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", flat}));
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        const std::string turned = dir / ("turned" + std::to_string(degrees) + ".mp4");
        ASSERT_TRUE(test::Ffmpeg({"-i", flat, "-c", "copy", "-metadata:s:v:0",
                                  "rotate=" + std::to_string(degrees), turned}));
        AvFrameReader reader;
        ASSERT_TRUE(reader.Open(turned));
        // The probed size is the displayed one too: the editor lays the picture out by it.
        EXPECT_EQ(reader.info.width, degrees == 180 ? 160 : 90);
        EXPECT_EQ(reader.info.height, degrees == 180 ? 90 : 160);
        std::atomic<bool> cancel{false};
        FrameImage picture;
        ASSERT_TRUE(reader.ReadFrame(0, 90, picture, cancel, false));
        EXPECT_EQ(picture.height, 90);
        if (degrees == 180) {
            EXPECT_EQ(picture.width, 160);
        } else {
            EXPECT_EQ(picture.width, 50);  // 90 x 90 / 160, even
        }
        const std::string raw = dir / "upright.bgra";
        ASSERT_TRUE(test::Ffmpeg({"-i", turned, "-frames:v", "1", "-vf",
                                  "scale=" + std::to_string(picture.width) + ":" +
                                      std::to_string(picture.height) + ":flags=bilinear",
                                  "-pix_fmt", "bgra", "-f", "rawvideo", raw}));
        const std::string want = test::ReadFile(raw);
        ASSERT_EQ(want.size(), picture.pixels.size());
        double difference = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (i % 4 == 3) continue;
            difference += std::abs(static_cast<int>(static_cast<std::uint8_t>(want[i])) -
                                   static_cast<int>(picture.pixels[i]));
        }
        EXPECT_LT(difference / (want.size() * 3 / 4), 12.0);
    }
}

TEST(FrameReaderFiles, SpecialFilesAndPictureLessFilesGiveNoFrame) {
    test::TempDir dir;
    // A FIFO would block libavformat for ever: refused at once.
    const std::string fifo = dir / "pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    AvFrameReader reader;
    EXPECT_FALSE(reader.Open(fifo));
    EXPECT_FALSE(reader.Open(dir.path()));  // a folder

    const std::string tone = dir / "tone.m4a";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", tone}));
    ASSERT_TRUE(reader.Open(tone));
    std::atomic<bool> cancel{false};
    FrameImage out;
    EXPECT_FALSE(reader.ConfigureOutput(216));
    EXPECT_FALSE(reader.ReadFrame(0.5, 216, out, cancel, false));
    EXPECT_TRUE(out.pixels.empty());
    reader.Close();
    EXPECT_FALSE(reader.ReadFrame(0.5, 216, out, cancel, false));
}

}  // namespace
}  // namespace zx::media
