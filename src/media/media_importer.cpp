/*
 * Checks given paths by extension and file type, adds the accepted ones to the editor, and gives
 * each new entry a source and a thumbnail registration. ImportPaths and Resync both attach entries
 * through Attach, and Forget is the one place that undoes it. The source map owns the sources,
 * while made_ keeps plain pointers to them by media id, so the two have to change together. Resync
 * compares both maps with the editor's list, first dropping stale ids and then attaching what
 * lacks a source.
 */
#include "media/media_importer.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "app/base/log.h"
#include "core/editor_state.h"
#include "core/text_table.h"
#include "media/file_media_source.h"
#include "media/keyframe_scanner.h"
#include "media/thumbnail_service.h"

namespace zx::media {
namespace {

// MPEG transport streams as broadcast recorders and camcorders write them (.ts, .mts, .m2ts)
// are video too: the player, the analysis and the export engine all read them.
constexpr std::array<const char*, 9> kVideoExtensions = {"mp4", "mov", "mkv", "avi", "webm",
                                                         "m4v", "ts",  "mts", "m2ts"};
constexpr std::array<const char*, 8> kAudioExtensions = {"m4a",  "mp3", "wav",  "aac",
                                                         "flac", "ogg", "opus", "wma"};

// Normalises by text alone, so "/a/b/../c.mp4" becomes "/a/c.mp4" without resolving symbolic
// links. When no absolute form can be made, the path comes back as given.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec || p.empty()) return path;
    return p.lexically_normal().string();
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects a bare file name, since a dot in a folder name would otherwise count. "clip.final.MP4"
// gives "MP4"; "clip" and "clip." both give an empty string, which matches no supported extension.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 characters pass through intact.
std::string AsciiLower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string AsciiUpper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

MediaImporter::MediaImporter(core::EditorState* editor, MediaSourceMap* sources,
                             ThumbnailService* service, KeyframeScanner* keyframes)
    : editor_(editor), sources_(sources), service_(service), keyframes_(keyframes) {}

bool MediaImporter::IsSupportedExtension(const std::string& lowerExt) {
    auto in = [&](const auto& list) {
        // Compares text, not pointers, because lowerExt is a std::string. Case matters: "MP4" does
        // not match.
        return std::any_of(list.begin(), list.end(), [&](const char* e) { return lowerExt == e; });
    };
    return in(kVideoExtensions) || in(kAudioExtensions);
}

std::vector<int> MediaImporter::ImportPaths(const std::vector<std::string>& paths) {
    std::vector<int> added;
    if (!editor_) return added;
    for (const std::string& given : paths) {
        const std::string path = AbsolutePath(given);
        const std::string name = NameOf(path);
        const std::string ext = ExtensionOf(name);
        if (!IsSupportedExtension(AsciiLower(ext))) {
            editor_->SetStatus(std::string(core::Tr("지원하지 않는 파일: ")) + name);
            continue;
        }
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
            editor_->SetStatus(std::string(core::Tr("파일을 열 수 없습니다: ")) + name);
            // st starts zeroed, so a path that stat could not find matches none of these types and
            // gets the status message without the log line.
            if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ||
                S_ISSOCK(st.st_mode)) {
                app::Log(app::kLogWarn, "가져오기 거부 — 일반 파일이 아님: %s", path.c_str());
            }
            continue;
        }
        core::ImportRequest request;
        request.path = path;
        request.name = name;
        request.ext = AsciiUpper(ext);
        // Bytes to units of 1048576, so 5242880 bytes give 5.0; a folder counts as 0.
        request.sizeMB = S_ISREG(st.st_mode) ? static_cast<double>(st.st_size) / 1048576.0 : 0.0;
        const int id = editor_->AddMedia(request);
        // A negative id means no entry was added, so nothing is attached or returned for this
        // path.
        if (id < 0) continue;
        added.push_back(id);
        if (const core::MediaItem* item = editor_->FindMedia(id)) Attach(*item);
        app::Log(app::kLogInfo, "가져오기 시작 (id=%d): %s", id, path.c_str());
    }
    return added;
}

void MediaImporter::Attach(const core::MediaItem& item) {
    auto source = std::make_unique<FileMediaSource>(item, service_);
    // Taken before the move below, which leaves the local pointer empty.
    made_[item.id] = source.get();
    if (sources_) (*sources_)[item.id] = std::move(source);
    if (service_) service_->AddMedia(item.id, item.path);
}

void MediaImporter::RefreshSource(int mediaId) {
    auto it = made_.find(mediaId);
    if (it == made_.end() || !editor_) return;
    if (const core::MediaItem* item = editor_->FindMedia(mediaId)) {
        it->second->SetItem(*item);
    } else {
        // Drops only the pointer; the source stays in the map until Forget or Resync removes it.
        made_.erase(it);
    }
}

void MediaImporter::Forget(int mediaId) {
    if (service_) service_->RemoveMedia(mediaId);
    if (keyframes_) keyframes_->Forget(mediaId);
    // Goes before the erase below, which destroys the source this pointer refers to.
    made_.erase(mediaId);
    if (sources_) sources_->erase(mediaId);
}

void MediaImporter::Resync() {
    if (!editor_) return;
    // Ids with a source or a registration, and what they point at now.
    std::set<int> known;
    // Ids are copied into a set first because Forget erases from both maps, which would break a
    // loop running over them.
    if (sources_) {
        for (const auto& [id, source] : *sources_) known.insert(id);
    }
    for (const auto& [id, source] : made_) known.insert(id);
    for (int id : known) {
        const core::MediaItem* item = editor_->FindMedia(id);
        auto mine = made_.find(id);
        // A source made for another file: the id now names a different entry.
        const bool moved = item && mine != made_.end() && mine->second->Item().path != item->path;
        if (item && !moved) continue;
        // For a moved id this clears both maps, so the loop below finds id 3, say, without a
        // source and attaches it again with its new path.
        Forget(id);
        if (!item) {
            app::Log(app::kLogInfo, "미디어 정리 (id=%d) — 상태에 없음", id);
        } else {
            app::Log(app::kLogInfo, "미디어 정리 (id=%d) — 다른 파일", id);
        }
    }
    for (const core::MediaItem& item : editor_->doc.media) {
        // An entry without a path has no file to read, so it gets no source.
        if (item.path.empty()) continue;
        if (made_.count(item.id) || (sources_ && sources_->count(item.id))) {
            // Keep the source's copy in step with the restored entry.
            if (auto mine = made_.find(item.id); mine != made_.end()) mine->second->SetItem(item);
            continue;
        }
        Attach(item);
        app::Log(app::kLogInfo, "미디어 재부착 (id=%d): %s", item.id, item.path.c_str());
    }
}

}  // namespace zx::media
