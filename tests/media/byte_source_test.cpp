// FileByteSource hands out exactly the file's bytes whatever mix of small reads (served from
// its window), reads across the window's end and large reads (straight through) it gets, and
// refuses reads past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/byte_source.h"
#include "support/test_support.h"

namespace zx::media {
namespace {

TEST(FileByteSource, EveryReadReturnsTheFilesBytes) {
    test::TempDir dir;
    const std::string path = dir / "data.bin";
    std::string bytes(5000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    test::WriteFile(path, bytes);
    FileByteSource source;
    ASSERT_TRUE(source.Open(path));
    ASSERT_EQ(source.Size(), bytes.size());
    // In order, so that each read meets the window the one before left behind.
    const struct {
        std::uint64_t offset;
        std::size_t size;
    } reads[] = {
        {0, 12},    {12, 8},   {1010, 30},  {1000, 30},  {1020, 40},   {3, 1},    {2000, 3000},
        {4990, 10}, {4999, 1}, {4000, 900}, {100, 1024}, {1500, 1025}, {0, 5000},
    };
    for (const auto& r : reads) {
        std::vector<std::uint8_t> out(r.size);
        ASSERT_TRUE(source.ReadAt(r.offset, out.data(), out.size())) << r.offset << "+" << r.size;
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes.substr(r.offset, r.size))
            << r.offset << "+" << r.size;
    }
    std::uint8_t b[16];
    EXPECT_FALSE(source.ReadAt(4995, b, 6));
    EXPECT_FALSE(source.ReadAt(5001, b, 1));
    EXPECT_TRUE(source.ReadAt(5000, b, 0));
}

TEST(FileByteSource, RefusesWhatIsNoRegularFile) {
    test::TempDir dir;
    FileByteSource source;
    EXPECT_FALSE(source.Open(dir.path()));
    EXPECT_FALSE(source.Open(dir / "missing"));
    EXPECT_FALSE(source.Open(""));
    std::uint8_t b = 0;
    EXPECT_FALSE(source.ReadAt(0, &b, 1));
}

}  // namespace
}  // namespace zx::media
