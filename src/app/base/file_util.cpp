/*
 * Reads and replaces whole files and creates folder chains with POSIX calls. A read is sized from
 * the open descriptor and must deliver that full count. A replacement is written to a temporary
 * file, flushed, closed and renamed in that order, and then the folder is flushed too.
 */
#include "app/base/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/base/log.h"
#include "app/base/text_util.h"

namespace zx::app {
namespace {

// Syncing a file does not cover its rename, so the folder is synced as well. A separator at index
// 0 gives "/", because the empty prefix would not open. Errors are ignored: the new file is
// already in place.
void FsyncFolderOf(const std::string& path) {
    auto sep = LastSeparator(path);
    std::string dir = sep ? (*sep == 0 ? std::string("/") : path.substr(0, *sep)) : ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Log(kLogWarn, "파일 열기 실패: %s (%d)", path.c_str(), errno);
        return false;
    }
    struct stat st {};
    // Checked on the descriptor, so the file measured is the file read, and before the resize
    // allocates that much.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kMaxReadFileSize) {
        ::close(fd);
        Log(kLogWarn, "파일 크기 이상: %s", path.c_str());
        return false;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    bool failed = false;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that shrank after fstat ends early and fails here.
    if (failed || got < out.size()) {
        out.clear();
        Log(kLogWarn, "파일 읽기 실패: %s", path.c_str());
        return false;
    }
    return true;
}

bool MakeFolders(const std::string& dir, unsigned mode) {
    if (dir.empty()) return false;
    // "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4; starting at 1 skips the root.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            Log(kLogWarn, "폴더 생성 실패: %s (%d)", part.c_str(), errno);
            return false;
        }
    }
    // mkdir also gives EEXIST for a plain file, so this check decides.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
    // The name is fixed per path, so writers of one path must be kept apart, as the settings store
    // does with its locks.
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log(kLogError, "임시 파일 생성 실패: %s (%d)", temp.c_str(), errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Closes even after a failed write; a close error can report a delayed write failure.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        Log(kLogError, "파일 쓰기 실패: %s", temp.c_str());
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Log(kLogError, "파일 교체 실패: %s (%d)", path.c_str(), errno);
        ::unlink(temp.c_str());
        return false;
    }
    FsyncFolderOf(path);
    return true;
}

}  // namespace zx::app
