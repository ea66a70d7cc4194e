// The libmpv graph on real files: every seek and step shows the asked-for frame (read from the
// rendered picture), playback ends at the end of a video-only file, load failures, the volume
// as written by mpv's PCM output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "media/frame_times.h"
#include "playback/barcode_media.h"
#include "playback/mpv_playback_graph.h"
#include "support/test_support.h"

namespace zx::playback {
namespace {

using namespace std::chrono_literals;

using test::BarcodeSpec;
using test::FrameAt;
using test::MakeBarcodeVideo;

using Options = std::vector<std::pair<std::string, std::string>>;
const Options kSilent = {{"ao", "null"}};

int Shown(const IPlaybackGraph& g) {
    const VideoPicture* p = g.Picture();
    return p ? test::ReadBarcode(p->pixels, p->width, p->height, p->stride) : -2;
}

struct Format {
    const char* name;
    const char* codec;
    const char* ext;
};

class GraphExactness : public ::testing::TestWithParam<Format> {};

TEST_P(GraphExactness, EverySeekAndStepShowsTheAskedFrame) {
    zx::test::TempDir dir;
    const Format f = GetParam();
    BarcodeSpec spec;
    spec.codec = f.codec;
    const std::string path = dir / (std::string("v.") + f.ext);
    ASSERT_TRUE(MakeBarcodeVideo(path, spec));
    const int frames = static_cast<int>(spec.seconds * spec.fps);

    MpvPlaybackGraph g(kSilent);
    g.SetOutputSize(spec.width, spec.height);
    ASSERT_TRUE(g.Open(path, 0, 3000));
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), 0);
    EXPECT_NEAR(g.Duration(), spec.seconds, 0.05);

    // Forward and back, across GOPs, onto B-frames and the first and last frames, and times
    // that fall between frames (the next frame), a hair short of one (that frame) or within
    // 5 ms after one (that frame).
    const double targets[] = {
        27.0 / 24, 5.0 / 24, 47.0 / 24, 0.0, 12.0 / 24 + 0.01, 13.0 / 24 - 1e-4, 40.0 / 24,
        11.0 / 24, 1.0,      35.0 / 24, 2.0, 1.0 / 24,         20.0 / 24 + 0.004};
    for (double t : targets) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(g.Seek(t));
        ASSERT_TRUE(g.WaitSettled(5));
        EXPECT_EQ(Shown(g), std::min(FrameAt(t, spec.fps), frames - 1));
    }
    ASSERT_TRUE(g.Seek(-3));
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), 0);
    // Steps forward from frame 9 over the keyframe at 12, then back by seeking.
    ASSERT_TRUE(g.Seek(9.0 / 24));
    ASSERT_TRUE(g.WaitSettled(5));
    for (int n = 10; n <= 14; ++n) {
        ASSERT_TRUE(g.StepForward());
        ASSERT_TRUE(g.WaitSettled(5));
        EXPECT_EQ(Shown(g), n);
    }
    for (int n = 13; n >= 10; --n) {
        ASSERT_TRUE(g.Seek(n / 24.0));
        ASSERT_TRUE(g.WaitSettled(5));
        EXPECT_EQ(Shown(g), n);
    }
    // Back steps on the decoded frames: onto the keyframe at 24 and from it into the GOP
    // before, and over the keyframe at 12.
    struct Back {
        int from;
        std::vector<int> shows;
    };
    for (const Back& b : {Back{25, {24, 23, 22}}, Back{13, {12, 11}}}) {
        ASSERT_TRUE(g.Seek(b.from / 24.0));
        ASSERT_TRUE(g.WaitSettled(5));
        for (const int n : b.shows) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(g.StepBackward());
            ASSERT_TRUE(g.WaitSettled(5));
            EXPECT_EQ(Shown(g), n);
        }
    }
    // Steps past the last frame find the end without waiting for a frame that never comes,
    // and stay on the last frame; a back step from there shows the one before it.
    ASSERT_TRUE(g.Seek((frames - 1) / 24.0));
    ASSERT_TRUE(g.WaitSettled(5));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(g.StepForward());
        ASSERT_TRUE(g.WaitSettled(5));
        EXPECT_EQ(Shown(g), frames - 1);
    }
    EXPECT_EQ(g.StepsGivenUp(), 0);
    ASSERT_TRUE(g.StepBackward());
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), frames - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, GraphExactness,
    ::testing::Values(Format{"H264Mp4", "h264", "mp4"}, Format{"H265Mkv", "h265", "mkv"},
                      Format{"H264Mkv", "h264", "mkv"}, Format{"H265Mp4", "h265", "mp4"},
                      Format{"H264Ts", "h264", "ts"}, Format{"H265Ts", "h265", "ts"}),
    [](const auto& p) { return std::string(p.param.name); });

// The keyframe times as ffprobe lists them.
std::vector<double> Keyframes(const std::string& path) {
    const zx::test::ProgramResult r =
        zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "packet=pts_time,flags", "-of", "csv=p=0", path});
    std::vector<double> keys;
    size_t at = 0;
    while (at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) nl = r.out.size();
        const std::string line = r.out.substr(at, nl - at);
        const size_t comma = line.find(',');
        if (comma != std::string::npos && line.find('K', comma) != std::string::npos) {
            keys.push_back(std::atof(line.c_str()));
        }
        at = nl + 1;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// With the keyframes known, MP4 seeks clear of the next keyframe start at the keyframe before
// the target instead of a margin earlier: still the asked-for frame, onto and around
// keyframes, and on open GOPs (H.265, and H.264 whose later keyframes are recovery points
// without an IDR picture), whose leading frames need the GOP before.
TEST(MpvGraph, SeeksStartingAtTheKnownKeyframeShowTheAskedFrame) {
    zx::test::TempDir dir;
    struct Source {
        const char* name;
        const char* codec;
        bool openGop;
    };
    for (const Source& source : {Source{"h264", "h264", false}, Source{"h265", "h265", false},
                                 Source{"h264_open", "h264", true}}) {
        SCOPED_TRACE(source.name);
        BarcodeSpec spec;
        spec.codec = source.codec;
        spec.openGop = source.openGop;
        spec.seconds = 4;
        spec.keyint = 36;  // keyframes at frames 0, 36 and 72 (1.5 s apart)
        const std::string path = dir / (std::string("k_") + source.name + ".mp4");
        ASSERT_TRUE(MakeBarcodeVideo(path, spec));
        const std::vector<double> keys = Keyframes(path);
        ASSERT_GE(keys.size(), 3u);
        MpvPlaybackGraph g(kSilent);
        g.SetOutputSize(spec.width, spec.height);
        ASSERT_TRUE(g.Open(path, 0, 3000));
        ASSERT_TRUE(g.WaitSettled(5));
        g.SetKeyframes(keys);
        // Onto keyframes, just after and before them, mid-GOP, and at the half second before
        // a keyframe where the margin comes back.
        for (const int frame : {36, 72, 37, 50, 35, 33, 71, 60, 59, 12, 0, 95}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(g.Seek(frame / 24.0));
            ASSERT_TRUE(g.WaitSettled(5));
            EXPECT_EQ(Shown(g), frame);
        }
        EXPECT_GE(g.SeeksFromTheKeyframe(), 5);
    }
}

// The presentation times of the video's frames as ffprobe lists them, ascending.
std::vector<double> FrameTimesOf(const std::string& path) {
    const zx::test::ProgramResult r =
        zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "packet=pts_time", "-of", "csv=p=0", path});
    std::vector<double> times;
    for (size_t at = 0; at < r.out.size();) {
        size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) nl = r.out.size();
        if (nl > at) times.push_back(std::atof(r.out.c_str() + at));
        at = nl + 1;
    }
    std::sort(times.begin(), times.end());
    return times;
}

// At a variable frame rate a back step is reported at the start of the frame it goes to (the
// position it is sought to again should mpv lose it), found from the file's frame times, not
// a frame of the average rate back; and it shows that frame.
TEST(MpvGraph, ABackStepAtAVariableRateGoesToThePreviousFramesStart) {
    zx::test::TempDir dir;
    BarcodeSpec spec;
    spec.fps = 30;
    spec.seconds = 1;
    spec.retime = "(N+floor(N/3))/30/TB";  // every third frame twice as long
    const std::string path = dir / "vfr.mkv";
    ASSERT_TRUE(MakeBarcodeVideo(path, spec));
    const std::vector<double> times = FrameTimesOf(path);
    ASSERT_GE(times.size(), 20u);
    media::FrameTimes frameTimes;
    MpvPlaybackGraph g(kSilent);
    g.SetFrameStepper([&](const std::string& p, double position, int frames) {
        return frameTimes.Step(p, position, frames);
    });
    g.SetOutputSize(spec.width, spec.height);
    ASSERT_TRUE(g.Open(path, 0, 3000));
    ASSERT_TRUE(g.WaitSettled(5));
    for (const int k : {13, 10, 9, 4, 3, 1}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(g.Seek(times[k]));
        ASSERT_TRUE(g.WaitSettled(5));
        ASSERT_EQ(Shown(g), k);
        ASSERT_TRUE(g.StepBackward());
        EXPECT_NEAR(g.Position(), times[k - 1], 1e-3);
        ASSERT_TRUE(g.WaitSettled(5));
        EXPECT_EQ(Shown(g), k - 1);
    }
}

// A Matroska file is opened without the decode-time margin (a clip starting on a keyframe
// decodes from that keyframe): still the asked-for frame onto, around and between keyframes,
// also on open GOPs whose leading frames need the GOP before.
TEST(MpvGraph, MatroskaFilesOpenOnTheAskedFrame) {
    zx::test::TempDir dir;
    for (const auto& [codec, openGop] : {std::pair{"h265", false}, std::pair{"h264", true}}) {
        SCOPED_TRACE(codec);
        BarcodeSpec spec;
        spec.codec = codec;
        spec.openGop = openGop;
        const std::string path = dir / (std::string(codec) + ".mkv");
        ASSERT_TRUE(MakeBarcodeVideo(path, spec));
        MpvPlaybackGraph g(kSilent);
        g.SetOutputSize(spec.width, spec.height);
        for (const int frame : {24, 12, 23, 11, 25, 30, 0, 47}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(g.Open(path, frame / 24.0, 0));
            ASSERT_TRUE(g.WaitSettled(5));
            EXPECT_EQ(Shown(g), frame);
        }
    }
}

TEST(MpvGraph, OpensAtAStartTimeAndPlaysToTheEndOfAVideoOnlyFile) {
    zx::test::TempDir dir;
    BarcodeSpec spec;  // 24 fps, no audio
    const std::string path = dir / "v.mp4";
    ASSERT_TRUE(MakeBarcodeVideo(path, spec));
    MpvPlaybackGraph g(kSilent);
    g.SetOutputSize(160, 90);
    ASSERT_TRUE(g.Open(path, 1.5, 3000));
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), 36);
    ASSERT_TRUE(g.Play());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g.Position() < g.Duration() - 0.02 && std::chrono::steady_clock::now() < end) {
        g.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    g.Update();
    EXPECT_DOUBLE_EQ(g.Position(), g.Duration());
    EXPECT_GT(g.Duration(), 1.9);
    EXPECT_EQ(Shown(g), 47);
    // Played again from the start after the end.
    ASSERT_TRUE(g.Seek(0));
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), 0);
    EXPECT_LT(g.Position(), 0.05);
}

// An Open whose wait runs out returns before mpv has loaded the file, and mpv refuses seeks
// until then: the graph holds the seek back and still lands on the frame.
TEST(MpvGraph, ASeekAskedForWhileTheFileIsStillLoadingLandsOnItsFrame) {
    zx::test::TempDir dir;
    BarcodeSpec spec;
    spec.codec = "h265";
    const std::string path = dir / "v.mkv";
    ASSERT_TRUE(MakeBarcodeVideo(path, spec));
    MpvPlaybackGraph g(kSilent);
    g.SetOutputSize(160, 90);
    ASSERT_TRUE(g.Open(path, 1.0, 0));
    EXPECT_DOUBLE_EQ(g.Position(), 1.0);  // where it is going to stand
    ASSERT_TRUE(g.Seek(30.0 / 24));
    EXPECT_NEAR(g.Position(), 30.0 / 24, 1e-6);
    EXPECT_TRUE(g.Settling());
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), 30);
    // Again from the start of the file, with a seek back before the first picture.
    ASSERT_TRUE(g.Open(path, 0, 0));
    ASSERT_TRUE(g.Seek(7.0 / 24));
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), 7);
    EXPECT_EQ(g.SeekRetries(), 0);
}

TEST(MpvGraph, WhatCannotBePlayedIsRefusedAndNamesAreNeverProtocols) {
    zx::test::TempDir dir;
    MpvPlaybackGraph g(kSilent);
    g.SetOutputSize(160, 90);
    const std::string fifo = dir / "pipe.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string garbage = dir / "garbage.mp4";
    zx::test::WriteFile(garbage, std::string(4096, '\x5a'));
    for (const std::string& bad :
         {dir / "missing.mp4", fifo, dir.path(), std::string("av://lavfi:testsrc2"), garbage}) {
        SCOPED_TRACE(bad);
        // A load error may come after the wait: then the next updates close the graph.
        if (g.Open(bad, 0, 2000)) {
            for (int i = 0; i < 400 && g.IsOpen(); ++i) {
                g.Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        EXPECT_FALSE(g.IsOpen());
        EXPECT_EQ(g.Picture(), nullptr);
    }
    // Without a wait the load error arrives later: the graph closes itself in an update.
    EXPECT_TRUE(g.Open(garbage, 0, 0));
    for (int i = 0; i < 400 && g.IsOpen(); ++i) {
        g.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(g.IsOpen());
    // A relative name is a file in the working folder, also with a colon in it.
    ASSERT_TRUE(MakeBarcodeVideo(dir / "av:clip.mp4"));
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const bool opened = g.Open("av:clip.mp4", 10.0 / 24, 3000);
    EXPECT_EQ(chdir(old), 0);
    std::free(old);
    ASSERT_TRUE(opened);
    EXPECT_EQ(g.Path(), "av:clip.mp4");
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_EQ(Shown(g), 10);
}

TEST(MpvGraph, TheUsersOwnPlayerSettingsAndScriptsAreNotRead) {
    zx::test::TempDir dir;
    // A configuration that would mirror the picture and a script that would log a line.
    zx::test::RunProgram({"mkdir", "-p", dir / "config/mpv/scripts"});
    zx::test::WriteFile(dir / "config/mpv/mpv.conf", "vf=hflip\nspeed=3\n");
    zx::test::WriteFile(dir / "config/mpv/scripts/note.lua", "mp.msg.error('user script ran')\n");
    const std::string path = dir / "v.mkv";
    ASSERT_TRUE(MakeBarcodeVideo(path));
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("MPV_HOME", (dir / "config/mpv").c_str(), 1);
    zx::test::LogCapture log;
    {
        MpvPlaybackGraph g(kSilent);
        g.SetOutputSize(160, 90);
        ASSERT_TRUE(g.Open(path, 0, 3000));
        ASSERT_TRUE(g.Seek(1.0 / 24));
        ASSERT_TRUE(g.WaitSettled(5));
        EXPECT_EQ(Shown(g), 1);  // mirrored, bit 0 would read as bit 15
        ASSERT_TRUE(g.Play());
        const auto t0 = std::chrono::steady_clock::now();
        while (g.Position() < 1.0 && std::chrono::steady_clock::now() - t0 < 5s) {
            g.Update();
            std::this_thread::sleep_for(5ms);
        }
        // At speed 3 a second of video would pass in a third of that.
        EXPECT_GT(std::chrono::steady_clock::now() - t0, 600ms);
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("MPV_HOME");
    EXPECT_FALSE(log.Contains("user script ran"));
}

TEST(MpvGraph, AFileWithoutVideoOpensSeeksAndSettlesWithoutAPicture) {
    zx::test::TempDir dir;
    const std::string path = dir / "tone.m4a";
    ASSERT_TRUE(zx::test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=3", "-c:a", "aac", path}));
    MpvPlaybackGraph g(kSilent);
    const auto t0 = std::chrono::steady_clock::now();
    // A wait far beyond what opening takes on a loaded machine, of which a file without a
    // picture to wait for uses only part.
    ASSERT_TRUE(g.Open(path, 0, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);  // not the whole wait
    EXPECT_FALSE(g.Settling());
    EXPECT_FALSE(g.StepForward());
    ASSERT_TRUE(g.Seek(1.5));
    ASSERT_TRUE(g.WaitSettled(5));
    EXPECT_NEAR(g.Position(), 1.5, 0.05);
    EXPECT_EQ(g.Picture(), nullptr);
    EXPECT_EQ(g.SeekRetries(), 0);
}

// The peak sample of the data chunk of a 16-bit PCM WAV file that mpv wrote; -1 when it holds
// less than 0.05 s at 48 kHz.
int PeakOf(const std::string& wav) {
    const std::string bytes = zx::test::ReadFile(wav);
    const size_t data = bytes.find("data", 12);
    if (data == std::string::npos) return -1;
    int peak = 0;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
        int16_t s = 0;
        std::memcpy(&s, bytes.data() + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return bytes.size() > data + 8 + 4800 ? peak : -1;
}

TEST(MpvGraph, HalfVolumeIsHalfTheAmplitudeAndMuteIsSilence) {
    zx::test::TempDir dir;
    BarcodeSpec spec;
    spec.audio = true;
    spec.seconds = 0.5;
    const std::string path = dir / "a.mkv";
    ASSERT_TRUE(MakeBarcodeVideo(path, spec));
    struct Case {
        int percent;
        bool muted;
    };
    const Case cases[] = {{100, false}, {50, false}, {80, true}};
    int peaks[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string wav = dir / ("out" + std::to_string(i) + ".wav");
        {
            MpvPlaybackGraph g({{"ao", "pcm"},
                                {"ao-pcm-file", wav},
                                {"ao-pcm-waveheader", "yes"},
                                {"audio-format", "s16"},
                                {"audio-channels", "mono"}});
            g.SetOutputSize(160, 90);
            g.SetVolume(cases[i].percent, cases[i].muted);
            ASSERT_TRUE(g.Open(path, 0, 3000));
            ASSERT_TRUE(g.Play());
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (g.Position() < g.Duration() - 0.02 && std::chrono::steady_clock::now() < end) {
                g.Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        peaks[i] = PeakOf(wav);
    }
    ASSERT_GT(peaks[0], 1000);
    EXPECT_NEAR(static_cast<double>(peaks[1]) / peaks[0], 0.5, 0.02);
    EXPECT_EQ(peaks[2], 0);
}

// Which side of a picture is white: 'T', 'B', 'L' or 'R' (the brighter half), from 8-bit grey
// or B, G, R, X pixels.
char WhiteSide(const uint8_t* pixels, int width, int height, int stride, int bytesPerPixel) {
    auto at = [&](int x, int y) {
        return pixels[static_cast<size_t>(y) * stride + x * bytesPerPixel];
    };
    const int top = at(width / 2, height / 4), bottom = at(width / 2, height * 3 / 4);
    const int left = at(width / 4, height / 2), right = at(width * 3 / 4, height / 2);
    if (std::abs(top - bottom) > 100) return top > bottom ? 'T' : 'B';
    if (std::abs(left - right) > 100) return left > right ? 'L' : 'R';
    return '?';
}

// A phone video's display matrix: the picture is shown turned as ffmpeg shows it (mpv's own
// turning aborted the process in its software render path).
TEST(MpvGraph, ATurnedVideoIsShownTurnedAsFfmpegShowsIt) {
    zx::test::TempDir dir;
    const std::string stored = dir / "stored.mp4";
    // 64x32, the left half white.
    ASSERT_EQ(zx::test::RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                    "color=c=white:s=32x32:r=24:d=0.5,pad=64:32:0:0:black", "-c:v",
                                    "libx264", "-pix_fmt", "yuv420p", stored})
                  .exitCode,
              0);
    for (const int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const std::string path = dir / ("turned" + std::to_string(degrees) + ".mp4");
        ASSERT_EQ(
            zx::test::RunProgram({"ffmpeg", "-v", "error", "-i", stored, "-c", "copy",
                                  "-metadata:s:v:0", "rotate=" + std::to_string(degrees), path})
                .exitCode,
            0);
        // ffmpeg's own turned decode, as grey.
        const zx::test::ProgramResult shown =
            zx::test::RunProgram({"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f",
                                  "rawvideo", "-pix_fmt", "gray", "-"});
        ASSERT_EQ(shown.exitCode, 0);
        const bool quarter = degrees != 180;
        const int w = quarter ? 32 : 64, h = quarter ? 64 : 32;
        ASSERT_EQ(shown.out.size(), static_cast<size_t>(w * h));
        const char expected =
            WhiteSide(reinterpret_cast<const uint8_t*>(shown.out.data()), w, h, w, 1);
        ASSERT_NE(expected, '?');

        MpvPlaybackGraph g(kSilent);
        g.SetOutputSize(w * 2, h * 2);
        ASSERT_TRUE(g.Open(path, 0, 3000));
        ASSERT_TRUE(g.WaitSettled(5));
        ASSERT_TRUE(g.Seek(0.25));
        ASSERT_TRUE(g.WaitSettled(5));
        const VideoPicture* p = g.Picture();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(WhiteSide(p->pixels, p->width, p->height, p->stride, 4), expected);
    }
}

}  // namespace
}  // namespace zx::playback
