#pragma once
// One media file opened in process with libavformat/libavcodec: the probing half of the frame
// reader (Open learns duration, picture size, frame rate and whether there is a picture or
// sound). Frame decoding for thumbnails builds on the same object.
//
// Threads: one reader belongs to one thread at a time; different readers may be used on
// different threads at once. Not copyable; movable.
#include <string>

#include "media/media_info.h"

struct AVFormatContext;
struct AVCodecContext;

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

    MediaInfo info;
    int outWidth = 0;  // size of the current output format (frame decoding)
    int outHeight = 0;
    int outStride = 0;         // bytes per row of the output format
    int configuredHeight = 0;  // target height the output was set up for
    bool scaledBySource = false;

    AVFormatContext* format = nullptr;  // owned; null when closed
    AVCodecContext* decoder = nullptr;  // owned; opened for videoStream, null without picture
    int videoStream = -1;               // index of the picture stream, -1 without
};

}  // namespace zx::media
