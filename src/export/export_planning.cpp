/*
 * Turns an editor snapshot into a list of segments and derives from it, with the settings, whether
 * the segments can be joined as they are, the output names, a size estimate and the target folder.
 * The naming and folder code takes the first item as the model for the list, so item order
 * matters. OutputNames yields bare names, which still need a folder and a pass through
 * SafeOutputPath. That step combines a search for a free name with a test against a SourceSet,
 * which has to be built beforehand. No state is kept between calls, but answers about paths depend
 * on the disk at that moment.
 */
#include "export/export_planning.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/text_util.h"
#include "core/text_table.h"
#include "core/time_text.h"

// Sections: items and list kinds, fast-merge checks, names and summary, folders, unique and
// safe paths.

namespace zx::core {

// One positive dimension is enough to count as video, so an item of 0x1080 is not audio-only.
bool IsAudioOnly(const ExportItem& item) {
    return item.width <= 0 && item.height <= 0;
}

}  // namespace zx::core

namespace zx::exporting {

using app::AsciiLower;
using core::IsAudioOnly;
using core::Tr;

namespace {

// Duration and size stay those of the whole source; EstimateSizeMB needs both to work out the
// segment's share.
ExportItem ItemFor(const core::MediaItem& m, double s, double e) {
    ExportItem item;
    item.mediaId = m.id;
    item.path = m.path;
    item.ext = m.ext;
    item.start = s;
    item.end = e;
    item.duration = m.dur;
    item.sizeMB = m.sizeMB;
    item.width = m.w;
    item.height = m.h;
    item.fps = m.fps;
    return item;
}

// The result points into doc.media, so it is valid only while the snapshot lives and its list is
// unchanged. With duplicate ids the first entry wins.
const core::MediaItem* FindMedia(const core::EditorSnapshot& doc, std::int32_t id) {
    for (const core::MediaItem& m : doc.media)
        if (m.id == id) return &m;
    return nullptr;
}

// 23.976 and 23.98 differ by 0.004 and count as equal; 29.97 and 30 differ by 0.03 and do not.
bool FpsClose(float a, float b) {
    return std::fabs(a - b) <= 0.01f;
}

// Each distinct text once, in order of first appearance, joined by " · ".
std::string DistinctJoined(const std::vector<std::string>& texts) {
    std::vector<std::string> seen;
    std::string out;
    for (const std::string& t : texts) {
        bool dup = false;
        for (const std::string& s : seen) dup = dup || s == t;
        if (dup) continue;
        // Tests the list of seen texts rather than the output string, so that an empty first text
        // would still be followed by a separator.
        if (!seen.empty()) out += " · ";
        out += t;
        seen.push_back(t);
    }
    return out;
}

// The format must consume exactly one double. Longer results are cut to 63 characters, and the
// buffer is terminated either way.
std::string Printf(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

double SegmentLength(const ExportItem& item) {
    return item.end - item.start;
}

// A name typed by the user must stay inside the output folder.
std::string WithoutSeparators(std::string name) {
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// Convert mode, separate outputs of audio-only sources with "keep original" audio at speed 1:
// the audio is copied as it is, into a container of the source's own kind.
bool CopiesAudioIntoOwnContainer(const ExportSettings& settings) {
    // The sources' kind is not tested here, so callers have to pair this with IsAllAudio.
    return settings.mode == core::ExportMode::Convert &&
           settings.audioCodec == core::AudioCodec::Copy && !settings.merge &&
           std::fabs(settings.speed - 1.0) < 1e-9;
}

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutAtUtf8Boundary(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
    // would fall inside a character, so end moves back to that character's lead byte and the whole
    // character goes. With limit 4, "abc" plus a three-byte character becomes "abc".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// The room a base name leaves in a file name of 255 bytes for what follows it: a number such
// as "_100", a " (999)" or "_<ms tick>" of the unique-name search, a dot and an extension
// (of up to 16 bytes; the MP3 and chapter names need 3).
constexpr std::size_t kNameMax = 255;
// The sum is 46, which leaves 209 bytes for the base. The 21 covers an underscore and the 20
// digits of the largest 64-bit number.
constexpr std::size_t kSuffixRoom = 8 + 21 + 1 + 16;

// The list must not be empty, because the first item is read; OutputNames returns before this call
// when it is.
std::string NameBase(const ExportSettings& settings, const std::vector<ExportItem>& items) {
    std::string base = settings.keepSourceName || settings.outputName.empty()
                           ? app::PathStem(items.front().path) + "_cut"
                           : WithoutSeparators(settings.outputName);
    // A long source name or a long chosen name is shortened here, so that no output's name
    // fails at the end of the work.
    return CutAtUtf8Boundary(std::move(base), kNameMax - kSuffixRoom);
}

bool Exists(const std::string& path) {
    // lstat looks at the link itself. With stat a dangling link would seem to be a free name, and
    // writing to it could create the file it points to.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The steady clock has no calendar meaning; the value only serves to make a name distinct.
unsigned long long TickMs() {
    return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
}

// The path with symbolic links, "." and ".." resolved as far as it exists: the whole path when
// it exists, else its folder and the last component as written, else a lexical normal form.
std::string CanonicalPath(const std::string& path) {
    // Without this return an empty path would resolve to the current folder.
    if (path.empty()) return path;
    // realpath allocates the buffer when given a null one, so the text is copied and the buffer
    // freed on both successful routes.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    auto slash = app::LastSeparator(path);
    // An output usually does not exist yet, so only its folder can be resolved. If /link points to
    // /data, "/link/out.mp4" becomes "/data/out.mp4". A slash at index 0 means the root, for which
    // the substring would be empty.
    std::string folder = slash ? (*slash == 0 ? std::string("/") : path.substr(0, *slash)) : ".";
    std::string name = slash ? path.substr(*slash + 1) : path;
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        std::string out = JoinPath(real, name);
        std::free(real);
        return out;
    }
    // absolute() can throw, for instance when the current folder cannot be read; the path as given
    // is then the best form left.
    try {
        return std::filesystem::absolute(path).lexically_normal().string();
    } catch (const std::exception&) {
        return path;
    }
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    for (const std::string& s : list)
        if (s == text) return true;
    return false;
}

}  // namespace

// --- Items and list kinds ---

bool IsMixed(const std::vector<ExportItem>& items) {
    bool audio = false, video = false;
    // The conditional picks which of the two flags is set to true.
    for (const ExportItem& item : items) (IsAudioOnly(item) ? audio : video) = true;
    return audio && video;
}

bool IsAllAudio(const std::vector<ExportItem>& items) {
    // Returning false for an empty list is what lets OutputExtension read the first item after
    // this test has passed.
    if (items.empty()) return false;
    for (const ExportItem& item : items)
        if (!IsAudioOnly(item)) return false;
    return true;
}

std::vector<ExportItem> BuildTimelineItems(const core::EditorSnapshot& doc) {
    std::vector<ExportItem> items;
    for (const core::Clip& clip : doc.clips) {
        const core::MediaItem* m = FindMedia(doc, clip.videoId);
        // Written as a negated "less than" so that a NaN bound is rejected too, not only an empty
        // or reversed clip.
        if (!m || m->path.empty() || !(clip.s < clip.e)) continue;
        items.push_back(ItemFor(*m, clip.s, clip.e));
    }
    return items;
}

std::vector<ExportItem> BuildRangeItems(const core::EditorSnapshot& doc) {
    std::vector<ExportItem> items;
    const core::MediaItem* m = FindMedia(doc, doc.activeId);
    if (!m || m->path.empty()) return items;
    auto it = doc.ranges.find(m->id);
    if (it == doc.ranges.end()) return items;
    for (const core::Range& r : it->second)
        if (r.s < r.e) items.push_back(ItemFor(*m, r.s, r.e));
    return items;
}

// --- Fast-merge checks ---

bool FastMergeCompatible(const std::vector<ExportItem>& items) {
    if (items.size() <= 1) return true;
    const ExportItem& first = items.front();
    // Comparing with the first item is enough for extension and size. Frame rates are also
    // compared with the first only, so two later items may lie up to 0.02 apart.
    const std::string ext = AsciiLower(first.ext);
    for (const ExportItem& item : items) {
        if (AsciiLower(item.ext) != ext || item.width != first.width ||
            item.height != first.height || !FpsClose(item.fps, first.fps))
            return false;
    }
    return true;
}

std::string FastMergeBlocker(const std::vector<ExportItem>& items) {
    if (items.size() <= 1) return "";
    // Comes first because an audio item has no frame size and would otherwise be reported as a
    // format or resolution difference. The tests in this function have to match those of
    // FastMergeCompatible, so that a message appears exactly when that one returns false.
    if (IsMixed(items)) return std::string(Tr("영상과 오디오 파일이 섞여 있습니다"));
    const ExportItem& first = items.front();
    bool extDiffers = false, sizeDiffers = false, fpsDiffers = false;
    for (const ExportItem& item : items) {
        // All differences are gathered, but only one is reported, in the order format, size, frame
        // rate.
        extDiffers = extDiffers || AsciiLower(item.ext) != AsciiLower(first.ext);
        sizeDiffers = sizeDiffers || item.width != first.width || item.height != first.height;
        fpsDiffers = fpsDiffers || !FpsClose(item.fps, first.fps);
    }
    std::vector<std::string> texts;
    if (extDiffers) {
        for (const ExportItem& item : items) texts.push_back(item.ext.empty() ? "?" : item.ext);
        return std::string(Tr("파일 형식이 다릅니다 (")) + DistinctJoined(texts) + ")";
    }
    if (sizeDiffers) {
        for (const ExportItem& item : items)
            texts.push_back(std::to_string(item.width) + "x" + std::to_string(item.height));
        return std::string(Tr("해상도가 다릅니다 (")) + DistinctJoined(texts) + ")";
    }
    if (fpsDiffers) {
        // Distinct rates, not distinct texts: 29.97 and 30 both print as "30 fps" and are
        // both listed, so the message still shows that two rates differ.
        std::vector<float> rates;
        std::string list;
        for (const ExportItem& item : items) {
            if (std::find(rates.begin(), rates.end(), item.fps) != rates.end()) continue;
            if (!rates.empty()) list += " · ";
            list += Printf("%.3g fps", item.fps);
            rates.push_back(item.fps);
        }
        return std::string(Tr("프레임레이트가 다릅니다 (")) + list + ")";
    }
    return "";
}

// --- Names and summary ---

std::string OutputExtension(const ExportSettings& settings, const std::vector<ExportItem>& items) {
    if (settings.mode == core::ExportMode::Convert) {
        if (!IsAllAudio(items)) return "mp4";
        if (settings.audioCodec == core::AudioCodec::MP3) return "mp3";
        // Reached only for a non-empty, audio-only list. A merge, a changed speed or a first item
        // without an extension falls through to m4a.
        if (CopiesAudioIntoOwnContainer(settings) && !items.front().ext.empty())
            return AsciiLower(items.front().ext);
        return "m4a";
    }
    if (items.empty() || items.front().ext.empty()) return "mp4";
    return AsciiLower(items.front().ext);
}

std::vector<std::string> OutputNames(const ExportSettings& settings,
                                     const std::vector<ExportItem>& items) {
    std::vector<std::string> names;
    if (items.empty()) return names;
    const std::string base = NameBase(settings, items);
    const std::string ext = OutputExtension(settings, items);
    // ExportSummary counts outputs by the same condition; change both together.
    if (settings.merge || items.size() == 1) {
        names.push_back(base + "." + ext);
        return names;
    }
    // Copied streams only fit their own kind of container: fast mode, and audio copied from
    // audio-only sources, keep each item's extension (a copied MP3 cannot go into .flac).
    const bool ownExtension = settings.mode == core::ExportMode::Fast ||
                              (IsAllAudio(items) && CopiesAudioIntoOwnContainer(settings));
    for (std::size_t i = 0; i < items.size(); ++i) {
        char number[32];
        // Two digits are a minimum, not a limit: item 7 gives "_07" and item 100 gives "_100".
        std::snprintf(number, sizeof number, "_%02zu", i + 1);
        std::string itemExt = ownExtension ? AsciiLower(items[i].ext) : ext;
        // An item without an extension takes the shared one, so that no name ends in a bare dot.
        if (itemExt.empty()) itemExt = ext;
        names.push_back(base + number + "." + itemExt);
    }
    return names;
}

double TotalOutputSeconds(const ExportSettings& settings, const std::vector<ExportItem>& items) {
    double total = 0;
    for (const ExportItem& item : items) total += SegmentLength(item);
    // Two 30-second segments at speed 2 give 30 seconds in convert mode and 60 in fast mode, where
    // speed is ignored. The test also prevents a division by zero.
    if (settings.mode == core::ExportMode::Convert && settings.speed > 0) total /= settings.speed;
    return total;
}

double EstimateSizeMB(const ExportSettings& settings, const std::vector<ExportItem>& items) {
    double size = 0, length = 0;
    for (const ExportItem& item : items) {
        length += SegmentLength(item);
        // Takes the share of the source that is used: 10 seconds of a 100-second, 50 MB source
        // count as 5 MB. A source of unknown duration adds nothing to the size, though its segment
        // still counts towards the length.
        if (item.duration > 0) size += SegmentLength(item) / item.duration * item.sizeMB;
    }
    if (settings.mode == core::ExportMode::Convert) {
        if (IsAllAudio(items)) {
            // Audio-only conversion ignores the source sizes and goes by output length: 100
            // seconds at speed 2 give 50 * 0.024 = 1.2 MB.
            size = (settings.speed > 0 ? length / settings.speed : length) * 0.024;
        } else {
            // The factors multiply. With a quality factor of 1.0, 100 MB at 720p becomes 50 MB,
            // and at speed 2 it becomes 25 MB.
            size *= core::QualitySizeFactor(settings.quality) *
                    core::ResolutionSizeFactor(settings.resolution);
            if (settings.speed > 0) size /= settings.speed;
        }
    }
    // Applies in both modes, after the other factors: 50 MB becomes 46 MB.
    if (settings.removeAudio) size *= 0.92;
    return size;
}

std::string ExportSummary(const ExportSettings& settings, const std::vector<ExportItem>& items) {
    const double size = EstimateSizeMB(settings, items);
    // The unit changes at 1024 MB, so 1536 MB reads "1.50 GB".
    const std::string sizeText =
        size >= 1024 ? Printf("%.2f GB", size / 1024) : Printf("%.0f MB", size);
    const std::size_t outputs = settings.merge || items.size() == 1 ? 1 : items.size();
    std::string out(Tr("구간 "));
    out += std::to_string(items.size());
    out += Tr("개 · 총 ");
    out += core::FormatTime(TotalOutputSeconds(settings, items));
    out += Tr(" · 예상 크기 ");
    out += sizeText;
    out += Tr(" · 출력 ");
    out += std::to_string(outputs);
    out += Tr("개 (");
    out += OutputExtension(settings, items);
    out += ")";
    return out;
}

// --- Folders ---

std::string ResolveOutputFolder(const ExportSettings& settings,
                                const std::vector<ExportItem>& items,
                                const std::function<std::string()>& defaultFolder) {
    std::string folder = settings.outputDir;
    // With an empty item list there is no source folder, so the choice falls to outputDir and then
    // to the default.
    if (settings.saveToSourceFolder && !items.empty()) {
        // The folder of the absolute path: a bare file name lies in the current folder.
        std::string path = items.front().path;
        if (!path.empty() && path[0] != '/') {
            char cwd[4096];
            // If the current folder cannot be read, the path becomes empty, has no separator and
            // so ends in the default-folder branch below.
            path = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : std::string();
        }
        auto slash = app::LastSeparator(path);
        if (slash) {
            folder = *slash == 0 ? std::string("/") : path.substr(0, *slash);
        } else {
            app::Log(app::kLogWarn, "원본 폴더를 알 수 없음 — 기본 내보내기 폴더 사용: %s",
                     items.front().path.c_str());
            // Calling an empty std::function would throw, hence the test; the folder then stays
            // empty.
            folder = defaultFolder ? defaultFolder() : std::string();
        }
    } else if (folder.empty() && defaultFolder) {
        folder = defaultFolder();
    }
    return folder;
}

std::string PrepareOutputFolder(const ExportSettings& settings,
                                const std::vector<ExportItem>& items,
                                const std::function<std::string()>& defaultFolder) {
    std::string folder = ResolveOutputFolder(settings, items, defaultFolder);
    // An empty folder is returned as it is; JoinPath then yields the bare name, which is relative
    // to the current folder.
    if (!folder.empty()) app::MakeFolders(folder, 0777);
    return folder;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // An empty folder gets no slash, since "/" + name would move the file to the root.
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// --- Unique and safe paths ---

StemSuffix SplitExtension(std::string_view path) {
    auto slash = app::LastSeparator(path);
    std::size_t nameStart = slash ? *slash + 1 : 0;
    std::size_t dot = path.rfind('.');
    // A dot at or before the name's first character starts no suffix. In "/a.b/clip" the last dot
    // is at 2 and the name starts at 5, so the suffix is empty; ".hidden" stays whole too, and
    // "a.tar.gz" splits into "a.tar" and ".gz".
    if (dot == std::string_view::npos || dot <= nameStart) return {std::string(path), ""};
    return {std::string(path.substr(0, dot)), std::string(path.substr(dot))};
}

// Nothing is created or reserved here, so two calls made before the first file is written return
// the same name.
std::string UniquePath(const std::string& path) {
    if (!Exists(path)) return path;
    const StemSuffix parts = SplitExtension(path);
    for (int n = 2; n <= 999; ++n) {
        std::string candidate = parts.stem + " (" + std::to_string(n) + ")" + parts.suffix;
        if (!Exists(candidate)) return candidate;
    }
    // The tick is read once, so the attempts below use 100 consecutive, distinct numbers.
    const unsigned long long tick = TickMs();
    for (unsigned long long j = 0; j < 100; ++j) {
        std::string candidate = parts.stem + "_" + std::to_string(tick + j) + parts.suffix;
        if (!Exists(candidate)) return candidate;
    }
    return parts.stem + "_out" + parts.suffix;
}

SourceSet MakeSourceSet(const std::vector<std::string>& sourcePaths) {
    SourceSet set;
    std::vector<std::string> seen;
    for (const std::string& path : sourcePaths) {
        if (Contains(seen, path)) continue;
        seen.push_back(path);
        // Two sources may differ only in letter case and still be two files (or reach two
        // folders) here: their spellings collapse into one lower-cased entry, so the
        // canonical forms and identities are collected for every path on their own.
        struct stat st;
        // stat follows links, unlike Exists, so the identity is that of the file whose content
        // must be kept. A source that cannot be examined is still covered by its two path forms.
        if (::stat(path.c_str(), &st) == 0) {
            const SourceSet::Identity id{static_cast<std::uint64_t>(st.st_dev),
                                         static_cast<std::uint64_t>(st.st_ino)};
            bool known = false;
            for (const SourceSet::Identity& other : set.identities)
                known = known || (other.device == id.device && other.inode == id.inode);
            if (!known) set.identities.push_back(id);
        }
        std::string lower = AsciiLower(path);
        if (!Contains(set.lowerPaths, lower)) set.lowerPaths.push_back(std::move(lower));
        // Lower-casing comes after resolving, because the lookup on disk needs the original
        // spelling.
        std::string canonical = AsciiLower(CanonicalPath(path));
        if (!Contains(set.lowerCanonicalPaths, canonical))
            set.lowerCanonicalPaths.push_back(std::move(canonical));
    }
    return set;
}

SourceSet MakeSourceSet(const std::vector<ExportItem>& items) {
    std::vector<std::string> paths;
    paths.reserve(items.size());
    for (const ExportItem& item : items) paths.push_back(item.path);
    return MakeSourceSet(paths);
}

bool IsSourcePath(const SourceSet& sources, const std::string& path) {
    // The plain text comparison comes first because it needs no disk access. Ignoring case may
    // treat two distinct files as one, which costs only a rename.
    if (Contains(sources.lowerPaths, AsciiLower(path))) return true;
    if (Contains(sources.lowerCanonicalPaths, AsciiLower(CanonicalPath(path)))) return true;
    struct stat st;
    // Catches names that no spelling reveals, such as a hard link in another folder.
    if (::stat(path.c_str(), &st) == 0) {
        for (const SourceSet::Identity& id : sources.identities)
            if (id.device == static_cast<std::uint64_t>(st.st_dev) &&
                id.inode == static_cast<std::uint64_t>(st.st_ino))
                return true;
    }
    return false;
}

std::string SafeOutputPath(const SourceSet& sources, const std::string& path) {
    // A free name can still match a source: with source "/v/Clip.mp4", a free "/v/clip.mp4" equals
    // it in lower case and becomes "/v/clip_out.mp4".
    std::string p = UniquePath(path);
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!IsSourcePath(sources, p)) return p;
        // Splits the current candidate, not the original path, so each round adds another "_out"
        // and no candidate is tried twice.
        const StemSuffix parts = SplitExtension(p);
        p = UniquePath(parts.stem + "_out" + parts.suffix);
    }
    // The loop tests before it renames, so the result of the fiftieth rename is tested only here.
    if (!IsSourcePath(sources, p)) return p;
    app::Log(app::kLogError, "ExportEngine: 원본과 겹치지 않는 출력 경로를 찾지 못함: %s",
             path.c_str());
    return "";
}

}  // namespace zx::exporting
