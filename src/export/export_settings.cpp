/*
 * Maps the choices stored in the export settings to the numbers used for encoding and size
 * estimates, and fills the settings from a preset, with a fallback for values outside the tables.
 */
#include "export/export_settings.h"

#include <cmath>

namespace zx::core {

const QualityLevel& QualityRow(std::uint8_t quality) {
    // An index past the end is clamped to the last row, while QualitySizeFactor answers 1.0 for
    // it, leaving the estimate unscaled.
    return kQualityLevels[quality < kQualityLevels.size() ? quality : kQualityLevels.size() - 1];
}

double QualitySizeFactor(std::uint8_t quality) {
    return quality < kQualityLevels.size() ? kQualityLevels[quality].sizeFactor : 1.0;
}

int TargetHeight(ResolutionChoice resolution) {
    switch (resolution) {
        case ResolutionChoice::P1080:
            return 1080;
        case ResolutionChoice::P720:
            return 720;
        case ResolutionChoice::P480:
            return 480;
        default:
            return 0;
    }
}

double ResolutionSizeFactor(ResolutionChoice resolution) {
    switch (resolution) {
        case ResolutionChoice::P1080:
            return 0.8;
        case ResolutionChoice::P720:
            return 0.5;
        case ResolutionChoice::P480:
            return 0.3;
        default:
            return 1.0;
    }
}

int TargetFrameRate(FrameRateChoice frameRate) {
    switch (frameRate) {
        case FrameRateChoice::Fps30:
            return 30;
        case FrameRateChoice::Fps60:
            return 60;
        default:
            return 0;
    }
}

int SpeedChoiceIndex(double speed) {
    // The tolerance absorbs rounding in a stored speed; a speed that matches no entry selects
    // index 3.
    for (std::size_t i = 0; i < kSpeedChoices.size(); ++i)
        if (std::fabs(kSpeedChoices[i].value - speed) < 1e-6) return static_cast<int>(i);
    return 3;
}

bool ApplyPreset(ExportSettings& settings, int index) {
    if (index < 0 || index >= static_cast<int>(kExportPresets.size())) return false;
    const ExportPreset& p = kExportPresets[static_cast<std::size_t>(index)];
    settings.videoCodec = p.videoCodec;
    settings.audioCodec = p.audioCodec;
    settings.quality = p.quality;
    settings.frameRate = p.frameRate;
    settings.resolution = p.resolution;
    // A negative preset speed means that the current speed is kept.
    if (p.speed >= 0) settings.speed = p.speed;
    return true;
}

bool SpeedIsOne(double speed) {
    return std::fabs(speed - 1.0) <= 1e-9;
}

double EffectiveSpeed(double speed) {
    // Zero, negative, infinite and NaN speeds become 1.0, so the result can be used as a divisor.
    return std::isfinite(speed) && speed > 0 ? speed : 1.0;
}

bool CopiesSourceAudio(const ExportSettings& settings) {
    // A changed speed rules out copying, since the audio must then be processed.
    return settings.audioCodec == AudioCodec::Copy && SpeedIsOne(settings.speed);
}

}  // namespace zx::core
