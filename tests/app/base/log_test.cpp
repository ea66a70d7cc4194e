/*
 * Checks the shape of a log line as the capture sees it: time, a tag of fixed width, then the
 * formatted text. The level picks the tag, and a message that is too long is shortened without
 * breaking a UTF-8 character.
 */
#include "app/base/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/test_support.h"

namespace zx::app {
namespace {

TEST(Log, LineHasTimestampTagAndText) {
    test::LogCapture capture;
    Log(kLogWarn, "파일 %s (%d)", "a.mp4", 7);
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \[WARN \] .*)")))
        << lines[0];
    EXPECT_NE(lines[0].find("] 파일 a.mp4 (7)"), std::string::npos);
}

TEST(Log, TagsAreFiveCharactersAndUnknownLevelsAreDashes) {
    // Levels 4 and -1 lie just outside the known range 0 to 3, one on each side.
    const struct {
        int level;
        const char* tag;
    } cases[] = {{0, "INFO "}, {1, "WARN "}, {2, "ERROR"},
                 {3, "DEBUG"}, {4, "-----"}, {-1, "-----"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(LogTag(c.level), c.tag);
        test::LogCapture capture;
        Log(c.level, "x");
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_NE(capture.Lines()[0].find(std::string("[") + c.tag + "] x"), std::string::npos);
    }
}

TEST(Log, LongMessageIsCutAtACharacterBoundary) {
    test::LogCapture capture;
    std::string text(1000, 'a');
    for (int i = 0; i < 1000; ++i) text += "가";  // three bytes each
    Log(kLogInfo, "%s", text.c_str());
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    // The first "] " ends the time, the second ends the tag; the message starts behind it.
    std::size_t body = line.find("] ", line.find("] ") + 1) + 2;
    std::string message = line.substr(body);
    EXPECT_LE(message.size(), 2047u);
    // Keeping a three-byte syllable whole costs at most two bytes, hence 2045 to 2047. After 1000
    // letters, only 2047 = 1000 + 349 * 3 in that range ends on a whole syllable.
    EXPECT_GE(message.size(), 2045u);
    EXPECT_EQ(message.substr(0, 1000), std::string(1000, 'a'));
    EXPECT_EQ((message.size() - 1000) % 3, 0u) << "a Hangul syllable was split";
}

}  // namespace
}  // namespace zx::app
