#pragma once
// One media file opened in process with libavformat/libavcodec/libswscale. Open learns
// duration, picture size, frame rate and whether there is a picture or sound (the probe);
// ReadFrame decodes single pictures for filmstrip tiles and preview frames as BGRA.
//
// Threads: one reader belongs to one thread at a time; different readers may be used on
// different threads at once. The cancel flag of ReadFrame may be set from any thread. Not
// copyable; movable.
#include <atomic>
#include <string>

#include "media/frame_image.h"
#include "media/media_info.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace zx::media {

class AvFrameReader {
  public:
    AvFrameReader() = default;
    ~AvFrameReader();
    AvFrameReader(const AvFrameReader&) = delete;
    AvFrameReader& operator=(const AvFrameReader&) = delete;
    AvFrameReader(AvFrameReader&& other) noexcept;
    AvFrameReader& operator=(AvFrameReader&& other) noexcept;

    // Closes first, then opens `path` (UTF-8). Fills `info`. False when the file can't be
    // opened (WARN "MF 리더 열기 실패 (hr=0x%08X): %s") or tells too little: no positive
    // duration, or neither a decodable picture stream nor a sound stream (WARN "MF 메타 불충분
    // (dur=%.2f %dx%d): %s"); the reader is closed again then. hasAudio is only examined when
    // there is no picture stream. Cover art (an attached picture) is not a picture stream, and
    // neither is a video stream libavcodec has no decoder for; a file with such a stream and no
    // decodable one tells too little even when it has sound, so ffprobe can take over.
    bool Open(const std::string& path);
    // Frees everything and zeroes all fields. Safe to call repeatedly.
    void Close();
    bool IsOpen() const { return format != nullptr; }

    // Sets the output up for pictures `targetHeight` rows high: FitPictureSize of the source
    // size as displayed (turned by `quarterTurns`; never enlarged, width bounded to
    // kMaxWidthPerHeight x target). Cheap when the target did not change. False without a decodable
    // picture stream or when the conversion to BGRA is impossible (WARN "MF RGB32 출력 설정 실패").
    bool ConfigureOutput(int targetHeight);

    // Decodes one picture for position `time` (seconds from the container's start, as the
    // editor counts) into `out` (BGRA, alpha 255, out.time = the frame's presentation time on
    // the same count), turned upright as the stream's display matrix asks, the way players and
    // ffmpeg show it. The seek goes to the keyframe at or before min(time, duration - 0.05),
    // not below the start.
    //   exact = false (tiles): the first frame decoded after the seek, at most 8 frames read;
    //   a seek that lands on a keyframe delivers it without decoding the frames after it.
    //   exact = true (previews): the frame at the position (core/frame_time.h), the one the
    //   player shows and a cut from there starts with, at most 600 frames decoded; past the
    //   last frame's start the last frame decoded is used.
    // `cancel` is read before every packet and frame; once set the read stops and fails.
    // False, with `out` untouched, when not open, cancelled, without a picture, or no frame
    // could be decoded.
    bool ReadFrame(double time, int targetHeight, FrameImage& out, const std::atomic<bool>& cancel,
                   bool exact);

    // Threads of the picture decoder made by the next Open; 0 lets libavcodec choose.
    int decoderThreads = 0;

    MediaInfo info;
    int outWidth = 0;  // size of the current output format (frame decoding)
    int outHeight = 0;
    int outStride = 0;         // bytes per row of the output format
    int configuredHeight = 0;  // target height the output was set up for
    bool scaledBySource = false;

    AVFormatContext* format = nullptr;  // owned; null when closed
    AVCodecContext* decoder = nullptr;  // owned; opened for videoStream, null without picture
    int videoStream = -1;               // index of the picture stream, -1 without
    // Clockwise quarter turns (0 to 3) from the picture stream's display matrix (a phone's
    // portrait video is stored on its side); `info` has the size as displayed, the stored
    // picture's sides swapped for an odd count.
    int quarterTurns = 0;

  private:
    bool ConvertFrame(const AVFrame* frame, FrameImage& out);

    AVFrame* frame_ = nullptr;      // decoding buffers, made on first read
    AVFrame* candidate_ = nullptr;  // the frame a read delivers
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int sourceWidth_ = 0;  // the decoded size the output size was computed from
    int sourceHeight_ = 0;
};

}  // namespace zx::media
