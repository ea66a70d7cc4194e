// The thumbnail cache on disk: round trip, every kind of damaged file, concurrent saves from
// two processes, pruning by size and age, and the key.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "media/thumb_cache.h"
#include "support/test_support.h"

namespace zx::media {
namespace {

// A picture with smooth gradients and a few hard edges, so that JPEG has something to keep.
FrameImage TestTile(int w, int h, int seed) {
    FrameImage f;
    f.width = w;
    f.height = h;
    f.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &f.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            // Squares of 24 pixels, a third of them flat; raising the seed by one shifts which
            // ones, so tiles with neighbouring seeds differ in shape too.
            const bool box = ((x / 24) + (y / 24) + seed) % 3 == 0;
            p[0] = static_cast<std::uint8_t>(box ? 30 : x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            // The seed moves this channel by 40 and the mask wraps it: seed 2 inside a box gives
            // 80 + 200 = 280, stored as 24.
            p[2] = static_cast<std::uint8_t>((seed * 40 + (box ? 200 : 60)) & 0xFF);
            p[3] = 255;
        }
    }
    return f;
}

// Both pictures must have the same size and at least one pixel, as the loop runs over the first
// one's bytes and the sum is divided by their number. The bytes are promoted to int before the
// subtraction, so a negative difference is not wrapped.
double MeanAbsDiff(const FrameImage& a, const FrameImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / static_cast<double>(a.pixels.size());
}

// Returns the names in sorted order, because readdir promises none and the tests compare whole
// lists. Names starting with a dot are skipped, which covers "." and "..". A folder that cannot be
// opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a cache folder of its own by pointing XDG_CACHE_HOME at a temporary directory.
// The tests then reach the cache files directly through folder_ and PathOf, to spoil them, age
// them or read their bytes.
class ThumbCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_CACHE_HOME", dir_.path().c_str(), 1);
        // Must follow the setenv, since the folder is derived from that variable. The call also
        // creates the folder: the tests use it without a step of their own to make it.
        folder_ = CacheFolder();
        // The closing slash matters, because paths are built by appending the file name directly.
        ASSERT_EQ(folder_, dir_ / "zolvex/thumbcache/");
    }
    // The variable belongs to the whole process, so left in place it would steer later tests to
    // this test's directory.
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    // The metadata a caller supplies when saving. The key and the tile count are not set here; a
    // load fills them in from the file. The tile height of 216 also limits the tiles: at most 216
    // rows and 4 * 216 = 864 columns.
    static ThumbCacheMeta Meta() {
        ThumbCacheMeta m;
        m.duration = 1234.5;
        m.width = 1920;
        m.height = 1080;
        m.fps = 29.97f;
        m.tileHeight = 216;
        return m;
    }
    std::string PathOf(std::uint64_t key) const { return folder_ + CacheFileName(key); }

    test::TempDir dir_;
    std::string folder_;
};

TEST_F(ThumbCacheTest, SixteenTilesRoundTrip) {
    struct stat st {};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    // Only the owner may enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::vector<FrameImage> tiles;
    for (int i = 0; i < 16; ++i) tiles.push_back(TestTile(384, 216, i));
    const std::uint64_t key = 0x0123456789abcdefull;
    // The leading zero shows that the name is padded to 16 hex digits.
    EXPECT_EQ(CacheFileName(key), "0123456789abcdef.zxt");
    test::LogCapture log;
    ASSERT_TRUE(SaveThumbCache(key, Meta(), tiles));
    const std::string bytes = test::ReadFile(PathOf(key));
    EXPECT_TRUE(log.Contains("썸네일 캐시 저장: 0123456789abcdef (" + std::to_string(bytes.size()) +
                             " bytes)"));
    // Raw, one tile would take 384 * 216 * 4 = 331776 bytes; the bound allows 40000 on average.
    EXPECT_LT(bytes.size(), 16u * 40000u);  // JPEG at quality 80: tens of kilobytes per file

    // The layout, read by hand: header, table, data back to back right after the table.
    ASSERT_GE(bytes.size(), 40u + 12u * 16u);
    EXPECT_EQ(bytes.substr(0, 4), "ZXTB");
    // Builds the number from single bytes, least significant first, so the check does not depend
    // on the host's byte order. Each byte goes through uint8_t because a plain char may be signed,
    // and 0xD8, the low byte of 216, would otherwise turn negative and set all the higher bits.
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at]) |
                                     static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Byte 4 holds the format version, 36 the tile height and 38 the number of tiles.
    EXPECT_EQ(u32(4), 4u);
    EXPECT_EQ(u16(36), 216u);
    EXPECT_EQ(u16(38), 16u);
    // 40 + 192 = 232 is where the table ends and the first JPEG has to begin.
    std::size_t expectedOffset = 40 + 12 * 16;
    for (int i = 0; i < 16; ++i) {
        // An entry is a 4-byte offset, a 4-byte size and then width and height in 2 bytes each.
        const std::size_t e = 40 + 12 * static_cast<std::size_t>(i);
        EXPECT_EQ(u32(e), expectedOffset);
        EXPECT_EQ(u16(e + 8), 384u);
        EXPECT_EQ(u16(e + 10), 216u);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[u32(e)]), 0xFF);  // a JPEG starts there
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[u32(e) + 1]), 0xD8);
        expectedOffset += u32(e + 4);
    }
    // The running sum of the sizes ends exactly at the file's end, so there are no gaps between
    // the tiles and nothing after the last one.
    EXPECT_EQ(expectedOffset, bytes.size());

    // Loading refreshes the file time (pruning keeps what is in use).
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Sets the file back to 2001. The check below asks for a time after 2020, which only a refresh
    // during the load can bring.
    ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(key).c_str(), old, 0), 0);
    ThumbCacheMeta meta;
    std::vector<FrameImage> loaded;
    ASSERT_TRUE(LoadThumbCache(key, meta, loaded));
    ASSERT_EQ(::stat(PathOf(key).c_str(), &st), 0);
    EXPECT_GT(st.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(meta.key, key);
    EXPECT_EQ(meta.duration, 1234.5);
    EXPECT_EQ(meta.width, 1920);
    EXPECT_EQ(meta.height, 1080);
    EXPECT_EQ(meta.fps, 29.97f);
    EXPECT_EQ(meta.tileHeight, 216);
    EXPECT_EQ(meta.tileCount, 16);
    ASSERT_EQ(loaded.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(loaded[i].width, 384);
        ASSERT_EQ(loaded[i].height, 216);
        // The tile's time is not stored in the file, so it comes back as 0.
        EXPECT_EQ(loaded[i].time, 0.0);
        EXPECT_LT(MeanAbsDiff(loaded[i], tiles[i]), 6.0);
        // Each tile is its own picture, in order.
        if (i > 0) {
            // The bounds leave a gap, under 6 for the right tile and over 10 for its neighbour, so
            // JPEG loss cannot be confused with tiles in the wrong order.
            EXPECT_GT(MeanAbsDiff(loaded[i], tiles[i - 1]), 10.0);
        }
    }

    // A second save replaces the entry.
    ThumbCacheMeta other = Meta();
    other.duration = 7.0;
    ASSERT_TRUE(SaveThumbCache(key, other, {TestTile(100, 50, 3)}));
    // The same vector still holds 16 tiles, so this also shows that a load replaces its contents
    // and does not append.
    ASSERT_TRUE(LoadThumbCache(key, meta, loaded));
    EXPECT_EQ(meta.duration, 7.0);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].width, 100);
    // One name in the list means the second save took the first one's place and left no temporary
    // file beside it.
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"0123456789abcdef.zxt"});
}

TEST_F(ThumbCacheTest, SavesThatCannotBeLoadedBackAreRefused) {
    const std::uint64_t key = 42;
    // The limit is 64 tiles, so 65 is the first count to be refused.
    std::vector<FrameImage> tooMany(65, TestTile(16, 8, 0));
    ThumbCacheMeta noHeight = Meta();
    noHeight.tileHeight = 0;
    ThumbCacheMeta badDuration = Meta();
    badDuration.duration = std::numeric_limits<double>::quiet_NaN();
    // Each case breaks one rule just past its limit where there is one: 866 is the first even
    // width above 4 * 216 = 864, and 217 is one row more than the tile height.
    const struct {
        const char* name;
        ThumbCacheMeta meta;
        std::vector<FrameImage> tiles;
    } cases[] = {
        {"no tiles", Meta(), {}},
        {"65 tiles", Meta(), tooMany},
        {"an empty tile", Meta(), {TestTile(16, 8, 0), FrameImage{}}},
        {"wider than four heights", Meta(), {TestTile(866, 216, 0)}},
        {"taller than the tile height", Meta(), {TestTile(16, 217, 0)}},
        {"tile height 0", noHeight, {TestTile(16, 8, 0)}},
        {"duration not a number", badDuration, {TestTile(16, 8, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, which must be empty after each, so a file left by one of
        // them is reported under its own name.
        EXPECT_FALSE(SaveThumbCache(key, c.meta, c.tiles));
        EXPECT_TRUE(FolderEntries(folder_).empty());  // nothing written, no temporary left
    }
}

// Each case spoils a sound file in one way; every one is logged, deleted and a miss.
TEST_F(ThumbCacheTest, DamagedFilesAreDeletedAndMiss) {
    const std::uint64_t key = 0xfeedf00d;
    std::vector<FrameImage> tiles;
    for (int i = 0; i < 4; ++i) tiles.push_back(TestTile(96, 54, i));
    // Encoding in memory gives the exact bytes a save would store, so a case can change them
    // before they reach the disk.
    const std::string good = EncodeThumbCacheFile(key, Meta(), tiles);
    ASSERT_FALSE(good.empty());

    // Overwrites as many bytes as the value's type has. That is why the cases spell the types out:
    // a plain int put at 36, the 2-byte tile height, would also overwrite the tile count at 38.
    auto put = [](std::string& b, std::size_t at, auto v) { std::memcpy(&b[at], &v, sizeof v); };
    auto entry = [](int i) { return 40 + 12 * static_cast<std::size_t>(i); };
    // Reads from the sound file and not from the copy being spoiled, so an offset or size stays
    // right whatever the case has changed already.
    auto u32At = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, &good[at], 4);
        return v;
    };
    // Three outcomes are told apart by their log line: a header or table that breaks a rule, a
    // tile whose JPEG does not fit its entry or cannot be decoded, and an older format version.
    const std::string damaged = "썸네일 캐시 손상 — 폐기: ";
    const std::string undecodable = "썸네일 캐시 타일 디코드 실패 — 폐기: ";
    const std::string outdated = "썸네일 캐시 이전 버전 — 다시 만듦: ";
    // The log member refers to one of the strings above and does not copy it, so they have to
    // outlive the table.
    const struct {
        const char* name;
        std::function<void(std::string&)> spoil;
        const std::string& log;
    } cases[] = {
        {"short header", [](std::string& b) { b.resize(39); }, damaged},
        {"wrong magic", [](std::string& b) { b[3] = 'X'; }, damaged},
        {"version 0", [&](std::string& b) { put(b, 4, std::uint32_t{0}); }, damaged},
        {"a later version", [&](std::string& b) { put(b, 4, std::uint32_t{5}); }, damaged},
        // Made before rotated videos had upright tiles and their shown size, or before tiles
        // were taken at positions from the container's start: sound, but not to be trusted.
        {"version 1", [&](std::string& b) { put(b, 4, std::uint32_t{1}); }, outdated},
        {"version 2", [&](std::string& b) { put(b, 4, std::uint32_t{2}); }, outdated},
        {"version 3", [&](std::string& b) { put(b, 4, std::uint32_t{3}); }, outdated},
        {"key of another file", [&](std::string& b) { put(b, 8, key + 1); }, damaged},
        {"duration not a number",
         [&](std::string& b) { put(b, 16, std::numeric_limits<double>::quiet_NaN()); }, damaged},
        {"infinite duration",
         [&](std::string& b) { put(b, 16, std::numeric_limits<double>::infinity()); }, damaged},
        {"negative duration", [&](std::string& b) { put(b, 16, -1.0); }, damaged},
        {"source width absurd", [&](std::string& b) { put(b, 24, std::uint32_t{1} << 30); },
         damaged},
        {"negative source height", [&](std::string& b) { put(b, 28, std::int32_t{-5}); }, damaged},
        {"infinite frame rate",
         [&](std::string& b) { put(b, 32, std::numeric_limits<float>::infinity()); }, damaged},
        {"tile height 0", [&](std::string& b) { put(b, 36, std::uint16_t{0}); }, damaged},
        {"tile height huge", [&](std::string& b) { put(b, 36, std::uint16_t{60000}); }, damaged},
        {"no tiles", [&](std::string& b) { put(b, 38, std::uint16_t{0}); }, damaged},
        {"65 tiles", [&](std::string& b) { put(b, 38, std::uint16_t{65}); }, damaged},
        {"table longer than the file", [&](std::string& b) { put(b, 38, std::uint16_t{64}); },
         damaged},
        {"tile data inside the table", [&](std::string& b) { put(b, entry(1), std::uint32_t{40}); },
         damaged},
        {"tile data past the end",
         [&](std::string& b) { put(b, entry(3) + 4, u32At(entry(3) + 4) + 1); }, damaged},
        {"tile of no bytes", [&](std::string& b) { put(b, entry(2) + 4, std::uint32_t{0}); },
         damaged},
        {"tile width 0", [&](std::string& b) { put(b, entry(0) + 8, std::uint16_t{0}); }, damaged},
        {"tile wider than four heights",
         [&](std::string& b) { put(b, entry(0) + 8, std::uint16_t{866}); }, damaged},
        {"tile taller than the tile height",
         [&](std::string& b) { put(b, entry(0) + 10, std::uint16_t{217}); }, damaged},
        {"sizes that promise gigabytes",
         [&](std::string& b) {
             // Each tile is exactly four heights wide and as tall as the tile height, so the
             // limits tested by the cases above are kept. The sum is what is wrong: 4320 * 1080 *
             // 4 is about 18.7 MB of pixels a tile for four small JPEGs. The expected line is the
             // one for a damaged file, so this must be caught before any tile fails to decode.
             put(b, 36, std::uint16_t{1080});
             for (int i = 0; i < 4; ++i) {
                 put(b, entry(i) + 8, std::uint16_t{4320});
                 put(b, entry(i) + 10, std::uint16_t{1080});
             }
         },
         damaged},
        {"truncated in the tile data", [](std::string& b) { b.resize(b.size() - 50); }, damaged},
        {"JPEG that does not decode",
         [&](std::string& b) { std::memset(&b[u32At(entry(1))], 0x55, u32At(entry(1) + 4)); },
         undecodable},
        {"JPEG cut short inside its entry",
         [&](std::string& b) { put(b, entry(3) + 4, u32At(entry(3) + 4) / 2); }, undecodable},
        {"JPEG of another size than its entry",
         [&](std::string& b) { put(b, entry(2) + 8, std::uint16_t{94}); }, undecodable},
        {"progressive JPEG",
         [&](std::string& b) {
             // FF C0 opens the frame header of a baseline JPEG and FF C2 that of a progressive
             // one, so one byte changes the declared kind. The search starts at tile 0's data,
             // since the same two bytes could turn up in the header or the table.
             const std::size_t at = b.find("\xFF\xC0", u32At(entry(0)));
             // A failed ASSERT leaves only this lambda; the failure is recorded, but the loop
             // below goes on with the unchanged bytes.
             ASSERT_NE(at, std::string::npos);
             b[at + 1] = '\xC2';
         },
         undecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so the damage does not add up. The file has to be
        // written again as well, because the load before deleted it.
        std::string bytes = good;
        c.spoil(bytes);
        test::WriteFile(PathOf(key), bytes);
        test::LogCapture log;
        ThumbCacheMeta meta;
        // A value no load would produce: after a miss the caller's metadata must still hold it.
        meta.width = -9;
        std::vector<FrameImage> loaded;
        EXPECT_FALSE(LoadThumbCache(key, meta, loaded));
        EXPECT_TRUE(log.Contains(c.log + PathOf(key)));
        EXPECT_FALSE(test::FileExists(PathOf(key)));
        EXPECT_EQ(meta.width, -9);
        EXPECT_TRUE(loaded.empty());
    }

    // The sound file itself loads.
    test::WriteFile(PathOf(key), good);
    ThumbCacheMeta meta;
    std::vector<FrameImage> loaded;
    // Without this check, all the cases above could be failing for some reason that has nothing to
    // do with their damage.
    EXPECT_TRUE(LoadThumbCache(key, meta, loaded));
    EXPECT_EQ(loaded.size(), 4u);
}

TEST_F(ThumbCacheTest, MissingEmptyAndSpecialFilesMissSilently) {
    test::LogCapture log;
    ThumbCacheMeta meta;
    std::vector<FrameImage> tiles;
    EXPECT_FALSE(LoadThumbCache(1, meta, tiles));
    test::WriteFile(PathOf(2), "");
    EXPECT_FALSE(LoadThumbCache(2, meta, tiles));
    // An empty file is a miss too, but unlike a damaged one it is neither logged nor deleted.
    EXPECT_TRUE(test::FileExists(PathOf(2)));
    // A plain open of a FIFO for reading blocks until a writer appears, and none ever does here,
    // so a loader that tried it would hang the test.
    ASSERT_EQ(::mkfifo(PathOf(3).c_str(), 0600), 0);
    EXPECT_FALSE(LoadThumbCache(3, meta, tiles));  // not opened for reading, not waited on
    EXPECT_TRUE(log.Lines().empty());

    // Without a cache folder (a file stands where it would be) the cache is off.
    test::WriteFile(dir_ / "file", "x");
    ::setenv("XDG_CACHE_HOME", (dir_ / "file").c_str(), 1);
    // The folder is worked out again on every call, so the changed variable takes effect at once.
    // No directory can be created below a regular file, and the empty string reports that.
    EXPECT_EQ(CacheFolder(), "");
    EXPECT_FALSE(SaveThumbCache(4, Meta(), {TestTile(16, 8, 0)}));
    EXPECT_FALSE(LoadThumbCache(4, meta, tiles));
    // Pruning has to cope with the missing folder as well, without a log line.
    PruneThumbCache();
    EXPECT_TRUE(log.Lines().empty());
}

// Two processes save the same key 100 times each at once while this one keeps loading it:
// every save succeeds, every load sees a whole file, and no temporary file is left. The
// pictures are tiny, so that the time goes into writing and renaming, where saves can collide.
TEST_F(ThumbCacheTest, ConcurrentSavesNeverLeaveADamagedFile) {
    const std::uint64_t key = 77;
    int gate[2];
    // The pipe serves as a starting gate. Nothing is ever written to it; a read on it ends only
    // when the last copy of the write end is closed.
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            ::close(gate[1]);
            // The child closed its own copy of the write end first. If it kept that copy, its read
            // would never see the end of the pipe and the child would wait for itself.
            char byte;
            (void)::read(gate[0], &byte, 1);  // both start when the gate closes
            // Different pictures of different sizes, so that mixed writes could not agree.
            std::vector<FrameImage> tiles;
            // Child 0 saves 3 tiles 16 pixels wide with seeds 0 to 2, child 1 saves 4 tiles 24
            // pixels wide with seeds 5 to 8.
            for (int i = 0; i < 3 + c; ++i) tiles.push_back(TestTile(16 + 8 * c, 8, i + 5 * c));
            ThumbCacheMeta meta = Meta();
            // The duration names the saver, which lets the loading side work out how many tiles
            // belong to it.
            meta.duration = c;
            bool ok = true;
            // The &= does not short-circuit, so all 100 saves run even after one has failed. The
            // child then leaves through _exit, which skips destructors and the rest of the test
            // run; those belong to the parent.
            for (int i = 0; i < 100; ++i) ok &= SaveThumbCache(key, meta, tiles);
            ::_exit(ok ? 0 : 1);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    test::LogCapture log;
    int loads = 0;
    int hits = 0;
    int status[2] = {-1, -1};
    bool done[2] = {false, false};
    // Keeps loading until both children have been collected. WNOHANG makes the wait a mere poll,
    // so the loads go on while the savers work.
    while (!done[0] || !done[1]) {
        for (int c = 0; c < 2; ++c) {
            // The done flag is tested first because a child can be collected only once; a second
            // waitpid for it would fail.
            if (!done[c] && ::waitpid(children[c], &status[c], WNOHANG) == children[c])
                done[c] = true;
        }
        ThumbCacheMeta meta;
        std::vector<FrameImage> loaded;
        ++loads;
        // A miss is allowed here, since the first loads may come before any save has finished. A
        // hit has to be consistent in itself.
        if (LoadThumbCache(key, meta, loaded)) {
            ++hits;
            // Metadata from one saver with tiles from the other would break this pairing of 0 with
            // 3 tiles and 1 with 4.
            EXPECT_EQ(loaded.size(), meta.duration == 0.0 ? 3u : 4u);
        }
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(WIFEXITED(status[c]) && WEXITSTATUS(status[c]) == 0) << "saver " << c;
    }
    // This word stands in both messages about a discarded file, the damaged and the undecodable
    // one, so its absence means that no load met a half-written file.
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("폐기"), std::string::npos);
    ThumbCacheMeta meta;
    std::vector<FrameImage> loaded;
    // With both savers finished, a miss is no longer excusable.
    EXPECT_TRUE(LoadThumbCache(key, meta, loaded));
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{CacheFileName(key)});
    std::printf("%d loads, %d hits during the saves\n", loads, hits);
}

// 300 cache files of 1 MiB each (sparse, so the test writes nothing): pruning deletes the 96
// oldest, leaving 204 MiB, the most that fits under 80 % of 256 MiB. Temporary files of saves
// go once they are an hour old; other files are left alone.
TEST_F(ThumbCacheTest, PruneDeletesOldestFirstDownToTheLimit) {
    // Creates a file of the given size and age. ftruncate sets the length without writing data,
    // and the times are set last because changing the length would refresh them.
    auto make = [&](const std::string& name, std::int64_t size, std::time_t mtime) {
        const std::string path = folder_ + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Read once, so that all the ages are measured from the same moment.
    const std::time_t now = std::time(nullptr);
    // Names run against the ages, so that only the times can give the order.
    for (int i = 0; i < 256; ++i) make(CacheFileName(1000 - i), 1 << 20, now - 100000 + i * 10);
    // Temporary files are judged by age alone: this one is two hours old and has to go, the next
    // is one minute old and may belong to a save still running.
    make("0000000000000001.zxt.tmp.old123", 1 << 20, now - 7200);
    make("0000000000000002.zxt.tmp.new123", 1 << 20, now - 60);
    // Older than every cache file, so it would be the first to go if pruning did not look at the
    // names.
    make("notes.txt", 1 << 20, now - 500000);

    test::LogCapture log;
    // The other files bring the folder above 256 MiB, yet no entry is deleted, so only the cache
    // entries count towards the limit.
    PruneThumbCache();  // exactly 256 MiB of entries: nothing to do
    EXPECT_TRUE(log.Lines().empty());
    // What remains is the 256 entries, the fresh temporary file and notes.txt.
    EXPECT_EQ(FolderEntries(folder_).size(), 256u + 2u);  // the old temporary went
    EXPECT_FALSE(test::FileExists(folder_ + "0000000000000001.zxt.tmp.old123"));

    // 44 more entries make 300 MiB, over the limit. They carry on the same series of times, so
    // they are the newest.
    for (int i = 256; i < 300; ++i) make(CacheFileName(1000 - i), 1 << 20, now - 100000 + i * 10);
    PruneThumbCache();
    EXPECT_TRUE(log.Contains("썸네일 캐시 프룬 완료 (204.0 MB)"));
    std::uint64_t total = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        // 80 % of 256 MiB is 204.8 MiB, which has room for 204 whole files, so the oldest 300 -
        // 204 = 96 have to go: i from 0 to 95.
        EXPECT_EQ(test::FileExists(folder_ + CacheFileName(1000 - i)), i >= 96);
        if (i >= 96) total += 1 << 20;
    }
    // The bound is 0.8 * 268435456, rounded down. 204 files take 213909504 bytes; one more would
    // make 214958080 and pass it.
    EXPECT_LE(total, 214748364u);
    EXPECT_TRUE(test::FileExists(folder_ + "0000000000000002.zxt.tmp.new123"));
    EXPECT_TRUE(test::FileExists(folder_ + "notes.txt"));
}

TEST(ThumbCacheKey, ExactPathBytesAndFileTimes) {
    test::TempDir dir;
    const std::string upper = dir / "A.mp4";
    const std::string lower = dir / "a.mp4";
    test::WriteFile(upper, "12345");
    test::WriteFile(lower, "12345");
    // Both files get the same time and have the same size, so their keys can differ only through
    // the case of one letter in the path.
    const struct timespec when[2] = {{1577836800, 123456789}, {1577836800, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, upper.c_str(), when, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, lower.c_str(), when, 0), 0);

    // FNV-1a as the cache names have always used it, over the path, then the file time in
    // 100-ns ticks since 1601 and the size, least significant byte first.
    std::uint64_t h = 0x14650FB0739D0383ull;
    auto feed = [&](std::uint8_t b) {
        // The byte is mixed in before the multiplication; the other order would be FNV-1 and give
        // different names. The product wraps at 64 bits, which is part of the hash.
        h ^= b;
        h *= 0x100000001B3ull;
    };
    // The cast keeps path bytes above 0x7F from being sign-extended where char is signed.
    for (char c : upper) feed(static_cast<std::uint8_t>(c));
    // 11644473600 is the number of seconds from 1601 to 1970. The 123456789 ns become 1234567
    // ticks of 100 ns, and the last 89 ns are dropped.
    const std::uint64_t ticks = (1577836800ull + 11644473600ull) * 10000000ull + 1234567ull;
    for (int i = 0; i < 8; ++i) feed(static_cast<std::uint8_t>(ticks >> (8 * i)));
    // The size is 5, the length of "12345", and it is fed as a full 8 bytes.
    for (int i = 0; i < 8; ++i) feed(static_cast<std::uint8_t>(5ull >> (8 * i)));
    EXPECT_EQ(CacheKey(upper), h);

    EXPECT_NE(CacheKey(upper), CacheKey(lower));  // two files, two entries
    // The folder has to exist for a path that goes through it and back to name a real file. Such
    // spellings must share one key, or the same video would be cached twice.
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    EXPECT_EQ(CacheKey(dir / "sub/../A.mp4"), CacheKey(upper));
    EXPECT_EQ(CacheKey(dir / "./A.mp4"), CacheKey(upper));
    const std::uint64_t before = CacheKey(upper);
    const struct timespec later[2] = {{1577836801, 0}, {1577836801, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, upper.c_str(), later, 0), 0);
    // Path and size are unchanged, so the newer time alone must give a new key; otherwise tiles of
    // the old content would be found for the edited file.
    EXPECT_NE(CacheKey(upper), before);
    // With no file there is no time or size to tell the two apart, so the path alone has to.
    EXPECT_NE(CacheKey(dir / "missing.mp4"), CacheKey(dir / "missing2.mp4"));
}

}  // namespace
}  // namespace zx::media
