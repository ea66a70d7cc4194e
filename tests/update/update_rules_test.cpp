// The update check's pure rules: reading the answer (types are strict), the request, the
// question text, placeholders, where files may go and how run arguments split.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/test_support.h"
#include "update/update_answer.h"
#include "update/update_paths.h"

namespace {

using namespace zx::update;

// The JSON leaves out the minimum version and the file entry's version, so the zeros checked below
// are the defaults for missing keys.
TEST(UpdateAnswer, ReadsEveryKeyWithDefaultsForMissingOnes) {
    UpdateInfo info;
    // In this raw string `a\\nb` is a JSON-escaped backslash, so the parsed notes hold a backslash
    // followed by the letter n, not a line break. QuestionText turns that pair into a real
    // newline.
    ASSERT_TRUE(ParseUpdateAnswer(R"({"result":"success","data":{
        "update_available":true,"force_update":false,"latest_version":10500,
        "download_url":"https://u/p.deb","download_filesize":12,"download_sha256":"AB",
        "download_save_as":"%TEMP%/p.deb","release_notes":"a\\nb",
        "files":[{"name":"x","download_url":"https://u/x"}]}})",
                                  &info));
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.latestVersion, 10500);
    EXPECT_EQ(info.minVersion, 0);
    EXPECT_EQ(info.downloadFilesize, 12);
    // The digest is sent as "AB" and stored in lower case.
    EXPECT_EQ(info.downloadSha256, "ab");
    ASSERT_EQ(info.files.size(), 1u);
    EXPECT_EQ(info.files[0].version, 0u);
    EXPECT_EQ(QuestionText(info.releaseNotes), "a\nb");
    // Empty notes fall back to a fixed question, so the user is never shown a blank one.
    EXPECT_EQ(QuestionText(""), "새 버전이 있습니다. 지금 업데이트하시겠습니까?");
}

TEST(UpdateAnswer, UnusableAnswers) {
    // One wrong type anywhere fails the whole answer: a quoted number, 1 for a bool, an object
    // where a list belongs. Negative sizes and versions fail too, as does a success without a data
    // object.
    const char* cases[] = {
        "",
        "not json",
        "[1,2]",
        R"({"result":"error","data":{}})",
        R"({"result":"success"})",
        R"({"result":"success","data":[]})",
        R"({"result":"success","data":{"latest_version":"10500"}})",
        R"({"result":"success","data":{"update_available":1}})",
        R"({"result":"success","data":{"download_url":5}})",
        R"({"result":"success","data":{"download_filesize":-1}})",
        R"({"result":"success","data":{"files":{}}})",
        R"({"result":"success","data":{"files":[{"version":"2"}]}})",
        R"({"result":"success","data":{"files":[{"version":-2}]}})",
        R"({"result":"success","data":{"files":[3]}})",
    };
    for (const char* body : cases) {
        UpdateInfo info;
        // The 7 is a marker: a failed parse must leave the caller's value as it was, even if the
        // fault lies deep in the files list.
        info.latestVersion = 7;
        EXPECT_FALSE(ParseUpdateAnswer(body, &info)) << body;
        EXPECT_EQ(info.latestVersion, 7) << body;
    }
}

TEST(UpdateAnswer, RequestNamesLinuxTheVersionAndTheTrigger) {
    // A trailing slash on the server address must not double up in the path, and an empty trigger
    // drops the whole tp parameter.
    EXPECT_EQ(CheckUrl("https://s/", "A"),
              "https://s/api/zolvex/v1/checkUpdate?platform=linux&arch=x86_64&appver=10400&tp=A");
    EXPECT_EQ(CheckUrl("https://s", ""),
              "https://s/api/zolvex/v1/checkUpdate?platform=linux&arch=x86_64&appver=10400");
    EXPECT_EQ(UserAgent(), "Zolvex/10400");
}

TEST(UpdateAnswer, TheVersionNumberIsTheProgramsVersion) {
    int major = 0, minor = 0, patch = 0;
    // All three parts must be read. For example, 1.4.0 gives 1 * 10000 + 4 * 100 + 0 = 10400.
    // Minor and patch have to stay below 100, or 1.100.0 would equal 2.0.0.
    ASSERT_EQ(std::sscanf(ZX_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
    EXPECT_EQ(major * 10000 + minor * 100 + patch, kLocalVersion);
}

TEST(UpdatePaths, TargetsMustStayInsideTheAllowedFolders) {
    zx::test::TempDir dir;
    // Cuts the last character of path(), which has to be its trailing slash, because the names
    // below add their own.
    const std::string base = dir.path().substr(0, dir.path().size() - 1);
    mkdir((base + "/inst").c_str(), 0755);
    mkdir((base + "/tmp").c_str(), 0700);
    mkdir((base + "/outside").c_str(), 0755);
    // Without this link, inst/link/x would just be a path in a folder not yet created, which is
    // allowed, as inst/new/sub/file.bin shows.
    ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/inst/link").c_str()), 0);
    const UpdateFolders f{base + "/exe", base + "/inst", base + "/tmp"};
    EXPECT_EQ(ExpandPlaceholders("%INST_DIR%/a %TEMP%/b %EXEDIR%", f),
              base + "/inst/a " + base + "/tmp/b " + base + "/exe");
    // Dot segments are refused even where they would resolve inside, as in inst/./x, and a folder
    // itself is no valid target.
    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        {base + "/inst/pkg.deb", true},
        {base + "/inst/new/sub/file.bin", true},
        {base + "/tmp/p.deb", true},
        {base + "/inst/../outside/x", false},
        {base + "/inst/./x", false},
        {base + "/inst", false},
        {base + "/inst/", false},
        {base + "/outside/x", false},
        {base + "/inst/link/x", false},  // a link that leads out
        {base + "/instx/y", false},      // a sibling with the same prefix
        {"relative/x", false},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllowedTarget(c.path, f).has_value(), c.allowed) << c.path;
    }
}

// Quotes join with the text beside them, so --x="1 2" is one word. Dollar signs, backticks and
// semicolons stay plain text. A quoted empty string yields one empty word, while empty text yields
// none.
TEST(UpdatePaths, ArgumentsSplitLikeAShellWithoutOne) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  a   b\tc ", {"a", "b", "c"}},
        {"'a b' \"c d\" e\\ f", {"a b", "c d", "e f"}},
        {"--x=\"1 2\"", {"--x=1 2"}},
        {"\"q\\\"x\" '$HOME' `id` ;rm", {"q\"x", "$HOME", "`id`", ";rm"}},
        {"''", {""}},
    };
    for (const Case& c : cases) {
        const auto words = SplitArguments(c.text);
        ASSERT_TRUE(words.has_value()) << c.text;
        EXPECT_EQ(*words, c.words) << c.text;
    }
    // An unclosed quote or a final backslash gives no result at all instead of a partial word
    // list.
    for (const char* bad : {"'open", "\"open", "trailing\\"}) {
        EXPECT_FALSE(SplitArguments(bad).has_value()) << bad;
    }
}

}  // namespace
