// Tiles decoded from a real file go through the cache and come back; the JPEG inside the
// file is checked by an independent reader (ImageMagick's identify).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "media/av_frame_reader.h"
#include "media/thumb_cache.h"
#include "support/test_support.h"

namespace zx::media {
namespace {

// Takes thumbnails the whole way from a video to the disk and back. The reader decodes 16 tiles,
// SaveThumbCache writes them with the video's metadata under the key of its path, and
// LoadThumbCache must return the same sizes and nearly the same pixels. In between, one JPEG is
// cut out of the cache file and given to identify, so the format is not judged only by the code
// that wrote it.
TEST(ThumbCacheFile, ReaderTilesRoundTripAsBaselineJpegAtQuality80) {
    test::TempDir dir;
    ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    const std::string video = dir / "v.mp4";
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=2", "-c:v", "libx264",
                              "-preset", "ultrafast", "-g", "5", video}));
    AvFrameReader reader;
    ASSERT_TRUE(reader.Open(video));
    std::atomic<bool> cancel{false};
    std::vector<FrameImage> tiles(16);
    for (int i = 0; i < 16; ++i) {
        // Each tile is taken from the middle of one of 16 equal slices: tile 0 at 0.0625 s, tile
        // 15 at 1.9375 s, so none is asked for at the very end.
        ASSERT_TRUE(reader.ReadFrame(2.0 * (i + 0.5) / 16, 216, tiles[i], cancel, false));
    }
    ThumbCacheMeta meta;
    meta.duration = reader.info.duration;
    meta.width = reader.info.width;
    meta.height = reader.info.height;
    meta.fps = reader.info.fps;
    meta.tileHeight = 216;
    const std::uint64_t key = CacheKey(video);
    ASSERT_TRUE(SaveThumbCache(key, meta, tiles));

    // Tile 5's JPEG, cut out of the file by its table entry.
    const std::string bytes = test::ReadFile(CacheFolder() + CacheFileName(key));
    std::uint32_t offset = 0, size = 0;
    // The header takes 40 bytes and each table entry 12, so tile 5's entry starts at byte 100,
    // with the offset there and the size at 104.
    std::memcpy(&offset, &bytes[40 + 12 * 5], 4);
    std::memcpy(&size, &bytes[40 + 12 * 5 + 4], 4);
    const std::string jpeg = dir / "tile5.jpg";
    test::WriteFile(jpeg, bytes.substr(offset, size));
    auto id = test::RunProgram({"identify", "-format", "%m %w %h %Q %[interlace]", jpeg});
    EXPECT_EQ(id.exitCode, 0) << id.err;
    // 640 x 360 fitted to 216 rows is 384 wide, and None means that the JPEG is not progressive.
    EXPECT_EQ(id.out, "JPEG 384 216 80 None");

    ThumbCacheMeta back;
    std::vector<FrameImage> loaded;
    ASSERT_TRUE(LoadThumbCache(key, back, loaded));
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 360);
    EXPECT_EQ(back.fps, 25.0f);
    EXPECT_DOUBLE_EQ(back.duration, meta.duration);
    ASSERT_EQ(loaded.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(loaded[i].width, 384);
        ASSERT_EQ(loaded[i].height, 216);
        double diff = 0;
        for (std::size_t p = 0; p < loaded[i].pixels.size(); ++p)
            diff += std::abs(loaded[i].pixels[p] - tiles[i].pixels[p]);
        // JPEG loses detail, so the pixels are compared by their mean difference per byte and not
        // for equality.
        EXPECT_LT(diff / static_cast<double>(loaded[i].pixels.size()), 8.0) << i;
    }
    ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace zx::media
