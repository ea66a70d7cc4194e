/*
 * Checks the rules of the export settings on plain values, with no media and no tool run. Each
 * test builds its own settings, changes a few fields and compares what the helpers return or write
 * back, so the tests share no state and can run in any order. Much of the weight lies on the
 * edges: preset indices outside the list, speeds that nearly match an entry, and bytes or numbers
 * no table covers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "export/export_settings.h"

namespace zx::core {
namespace {

TEST(ExportSettingsTest, DefaultsMatchTheStartUpState) {
    ExportSettings s;
    EXPECT_EQ(s.mode, ExportMode::Fast);
    EXPECT_TRUE(s.merge);
    EXPECT_TRUE(s.smartCut);
    EXPECT_TRUE(s.keepSourceName);
    EXPECT_FALSE(s.saveToSourceFolder);
    EXPECT_EQ(s.videoCodec, VideoCodec::H264);
    EXPECT_EQ(s.audioCodec, AudioCodec::AAC);
    EXPECT_EQ(s.quality, 0);
    EXPECT_EQ(s.frameRate, FrameRateChoice::Original);
    EXPECT_EQ(s.resolution, ResolutionChoice::Original);
    EXPECT_EQ(s.speed, 1.0);
    EXPECT_FALSE(s.extractMp3 || s.removeAudio || s.chapters || s.closeOnComplete ||
                 s.openFolderOnComplete);
    EXPECT_TRUE(s.soundOnComplete);
    // The enumerations are stored in one byte with the values the dropdown indices use.
    static_assert(sizeof(ExportMode) == 1 && sizeof(VideoCodec) == 1 && sizeof(AudioCodec) == 1 &&
                  sizeof(FrameRateChoice) == 1 && sizeof(ResolutionChoice) == 1);
    // These two numbers pin the order of the enumerators: adding one ahead of P480 or Stop shifts
    // the value and fails here.
    EXPECT_EQ(static_cast<int>(ResolutionChoice::P480), 3);
    EXPECT_EQ(static_cast<int>(ExportControl::Stop), 2);
}

TEST(ExportSettingsTest, PresetsWriteTheirFieldsAndOnlyTheFirstResetsSpeed) {
    struct Case {
        int index;
        std::uint8_t quality;
        FrameRateChoice fps;
        ResolutionChoice res;
        double speedAfter;
    };
    const Case cases[] = {
        {0, 0, FrameRateChoice::Original, ResolutionChoice::Original, 1.0},
        {1, 1, FrameRateChoice::Fps30, ResolutionChoice::P1080, 2.0},
        {2, 1, FrameRateChoice::Fps30, ResolutionChoice::P720, 2.0},
        {3, 1, FrameRateChoice::Fps30, ResolutionChoice::P480, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ExportSettings s;
        // The codecs, quality and frame rate start at values no row expects, so a preset that
        // skips one of them is caught. Speed starts at 2.0 to tell a reset to 1.0 (preset 0) from
        // a value left alone.
        s.videoCodec = VideoCodec::AV1;
        s.audioCodec = AudioCodec::Copy;
        s.quality = 3;
        s.frameRate = FrameRateChoice::Fps60;
        s.resolution = ResolutionChoice::P480;
        s.speed = 2.0;
        s.outputName = "keep";
        ASSERT_TRUE(ApplyPreset(s, c.index));
        EXPECT_EQ(s.videoCodec, VideoCodec::H264);
        EXPECT_EQ(s.audioCodec, AudioCodec::AAC);
        EXPECT_EQ(s.quality, c.quality);
        EXPECT_EQ(s.frameRate, c.fps);
        EXPECT_EQ(s.resolution, c.res);
        EXPECT_EQ(s.speed, c.speedAfter);
        EXPECT_EQ(s.outputName, "keep");
    }
    ExportSettings s;
    s.quality = 2;
    // 4 and -1 lie just outside the valid indices 0 to 3. A refused preset must leave the settings
    // as they were, so quality is still 2 after both calls.
    EXPECT_FALSE(ApplyPreset(s, 4));
    EXPECT_FALSE(ApplyPreset(s, -1));
    EXPECT_EQ(s.quality, 2);
}

TEST(ExportSettingsTest, SpeedEntryShownIsTheFirstWithinOneMillionth) {
    // 2.0000005 is 5e-7 from 2.0 and still selects entry 6; 2.00001 is 1e-5 away, matches nothing
    // and falls back to entry 3, as do 1.7, zero and negative speeds.
    const std::pair<double, int> cases[] = {
        {0.25, 0}, {0.5, 1}, {0.75, 2},      {1.0, 3},     {1.25, 4}, {1.5, 5}, {2.0, 6},
        {3.0, 7},  {4.0, 8}, {2.0000005, 6}, {2.00001, 3}, {1.7, 3},  {0.0, 3}, {-1.0, 3},
    };
    for (auto [speed, index] : cases) EXPECT_EQ(SpeedChoiceIndex(speed), index) << speed;
    EXPECT_EQ(kSpeedChoices[3].label, "1.0x");
}

TEST(ExportSettingsTest, QualityAndResolutionTables) {
    const int x264[] = {16, 19, 23, 28};
    const int av1[] = {30, 35, 42, 50};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(QualityRow(static_cast<std::uint8_t>(q)).x264Crf, x264[q]);
        EXPECT_EQ(QualityRow(static_cast<std::uint8_t>(q)).svtAv1Crf, av1[q]);
    }
    // An out-of-range byte never reads past the table; the estimate treats it as neutral.
    EXPECT_EQ(QualityRow(200).x264Crf, 28);
    EXPECT_EQ(QualitySizeFactor(2), 0.35);
    EXPECT_EQ(QualitySizeFactor(9), 1.0);
    EXPECT_EQ(TargetHeight(ResolutionChoice::P720), 720);
    // For Original the answer is 0, which is a marker and not a height to scale to.
    EXPECT_EQ(TargetHeight(ResolutionChoice::Original), 0);
    EXPECT_EQ(ResolutionSizeFactor(ResolutionChoice::P480), 0.3);
    EXPECT_EQ(TargetFrameRate(FrameRateChoice::Fps60), 60);
    EXPECT_EQ(TargetFrameRate(FrameRateChoice::Original), 0);
}

TEST(ExportSettingsTest, KeepOriginalAudioCopiesOnlyAtSpeedOne) {
    ExportSettings s;
    s.audioCodec = AudioCodec::Copy;
    EXPECT_TRUE(CopiesSourceAudio(s));
    // The sum is a double distinct from 1.0, so an exact comparison would fail here: the check
    // needs a small tolerance.
    s.speed = 1.0 + 5e-10;
    EXPECT_TRUE(CopiesSourceAudio(s));
    s.speed = 2.0;
    EXPECT_FALSE(CopiesSourceAudio(s));
    s.speed = 1.0;
    s.audioCodec = AudioCodec::AAC;
    EXPECT_FALSE(CopiesSourceAudio(s));
}

TEST(ExportSettingsTest, EffectiveSpeedFallsBackToOneForUnusableValues) {
    EXPECT_EQ(EffectiveSpeed(2.0), 2.0);
    EXPECT_EQ(EffectiveSpeed(0.0), 1.0);
    EXPECT_EQ(EffectiveSpeed(-2.0), 1.0);
    // NaN makes every ordered comparison false, so a test for speed <= 0 alone would let it
    // through; infinity passes as positive and has to be caught separately.
    EXPECT_EQ(EffectiveSpeed(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(EffectiveSpeed(std::numeric_limits<double>::infinity()), 1.0);
}

}  // namespace
}  // namespace zx::core
