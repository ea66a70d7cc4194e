#pragma once
// Planning an export before any tool runs: the segments to export, whether fast mode can join
// them, where the outputs go, what they are called and roughly how big they get.
//
// Pure functions of the editor model, the item list and ExportSettings, safe on any thread.
// The only file-system access is in the path operations at the end (existence and identity
// tests, and the one-level folder creation of PrepareOutputFolder).
// Paths are UTF-8 byte strings; '/' is the only separator.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor_state.h"
#include "export/export_settings.h"

namespace zx::core {

// One segment to export, cut from one source.
struct ExportItem {
    std::int32_t mediaId = 0;
    std::string path;       // the source file
    std::string ext;        // the library's extension (no dot, case as stored)
    double start = 0.0;     // segment start on the source, seconds
    double end = 0.0;       // segment end on the source, seconds
    double duration = 0.0;  // the whole source's duration
    double sizeMB = 0.0;    // the whole source file's size
    std::int32_t width = 0;
    std::int32_t height = 0;
    float fps = 0.0f;
};

// No video: width ≤ 0 and height ≤ 0.
bool IsAudioOnly(const ExportItem& item);

}  // namespace zx::core

namespace zx::exporting {

using core::ExportItem;
using core::ExportSettings;

// At least one audio-only item and at least one with video.
bool IsMixed(const std::vector<ExportItem>& items);
// Non-empty and every item audio-only.
bool IsAllAudio(const std::vector<ExportItem>& items);

// Pass EditorState::doc. The timeline's clips in order; clips whose media is unknown or has no
// path, and clips with s ≥ e, are skipped.
std::vector<ExportItem> BuildTimelineItems(const core::EditorSnapshot& doc);
// The ranges of the active media in stored order (those with s < e); empty when there is no
// active media, it has no ranges or no path.
std::vector<ExportItem> BuildRangeItems(const core::EditorSnapshot& doc);

// Whether fast mode can join the items without re-encoding (same extension ignoring ASCII
// case, same size, frame rates within 0.01).
bool FastMergeCompatible(const std::vector<ExportItem>& items);
// Why fast mode cannot join the items (lead-in through Tr), or "".
std::string FastMergeBlocker(const std::vector<ExportItem>& items);

// Lower-case extension of the output(s), without the dot.
std::string OutputExtension(const ExportSettings& settings, const std::vector<ExportItem>& items);
// Output file names (no folder): one when merging or for a single item, else one per item,
// numbered _01, _02, …. A base name longer than 209 bytes is cut at a UTF-8 boundary, so that
// every name the job derives from it (numbered, made unique, .mp3, .txt) fits in 255 bytes.
// Separate names take each item's own extension where its streams are copied as they are: in fast
// mode, and for audio-only items whose audio is kept at speed 1.
std::vector<std::string> OutputNames(const ExportSettings& settings,
                                     const std::vector<ExportItem>& items);
// The one-line summary of the setup dialog (pieces through Tr).
std::string ExportSummary(const ExportSettings& settings, const std::vector<ExportItem>& items);
// The size estimate in megabytes on which the summary is based.
double EstimateSizeMB(const ExportSettings& settings, const std::vector<ExportItem>& items);
// Total output duration in seconds (divided by the speed in convert mode).
double TotalOutputSeconds(const ExportSettings& settings, const std::vector<ExportItem>& items);

// The folder the outputs go to: the first source's folder with saveToSourceFolder, else
// outputDir, else defaultFolder() (called only then). The first source's folder is its
// absolute path (a relative one is taken from the current folder) cut before the last '/';
// when it has none (an empty path), defaultFolder() with a Warn line.
std::string ResolveOutputFolder(const ExportSettings& settings,
                                const std::vector<ExportItem>& items,
                                const std::function<std::string()>& defaultFolder);
// ResolveOutputFolder, then creates that folder and its missing parents. A failure to create it is
// not reported here: the job reports what then fails.
std::string PrepareOutputFolder(const ExportSettings& settings,
                                const std::vector<ExportItem>& items,
                                const std::function<std::string()>& defaultFolder);

// folder + "/" + name, without doubling a '/' the folder already ends with.
std::string JoinPath(std::string_view folder, std::string_view name);

// Split of a path for renaming: stem is everything before the last '.' of the file name,
// suffix the rest ("" when the file name has no dot after its first character).
struct StemSuffix {
    std::string stem;
    std::string suffix;
};
StemSuffix SplitExtension(std::string_view path);

// A path that names no existing entry (a file, folder or any link, dangling or not): p itself,
// else stem + " (n)" + suffix for n = 2 … 999, else stem + "_<ms tick + j>" + suffix, and as a
// last resort stem + "_out" + suffix untested.
std::string UniquePath(const std::string& path);

// The distinct sources of a job, in the three forms an output is checked against: the
// lower-cased path as given, the lower-cased canonical path, and the file identity
// (device, inode) of each source that exists.
struct SourceSet {
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    std::vector<std::string> lowerPaths;
    std::vector<std::string> lowerCanonicalPaths;
    std::vector<Identity> identities;
};
// Builds the set from the sources' paths as the items carry them (not lower-cased; duplicates
// are fine).
SourceSet MakeSourceSet(const std::vector<std::string>& sourcePaths);
SourceSet MakeSourceSet(const std::vector<ExportItem>& items);

// Whether writing `path` could touch a source: the same lower-cased spelling, the same
// canonical location (symbolic links, "." and ".." resolved in the existing part of the path),
// or the same existing file (a hard link included).
bool IsSourcePath(const SourceSet& sources, const std::string& path);

// A path that names no existing entry and no source: UniquePath(p), renamed to stem + "_out"
// + suffix (and made unique again) while it is a source, at most 50 times. Returns "" (and
// logs) in the unreachable case that every candidate was a source: no command may then write.
std::string SafeOutputPath(const SourceSet& sources, const std::string& path);

}  // namespace zx::exporting
