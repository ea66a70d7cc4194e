/*
 * Pins down how the text helpers convert between UTF-8 and UTF-16, replace malformed input, and
 * split paths into folder, stem and extension. The tests are independent, and path cases go
 * through a table.
 */
#include "app/base/text_util.h"

#include <gtest/gtest.h>

namespace zx::app {
namespace {

TEST(TextUtil, Utf8RoundTripsThroughUtf16) {
    for (std::string s : {"", "abc", "구간 선택", "emoji \xF0\x9F\x8E\xAC end", "é"}) {
        EXPECT_EQ(WideToUtf8(Utf8ToWide(s)), s);
    }
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x8E\xAC").size(), 2u);  // a surrogate pair
}

TEST(TextUtil, InvalidSequencesBecomeReplacementCharacters) {
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToWide("\xE0\x80"), u"\uFFFD\uFFFD");  // overlong lead, then a stray byte
    EXPECT_EQ(Utf8ToWide("\xEA\xB0"), u"\uFFFD");        // truncated sequence
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    // A lone high surrogate has no UTF-8 form, so it becomes U+FFFD, bytes EF BF BD.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextUtil, PathStemAndSeparators) {
    const struct {
        const char* path;
        const char* stem;
    } cases[] = {{"/a/Trip.final.zxp", "Trip.final"},
                 {"/a/.zxp", ".zxp"},
                 {"/a/b", "b"},
                 {"name.mp4", "name"},
                 {"", ""},
                 {"/a/b.", "b"}};
    for (const auto& c : cases) EXPECT_EQ(PathStem(c.path), c.stem) << c.path;
    EXPECT_FALSE(LastSeparator(""));
    EXPECT_FALSE(LastSeparator("abc"));
    // The result is an index: in "/x/y" the last slash is at 2.
    EXPECT_EQ(*LastSeparator("/x/y"), 2u);
    EXPECT_EQ(PathFileName("/x/y.mp4"), "y.mp4");
}

TEST(TextUtil, ProjectExtension) {
    // A bare ".zxp" is all stem, as in PathStem above.
    EXPECT_FALSE(HasProjectExtension(".zxp"));
    EXPECT_TRUE(HasProjectExtension("a.ZXP"));
    EXPECT_TRUE(HasProjectExtension("/p/trip.Zxp"));
    EXPECT_FALSE(HasProjectExtension("/p/trip.zxp.bak"));
}

}  // namespace
}  // namespace zx::app
