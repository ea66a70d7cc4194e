#pragma once
// MediaImporter: turns file paths into library media and keeps three things in step: the
// editor's media list, the media sources the widgets draw from (one FileMediaSource per entry
// with a file) and the thumbnail service's registrations. Paths come from the open dialog, from
// drops on the window and from the command line, all through ImportPaths.
//
// Only regular files (and folders, which then fail their probe) are imported: a FIFO, a device
// or a socket named like a video would block whoever opens it, so it is refused as a file that
// cannot be opened.
//
// Threads: UI thread only. The editor, the source map and the service are not owned and must
// outlive the importer; the service may be null (sources then show placeholders only), and so
// may the keyframe scanner, which is told when an id leaves the library.
#include <map>
#include <string>
#include <vector>

#include "media/i_media_source.h"

namespace zx::core {
class EditorState;
}

namespace zx::media {

class FileMediaSource;
class KeyframeScanner;
class ThumbnailService;

class MediaImporter {
  public:
    MediaImporter(core::EditorState* editor, MediaSourceMap* sources, ThumbnailService* service,
                  KeyframeScanner* keyframes = nullptr);

    // Imports the paths in order; returns the ids of the media that were added. Each path that
    // is not taken posts one status message ("지원하지 않는 파일: " or "파일을 열 수 없습니다: "
    // with the file name; the editor posts its own for a file already in the library) and the
    // others go on.
    std::vector<int> ImportPaths(const std::vector<std::string>& paths);

    // After a probe result: the source takes the editor's current entry.
    void RefreshSource(int mediaId);
    // After any change of the media list that did not come from ImportPaths (undo, redo, a
    // project opened, media removed): drops sources and thumbnail work of ids the editor no
    // longer has or whose path changed, and attaches entries with a path but no source.
    void Resync();
    // The medium left the library: drop its source and its thumbnail work.
    void Forget(int mediaId);

    // Whether the lower-cased extension (without the dot) is a supported video or sound one.
    static bool IsSupportedExtension(const std::string& lowerExt);

  private:
    void Attach(const core::MediaItem& item);

    core::EditorState* editor_;
    MediaSourceMap* sources_;
    ThumbnailService* service_;
    KeyframeScanner* keyframes_;
    std::map<int, FileMediaSource*> made_;  // the sources this importer made (not owned)
};

}  // namespace zx::media
