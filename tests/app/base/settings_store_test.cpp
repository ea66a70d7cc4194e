/*
 * Checks the settings store through its public functions and the JSON file behind them. The
 * fixture moves the config folder by an environment variable, which must be set before the store
 * is used. Covered are values that cannot be read back, a damaged file, refused bytes, and several
 * processes writing at once.
 */
#include "app/base/settings_store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

#include "app/base/paths.h"
#include "support/test_support.h"

namespace zx::app {
namespace {

// Points the store at a fresh config folder for the duration of a test.
class SettingsStore : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, since the setenv below may invalidate the pointer from getenv.
        if (old) saved_ = old;
        // Tells an unset variable from an empty one, so that TearDown can restore either.
        had_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    // GoogleTest builds a new fixture object for each test, so each one gets its own folder.
    test::TempDir dir_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(SettingsStore, AbsentReadsEmptyAndWritesPersist) {
    EXPECT_EQ(ReadSetting("Theme"), "");
    EXPECT_TRUE(WriteSetting("Theme", "dark"));
    EXPECT_TRUE(WriteSetting("Language", "en"));
    EXPECT_EQ(ReadSetting("Theme"), "dark");
    EXPECT_EQ(ReadSetting("Language"), "en");
    EXPECT_EQ(SettingsFilePath(), dir_.path() + "zolvex/settings.json");
    EXPECT_TRUE(test::FileExists(SettingsFilePath()));
}

TEST_F(SettingsStore, WrongTypeAndOverlongValuesReadAsEmpty) {
    // The stored type counts: a number is not turned into text, nor the text "3" below into a
    // number.
    ASSERT_TRUE(WriteSettingNumber("Language", 1));
    EXPECT_EQ(ReadSetting("Language"), "");
    EXPECT_EQ(ReadSettingNumber("Language"), 1u);
    ASSERT_TRUE(WriteSetting("filever_a", "3"));
    EXPECT_FALSE(ReadSettingNumber("filever_a"));

    ASSERT_TRUE(WriteSetting("LastExportDir", std::string(1023, 'x')));
    EXPECT_EQ(ReadSetting("LastExportDir").size(), 1023u);
    // One unit too long: the write still succeeds, but the value reads as empty.
    ASSERT_TRUE(WriteSetting("LastExportDir", std::string(1024, 'x')));
    EXPECT_EQ(ReadSetting("LastExportDir"), "");
    // The limit counts UTF-16 units, not bytes: 1023 Hangul syllables still fit.
    std::string hangul;
    // Each syllable is one UTF-16 unit and three UTF-8 bytes, so the value is 3069 bytes long.
    for (int i = 0; i < 1023; ++i) hangul += "가";
    ASSERT_TRUE(WriteSetting("LastExportDir", hangul));
    EXPECT_EQ(ReadSetting("LastExportDir"), hangul);
}

TEST_F(SettingsStore, ResetRemovesEverythingAndCorruptFilesReadAsEmpty) {
    ASSERT_TRUE(WriteSetting("HideWelcomeGuide", "1"));
    ResetSettings();
    EXPECT_EQ(ReadSetting("HideWelcomeGuide"), "");
    EXPECT_FALSE(test::FileExists(SettingsFilePath()));

    ASSERT_TRUE(WriteSetting("Theme", "light"));
    // Changed behind the store's back; the next read must notice, and the next write must start
    // over instead of failing.
    test::WriteFile(SettingsFilePath(), "{not json");
    EXPECT_EQ(ReadSetting("Theme"), "");
    EXPECT_TRUE(WriteSetting("Theme", "dark"));
    EXPECT_EQ(ReadSetting("Theme"), "dark");
}

TEST_F(SettingsStore, AValueThatIsNotUtf8IsRefusedAndTheFileKept) {
    // A folder name on Linux may be any bytes; JSON cannot hold them.
    ASSERT_TRUE(WriteSetting("LastExportDir", "/home/u/clips"));
    EXPECT_FALSE(WriteSetting("LastExportDir", "/home/u/\xff\xfe"));
    // The name is checked like the value: 0xC3 opens a two-byte sequence that never ends.
    EXPECT_FALSE(WriteSetting("\xc3", "name"));
    EXPECT_EQ(ReadSetting("LastExportDir"), "/home/u/clips");
    EXPECT_EQ(test::ReadFile(SettingsFilePath()).find('\xff'), std::string::npos);
}

// Each process adds its own 25 names to the one file. If two read it, changed it and wrote it back
// at the same time, the later write would drop the other's name.
TEST_F(SettingsStore, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    constexpr int kProcesses = 4, kWrites = 25;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // The write stands before "&& ok", so it still runs after an earlier one has failed.
            // The child then leaves by _exit, which skips the fixture's destructors and so keeps
            // the shared folder.
            for (int i = 0; i < kWrites; ++i)
                ok = WriteSetting("k" + std::to_string(p) + "_" + std::to_string(i), "v") && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    // All children must have ended before the names are read; wait takes them in whatever order
    // they finish.
    for (int p = 0; p < kProcesses; ++p) {
        int status = 0;
        ::wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(ReadSetting("k" + std::to_string(p) + "_" + std::to_string(i)), "v");
}

}  // namespace
}  // namespace zx::app
