/*
 * Tests the interface text lookup, in which the Korean text itself is the key and Tr returns its
 * English form or the input. The current language is shared by the whole process: SetLanguage
 * changes it, and Tr and uiLanguage read it, also from other threads. The first tests fix the
 * table's contents, the next ones the lookup rules, and the last ones how a stored setting and the
 * system locale choose the language.
 */
#include "core/text_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "app/base/settings_store.h"
#include "support/test_support.h"

namespace zx::core {
namespace {

// Restores Korean after each test so the order of tests does not matter.
class TextTableTest : public ::testing::Test {
  protected:
    // GoogleTest runs this even when an ASSERT ended the test early, so a switch to English does
    // not leak into the next test.
    void TearDown() override { SetLanguage("ko"); }
};

// The listed rows are samples at fixed positions, so inserting or removing a row shifts the later
// ones and fails here. The lookup size is one lower than the row count because the repeated key is
// counted once.
TEST_F(TextTableTest, HoldsAllRowsInOrderWithOneRepeatedKey) {
    auto pairs = TextPairs();
    ASSERT_EQ(pairs.size(), 310u);
    EXPECT_EQ(TextTableSize(), 309u);

    // Rows are numbered from 1 as they are listed.
    struct Row {
        std::size_t number;
        std::string_view korean;
        std::string_view english;
    } rows[] = {
        {1, "구간 선택", "Select segment"},
        {10, "타임라인에 추가   ↵", "Add to timeline   ↵"},
        {31, "구간 ", "Segment "},
        {32, "개", ""},
        {59, "분석 중… · ", "Analyzing… · "},
        {89, "  (+ 형식 다른 소스)", "  (+ sources in different formats)"},
        {96, "개를 각각 별도 파일로 저장합니다. 합치려면 변환 모드를 사용하세요.",
         " segments will be saved as separate files. Use convert mode to merge them."},
        {112, "  외 ", "  + "},
        {132, "길이의 구간", "long segments:"},
        {135, "개", ""},
        {136, "시간", "h"},
        {137, "분", "m"},
        {138, "초", "s"},
        {139, "구간", "Ranges:"},
        {159, "구간 %d/%d  ·  %s", "Segment %d/%d  ·  %s"},
        {170, "%zu개 · %.1f초", "%zu segments · %.1fs"},
        {197, "한국어", "Korean"},
        {255, "구문 오류", "Syntax error"},
        {256, "Zolvex 프로젝트 파일이 아닙니다", "Not a Zolvex project file"},
        {257, "지원하지 않는 프로젝트 버전", "Unsupported project version"},
        {259, " 을(를) 찾을 수 없습니다 — 프로그램 폴더 또는 ffmpeg 폴더에 넣어주세요",
         " not found — put it in the program folder or the ffmpeg folder"},
        {264, "개 파일 생성됨", " file(s) created"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(pairs[row.number - 1].korean, row.korean);
        EXPECT_EQ(pairs[row.number - 1].english, row.english);
    }

    // "개" (rows 32 and 135) is the only key that occurs twice.
    std::set<std::string_view> seen;
    std::vector<std::size_t> repeated;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_FALSE(pairs[i].korean.empty()) << i + 1;
        // insert reports false for a key already seen, so only the second occurrence is recorded,
        // here row 135.
        if (!seen.insert(pairs[i].korean).second) repeated.push_back(i + 1);
    }
    EXPECT_EQ(repeated, std::vector<std::size_t>{135});
}

TEST_F(TextTableTest, WebPageRowCarriesTheAddress) {
    // Index 210 is row 211 in the numbering that counts from 1.
    const TextPair& row = TextPairs()[210];
    EXPECT_EQ(row.korean, std::string(kProductWebAddress) + " 열기");
    EXPECT_EQ(row.english, "Open " + std::string(kProductWebAddress));
    EXPECT_EQ(kProductWebAddress.find("://"), std::string_view::npos);
}

TEST_F(TextTableTest, KoreanReturnsTheInputItself) {
    EXPECT_EQ(uiLanguage(), "ko");
    // A separate string gives the text an address of its own, so equal data pointers prove that Tr
    // returned a view of its input. In Korean the result is therefore valid only as long as that
    // input.
    std::string text = "구간 선택";
    std::string_view out = Tr(text);
    EXPECT_EQ(out.data(), text.data());
    EXPECT_EQ(out.size(), text.size());
    EXPECT_EQ(Tr("없는 텍스트"), "없는 텍스트");
}

// Spaces are part of the key: "구간 " with a trailing space and "구간" are different rows with
// different English. An empty translation is a valid result, as for "개", and does not fall back to
// Korean.
TEST_F(TextTableTest, EnglishLooksUpExactBytes) {
    SetLanguage("en");
    EXPECT_EQ(uiLanguage(), "en");
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"구간 ", "Segment "},
        {"구간", "Ranges:"},
        {"개", ""},
        {"길이의 구간", "long segments:"},
        {"개 파일 생성됨", " file(s) created"},
        {"한국어", "Korean"},
        {"구문 오류", "Syntax error"},
        // Not in the table, or differing by one space: shown in Korean.
        {"테이블에 없는 글", "테이블에 없는 글"},
        {"구간  ", "구간  "},
        {" 구간", " 구간"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Tr(c.in), c.out) << c.in;

    // A message assembled from translated pieces around untranslated data.
    std::string split = std::string(Tr("구간")) + " " + std::to_string(4) +
                        std::string(Tr("개로 나눴습니다 — Enter 로 타임라인에 추가"));
    // The English pieces carry their own spaces and punctuation, so the same joining code reads
    // properly in both languages.
    EXPECT_EQ(split, "Ranges: 4 created — press Enter to add to timeline");

    // The returned view survives the caller's buffer: it points at constant storage.
    std::string key = "확인";
    std::string_view out = Tr(key);
    // Both texts are six bytes long, so this overwrites the old key, and a view into the buffer
    // would no longer read "OK".
    key.assign("xxxxxx");
    EXPECT_EQ(out, "OK");
}

TEST_F(TextTableTest, EveryRowIsReachableInEnglish) {
    SetLanguage("en");
    std::set<std::string_view> seen;
    for (const TextPair& pair : TextPairs()) {
        // A key has one translation in the lookup, so the second row of a repeated key is skipped.
        if (!seen.insert(pair.korean).second) continue;
        EXPECT_EQ(Tr(pair.korean), pair.english) << pair.korean;
    }
}

TEST_F(TextTableTest, OnlyExactlyEnSelectsEnglish) {
    struct Case {
        std::string_view code, expected;
    } cases[] = {{"en", "en"}, {"ko", "ko"}, {"EN", "ko"}, {"en-US", "ko"},
                 {"", "ko"},   {"fr", "ko"}, {"en ", "ko"}};
    for (const Case& c : cases) {
        // Starting from English shows that an unknown code switches to Korean and does not just
        // keep the current language.
        SetLanguage("en");
        SetLanguage(c.code);
        EXPECT_EQ(uiLanguage(), c.expected) << c.code;
    }
}

// The system language counts only when nothing is stored. Any stored value decides by itself, so
// "de" gives Korean even on a system that is not Korean.
TEST_F(TextTableTest, ChoosesLanguageFromTheStoredSetting) {
    struct Case {
        std::string_view stored;
        bool systemKorean;
        std::string_view expected;
    } cases[] = {
        {"", true, "ko"},    {"", false, "en"},   {"en", true, "en"},  {"en", false, "en"},
        {"ko", false, "ko"}, {"EN", false, "ko"}, {"de", false, "ko"}, {"ko", true, "ko"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseLanguage(c.stored, c.systemKorean), c.expected)
            << c.stored << " " << c.systemKorean;
    }
}

// Runs the start-up choice against a real settings file in a temporary config folder.
TEST_F(TextTableTest, AppliesTheSettingAndTheSystemLanguage) {
    test::TempDir dir;
    // Copied into a string because a later setenv may invalidate the pointer from getenv.
    std::string oldConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // The first three take precedence over LANG for messages, so they must be unset for LANG alone
    // to decide.
    const char* localeVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* var : localeVars) {
        if (const char* v = getenv(var)) saved.emplace_back(var, v);
        unsetenv(var);
    }

    setenv("LANG", "ko_KR.UTF-8", 1);
    app::ResetSettings();
    // Set to the opposite of the expected result, so that the call below has to change it.
    SetLanguage("en");
    ApplyLanguageSetting();
    EXPECT_EQ(uiLanguage(), "ko");

    ASSERT_TRUE(app::WriteSetting("Language", "en"));
    ApplyLanguageSetting();
    EXPECT_EQ(uiLanguage(), "en");

    ASSERT_TRUE(app::WriteSetting("Language", "EN"));
    ApplyLanguageSetting();
    EXPECT_EQ(uiLanguage(), "ko");

    setenv("LANG", "de_DE.UTF-8", 1);
    // Drops the stored "EN", which would otherwise select Korean and hide the German locale.
    app::ResetSettings();
    ApplyLanguageSetting();
    EXPECT_EQ(uiLanguage(), "en");
    SetLanguage("ko");
    ApplyDefaultLanguage();
    EXPECT_EQ(uiLanguage(), "en");

    // LANG may have been unset before the test, and then the loop below has no saved value to put
    // back.
    unsetenv("LANG");
    for (auto& [var, value] : saved) setenv(var.c_str(), value.c_str(), 1);
    if (oldConfig.empty()) {
        unsetenv("XDG_CONFIG_HOME");
    } else {
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
}

// A worker translating while the UI thread switches the language sees one of the two forms,
// never anything else.
TEST_F(TextTableTest, LookupsOnAnotherThreadDuringLanguageChanges) {
    std::atomic<bool> stop{false};
    // Mismatches are counted in the worker and checked once after the join.
    std::atomic<int> wrong{0};
    std::thread worker([&] {
        while (!stop.load()) {
            std::string_view out = Tr("업데이트 확인");
            if (out != "업데이트 확인" && out != "Check for updates") ++wrong;
        }
    });
    for (int i = 0; i < 20000; ++i) SetLanguage(i % 2 ? "en" : "ko");
    // Must come before the join, because the worker loops until it sees this flag.
    stop = true;
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zx::core
