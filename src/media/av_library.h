#pragma once
// The FFmpeg libraries (libavformat, libavcodec, libavutil, libswscale) are opened on first
// use instead of at program start. With their codec libraries they are some sixty shared
// objects whose loading and initialisation came before main in every run, although the window
// needs them only once media arrive and `zolvex-cut keyframes` reads MP4 and Matroska indexes
// without them.
//
// av_library.cpp defines each libav function this program calls, with the signature of the
// FFmpeg headers (a mismatch does not compile); the first call opens the four libraries of the
// major versions the program was built against and every call goes on to the library's own
// function. A new libav call needs its line there (the link says so). When the libraries
// cannot be opened (logged once as an error) the calls fail the way libav reports failure: the
// int functions return AVERROR(ENOSYS), allocations and look-ups null, the others nothing; the
// in-process readers then fail and the callers take their ffprobe and ffmpeg ways.
//
// Threads: any; the libraries are opened once, under a lock.
namespace zx::media {

// Opens the libraries if needed; false when they are not there.
bool AvLibrariesAvailable();

}  // namespace zx::media
