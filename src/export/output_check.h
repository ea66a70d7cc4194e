#pragma once
// Checking what an export wrote before it is reported: the file can be read as media, lasts as
// long as planned and carries the streams the plan promised. The facts are read in process
// with libavformat; the comparison is a pure function so that it can be tested on fixed values.
//
// Any thread; no state is kept.
#include <string>

namespace zx::exporting {

// What one output must hold.
struct OutputPromise {
    bool check = true;         // false: only its existence is checked (the chapter list)
    double duration = 0.0;     // planned length in seconds
    double tolerance = 0.0;    // how far the length may fall short (a frame or two)
    bool exactLength = false;  // re-encoded: the length may not exceed the plan either
    bool video = false;
    bool audio = false;
};

// What an output holds, as read back from the file.
struct OutputFacts {
    bool readable = false;
    double duration = 0.0;  // the longest stream, seconds; 0 when unknown
    bool video = false;     // a video stream with at least one packet (cover art not counted)
    bool audio = false;
};

// Opens `path` (a regular file only) and reads its streams and duration; readable is false
// when the file is missing, no media, cannot be opened within a few seconds, or holds a
// picture or sound stream whose decoder cannot be opened with what the file says of it.
OutputFacts ReadOutputFacts(const std::string& path);

// Why the facts break the promise, as a Korean text table key (e.g. "출력 파일에 오디오가
// 없습니다"), or "" when they keep it. `detail` receives the lengths for a length problem.
std::string OutputProblem(const OutputPromise& promise, const OutputFacts& facts,
                          std::string& detail);

// The tolerance of an output that joins `segments` pieces of a source at `fps` frames per
// second (0: audio only): two frames and an audio frame per piece.
double LengthTolerance(double fps, std::size_t segments);

}  // namespace zx::exporting
