// Probing real files: the in-process reader, the ffprobe fallback and the last-frame query.
#include <gtest/gtest.h>

#include <string>

#include "media/av_frame_reader.h"
#include "media/ffprobe_probe.h"
#include "media/media_probe.h"
#include "support/test_support.h"

namespace zx::media {
namespace {

using test::Ffmpeg;

// Checks three ways of asking a media file about itself, on files made on the spot with ffmpeg.
// AvFrameReader opens a file inside the process, ProbeWithFfprobe asks the external tool, and
// ProbeMedia uses the reader and falls back to the tool, which its usesFfmpeg flag tells. The
// tests cover an ordinary video, sound with and without a cover picture, a codec the reader cannot
// decode, and broken files. ProbeLastVideoFrameTime is checked on its own: it gives the last
// picture's time counted from the start of the video, or -1 when it finds none.
TEST(MediaProbe, VideoFile) {
    test::TempDir dir;
    const std::string path = dir / "v.mp4";
    ASSERT_TRUE(test::MakeVideo(path, 2.0, 25, true));
    AvFrameReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_NEAR(reader.info.duration, 2.0, 0.1);
    EXPECT_EQ(reader.info.width, 160);
    EXPECT_EQ(reader.info.height, 90);
    EXPECT_FLOAT_EQ(reader.info.fps, 25.0f);
    EXPECT_TRUE(reader.info.hasVideo);
    EXPECT_NE(reader.decoder, nullptr);
    // Reopening closes first; Close zeroes everything.
    ASSERT_TRUE(reader.Open(path));
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.info.width, 0);
    // Closed means -1 here, not 0, because 0 is a valid stream index.
    EXPECT_EQ(reader.videoStream, -1);

    ProbeOutcome out = ProbeMedia(path);
    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.usesFfmpeg);
    EXPECT_FALSE(out.audioOnly);
    EXPECT_EQ(out.info.width, 160);

    MediaInfo viaTool;
    ASSERT_TRUE(ProbeWithFfprobe(path, viaTool));
    // The two ways must agree within 10 ms, much closer than the 0.1 s allowed against the nominal
    // 2 s.
    EXPECT_NEAR(viaTool.duration, out.info.duration, 0.01);
    EXPECT_EQ(viaTool.width, 160);
    EXPECT_EQ(viaTool.height, 90);
    EXPECT_FLOAT_EQ(viaTool.fps, 25.0f);
    EXPECT_TRUE(viaTool.hasVideo);
    EXPECT_TRUE(viaTool.hasAudio);
}

TEST(MediaProbe, AudioOnlyAndCoverArt) {
    test::TempDir dir;
    const std::string tone = dir / "tone.m4a";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=duration=1.5", "-c:a", "aac", tone}));
    const std::string cover = dir / "cover.png";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1", cover}));
    const std::string song = dir / "song.mp3";
    ASSERT_TRUE(
        Ffmpeg({"-f", "lavfi", "-i", "sine=duration=1.5", "-i", cover, "-map", "0:a", "-map", "1:v",
                "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", song}));
    // The tone has no video stream at all, while the song carries its cover as a video stream
    // marked attached_pic. Both must come out as sound only with size 0 x 0; otherwise the song
    // would pass for a 64 x 64 video.
    for (const std::string& path : {tone, song}) {
        ProbeOutcome out = ProbeMedia(path);
        EXPECT_TRUE(out.ok) << path;
        EXPECT_TRUE(out.audioOnly) << path;
        EXPECT_FALSE(out.usesFfmpeg) << path;
        EXPECT_EQ(out.info.width, 0) << path;
        EXPECT_EQ(out.info.height, 0) << path;
        EXPECT_TRUE(out.info.hasAudio) << path;
        EXPECT_NEAR(out.info.duration, 1.5, 0.1) << path;

        MediaInfo viaTool;
        EXPECT_TRUE(ProbeWithFfprobe(path, viaTool)) << path;
        EXPECT_FALSE(viaTool.hasVideo) << path;
        EXPECT_TRUE(viaTool.hasAudio) << path;
        EXPECT_EQ(viaTool.width, 0) << path;
    }
    EXPECT_EQ(ProbeLastVideoFrameTime(tone, 1.5), -1.0);
}

TEST(MediaProbe, UnknownVideoCodecFallsBackToFfprobe) {
    // A Matroska video track whose codec libavcodec does not know (stored under its FourCC):
    // the in-process reader has no picture it could decode and gives up, also when the file
    // has sound (taking it as sound only would drop its picture); ffprobe still reports the
    // track with its size and the file's duration.
    test::TempDir dir;
    const std::string silent = dir / "unknown_codec.mkv";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x200:rate=10:duration=1", "-c:v",
                        "a64multi", silent}));
    const std::string withSound = dir / "unknown_codec_sound.mkv";
    ASSERT_TRUE(
        Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x200:rate=10:duration=1", "-f", "lavfi",
                "-i", "sine=duration=1", "-c:v", "a64multi", "-c:a", "aac", withSound}));
    for (const std::string& path : {silent, withSound}) {
        test::LogCapture log;
        AvFrameReader reader;
        EXPECT_FALSE(reader.Open(path)) << path;
        EXPECT_FALSE(reader.IsOpen()) << path;
        // With no picture it can decode, the reader has no size to give, hence the 0x0. The
        // duration between the two matched pieces is left open because this loop runs over two
        // different files.
        EXPECT_TRUE(log.Contains("MF 메타 불충분 (dur=")) << path;
        EXPECT_TRUE(log.Contains(" 0x0): " + path)) << path;
        ProbeOutcome out = ProbeMedia(path);
        ASSERT_TRUE(out.ok) << path;
        EXPECT_TRUE(out.usesFfmpeg) << path;
        EXPECT_FALSE(out.audioOnly) << path;
        EXPECT_TRUE(out.info.hasVideo) << path;
        EXPECT_EQ(out.info.width, 320) << path;
        EXPECT_EQ(out.info.height, 200) << path;
        EXPECT_GT(out.info.duration, 0.5) << path;
        EXPECT_TRUE(log.Contains("프로브: MF 실패 → ffmpeg 경로 — " + path)) << path;
    }
    test::LogCapture log;
    AvFrameReader reader;
    EXPECT_FALSE(reader.Open(silent));
    // The duration is the 0.60 s found in the file, not the one second of pictures that was asked
    // for. The reader's warning and the ffprobe result must both report it.
    EXPECT_TRUE(log.Contains("MF 메타 불충분 (dur=0.60 0x0): " + silent));
    EXPECT_NEAR(ProbeMedia(silent).info.duration, 0.6, 1e-9);
}

TEST(MediaProbe, BrokenFilesFailCleanly) {
    test::TempDir dir;
    const std::string good = dir / "good.mp4";
    ASSERT_TRUE(test::MakeVideo(good, 2.0, 25, true));
    const std::string whole = test::ReadFile(good);
    const std::string empty = dir / "empty.mp4";
    test::WriteFile(empty, "");
    const std::string truncated = dir / "truncated.mp4";  // moov comes last: cut it off
    test::WriteFile(truncated, whole.substr(0, whole.size() / 2));
    const std::string head = dir / "head.mkv";
    const std::string mkv = dir / "full.mkv";
    ASSERT_TRUE(test::MakeVideo(mkv, 2.0, 25, true));
    // Only the first 200 bytes stay, so the file begins like a sound Matroska file and then breaks
    // off.
    test::WriteFile(head, test::ReadFile(mkv).substr(0, 200));
    const std::string junk = dir / "junk.mov";
    test::WriteFile(junk, std::string(5000, '\xff'));

    // The last path names no file at all; it must fail in the same way as the damaged ones.
    for (const std::string& path : {empty, truncated, head, junk, dir / "missing.mp4"}) {
        test::LogCapture log;
        ProbeOutcome out = ProbeMedia(path);
        EXPECT_FALSE(out.ok) << path;
        EXPECT_FALSE(out.audioOnly) << path;
        EXPECT_EQ(out.info.duration, 0.0) << path;
        EXPECT_TRUE(log.Contains(path)) << "the reader's warning names the file";
        MediaInfo viaTool;
        EXPECT_FALSE(ProbeWithFfprobe(path, viaTool)) << path;
        EXPECT_EQ(ProbeLastVideoFrameTime(path, 2.0), -1.0) << path;
    }
}

TEST(ProbeLastVideoFrameTime, WindowAndStartTime) {
    test::TempDir dir;
    const std::string shortClip = dir / "short.mp4";
    ASSERT_TRUE(test::MakeVideo(shortClip, 3.0, 25, false));
    // The clip has 75 frames at 25 per second, so the last one is shown at 74 / 25 = 2.96 s.
    EXPECT_NEAR(ProbeLastVideoFrameTime(shortClip, 3.0), 2.96, 1e-6);  // window from 0
    const std::string ts = dir / "long.ts";                            // starts at 1.4 s
    ASSERT_TRUE(test::MakeVideo(ts, 7.0, 25, false));
    // The last of 175 frames is at 174 / 25 = 6.96 s from the start, though its own timestamp is
    // about 1.4 + 6.96 = 8.36 s, so the start time has to be taken off. The search covers the
    // final 5 s: 7 - 5 = 2 here, while for the 3 s clip it is cut at 0.
    EXPECT_NEAR(ProbeLastVideoFrameTime(ts, 7.0), 6.96, 1e-6);  // window from 2 s
    // With a duration of 0 the answer is -1 even for a good file.
    EXPECT_EQ(ProbeLastVideoFrameTime(shortClip, 0.0), -1.0);
}

}  // namespace
}  // namespace zx::media
