// The cache files on disk: key, folder, load, save and pruning. The bytes inside a file are in
// thumb_cache_format.cpp.
#include "media/thumb_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/paths.h"
#include "core/hash64.h"

namespace zx::media {
namespace {

// Pruning starts above the first bound and stops at the second, so at least 51 MiB of new entries
// fit before the next one has anything to delete.
constexpr std::uint64_t kPruneAbove = 268435456;  // 256 MiB
constexpr std::uint64_t kPruneTo = 214748364;     // 80 % of it, rounded down
// A younger temporary file may belong to a save still running in another process.
constexpr std::int64_t kTempMaxAgeSeconds = 3600;
constexpr const char* kTempMarker = ".tmp.";

// 100-ns ticks since 1601-01-01, the unit the cache keys have always used for file times.
std::uint64_t FileTicks(const struct timespec& t) {
    // Seconds from 1601-01-01 to 1970-01-01. One second and 250 ns after 1970 began gives
    // 116444736010000002 ticks.
    constexpr std::int64_t kEpochDiffSeconds = 11644473600;
    const std::int64_t seconds = static_cast<std::int64_t>(t.tv_sec) + kEpochDiffSeconds;
    // A time before 1601 would wrap to a huge unsigned value.
    if (seconds < 0) return 0;
    return static_cast<std::uint64_t>(seconds) * 10000000u +
           static_cast<std::uint64_t>(t.tv_nsec / 100);
}

// Makes a rename in the folder survive a power loss. Best effort: the entry is already in place by
// then, so failures are not reported.
void FsyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Deletes `path` only while it is still the file `fd` has open: another process may have
// renamed a good entry over it since it was read.
void DeleteIfSame(const std::string& path, int fd) {
    // Device and inode together identify the file. `fd` must stay open until after the comparison,
    // since an open file's inode number can't be given to a new file.
    struct stat open {
    }, now{};
    if (::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &now) == 0 && open.st_dev == now.st_dev &&
        open.st_ino == now.st_ino)
        ::unlink(path.c_str());
}

// Reads exactly `size` bytes, going on after short reads and interruptions. An end of file before
// that, as when the file has shrunk since its size was taken, is a failure.
bool ReadAll(int fd, std::string& out, std::size_t size) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::uint64_t CacheKey(const std::string& path) {
    std::string full = path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec && !path.empty()) full = absolute.lexically_normal().string();
    std::uint64_t ticks = 0, size = 0;
    struct stat st {};
    // Follows symbolic links, so the time and size are the target's while the path stays the
    // link's. An edited file gets a new key; its old entry is no longer asked for and ages until
    // pruned.
    if (::stat(path.c_str(), &st) == 0) {
        ticks = FileTicks(st.st_mtim);
        size = static_cast<std::uint64_t>(st.st_size);
    }
    std::uint8_t tail[16];
    for (int i = 0; i < 8; ++i) {
        // Shifts fix the byte order whatever the machine's: a size of 258 is stored as 2, 1 and
        // six zeros.
        tail[i] = static_cast<std::uint8_t>(ticks >> (8 * i));
        tail[8 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return core::Hash64Bytes(tail, sizeof tail, core::Hash64(full));
}

std::string CacheFolder() {
    const std::string base = app::CacheDir();
    if (base.empty() || base[0] != '/') return {};
    const std::string folder = base + "thumbcache/";
    // Creates one level per slash, skipping the root: "/a/b/thumbcache/" makes "/a", "/a/b" and
    // "/a/b/thumbcache". The closing slash is what brings in the last level.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos;
         at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    struct stat st {};
    // EEXIST above also covers a plain file of that name, so check that a folder is really there.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return folder;
}

std::string CacheFileName(std::uint64_t key) {
    char name[32];
    // Zero-padded to a fixed width: key 0x2a becomes "000000000000002a.zxt".
    std::snprintf(name, sizeof name, "%016" PRIx64 ".zxt", key);
    return name;
}

bool LoadThumbCache(std::uint64_t key, ThumbCacheMeta& meta, std::vector<FrameImage>& tiles) {
    const std::string folder = CacheFolder();
    if (folder.empty()) return false;
    const std::string path = folder + CacheFileName(key);
    // Non-blocking, so that something other than a file under that name can't hold us up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    std::string bytes;
    // Checked on the open descriptor, so the answers hold for the file actually read even if
    // another is renamed over the path. The size limit comes before ReadAll, which allocates the
    // whole size at once.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 ||
        static_cast<unsigned long long>(st.st_size) > app::kMaxReadFileSize ||
        !ReadAll(fd, bytes, static_cast<std::size_t>(st.st_size))) {
        ::close(fd);
        return false;
    }
    const ThumbCacheStatus status = DecodeThumbCacheFile(bytes, key, meta, tiles);
    if (status == ThumbCacheStatus::kOutdated) {
        app::Log(app::kLogInfo, "썸네일 캐시 이전 버전 — 다시 만듦: %s", path.c_str());
    } else if (status != ThumbCacheStatus::kOk) {
        app::Log(app::kLogWarn,
                 status == ThumbCacheStatus::kDamaged ? "썸네일 캐시 손상 — 폐기: %s"
                                                      : "썸네일 캐시 타일 디코드 실패 — 폐기: %s",
                 path.c_str());
    }
    if (status != ThumbCacheStatus::kOk) {
        // Must come before the close, as the comparison needs the descriptor.
        DeleteIfSame(path, fd);
        ::close(fd);
        return false;
    }
    // Files in use stay young, so pruning takes the ones no longer asked for.
    ::futimens(fd, nullptr);
    ::close(fd);
    return true;
}

bool SaveThumbCache(std::uint64_t key, const ThumbCacheMeta& meta,
                    const std::vector<FrameImage>& tiles) {
    const std::string folder = CacheFolder();
    if (folder.empty()) return false;
    // Encoding comes before any file is created, so tiles that can't be encoded leave nothing to
    // clean up.
    const std::string bytes = EncodeThumbCacheFile(key, meta, tiles);
    if (bytes.empty()) return false;
    const std::string path = folder + CacheFileName(key);
    // A temporary file of this save's own: two processes saving the same key never share one.
    std::string temp = path + kTempMarker + "XXXXXX";
    // Replaces the X's in `temp` itself, so the rename and unlink below use the real name. It lies
    // in the same folder because a rename can't cross file systems.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Synced before the rename; otherwise a crash could leave the entry's name on data that never
    // reached the disk.
    bool ok = app::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // The close stands first in the condition so that it runs even after a failed write; its own
    // error also fails the save.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    FsyncFolder(folder);
    app::Log(app::kLogInfo, "썸네일 캐시 저장: %016llx (%u bytes)",
             static_cast<unsigned long long>(key), static_cast<unsigned>(bytes.size()));
    return true;
}

void PruneThumbCache() {
    const std::string folder = CacheFolder();
    if (folder.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    struct File {
        std::string path;
        std::uint64_t size;
        struct timespec mtime;
    };
    std::vector<File> files;
    std::uint64_t total = 0;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const bool isEntry = name.size() > 4 && name.compare(name.size() - 4, 4, ".zxt") == 0;
        // Temporary names hold ".zxt" in the middle, not at the end, so they never count as
        // entries or towards the total.
        const bool isTemp = name.find(kTempMarker) != std::string::npos;
        if (!isEntry && !isTemp) continue;
        const std::string path = folder + name;
        struct stat st {};
        // With lstat a symbolic link is not a regular file, so links are left alone.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (isTemp) {
            // Left by a save that never finished (the process died in the middle).
            if (now - st.st_mtim.tv_sec > kTempMaxAgeSeconds) ::unlink(path.c_str());
            continue;
        }
        files.push_back({path, static_cast<std::uint64_t>(st.st_size), st.st_mtim});
        total += static_cast<std::uint64_t>(st.st_size);
    }
    ::closedir(dir);
    if (total <= kPruneAbove) return;
    // Loading renews the modification time, so the oldest time means the least recently used
    // entry, not the first one saved.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
        return a.mtime.tv_nsec < b.mtime.tv_nsec;
    });
    for (const File& f : files) {
        if (total <= kPruneTo) break;
        // Only a successful delete lowers the total; after a failure the loop goes on to the next
        // oldest file.
        if (::unlink(f.path.c_str()) == 0) total -= f.size;
    }
    app::Log(app::kLogInfo, "썸네일 캐시 프룬 완료 (%.1f MB)",
             static_cast<double>(total) / 1048576.0);
}

}  // namespace zx::media
