/*
 * Checks the pure conversions behind volume and playback rate. A percentage and mute flag become
 * an attenuation, which in turn becomes mpv's volume; rates are forced into 0.1 to 4.
 */
#include "playback/playback_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zx::playback {
namespace {

TEST(PlaybackLevels, VolumePercentToAttenuationAndAmplitude) {
    struct Case {
        int percent;
        bool muted;
        int attenuation;
        double amplitude;  // of mpv's cubic volume scale
    };
    // Attenuations are hundredths of a decibel: 50 % gives 2000 * log10(0.5), about -602.
    // Percentages outside 0 to 100 act like the nearest end.
    const Case cases[] = {
        {100, false, 0, 1.0},    {50, false, -602, 0.5},     {25, false, -1204, 0.25},
        {1, false, -4000, 0.01}, {0, false, kSilence, 0.0},  {100, true, kSilence, 0.0},
        {150, false, 0, 1.0},    {-5, false, kSilence, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(VolumeAttenuation(c.percent, c.muted), c.attenuation);
        // Cubing undoes mpv's scale: half amplitude needs v near 0.794.
        const double v = MpvVolume(c.attenuation) / 100.0;
        EXPECT_NEAR(v * v * v, c.amplitude, 0.001);
    }
}

TEST(PlaybackLevels, RateIsClamped) {
    EXPECT_DOUBLE_EQ(ClampRate(8), 4.0);
    EXPECT_DOUBLE_EQ(ClampRate(0.05), 0.1);
    EXPECT_DOUBLE_EQ(ClampRate(0), 0.1);
    EXPECT_DOUBLE_EQ(ClampRate(1.5), 1.5);
    // NaN becomes normal speed, not a bound.
    EXPECT_DOUBLE_EQ(ClampRate(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

}  // namespace
}  // namespace zx::playback
