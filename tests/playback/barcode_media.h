#pragma once
// Small barcode videos for the playback tests: the top third of every frame is a row of 16
// black or white blocks, bit b of the frame number in block b, read back from a rendered
// B, G, R, X picture of any size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zx::playback::test {

struct BarcodeSpec {
    std::string codec = "h264";  // h264 or h265, both with B-frames
    int fps = 24;
    double seconds = 2.0;
    int keyint = 12;
    bool audio = false;
    int width = 160;
    int height = 90;
    int first = 0;  // the number in the first frame
    // A setpts expression that moves the frames to other times (a variable frame rate); the
    // numbers still count the frames in order.
    std::string retime;
    bool openGop = false;  // H.264 keyframes after the first are recovery points, no IDR pictures
};

inline bool MakeBarcodeVideo(const std::string& path, const BarcodeSpec& s = {}) {
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    std::vector<std::string> a{
        "-f", "lavfi", "-i",
        "testsrc2=s=" + size + ":r=" + std::to_string(s.fps) + ":d=" + std::to_string(s.seconds) +
            ",format=yuv420p,geq=lum='if(lt(Y,H/3),255*mod(floor((N+" + std::to_string(s.first) +
            ")/pow(2,floor(X*16/W))),2),"
            "lum(X,Y))':cb='if(lt(Y,H/3),128,cb(X,Y))':cr='if(lt(Y,H/3),128,cr(X,Y))'" +
            (s.retime.empty() ? std::string() : ",setpts='" + s.retime + "'")};
    if (!s.retime.empty()) a.insert(a.end(), {"-fps_mode", "passthrough"});
    if (s.audio) {
        a.insert(a.end(), {"-f", "lavfi", "-i", "sine=f=440:d=" + std::to_string(s.seconds)});
    }
    const std::string k = std::to_string(s.keyint);
    if (s.codec == "h265") {
        a.insert(a.end(),
                 {"-c:v", "libx265", "-x265-params",
                  "keyint=" + k + ":min-keyint=" + k + ":scenecut=0:bframes=3:log-level=error"});
    } else {
        a.insert(a.end(), {"-c:v", "libx264", "-bf", "3", "-x264-params",
                           "keyint=" + k + ":min-keyint=" + k + ":scenecut=0" +
                               (s.openGop ? ":open-gop=1" : "")});
    }
    if (s.audio) a.insert(a.end(), {"-c:a", "aac", "-shortest"});
    a.push_back(path);
    return zx::test::Ffmpeg(a);
}

// The frame number in a picture, or -1 when a block is neither clearly black nor white.
inline int ReadBarcode(const uint8_t* pixels, int width, int height, int stride) {
    if (!pixels || width < 32 || height < 6) return -1;
    int v = 0;
    const uint8_t* row = pixels + static_cast<size_t>(height / 6) * stride;
    for (int b = 0; b < 16; ++b) {
        const uint8_t* px = row + static_cast<size_t>((2 * b + 1) * width / 32) * 4;
        const int level = (px[0] + px[1] + px[2]) / 3;
        if (level > 160) {
            v |= 1 << b;
        } else if (level > 96) {
            return -1;
        }
    }
    return v;
}

// The frame a cut from `t` seconds starts with in a file whose frames start at n / fps: the
// first one starting at or after t less 5 ms (the epsilon keeps a time computed as n / fps on
// frame n).
inline int FrameAt(double t, int fps) {
    return std::max(0, static_cast<int>(std::ceil((t - 0.005) * fps - 1e-6)));
}

}  // namespace zx::playback::test
