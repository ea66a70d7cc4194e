/*
 * Runs the whole-file writer and reader against real temporary folders: a round trip, the size
 * limit, and failures at each end. A write goes to the target's name plus ".tmp" and then replaces
 * the target, so the tests look both at what the target holds and at whether the temporary file is
 * left over. Failures are told apart by their log lines.
 */
#include "app/base/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zx::app {
namespace {

TEST(FileUtil, WritesAtomicallyAndReadsBack) {
    test::TempDir dir;
    const std::string path = dir / "p.zxp";
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    // The length is given because the text holds a zero byte: 3 + 1 + 5 = 9. Without it the string
    // would end after "new".
    ASSERT_TRUE(WriteFileAtomic(path, std::string("new\0bytes", 9)));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, std::string("new\0bytes", 9));
    EXPECT_FALSE(test::FileExists(path + ".tmp"));

    // bytes still holds the nine from above, so the read must also clear old content.
    ASSERT_TRUE(WriteFileAtomic(dir / "empty", ""));
    ASSERT_TRUE(ReadWholeFile(dir / "empty", bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(FileUtil, SizeLimitIs64MiB) {
    test::TempDir dir;
    const std::string path = dir / "big";
    ASSERT_TRUE(WriteFileAtomic(path, ""));
    // Growing the file by truncate gives zero bytes without writing them out.
    ASSERT_EQ(::truncate(path.c_str(), kMaxReadFileSize), 0);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes.size(), kMaxReadFileSize);

    ASSERT_EQ(::truncate(path.c_str(), kMaxReadFileSize + 1), 0);
    test::LogCapture capture;
    EXPECT_FALSE(ReadWholeFile(path, bytes));
    EXPECT_TRUE(capture.Contains("파일 크기 이상: " + path));
}

TEST(FileUtil, MissingFileAndUnwritableFolderFailWithTheirLogLines) {
    test::TempDir dir;
    std::string bytes;
    {
        test::LogCapture capture;
        EXPECT_FALSE(ReadWholeFile(dir / "missing", bytes));
        EXPECT_TRUE(capture.Contains("파일 열기 실패: " + (dir / "missing")));
    }
    {
        test::LogCapture capture;
        EXPECT_FALSE(WriteFileAtomic(dir / "no/such/p.zxp", "x"));
        EXPECT_TRUE(capture.Contains("임시 파일 생성 실패: " + (dir / "no/such/p.zxp.tmp")));
    }
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string ro = dir / "ro";
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileAtomic(ro + "/p.zxp", "old"));
    // Without write permission on the folder no temporary file can be created, although p.zxp
    // itself stays writable.
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    test::LogCapture capture;
    EXPECT_FALSE(WriteFileAtomic(ro + "/p.zxp", "new"));
    EXPECT_TRUE(capture.Contains("임시 파일 생성 실패: " + ro + "/p.zxp.tmp"));
    ASSERT_TRUE(ReadWholeFile(ro + "/p.zxp", bytes));
    EXPECT_EQ(bytes, "old");
    ::chmod(ro.c_str(), 0755);
}

// Here the temporary file can be created and only the last step fails, so the writer has to clean
// up.
TEST(FileUtil, FailedReplaceRemovesTheTemporaryFile) {
    test::TempDir dir;
    const std::string target = dir / "folder";
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((target + "/inside").c_str(), 0755), 0);  // rename over it fails
    test::LogCapture capture;
    EXPECT_FALSE(WriteFileAtomic(target, "x"));
    EXPECT_TRUE(capture.Contains("파일 교체 실패: " + target));
    EXPECT_FALSE(test::FileExists(target + ".tmp"));
}

}  // namespace
}  // namespace zx::app
