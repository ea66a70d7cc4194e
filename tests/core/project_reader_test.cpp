/*
 * Feeds texts to ReadProject and checks the outcome in three ways. Malformed or foreign texts must
 * be refused with a fixed reason. Readable texts with unusable numbers, order or references must
 * be accepted and repaired, while texts beyond the size limits are refused. Finally, random
 * snapshots go through WriteProject and back and must return unchanged, which holds because the
 * generator stays inside the ranges that the reader leaves alone. Most cases are tables of root
 * members that Project wraps in a valid head and Read turns into a result.
 */
#include "core/project_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "core/project_writer.h"
#include "core/text_table.h"

namespace zx::core {
namespace {

// Leaves the root object open. With the identity and version already valid, a case can fail just
// on the members it adds.
const std::string kHead = R"({"app": "Zolvex", "version": 1)";

// A valid project whose root members continue with `rest` (which starts with a comma).
std::string Project(const std::string& rest) {
    return kHead + rest + "}";
}

// Keeps the three outcomes of one reading together, so that a table loop can test them with the
// input text as its message.
struct ReadResult {
    bool ok = false;
    EditorSnapshot snapshot;
    std::string error;
};

// Starts from a default snapshot and an empty error, so nothing carries over from one case to the
// next.
ReadResult Read(std::string_view text) {
    ReadResult r;
    r.ok = ReadProject(text, r.snapshot, r.error);
    return r;
}

class ProjectReader : public ::testing::Test {
  protected:
    // The language is global; without the reset the Korean error texts expected by other tests
    // would depend on test order.
    void TearDown() override { SetLanguage("ko"); }
};

TEST_F(ProjectReader, MalformedInputsGiveTheirErrorText) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "구문 오류"},
        {" \t\r\n", "구문 오류"},
        {"[]", "구문 오류"},
        {"{", "문자열 기대"},
        {R"({"app")", "구문 오류"},
        {R"({"app" "Zolvex"})", "구문 오류"},
        {R"({"app": "Zolvex" "version": 1})", "구문 오류"},
        {R"({"app": "Zolvex", "version": 1)", "구문 오류"},
        {R"({"app": "Zolvex", "version": 1,})", "문자열 기대"},
        {R"({app: "Zolvex"})", "문자열 기대"},
        {R"({"app": 5})", "문자열 기대"},
        {R"({"app": "Zol)", "문자열 잘림"},
        {R"({"app": "Zol\)", "이스케이프 잘림"},
        {R"({"app": "\q"})", "알 수 없는 이스케이프"},
        {R"({"app": "\u12)", "\\u 잘림"},
        {R"({"app": "\u12g4"})", "\\u 16진수 오류"},
        {R"({"app": "\u12"})", "\\u 16진수 오류"},
        {Project(R"(, "activeId": x)"), "숫자 기대"},
        {Project(R"(, "speed": )"), "숫자 기대"},
        {R"({"app": "Zolvex", "version": )", "숫자 기대"},
        {Project(R"(, "muted": yes)"), "불리언 기대"},
        {Project(R"(, "muted": tru)"), "불리언 기대"},
        {Project(R"(, "muted": 1)"), "불리언 기대"},
        {Project(R"(, "extra": )"), "값 기대"},
        {R"({"app": "Zolvex", "version": 1, "extra": )", "값 기대"},
        {R"({"app": "Zolvex", "version": 1, "extra": {"a": {"b": 1})", "중첩 잘림"},
        // Only braces count inside a braced value: a stray bracket does not keep it open.
        {R"({"app": "Zolvex", "version": 1, "extra": {"a": [1, 2}})", ""},
        {R"({"app": "Zolvex", "version": 1, "extra": {"a": "}")", "중첩 잘림"},
        {R"({"app": "Zolvex", "version": 1, "extra": ["x\"])", "중첩 잘림"},
        {Project(R"(, "media": {})"), "구문 오류"},
        {Project(R"(, "media": [1])"), "구문 오류"},
        {Project(R"(, "media": [{},])"), "구문 오류"},
        {R"({"app": "Zolvex", "version": 1, "media": [{})", "구문 오류"},
        {Project(R"(, "clips": [{"id": 1 "videoId": 2}])"), "구문 오류"},
        {Project(R"(, "media": [{"path": 7}])"), "문자열 기대"},
        {Project(R"(, "ranges": [{"s": "0"}])"), "숫자 기대"},
        // Syntax comes first; then identity; then version.
        {R"({"app": "Other", "version": 2, "muted": 3})", "불리언 기대"},
        {"{}", "Zolvex 프로젝트 파일이 아닙니다"},
        {" { } ", "Zolvex 프로젝트 파일이 아닙니다"},
        {R"({"version": 1})", "Zolvex 프로젝트 파일이 아닙니다"},
        {R"({"app": "zolvex", "version": 1})", "Zolvex 프로젝트 파일이 아닙니다"},
        {R"({"app": "Zolvex ", "version": 1})", "Zolvex 프로젝트 파일이 아닙니다"},
        {R"({"app": "Other", "version": 2})", "Zolvex 프로젝트 파일이 아닙니다"},
        {R"({"version": 1, "app": "Zolvex", "app": "Other"})", "Zolvex 프로젝트 파일이 아닙니다"},
        {R"({"app": "Zolvex"})", "지원하지 않는 프로젝트 버전"},
        {R"({"app": "Zolvex", "version": 2})", "지원하지 않는 프로젝트 버전"},
        {R"({"app": "Zolvex", "version": 1.5})", "지원하지 않는 프로젝트 버전"},
        {R"({"app": "Zolvex", "version": 0.9999999})", "지원하지 않는 프로젝트 버전"},
        {R"({"app": "Zolvex", "version": nan})", "지원하지 않는 프로젝트 버전"},
    };
    for (const Case& c : cases) {
        ReadResult r = Read(c.text);
        // Success and an empty error must go together, so both are derived from the same column.
        EXPECT_EQ(r.ok, c.error.empty()) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

// The reader's reason is passed through Tr before it is compared, the way it gets its displayed
// form. A reason without an entry in the text table would show up here.
TEST_F(ProjectReader, ErrorTextsInEnglish) {
    SetLanguage("en");
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", "Syntax error"},
        {"{}", "Not a Zolvex project file"},
        {R"({"app": "Zolvex", "version": 2})", "Unsupported project version"},
        {R"({"app": "Zol)", "The file ends inside a text (truncated)"},
        {R"({"app": "\u12g4"})", "Bad hexadecimal digits in a \\u escape"},
        {Project(R"(, "muted": yes)"), "true or false expected"},
        {R"({"app": "Zolvex", "extra": {"a": [1, 2)",
         "The file ends inside an object or a list (truncated)"},
    };
    for (const Case& c : cases) {
        ReadResult r = Read(c.text);
        ASSERT_FALSE(r.ok) << c.text;
        EXPECT_EQ(Tr(r.error), c.shown) << c.text;
    }
}

TEST_F(ProjectReader, AcceptsWhatTheGrammarAllows) {
    // Whitespace of every kind, unknown members of every kind (a closing brace and bracket
    // inside strings, escaped quotes, nested containers), text after the root, strtod forms.
    std::string text =
        "\r\n\t { \"extra\" :\t{\"a\": \"}\", \"b\": [1, {\"c\": \"\\\"}]\"}]} ,\n"
        "\"list\": [[1], \"]\", {}], \"n\": null, \"t\": true, \"x\": -1.5e3,\n"
        "\"app\": \"Zolvex\", \"version\": +0x1,\n"
        "\"volume\": 55.9, \"activeId\": 10.7, \"zoom\": 2.5e0, \"speed\": 0.75, "
        "\"muted\": true,\n"
        "\"media\": [ {\"id\": 10, \"w\": 1919.9, \"h\": -0.5, \"fps\": 29.97, \"unknown\": "
        "{\"id\": 99}} , {} ],\n"
        "\"ranges\": [ ], \"clips\": [{\"id\": 100, \"videoId\": 10, \"s\": 1, \"e\": 2}]\n"
        "} trailing { garbage";
    // The numbers follow strtod, so +0x1 is a valid version 1. Integer fields then drop the
    // fraction: 55.9 becomes 55, 10.7 becomes 10, 1919.9 becomes 1919 and -0.5 becomes 0.
    ReadResult r = Read(text);
    ASSERT_TRUE(r.ok) << r.error;
    const EditorSnapshot& s = r.snapshot;
    EXPECT_EQ(s.volume, 55);
    EXPECT_EQ(s.activeId, 10);
    EXPECT_EQ(s.zoom, 2.5f);
    EXPECT_EQ(s.speed, 0.75);
    EXPECT_TRUE(s.muted);
    ASSERT_EQ(s.media.size(), 2u);
    // The unknown member holds an object with an id of 99. It must be skipped as a whole, or that
    // id would replace the real one.
    EXPECT_EQ(s.media[0].id, 10);
    EXPECT_EQ(s.media[0].w, 1919);
    EXPECT_EQ(s.media[0].h, 0);
    EXPECT_EQ(s.media[0].fps, 29.97f);
    EXPECT_FALSE(s.media[0].analyzing);
    // An empty element takes every default.
    EXPECT_EQ(s.media[1].id, 0);
    EXPECT_EQ(s.media[1].path, "");
    EXPECT_EQ(s.media[1].dur, 0);
    ASSERT_EQ(s.clips.size(), 1u);
    EXPECT_TRUE(s.ranges.empty());
    // Media 10 is active but has no ranges, so there is nothing to select.
    EXPECT_EQ(s.selectedRange, -1);
    EXPECT_FALSE(s.modified);
}

TEST_F(ProjectReader, StringEscapesDecode) {
    struct Case {
        std::string escaped;
        std::string bytes;
    } cases[] = {
        {R"(\u00e9)", "\xc3\xa9"},
        {R"(\u00E9)", "\xc3\xa9"},
        {R"(\u0041\u0000z)", std::string("A\0z", 3)},
        {R"(\u4e2d)", "\xe4\xb8\xad"},
        {R"(\u07ff\u0800)", "\xdf\xbf\xe0\xa0\x80"},
        // Surrogate halves are kept apart, three bytes each.
        {R"(\ud83d\ude00)", "\xed\xa0\xbd\xed\xb8\x80"},
        {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
        // Raw control bytes and raw UTF-8 are taken as they are.
        {"a\tb\x01\xed\x95\x9c", "a\tb\x01\xed\x95\x9c"},
    };
    for (const Case& c : cases) {
        // The project name is a root member that gets no repair, so it shows the decoded bytes
        // directly.
        ReadResult r = Read(Project(", \"projectName\": \"" + c.escaped + "\""));
        ASSERT_TRUE(r.ok) << c.escaped << " " << r.error;
        EXPECT_EQ(r.snapshot.projectName, c.bytes) << c.escaped;
    }
}

TEST_F(ProjectReader, RepairsReferencesAndOrder) {
    // Ranges and clips are kept if their media exists and their end lies after their start. For
    // media 10 that drops 5 to 5 and 6 to 4 and leaves two ranges, which are then sorted by start.
    // Clips 101 (unknown media), 102 (empty) and 103 (reversed) go, while the rest keep their
    // order in the file.
    std::string text = Project(R"(, "activeId": 77,
        "media": [{"id": 12, "dur": 30}, {"id": 10, "dur": 20}],
        "ranges": [{"id": 10, "s": 8, "e": 9}, {"id": 10, "s": 1, "e": 2},
                   {"id": 10, "s": 5, "e": 5}, {"id": 10, "s": 6, "e": 4},
                   {"id": 12, "s": 3, "e": 3}, {"id": 55, "s": 1, "e": 2}],
        "clips": [{"id": 100, "videoId": 10, "s": 1, "e": 2},
                  {"id": 101, "videoId": 55, "s": 1, "e": 2},
                  {"id": 102, "videoId": 12, "s": 2, "e": 2},
                  {"id": 103, "videoId": 12, "s": 3, "e": 1},
                  {"id": 104, "videoId": 12, "s": 0, "e": 30}],
        "clips": [{"id": 105, "videoId": 10, "s": 0, "e": 0.5}])");
    ReadResult r = Read(text);
    ASSERT_TRUE(r.ok) << r.error;
    const EditorSnapshot& s = r.snapshot;
    // Unknown active media: the first entry, and no selection (the check comes before).
    EXPECT_EQ(s.activeId, 12);
    EXPECT_EQ(s.selectedRange, -1);
    // Media 12 had just an empty range. Once that is dropped the map must hold no entry for 12,
    // not an empty list.
    ASSERT_EQ(s.ranges.size(), 1u);
    ASSERT_EQ(s.ranges.count(10), 1u);
    const auto& list = s.ranges.at(10);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].s, 1);
    EXPECT_EQ(list[1].s, 8);
    ASSERT_EQ(s.clips.size(), 3u);
    EXPECT_EQ(s.clips[0].id, 100);
    EXPECT_EQ(s.clips[1].id, 104);
    EXPECT_EQ(s.clips[2].id, 105);  // a repeated array appends
}

// A negative active id means no active media and is left alone even when the library has entries.
// An id that is not in the library is replaced by the first entry, or by -1 if there is none, as
// with 5 and no media. When a member is repeated, the last value counts.
TEST_F(ProjectReader, ActiveMediaAndSelection) {
    struct Case {
        std::string rest;
        int activeId;
        int selectedRange;
    } cases[] = {
        {R"(, "activeId": 10, "media": [{"id": 12}, {"id": 10}],
             "ranges": [{"id": 10, "s": 0, "e": 1}])",
         10, 0},
        {R"(, "activeId": 12, "media": [{"id": 12}, {"id": 10}],
             "ranges": [{"id": 10, "s": 0, "e": 1}])",
         12, -1},
        {R"(, "activeId": -1, "media": [{"id": 12}])", -1, -1},
        {R"(, "activeId": 5)", -1, -1},
        {R"(, "media": [{"id": 3}])", -1, -1},  // absent means -1, which stays
        {R"(, "activeId": 3, "activeId": -1, "media": [{"id": 3}])", -1, -1},
    };
    for (const Case& c : cases) {
        ReadResult r = Read(Project(c.rest));
        ASSERT_TRUE(r.ok) << c.rest << r.error;
        EXPECT_EQ(r.snapshot.activeId, c.activeId) << c.rest;
        EXPECT_EQ(r.snapshot.selectedRange, c.selectedRange) << c.rest;
    }
}

// A default snapshot's fields that are not in the file stay as they start.
TEST_F(ProjectReader, FieldsOutsideTheFileKeepTheirInitialValues) {
    // The text sets one optional member, so the other values come from the snapshot's own initial
    // state. Changing a default there also changes what older files without that member open with.
    ReadResult r = Read(Project(R"(, "projectName": "Old")"));
    ASSERT_TRUE(r.ok);
    const EditorSnapshot& s = r.snapshot;
    EXPECT_EQ(s.projectName, "Old");
    EXPECT_EQ(s.playMode, PlayMode::Stopped);
    EXPECT_FALSE(s.timelineView);
    EXPECT_EQ(s.sourcePos, 0);
    EXPECT_EQ(s.selectedClipId, -1);
    EXPECT_EQ(s.projectPath, "");
    EXPECT_EQ(s.statusText, "");
    EXPECT_EQ(s.statusTime, -1e9);
    EXPECT_EQ(s.speed, 1.0);
    EXPECT_EQ(s.volume, 70);
    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_FALSE(s.modified);
}

// Numbers the editor cannot use are repaired on reading, never passed on.
TEST_F(ProjectReader, RepairsUnusableNumbers) {
    // Durations are capped here, so infinity and 1e300 both come out as this value.
    const double kMax = kProjectMaxSeconds;
    // The initial values equal those of a default snapshot, so a row names just what it changes.
    // NaN gives the default, while infinities and values out of range go to the nearest limit:
    // speed 0.2 to 2, volume 0 to 100, zoom 0.3 to 5. Durations start at 0, and 5e-324, the
    // smallest positive double, has to survive as it is.
    struct Case {
        std::string rest;
        double speed = 1, dur = 0;
        int volume = 70;
        float zoom = 1;
    } cases[] = {
        {R"(, "speed": nan, "zoom": nan)", 1, 0, 70, 1},
        {R"(, "speed": inf, "zoom": 1e40, "volume": 1e20)", 2, 0, 100, 5},
        {R"(, "speed": -inf, "zoom": -1e40, "volume": -1e20)", 0.2, 0, 0, 0.3f},
        {R"(, "speed": 0, "zoom": 0, "volume": -5)", 0.2, 0, 0, 0.3f},
        {R"(, "speed": 1e999, "zoom": 7, "volume": 101)", 2, 0, 100, 5},
        {R"(, "speed": 0.2, "zoom": 0.3, "volume": 0)", 0.2, 0, 0, 0.3f},
        {R"(, "media": [{"dur": nan}])", 1, 0, 70, 1},
        {R"(, "media": [{"dur": -nan}])", 1, 0, 70, 1},
        {R"(, "media": [{"dur": infinity}])", 1, kMax, 70, 1},
        {R"(, "media": [{"dur": -5}])", 1, 0, 70, 1},
        {R"(, "media": [{"dur": 1e300}])", 1, kMax, 70, 1},
        {R"(, "media": [{"dur": 5e-324}])", 1, 5e-324, 70, 1},
    };
    for (const Case& c : cases) {
        ReadResult r = Read(Project(c.rest));
        ASSERT_TRUE(r.ok) << c.rest << " " << r.error;
        // Exact comparison works because a clamped value is the limit itself and not the result of
        // a calculation.
        EXPECT_EQ(r.snapshot.speed, c.speed) << c.rest;
        EXPECT_EQ(r.snapshot.volume, c.volume) << c.rest;
        EXPECT_EQ(r.snapshot.zoom, c.zoom) << c.rest;
        // Rows without media have no duration to compare.
        if (!r.snapshot.media.empty()) {
            EXPECT_EQ(r.snapshot.media[0].dur, c.dur) << c.rest;
        }
    }

    // Two entries with opposite faults, so that both limits of a field are met. A hue of 1e39 is
    // more than a float can hold and still has to end at the limit, while 397 is a legal second
    // hue and passes unchanged.
    ReadResult r = Read(Project(R"(, "activeId": 1e20, "media": [
        {"id": 1e20, "w": 1e12, "h": -3, "fps": nan, "hue": inf, "hue2": -1, "sizeMB": inf},
        {"id": -5, "w": nan, "h": 2160, "fps": 1e9, "hue": 1e39, "hue2": 397, "sizeMB": -1}])"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.snapshot.media.size(), 2u);
    const MediaItem& a = r.snapshot.media[0];
    const MediaItem& b = r.snapshot.media[1];
    // Ids saturate as well: 1e20 goes to the highest id and -5 to 0.
    EXPECT_EQ(a.id, kProjectMaxId);
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(r.snapshot.activeId, kProjectMaxId);  // saturated, unknown, so the first entry
    EXPECT_EQ(a.w, kProjectMaxFrameSide);
    EXPECT_EQ(a.h, 0);
    EXPECT_EQ(b.w, 0);
    EXPECT_EQ(b.h, 2160);
    EXPECT_EQ(a.fps, 0.0f);
    EXPECT_EQ(b.fps, kProjectMaxFps);
    EXPECT_EQ(a.hue, kProjectMaxHue);
    EXPECT_EQ(a.hue2, 0.0f);
    EXPECT_EQ(b.hue, kProjectMaxHue);
    EXPECT_EQ(b.hue2, 397.0f);
    EXPECT_EQ(a.sizeMB, kProjectMaxSizeMB);
    EXPECT_EQ(b.sizeMB, 0);
}

TEST_F(ProjectReader, RepairsUnusableTimes) {
    const double kMax = kProjectMaxSeconds;
    // Ends are repaired before the length is tested. A start of -inf becomes 0 and the range 0 to
    // 2 stays; 2e6 to 3e6 ends up with both ends at the cap, is empty and goes. NaN at either end
    // drops the item. Clip 103 falls the same way as the far range, and the media id of clip 104
    // saturates to one that is not in the library.
    ReadResult r = Read(Project(R"(, "media": [{"id": 10, "dur": 60}],
        "ranges": [{"id": 10, "s": nan, "e": 5}, {"id": 10, "s": 1, "e": nan},
                   {"id": 10, "s": -inf, "e": 2}, {"id": 10, "s": 2e6, "e": 3e6},
                   {"id": 10, "s": 50, "e": inf}],
        "clips": [{"id": 100, "videoId": 10, "s": nan, "e": 1},
                  {"id": 101, "videoId": 10, "s": -1, "e": 5},
                  {"id": 102, "videoId": 10, "s": 0, "e": 1e308},
                  {"id": 103, "videoId": 10, "s": 1e7, "e": 1e8},
                  {"id": 104, "videoId": 1e30, "s": 0, "e": 1}])"));
    ASSERT_TRUE(r.ok) << r.error;
    const auto& list = r.snapshot.ranges.at(10);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].s, 0);
    EXPECT_EQ(list[0].e, 2);
    EXPECT_EQ(list[1].s, 50);
    // The end is held to the general cap and not to the 60 seconds of this media, so code that
    // uses a range has to limit it to the duration itself.
    EXPECT_EQ(list[1].e, kMax);
    const auto& clips = r.snapshot.clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].id, 101);
    EXPECT_EQ(clips[0].s, 0);
    EXPECT_EQ(clips[0].e, 5);
    EXPECT_EQ(clips[1].id, 102);
    EXPECT_EQ(clips[1].e, kMax);
    // Checked over the whole map, so a range filed under another media could not slip through.
    for (const auto& [id, ranges] : r.snapshot.ranges) {
        for (const Range& range : ranges) {
            EXPECT_TRUE(std::isfinite(range.s) && std::isfinite(range.e));
            EXPECT_LT(range.s, range.e);
        }
    }
}

// Libraries, timelines and texts far beyond any real project are refused: the editor copies
// the whole snapshot into its undo history on every edit.
TEST_F(ProjectReader, RefusesProjectsBeyondTheSizeLimits) {
    // Joins n copies of an element with ", ". Reserving first avoids repeated copying, as the
    // counts come from the reader's limits and can be large.
    auto elements = [](std::size_t n, const std::string& element) {
        std::string out;
        out.reserve(n * (element.size() + 2));
        for (std::size_t i = 0; i < n; ++i) out += (i ? ", " : "") + element;
        return out;
    };
    // Each such element holds 2048 + 2048 = 4096 bytes of text, so kProjectMaxTextBytes / 4096 of
    // them use up the total, and one further byte in an ext goes over it.
    std::string longPath = "{\"path\": \"" + std::string(2048, 'p') + "\", \"name\": \"" +
                           std::string(2048, 'n') + "\"}";
    std::string escapes;  // decodes to one byte past the limit
    // The comparison is <=, which gives one escape more than the limit.
    for (std::size_t i = 0; i <= kProjectMaxStringBytes; ++i) escapes += "\\n";
    // Rows come in pairs around a limit: exactly full is accepted, one more is refused. Counts run
    // across repeated arrays and, for ranges, across media ids. Elements count as they are read,
    // even if they would be dropped later, like these ranges without length or known media. A text
    // that is too long is refused even in an unknown member such as note.
    struct Case {
        std::string rest;
        bool ok;
    } cases[] = {
        {", \"media\": [" + elements(kProjectMaxMedia, "{}") + "]", true},
        {", \"media\": [" + elements(kProjectMaxMedia + 1, "{}") + "]", false},
        {", \"media\": [" + elements(kProjectMaxMedia, "{}") + "], \"media\": [{}]", false},
        {", \"ranges\": [" + elements(kProjectMaxRanges, "{}") + "]", true},
        {", \"ranges\": [" + elements(kProjectMaxRanges / 2, "{\"id\": 1}") + "], \"ranges\": [" +
             elements(kProjectMaxRanges / 2 + 1, "{\"id\": 2}") + "]",
         false},
        {", \"clips\": [" + elements(kProjectMaxClips, "{}") + "]", true},
        {", \"clips\": [" + elements(kProjectMaxClips + 1, "{}") + "]", false},
        {", \"projectName\": \"" + std::string(kProjectMaxStringBytes, 'x') + "\"", true},
        {", \"projectName\": \"" + std::string(kProjectMaxStringBytes + 1, 'x') + "\"", false},
        {", \"media\": [{\"path\": \"" + escapes + "\"}]", false},
        {", \"note\": \"" + std::string(kProjectMaxStringBytes + 1, 'x') + "\"", false},
        // The texts of the library together.
        {", \"media\": [" + elements(kProjectMaxTextBytes / 4096, longPath) + "]", true},
        {", \"media\": [" + elements(kProjectMaxTextBytes / 4096, longPath) + ", {\"ext\": \"x\"}]",
         false},
    };
    // Failures are reported by index, because the texts themselves are too long to print.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ReadResult r = Read(Project(cases[i].rest));
        EXPECT_EQ(r.ok, cases[i].ok) << "case " << i;
        EXPECT_EQ(r.error, cases[i].ok ? "" : kProjectTooLarge) << "case " << i;
    }
}

// --- Round trips ---

// Texts that exercise every escape and raw byte path.
std::string OddString(std::mt19937& rng) {
    // The sample with a zero byte needs its length of 10 given, or it would end after "nul". The
    // last sample ends in a backslash, which would swallow the closing quote if it were written
    // without an escape.
    static const std::string pool[] = {
        "",
        "plain.mp4",
        "say \"hi\"",
        "C:\\dir\\sub\\f.mkv",
        "/home/유저/여행 영상 (1).mp4",
        "tab\tnew\nline\rcr",
        std::string("nul\0inside", 10),
        "\x01\x1b\x1f\x7f",
        "\xff\xfe invalid utf-8 \x80",
        "é 中 😀",
        "\\u0041 not an escape",
        "ends with backslash\\",
    };
    std::string s = pool[rng() % std::size(pool)];
    // Add a few random bytes of any value.
    int extra = static_cast<int>(rng() % 4);
    // These bytes need not form valid UTF-8, so the writer and reader have to carry raw bytes
    // through unchanged.
    for (int i = 0; i < extra; ++i) s.push_back(static_cast<char>(rng() % 256));
    return s;
}

// Mixes whole numbers, thirds, which have no exact binary form, the smallest positive double and
// plain random values, so that a writer with too few digits is caught. Results 3 and 4 of the draw
// share the default branch. The thirds ignore hi and reach 33, so callers cannot rely on hi as a
// strict bound.
double OddDouble(std::mt19937& rng, double hi) {
    std::uniform_real_distribution<double> any(0, hi);
    switch (rng() % 5) {
        case 0:
            return std::floor(any(rng));
        case 1:
            return 1.0 / 3.0 * static_cast<double>(rng() % 100);
        case 2:
            return 5e-324;
        default:
            return any(rng);
    }
}

// Builds a snapshot that needs no repair: unique ids, ranges in order, ends after starts,
// references to existing media and numbers within the limits. A value outside them would be
// changed on reading and fail the round trip without any fault in the writer.
EditorSnapshot RandomSnapshot(std::mt19937& rng) {
    EditorSnapshot s;
    s.projectName = OddString(rng);
    int mediaCount = static_cast<int>(rng() % 5);
    int nextId = static_cast<int>(rng() % 12);
    for (int i = 0; i < mediaCount; ++i) {
        MediaItem m;
        m.id = nextId;  // unique; the library order below is not the id order
        nextId += 1 + static_cast<int>(rng() % 7);
        m.path = OddString(rng);
        m.name = OddString(rng);
        m.ext = OddString(rng);
        m.dur = OddDouble(rng, 100000);
        m.sizeMB = OddDouble(rng, 1e6);
        m.w = static_cast<int>(rng() % 7681);
        m.h = static_cast<int>(rng() % 4321);
        m.fps = static_cast<float>(OddDouble(rng, 240));
        m.hue = static_cast<float>(rng() % 360) + 0.25f * static_cast<float>(rng() % 4);
        // The first hue is at most 359.75, so this one is at most 397.75, which the reader must
        // still accept unchanged.
        m.hue2 = m.hue + 38;
        m.analyzing = rng() % 2 == 0;  // neither of these is stored
        if (rng() % 2) m.keyframes = {0, 1, 2};
        // Inserting at either end mixes the order of the library, so a reader that sorted it by id
        // would be noticed.
        s.media.insert(rng() % 2 ? s.media.end() : s.media.begin(), m);
    }
    for (const MediaItem& m : s.media) {
        // About a third of the media get no list at all, and a count of 0 below gives others an
        // empty one. Both must read back as no entry.
        if (rng() % 3 == 0) continue;
        std::vector<Range>& list = s.ranges[m.id];
        double t = OddDouble(rng, 10);
        int count = static_cast<int>(rng() % 4);
        for (int k = 0; k < count; ++k) {
            Range r;
            r.s = t;
            // The fixed 0.2 keeps the range longer than zero. With 5e-324 alone the sum would
            // round back to t, and the reader would drop the range as empty.
            r.e = t + 0.2 + OddDouble(rng, 50);
            list.push_back(r);
            // Moving on from the end of the last range keeps the list sorted, so reading does not
            // reorder it.
            t = r.e + (rng() % 2 ? 0.0 : OddDouble(rng, 5));  // touching or apart
        }
    }
    // A clip has to name an existing media, so an empty library gets none.
    int clipCount = s.media.empty() ? 0 : static_cast<int>(rng() % 6);
    for (int k = 0; k < clipCount; ++k) {
        Clip c;
        c.id = 100 + k * 3;
        c.videoId = s.media[rng() % s.media.size()].id;
        c.s = OddDouble(rng, 1000);
        // At least half a second long, for the same reason as the ranges above.
        c.e = c.s + 0.5 + OddDouble(rng, 100);
        s.clips.push_back(c);
    }
    // With media present, about one draw in four leaves nothing active, and the reader must keep
    // that -1.
    s.activeId = s.media.empty() || rng() % 4 == 0 ? -1 : s.media[rng() % s.media.size()].id;
    // Gives 0.2 to 2.0 in steps of 0.1, the full range that the reader leaves unchanged.
    s.speed = 0.2 + 0.1 * static_cast<double>(rng() % 19);
    s.volume = static_cast<int>(rng() % 101);
    s.muted = rng() % 2 == 1;
    // The highest value is 0.3 + 999 * 0.0047, about 4.995, just below the upper limit of 5.
    s.zoom = 0.3f + static_cast<float>(rng() % 1000) * 0.0047f;
    return s;
}

TEST_F(ProjectReader, EveryWrittenSnapshotReadsBack) {
    // The fixed seed repeats the same rounds on each run with the same standard library, so a
    // reported round number can be tried again.
    std::mt19937 rng(20261220);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        EditorSnapshot in = RandomSnapshot(rng);
        std::string text = WriteProject(in);
        ReadResult r = Read(text);
        // Stops at the first refused text and prints it, since comparing fields of a failed
        // reading would say nothing.
        ASSERT_TRUE(r.ok) << r.error << "\n" << text;
        const EditorSnapshot& out = r.snapshot;

        EXPECT_EQ(out.projectName, in.projectName);
        EXPECT_EQ(out.activeId, in.activeId);
        // Floating-point fields are compared exactly here and below: the written digits have to
        // give back the very same value.
        EXPECT_EQ(out.speed, in.speed);
        EXPECT_EQ(out.volume, in.volume);
        EXPECT_EQ(out.muted, in.muted);
        EXPECT_EQ(out.zoom, in.zoom);
        ASSERT_EQ(out.media.size(), in.media.size());
        for (std::size_t i = 0; i < in.media.size(); ++i) {
            const MediaItem& a = in.media[i];
            const MediaItem& b = out.media[i];
            EXPECT_EQ(b.id, a.id);
            EXPECT_EQ(b.path, a.path);
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.ext, a.ext);
            EXPECT_EQ(b.dur, a.dur);
            EXPECT_EQ(b.sizeMB, a.sizeMB);
            EXPECT_EQ(b.w, a.w);
            EXPECT_EQ(b.h, a.h);
            EXPECT_EQ(b.fps, a.fps);
            EXPECT_EQ(b.hue, a.hue);
            EXPECT_EQ(b.hue2, a.hue2);
            // The input may be under analysis and have keyframes, but neither is stored, so both
            // must come back in their initial state.
            EXPECT_FALSE(b.analyzing);
            EXPECT_TRUE(b.keyframes.empty());
        }
        // Leaves out media whose list is empty, because the file stores single ranges and an empty
        // list leaves no trace in it.
        std::map<int32_t, std::vector<Range>> expectedRanges;
        for (const auto& [id, list] : in.ranges) {
            if (!list.empty()) expectedRanges[id] = list;
        }
        ASSERT_EQ(out.ranges.size(), expectedRanges.size());
        for (const auto& [id, list] : expectedRanges) {
            ASSERT_EQ(out.ranges.count(id), 1u);
            const auto& got = out.ranges.at(id);
            ASSERT_EQ(got.size(), list.size());
            for (std::size_t k = 0; k < list.size(); ++k) {
                EXPECT_EQ(got[k].s, list[k].s);
                EXPECT_EQ(got[k].e, list[k].e);
            }
        }
        // The selection is not stored but derived on reading: the first range if the active media
        // has one, otherwise -1. An active id of -1 has no list, so it gives -1 as well.
        EXPECT_EQ(out.selectedRange, expectedRanges.count(in.activeId) ? 0 : -1);
        ASSERT_EQ(out.clips.size(), in.clips.size());
        for (std::size_t k = 0; k < in.clips.size(); ++k) {
            EXPECT_EQ(out.clips[k].id, in.clips[k].id);
            EXPECT_EQ(out.clips[k].videoId, in.clips[k].videoId);
            EXPECT_EQ(out.clips[k].s, in.clips[k].s);
            EXPECT_EQ(out.clips[k].e, in.clips[k].e);
        }
        // Writing what was read gives the same bytes.
        EXPECT_EQ(WriteProject(out), text);
    }
}

}  // namespace
}  // namespace zx::core
