#pragma once
// The player's loudness and rate rules. A volume percentage becomes an attenuation in
// hundredths of a decibel (0 at 100 %, -602 at 50 %, -10000 for silence); the attenuation
// becomes an amplitude gain of 10^(attenuation / 2000). mpv's volume scale is cubic
// (amplitude = (volume / 100)^3), so the gain is handed to it as 100 x gain^(1/3).
namespace zx::playback {

inline constexpr int kSilence = -10000;
inline constexpr double kMinRate = 0.1;
inline constexpr double kMaxRate = 4.0;

int VolumeAttenuation(int percent, bool muted);
double AmplitudeGain(int attenuation);
// mpv's "volume" property for an attenuation, in [0, 100].
double MpvVolume(int attenuation);
// Clamped to [kMinRate, kMaxRate]; NaN gives 1.
double ClampRate(double rate);

}  // namespace zx::playback
