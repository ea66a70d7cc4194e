#pragma once
// libmpv is opened on first use instead of at program start: it brings some two hundred
// shared libraries (decoders, audio outputs, GPU and scripting layers), whose loading took
// about 100 ms of every start although a window without a playing file needs none of them.
//
// mpv_library.cpp defines each libmpv function this program calls, with the signature of
// <mpv/client.h> and <mpv/render.h>; the first call opens libmpv.so.<client API major> and
// every call goes on to the library's own function. When the library cannot be opened (logged
// once as an error) the calls fail the way libmpv reports failure: mpv_create returns null,
// the int functions MPV_ERROR_UNINITIALIZED, the others nothing; the playback graph then
// reports that it has no core, and the preview falls back to pictures.
//
// Threads: any; the library is opened once, under a lock.
namespace zx::playback {

// Opens libmpv if needed; false when it is not there.
bool MpvLibraryAvailable();

}  // namespace zx::playback
