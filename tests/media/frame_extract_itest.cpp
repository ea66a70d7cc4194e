// The ffmpeg single-frame fallback on real files: the frame it delivers (barcode against
// ffprobe's keyframe list), the picture size bounds, and the PNG decoding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "media/barcode_media.h"
#include "media/frame_extract.h"
#include "media/picture_size.h"
#include "media/tool_folder.h"

namespace zx::media {
namespace {

// Makes small videos with ffmpeg, takes single frames from them through ExtractFrameWithFfmpeg and
// checks frame number, size and opacity. The expected frame comes from ffprobe's own list, so the
// extraction is not judged by itself. DecodePngBgra is also tested alone, with size limits the
// caller passes in. On failure the output picture has to stay as it was.
TEST(FrameExtract, DeliversTheKeyframeAtOrBeforeTheTime) {
    test::TempDir dir;
    const std::string path = dir / "bars.mp4";
    testing::BarcodeSpec spec;
    // Adds a keyframe at frame 25, off the regular spacing of 20, so 0.99 must give frame 20 (0.8
    // s) and 1.0 frame 25.
    spec.extra = {"-force_key_frames", "1.0"};
    ASSERT_TRUE(testing::MakeBarcodeVideo(path, spec));
    const std::vector<testing::ProbedFrame> frames = testing::ProbeFrames(path);
    ASSERT_EQ(frames.size(), 75u);
    for (double t : {0.0, 0.5, 0.8, 0.99, 1.0, 1.3, 2.5, 2.96}) {
        SCOPED_TRACE("t=" + std::to_string(t));
        int expected = -1;
        for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
            // The last match wins because the list is in display order. The small margin allows
            // for the rounding of ffprobe's printed times.
            if (frames[i].key && frames[i].time <= t + 1e-6) expected = i;
        }
        FrameImage f;
        ASSERT_TRUE(ExtractFrameWithFfmpeg(path, t, 216, f));
        EXPECT_EQ(testing::ReadBarcode(f), expected);
        // The picture carries the time that was asked for, not the keyframe's own: at 0.5 it shows
        // frame 0 but says 0.5.
        EXPECT_EQ(f.time, t);
        EXPECT_EQ(f.width, 384);  // enlarged to the height, as ffmpeg scales
        EXPECT_EQ(f.height, 216);
        ASSERT_EQ(f.pixels.size(), 384u * 216u * 4u);
        bool opaque = true;
        // Every fourth byte, from index 3 on, is alpha.
        for (std::size_t i = 3; i < f.pixels.size(); i += 4) opaque &= f.pixels[i] == 255;
        EXPECT_TRUE(opaque);
    }
}

TEST(FrameExtract, OddShapesStayWithinTheWidthBound) {
    struct Case {
        const char* size;
        int target, wantW, wantH;
    };
    // The width limit is 4 x 216 = 864, and the height follows it: 16 x 864 / 4096 = 3.375, so 3.
    // In the last case 480 x 160 / 90 = 853.33 goes to the nearest even width, 854.
    const Case cases[] = {
        {"4096x16", 216, 864, 3},  // would be 55 296 x 216 when scaled to the height alone
        {"2x1000", 216, 2, 216},   // even width of at least 2
        {"160x90", 480, 854, 480},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = dir / (std::string(c.size) + ".mp4");
        ASSERT_TRUE(
            test::Ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=s=") + c.size + ":r=5:d=0.4",
                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path}));
        FrameImage f;
        ASSERT_TRUE(ExtractFrameWithFfmpeg(path, 0.0, c.target, f));
        EXPECT_EQ(f.width, c.wantW);
        EXPECT_EQ(f.height, c.wantH);
        EXPECT_LE(f.width, kMaxWidthPerHeight * c.target);
        EXPECT_EQ(f.width % 2, 0);
    }
}

TEST(FrameExtract, FailuresLeaveThePictureAlone) {
    test::TempDir dir;
    const std::string path = dir / "v.mp4";
    ASSERT_TRUE(test::MakeVideo(path, 1.0, 25, false));
    const std::string fifo = dir / "pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = dir / "notes.mp4";
    test::WriteFile(text, "not a video");
    FrameImage f;
    // A marker: a failed call that wrote to the picture would change the 7 checked at the end.
    f.width = 7;
    EXPECT_FALSE(ExtractFrameWithFfmpeg(fifo, 0.0, 216, f));  // refused, not waited on
    EXPECT_FALSE(ExtractFrameWithFfmpeg(text, 0.0, 216, f));
    EXPECT_FALSE(ExtractFrameWithFfmpeg(dir / "missing.mp4", 0.0, 216, f));
    EXPECT_FALSE(ExtractFrameWithFfmpeg(path, 0.0, 0, f));
    {
        // The file and the height are ordinary ones here, and noTools lasts only for this block.
        ToolFolder noTools;
        EXPECT_FALSE(ExtractFrameWithFfmpeg(path, 0.0, 216, f));
    }
    EXPECT_EQ(f.width, 7);
    EXPECT_TRUE(f.pixels.empty());
}

TEST(FrameExtract, PngDecodesToOpaqueBgraWithinItsBounds) {
    test::TempDir dir;
    const std::string pngPath = dir / "red.png";
    // Red at half opacity: the channels come out in B, G, R order and alpha is made opaque.
    ASSERT_TRUE(test::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=red@0.5:s=64x32,format=rgba", "-frames:v", "1", pngPath}));
    const std::string png = test::ReadFile(pngPath);
    FrameImage f;
    // Set beforehand to show that decoding leaves the time to the caller.
    f.time = 3.5;
    // The limits are inclusive: a 64 x 32 picture passes with exactly these.
    ASSERT_TRUE(DecodePngBgra(png, 64, 32, f));
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 32);
    ASSERT_EQ(f.pixels.size(), 64u * 32u * 4u);
    EXPECT_EQ(f.pixels[0], 0);
    EXPECT_EQ(f.pixels[1], 0);
    // Red stays at 255 although the source is half transparent: alpha is replaced, not multiplied
    // into the colour.
    EXPECT_EQ(f.pixels[2], 255);
    EXPECT_EQ(f.pixels[3], 255);
    EXPECT_EQ(f.time, 3.5);

    // A new picture, so the empty pixels at the end show that none of the failed calls left a
    // partial result.
    FrameImage g;
    EXPECT_FALSE(DecodePngBgra(png, 63, 32, g));  // wider than allowed
    EXPECT_FALSE(DecodePngBgra(png, 64, 31, g));
    EXPECT_FALSE(DecodePngBgra(png.substr(0, png.size() / 2), 64, 32, g));
    EXPECT_FALSE(DecodePngBgra("not a png at all", 64, 32, g));
    EXPECT_FALSE(DecodePngBgra("", 64, 32, g));
    EXPECT_TRUE(g.pixels.empty());
}

}  // namespace
}  // namespace zx::media
