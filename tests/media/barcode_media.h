#pragma once
// Small media whose every frame carries its number, and independent lists of what the file
// holds (ffprobe's frame times and keyframe flags), for the frame extraction tests.
// The top third of each picture is a row of 16 black or white blocks: bit b of the frame number
// in block b. The blocks survive encoding and any sensible scaling, so a decoded picture tells
// exactly which frame it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/frame_image.h"
#include "support/test_support.h"

namespace zx::media::testing {

struct BarcodeSpec {
    int width = 160;
    int height = 90;
    int fps = 25;
    std::string rate;  // a rate as ffmpeg writes it ("30000/1001"), in place of fps when set
    double seconds = 3.0;
    int keyint = 20;                 // frames between keyframes
    std::vector<std::string> extra;  // more output arguments (e.g. "-force_key_frames")
};

inline bool MakeBarcodeVideo(const std::string& path, const BarcodeSpec& s = {}) {
    const std::string filter =
        "testsrc2=s=" + std::to_string(s.width) + "x" + std::to_string(s.height) +
        ":r=" + (s.rate.empty() ? std::to_string(s.fps) : s.rate) +
        ":d=" + std::to_string(s.seconds) +
        ",format=yuv420p,geq=lum='if(lt(Y,H/3),255*mod(floor(N/pow(2,floor(X*16/W))),2),"
        "lum(X,Y))':cb='if(lt(Y,H/3),128,cb(X,Y))':cr='if(lt(Y,H/3),128,cr(X,Y))'";
    const std::string k = std::to_string(s.keyint);
    std::vector<std::string> a{
        "-f",   "lavfi",   "-i",           filter,
        "-c:v", "libx264", "-preset",      "veryfast",
        "-bf",  "2",       "-x264-params", "keyint=" + k + ":min-keyint=" + k + ":scenecut=0"};
    a.insert(a.end(), s.extra.begin(), s.extra.end());
    a.push_back(path);
    return test::Ffmpeg(a);
}

// The frame number a BGRA picture carries.
inline int ReadBarcode(const FrameImage& f) {
    if (f.width <= 0 || f.height <= 0) return -1;
    const int y = f.height / 6;
    int v = 0;
    for (int b = 0; b < 16; ++b) {
        const int x = (2 * b + 1) * f.width / 32;
        const std::size_t at = (static_cast<std::size_t>(y) * f.width + x) * 4;
        if (f.pixels[at + 1] > 128) v |= 1 << b;  // green follows the brightness
    }
    return v;
}

struct ProbedFrame {
    double time = 0.0;
    bool key = false;
};

// Every frame of the first video stream in presentation order, as ffprobe decodes it.
inline std::vector<ProbedFrame> ProbeFrames(const std::string& path) {
    auto r = test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "frame=pts_time,key_frame", "-of", "csv=p=0", path});
    std::vector<ProbedFrame> frames;
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) nl = r.out.size();
        const std::string line = r.out.substr(at, nl - at);
        at = nl + 1;
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        // csv order follows ffprobe's field order: key_frame, then pts_time
        frames.push_back({std::atof(line.c_str() + comma + 1), line[0] == '1'});
    }
    return frames;
}

// The container's start (ffprobe's format start_time), which positions are counted from.
inline double ProbeStart(const std::string& path) {
    auto r = test::RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", path});
    return std::atof(r.out.c_str());
}

}  // namespace zx::media::testing
