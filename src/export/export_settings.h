#pragma once
// The options of one export and the command a running export accepts, with every choice the
// setup dialog offers and the number each choice stands for.
//
// Namespaces of the export subsystem:
//   zx::core       plain value types shared with the editor and the dialogs: ExportSettings,
//                  ExportControl, the choice enums and tables (this file), ExportItem
//                  (export_planning.h).
//   zx::exporting  everything that plans, probes, builds command lines or runs an export.
//
// All of it is plain data and pure functions, safe on any thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zx::core {

enum class ExportMode : std::uint8_t { Fast = 0, Convert = 1 };
enum class VideoCodec : std::uint8_t { H264 = 0, H265 = 1, AV1 = 2 };
enum class AudioCodec : std::uint8_t { AAC = 0, MP3 = 1, Copy = 2 };
enum class FrameRateChoice : std::uint8_t { Original = 0, Fps30 = 1, Fps60 = 2 };
enum class ResolutionChoice : std::uint8_t { Original = 0, P1080 = 1, P720 = 2, P480 = 3 };

// Sent by the progress dialog to the running export.
enum class ExportControl : std::uint8_t { Pause = 0, Resume = 1, Stop = 2 };

// Every option of one export. The editor screen owns one instance for the whole run; a job
// works on its own copy. Convert-only options (videoCodec … speed) are ignored in fast mode,
// smartCut is ignored in convert mode.
struct ExportSettings {
    ExportMode mode = ExportMode::Fast;
    bool merge = true;
    bool smartCut = true;
    std::string outputName;  // base name without folder and extension; may be empty
    bool keepSourceName = true;
    std::string outputDir;  // empty: the default export folder
    bool saveToSourceFolder = false;
    VideoCodec videoCodec = VideoCodec::H264;
    AudioCodec audioCodec = AudioCodec::AAC;
    std::uint8_t quality = 0;  // 0 (best) … 3
    FrameRateChoice frameRate = FrameRateChoice::Original;
    ResolutionChoice resolution = ResolutionChoice::Original;
    double speed = 1.0;
    bool extractMp3 = false;
    bool removeAudio = false;
    bool chapters = false;
    bool closeOnComplete = false;
    bool soundOnComplete = true;
    bool openFolderOnComplete = false;
};

// One row of the quality table: the number each encoder receives and the size factor of the
// estimate.
struct QualityLevel {
    std::string_view label;  // Korean; shown through Tr
    int x264Crf;
    int h264NvencCq;
    int x265Crf;
    int hevcNvencCq;
    int svtAv1Crf;
    double sizeFactor;
};
inline constexpr std::array<QualityLevel, 4> kQualityLevels{{
    {"원본 (높음)", 16, 17, 18, 19, 30, 0.9},
    {"높음", 19, 20, 21, 22, 35, 0.6},
    {"중간", 23, 24, 25, 26, 42, 0.35},
    {"낮음", 28, 29, 30, 31, 50, 0.2},
}};
// The row for a stored quality; values above 3 use the last row (an out-of-range byte must
// never index past the table).
const QualityLevel& QualityRow(std::uint8_t quality);
// The estimate's factor: the table's factor for 0 … 3, 1.0 for any other value.
double QualitySizeFactor(std::uint8_t quality);

// Output height of a resolution choice (0 = keep the source height) and its size factor.
int TargetHeight(ResolutionChoice resolution);
double ResolutionSizeFactor(ResolutionChoice resolution);

// Forced output frame rate of a choice, 0 for Original.
int TargetFrameRate(FrameRateChoice frameRate);

// Dropdown labels, indexed by the stored value. Translated lists hold Korean keys for Tr.
inline constexpr std::array<std::string_view, 3> kVideoCodecLabels{"H.264 (AVC)", "H.265 (HEVC)",
                                                                   "AV1"};
inline constexpr std::array<std::string_view, 3> kAudioCodecLabels{"AAC", "MP3", "원본 유지"};
inline constexpr std::array<std::string_view, 3> kFrameRateLabels{"원본", "30 fps", "60 fps"};
inline constexpr std::array<std::string_view, 4> kResolutionLabels{"원본", "1080p", "720p", "480p"};

// The speed dropdown (labels are not translated).
struct SpeedChoice {
    std::string_view label;
    double value;
};
inline constexpr std::array<SpeedChoice, 9> kSpeedChoices{{{"0.25x", 0.25},
                                                           {"0.5x", 0.5},
                                                           {"0.75x", 0.75},
                                                           {"1.0x", 1.0},
                                                           {"1.25x", 1.25},
                                                           {"1.5x", 1.5},
                                                           {"2.0x", 2.0},
                                                           {"3.0x", 3.0},
                                                           {"4.0x", 4.0}}};
// Index of the entry shown as current: the first within 1e-6 of `speed`, else 3 ("1.0x").
int SpeedChoiceIndex(double speed);

// Presets: actions that write several convert options at once. `speed` < 0 leaves the speed
// unchanged.
inline constexpr std::string_view kPresetsTitle = "빠른 설정 (프리셋)";
struct ExportPreset {
    std::string_view label;  // Korean; shown through Tr
    VideoCodec videoCodec;
    AudioCodec audioCodec;
    std::uint8_t quality;
    FrameRateChoice frameRate;
    ResolutionChoice resolution;
    double speed;
};
inline constexpr std::array<ExportPreset, 4> kExportPresets{{
    {"원본 유지", VideoCodec::H264, AudioCodec::AAC, 0, FrameRateChoice::Original,
     ResolutionChoice::Original, 1.0},
    {"유튜브 1080p 30fps", VideoCodec::H264, AudioCodec::AAC, 1, FrameRateChoice::Fps30,
     ResolutionChoice::P1080, -1.0},
    {"유튜브 720p 30fps", VideoCodec::H264, AudioCodec::AAC, 1, FrameRateChoice::Fps30,
     ResolutionChoice::P720, -1.0},
    {"모바일 480p 30fps", VideoCodec::H264, AudioCodec::AAC, 1, FrameRateChoice::Fps30,
     ResolutionChoice::P480, -1.0},
}};
// The label the preset dropdown's field always shows.
inline constexpr std::string_view kPresetFieldLabel = "원본 유지";
// Writes preset `index` into the settings; an index outside the table does nothing and
// returns false.
bool ApplyPreset(ExportSettings& settings, int index);

// True when the speed counts as unchanged (|speed − 1| ≤ 1e-9).
bool SpeedIsOne(double speed);
// The speed the commands and the progress accounting use: `speed` when it is a positive,
// finite number, else 1.
double EffectiveSpeed(double speed);
// Whether "keep original" audio really copies: only at speed 1.
bool CopiesSourceAudio(const ExportSettings& settings);

}  // namespace zx::core
