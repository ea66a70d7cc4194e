/*
 * Pins the exact text WriteProject makes from an EditorSnapshot, so a change in spacing, key order
 * or number form shows up as a failure. Whole-document cases fix the layout and the order of the
 * arrays. AppendProjectNumber and AppendProjectString, which add to the end of a string the caller
 * owns, are tested alone for the edge cases of single values.
 */
#include "core/project_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zx::core {
namespace {

// The header values come from a default-constructed snapshot. An empty array still puts its
// brackets on separate lines.
TEST(ProjectWriter, EmptyProjectIsHeaderAndThreeEmptyArrays) {
    EditorSnapshot snapshot;
    EXPECT_EQ(WriteProject(snapshot),
              "{\n"
              "  \"app\": \"Zolvex\",\n"
              "  \"version\": 1,\n"
              "  \"projectName\": \"새 프로젝트_01\",\n"
              "  \"activeId\": -1,\n"
              "  \"speed\": 1,\n"
              "  \"volume\": 70,\n"
              "  \"muted\": false,\n"
              "  \"zoom\": 1,\n"
              "  \"media\": [\n"
              "  ],\n"
              "  \"ranges\": [\n"
              "  ],\n"
              "  \"clips\": [\n"
              "  ]\n"
              "}\n");
}

// Fills the fields in the order they are written. hue2 is derived, so hue 29 gives 67 and hue 43
// gives 81 in the expected text below.
MediaItem Media(int id, std::string path, std::string name, std::string ext, double dur,
                double sizeMB, int w, int h, float fps, float hue) {
    MediaItem m;
    m.id = id;
    m.path = std::move(path);
    m.name = std::move(name);
    m.ext = std::move(ext);
    m.dur = dur;
    m.sizeMB = sizeMB;
    m.w = w;
    m.h = h;
    m.fps = fps;
    m.hue = hue;
    m.hue2 = hue + 38;
    return m;
}

TEST(ProjectWriter, FullProjectLayout) {
    EditorSnapshot s;
    s.projectName = "Trip \"A\"";
    s.activeId = 12;
    s.speed = 1.5;
    s.volume = 70;
    s.muted = true;
    // A float is widened to double before printing, so 0.3f shows its own rounding error as
    // 0.30000001192092896.
    s.zoom = 0.3f;
    s.media.push_back(
        Media(12, "C:\\clips\\a.mp4", "a\x01.mp4", "MP4", 12.5, 3.25, 1920, 1080, 29.97f, 29.0f));
    s.media.push_back(
        Media(10, "/home/유저/여행 영상.mkv", "여행 영상.mkv", "MKV", 60, 0, 0, 0, 0.0f, 43.0f));
    // View state and analysis results that stay out of the file.
    s.media[0].analyzing = true;
    s.media[0].keyframes = {0.0, 2.0};
    s.playMode = PlayMode::PlayTimeline;
    s.sourcePos = 3;
    s.selectedClipId = 100;
    s.statusText = "상태";
    // Ranges are grouped by media id in the snapshot but written as one flat array, each row
    // carrying its id. They are filled here as 12, 10, 11 and must come out as 10, 10, 12.
    s.ranges[12] = {{1, 2.5}};
    s.ranges[10] = {{0, 0.5}, {4, 8}};
    s.ranges[11] = {};  // an empty list is left out
    s.clips = {{100, 12, 1, 2.5}, {101, 10, 0.5, 60}};

    EXPECT_EQ(
        WriteProject(s),
        "{\n"
        "  \"app\": \"Zolvex\",\n"
        "  \"version\": 1,\n"
        "  \"projectName\": \"Trip \\\"A\\\"\",\n"
        "  \"activeId\": 12,\n"
        "  \"speed\": 1.5,\n"
        "  \"volume\": 70,\n"
        "  \"muted\": true,\n"
        "  \"zoom\": 0.30000001192092896,\n"
        "  \"media\": [\n"
        "    {\"id\": 12, \"path\": \"C:\\\\clips\\\\a.mp4\", \"name\": \"a\\u0001.mp4\", "
        "\"ext\": \"MP4\", \"dur\": 12.5, \"sizeMB\": 3.25, \"w\": 1920, \"h\": 1080, "
        "\"fps\": 29.969999313354492, \"hue\": 29, \"hue2\": 67},\n"
        "    {\"id\": 10, \"path\": \"/home/유저/여행 영상.mkv\", \"name\": \"여행 영상.mkv\", "
        "\"ext\": \"MKV\", \"dur\": 60, \"sizeMB\": 0, \"w\": 0, \"h\": 0, \"fps\": 0, "
        "\"hue\": 43, \"hue2\": 81}\n"
        "  ],\n"
        "  \"ranges\": [\n"
        "    {\"id\": 10, \"s\": 0, \"e\": 0.5},\n"
        "    {\"id\": 10, \"s\": 4, \"e\": 8},\n"
        "    {\"id\": 12, \"s\": 1, \"e\": 2.5}\n"
        "  ],\n"
        "  \"clips\": [\n"
        "    {\"id\": 100, \"videoId\": 12, \"s\": 1, \"e\": 2.5},\n"
        "    {\"id\": 101, \"videoId\": 10, \"s\": 0.5, \"e\": 60}\n"
        "  ]\n"
        "}\n");
}

TEST(ProjectWriter, NumberForms) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1"},
        {-1.0, "-1"},
        {0.0, "0"},
        {-0.0, "0"},
        {70, "70"},
        {0.5, "0.5"},
        {1.5, "1.5"},
        {0.1, "0.10000000000000001"},
        {static_cast<double>(29.97f), "29.969999313354492"},
        {static_cast<double>(0.3f), "0.30000001192092896"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {123456789012345.5, "123456789012345.5"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {9007199254740993.0, "9007199254740992"},
        {1e17, "1e+17"},
        {1e-7, "9.9999999999999995e-08"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {1e300, "1.0000000000000001e+300"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        // Starting from "x" proves that the number is appended and does not replace what is there.
        std::string out = "x";
        AppendProjectNumber(out, c.value);
        EXPECT_EQ(out, std::string("x") + c.text) << c.text;
    }
}

TEST(ProjectWriter, StringEscapes) {
    struct Case {
        // A std::string keeps its length, so the case with a NUL in the middle really passes three
        // bytes.
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"tab\there", "\"tab\\there\""},
        {"a\nb\rc", "\"a\\nb\\rc\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\f", "\"C:\\\\dir\\\\f\""},
        {"\x01", "\"\\u0001\""},
        {"\x1b[0m", "\"\\u001b[0m\""},
        {"\x1f\x08\x0c", "\"\\u001f\\u0008\\u000c\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        // 0x7F, slashes and every byte from 0x80 up are copied as they are.
        {"\x7f/", "\"\x7f/\""},
        {"한국어 é", "\"한국어 é\""},
        {"\xff\xfe\x80", "\"\xff\xfe\x80\""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendProjectString(out, c.in);
        EXPECT_EQ(out, c.out) << c.out;
    }
}

TEST(ProjectWriter, RangesFollowMediaIdOrderNotLibraryOrder) {
    EditorSnapshot s;
    s.media.push_back(Media(12, "", "b", "", 10, 0, 0, 0, 0, 0));
    s.media.push_back(Media(10, "", "a", "", 10, 0, 0, 0, 0, 0));
    // Both the library and these assignments put 12 first, so only sorting by id can put 10 first.
    s.ranges[12] = {{5, 6}};
    s.ranges[10] = {{7, 8}};
    std::string text = WriteProject(s);
    // The start time is part of the search text because media rows also begin with the id.
    auto ten = text.find("{\"id\": 10, \"s\": 7");
    auto twelve = text.find("{\"id\": 12, \"s\": 5");
    // npos is the largest size_t, so a missing row for 12 would otherwise pass the order check.
    ASSERT_NE(ten, std::string::npos);
    ASSERT_NE(twelve, std::string::npos);
    EXPECT_LT(ten, twelve);
    // The library keeps its own order.
    EXPECT_LT(text.find("\"name\": \"b\""), text.find("\"name\": \"a\""));
}

}  // namespace
}  // namespace zx::core
