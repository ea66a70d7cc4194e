/*
 * Stateless conversions from volume percentage through attenuation to mpv's volume, plus the rate
 * limit; out-of-range input is clamped, not rejected.
 */
#include "playback/playback_levels.h"

#include <algorithm>
#include <cmath>

namespace zx::playback {

int VolumeAttenuation(int percent, bool muted) {
    // Leaving here for percentages below 1 keeps zero and negatives out of the logarithm.
    if (muted || percent < 1) return kSilence;
    const double fraction = std::min(percent, 100) / 100.0;
    return std::max(kSilence, static_cast<int>(std::trunc(2000.0 * std::log10(fraction))));
}

double AmplitudeGain(int attenuation) {
    // The formula alone would give 0.00001 at kSilence, not zero.
    if (attenuation <= kSilence) return 0;
    return std::pow(10.0, std::min(attenuation, 0) / 2000.0);
}

double MpvVolume(int attenuation) {
    return std::clamp(100.0 * std::cbrt(AmplitudeGain(attenuation)), 0.0, 100.0);
}

double ClampRate(double rate) {
    // NaN compares false with both limits, so the clamp alone would not stop it.
    if (std::isnan(rate)) return 1.0;
    return std::clamp(rate, kMinRate, kMaxRate);
}

}  // namespace zx::playback
