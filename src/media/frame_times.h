#pragma once
// FrameTimes: where a number of frame steps from a position lands, found from the presentation
// times of the video packets around it (read from the container, nothing decoded), so that
// several steps at once reach the frame that as many single steps on the decoded frames reach,
// also at a variable frame rate. Positions count from the container's start, as the editor's.
//
// The file stays open between queries of the same path (its header and stream information are
// read once); a query reads the packets of the GOPs it covers.
//
// Threads: one object belongs to one thread. Blocking: the first query of a file opens it (its
// header and stream information), each query reads from the keyframe before the frames it
// needs to a little after them; steps within the stretch the last query read read nothing.
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;

namespace zx::media {

class FrameTimes {
  public:
    FrameTimes() = default;
    ~FrameTimes();
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;

    // The start of the frame `frames` frames after the frame at `position` (the first starting
    // at or after it less the tolerance of core/frame_time.h; the last past the end), before
    // it when negative; the first or the last frame when the steps go past either end. Empty
    // when the file has no video packets with times or cannot be read.
    std::optional<double> Step(const std::string& path, double position, int frames);

    void Close();

  private:
    bool OpenFile(const std::string& path);

    std::string path_;
    AVFormatContext* format_ = nullptr;
    int stream_ = -1;
    // The frame starts (stream clock, sorted) of the stretch the last answered query read, kept
    // to answer the next steps within it without reading again.
    struct Stretch {
        std::vector<double> times;
        bool fromTop = false;  // it begins with the file's first frame
        bool toEnd = false;    // it ends with the file's last frame
    };
    Stretch read_;
};

}  // namespace zx::media
