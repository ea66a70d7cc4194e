// UniquePath, SafeOutputPath and the source identity checks on real files in a temporary
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/export_planning.h"
#include "support/test_support.h"

namespace zx::exporting {
namespace {

using test::FileExists;
using test::TempDir;
using test::WriteFile;

bool IsDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(UniquePathTest, NumbersPastEveryTakenEntry) {
    TempDir dir;
    EXPECT_EQ(UniquePath(dir / "clip.mp4"), dir / "clip.mp4");
    WriteFile(dir / "clip.mp4", "x");
    WriteFile(dir / "clip (2).mp4", "x");
    EXPECT_EQ(UniquePath(dir / "clip.mp4"), dir / "clip (3).mp4");
    // A folder, and a symbolic link that points nowhere, are taken as well: ffmpeg would
    // write through the dangling link.
    ASSERT_EQ(::mkdir((dir / "clip (3).mp4").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir / "missing").c_str(), (dir / "clip (4).mp4").c_str()), 0);
    EXPECT_EQ(UniquePath(dir / "clip.mp4"), dir / "clip (5).mp4");
    // No extension, and a dot only in the folder name.
    ASSERT_EQ(::mkdir((dir / "a.b").c_str(), 0700), 0);
    WriteFile(dir / "a.b/name", "x");
    EXPECT_EQ(UniquePath(dir / "a.b/name"), dir / "a.b/name (2)");
}

TEST(UniquePathTest, AfterNineHundredNinetyNineFallsBackToATickNumber) {
    TempDir dir;
    WriteFile(dir / "c.ts", "x");
    for (int n = 2; n <= 999; ++n) WriteFile(dir / ("c (" + std::to_string(n) + ").ts"), "");
    std::string p = UniquePath(dir / "c.ts");
    ASSERT_EQ(p.rfind(dir / "c_", 0), 0u) << p;
    EXPECT_EQ(p.substr(p.size() - 3), ".ts");
    EXPECT_FALSE(FileExists(p));
    const std::string digits = p.substr((dir / "c_").size(), p.size() - (dir / "c_").size() - 3);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
}

// A source folder with one source file and several other spellings of it.
class SourceSpellings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
        source = dir / "real/Clip.mp4";
        WriteFile(source, "source bytes");
        ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "lnk").c_str()), 0);
        ASSERT_EQ(::symlink(source.c_str(), (dir / "alias.mp4").c_str()), 0);
        ASSERT_EQ(::link(source.c_str(), (dir / "hard.mp4").c_str()), 0);
        WriteFile(dir / "other.mp4", "other bytes");
        sources = MakeSourceSet(std::vector<std::string>{source, source});
    }
    TempDir dir;
    std::string source;
    SourceSet sources;
};

TEST_F(SourceSpellings, EverySpellingOfTheSourceIsRecognised) {
    const std::pair<std::string, bool> cases[] = {
        {source, true},
        {dir / "real/clip.MP4", true},    // letter case
        {dir / "real/./Clip.mp4", true},  // "dir/./x"
        {dir / "real/../real/Clip.mp4", true},
        {dir / "lnk/Clip.mp4", true},  // through a linked folder
        {dir / "lnk/clip.mp4", true},  // linked folder and letter case, not existing
        {dir / "alias.mp4", true},     // symbolic link to the file
        {dir / "hard.mp4", true},      // hard link
        {dir / "other.mp4", false},
        {dir / "real/Clip (2).mp4", false},
        {dir / "missing/Clip.mp4", false},
    };
    EXPECT_EQ(sources.lowerPaths.size(), 1u);  // duplicates collapse
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(IsSourcePath(sources, path), expected) << path;
}

TEST_F(SourceSpellings, SafeOutputPathNeverNamesASource) {
    const std::string wanted[] = {
        source,           dir / "real/./Clip.mp4", dir / "lnk/Clip.mp4", dir / "alias.mp4",
        dir / "hard.mp4", dir / "real/clip.mp4",   dir / "lnk/clip.mp4"};
    struct stat src;
    ASSERT_EQ(::stat(source.c_str(), &src), 0);
    for (const std::string& w : wanted) {
        std::string p = SafeOutputPath(sources, w);
        SCOPED_TRACE(w + " -> " + p);
        ASSERT_FALSE(p.empty());
        struct stat st;
        EXPECT_NE(::lstat(p.c_str(), &st), 0);  // names no existing entry
        EXPECT_FALSE(IsSourcePath(sources, p));
    }
    EXPECT_EQ(test::ReadFile(source), "source bytes");
}

TEST_F(SourceSpellings, SameNameInOtherCaseGetsOutAndIsNumberedFurther) {
    // Not existing on this case-sensitive file system, but the source in other letters.
    EXPECT_EQ(SafeOutputPath(sources, dir / "real/clip.mp4"), dir / "real/clip_out.mp4");
    // Linked folder plus other letters: only the canonical comparison sees it.
    EXPECT_EQ(SafeOutputPath(sources, dir / "lnk/CLIP.mp4"), dir / "lnk/CLIP_out.mp4");
    WriteFile(dir / "real/clip_out.mp4", "taken");
    EXPECT_EQ(SafeOutputPath(sources, dir / "real/clip.mp4"), dir / "real/clip_out (2).mp4");
    // An unrelated free name stays as it is.
    EXPECT_EQ(SafeOutputPath(sources, dir / "real/new.mp4"), dir / "real/new.mp4");
}

TEST(SourceSetTest, BuiltFromItemsWithDistinctPaths) {
    TempDir dir;
    WriteFile(dir / "a.mp4", "a");
    ExportItem a, b, c;
    a.path = dir / "a.mp4";
    b.path = dir / "A.MP4";  // same lower-cased text: one entry
    c.path = dir / "gone.mp4";
    SourceSet set = MakeSourceSet(std::vector<ExportItem>{a, b, c});
    EXPECT_EQ(set.lowerPaths.size(), 2u);
    EXPECT_EQ(set.identities.size(), 1u);  // only existing files have an identity
    EXPECT_TRUE(IsSourcePath(set, dir / "gone.mp4"));
}

TEST(SourceSetTest, SourcesThatDifferOnlyInLetterCaseAreEachProtected) {
    // Two files and two folders whose names differ only in letter case: the spellings
    // collapse into one entry, yet links to the second file and into the second folder are
    // recognised as well as those to the first.
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real1").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "real2").c_str(), 0700), 0);
    WriteFile(dir / "Clip.mp4", "first");
    WriteFile(dir / "clip.mp4", "second");
    ASSERT_EQ(::symlink((dir / "real1").c_str(), (dir / "Lnk").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "real2").c_str(), (dir / "lnk").c_str()), 0);
    WriteFile(dir / "real2/v.mp4", "third");
    ASSERT_EQ(::link((dir / "clip.mp4").c_str(), (dir / "hard2.mp4").c_str()), 0);
    SourceSet set = MakeSourceSet(std::vector<std::string>{dir / "Clip.mp4", dir / "clip.mp4",
                                                           dir / "Lnk/v.mp4", dir / "lnk/v.mp4"});
    EXPECT_EQ(set.lowerPaths.size(), 2u);
    EXPECT_EQ(set.identities.size(), 3u);
    const std::pair<std::string, bool> cases[] = {
        {dir / "hard2.mp4", true},    // hard link to the second file
        {dir / "real2/v.mp4", true},  // the second folder reached without the link
        {dir / "real2/V.MP4", true},  // ... and in other letters
        {dir / "real1/v.mp4", true},  // the first folder
        {dir / "real1/other.mp4", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(IsSourcePath(set, path), expected) << path;
}

TEST(PrepareOutputFolderTest, CreatesMissingParentsAndIgnoresFailures) {
    TempDir dir;
    ExportSettings s;
    s.outputDir = dir / "out";
    EXPECT_EQ(PrepareOutputFolder(s, {}, nullptr), dir / "out");
    EXPECT_TRUE(IsDir(dir / "out"));
    EXPECT_EQ(PrepareOutputFolder(s, {}, nullptr), dir / "out");  // existing: fine
    s.outputDir = dir / "x/y";
    EXPECT_EQ(PrepareOutputFolder(s, {}, nullptr), dir / "x/y");
    EXPECT_TRUE(IsDir(dir / "x/y"));
    WriteFile(dir / "file", "x");
    s.outputDir = dir / "file/sub";
    EXPECT_EQ(PrepareOutputFolder(s, {}, nullptr), dir / "file/sub");  // the job reports it
    EXPECT_FALSE(IsDir(dir / "file/sub"));
}

}  // namespace
}  // namespace zx::exporting
