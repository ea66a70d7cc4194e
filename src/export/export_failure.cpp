/*
 * Turns an errno, or the outcome of a failed ffmpeg run, into a text key and a detail. The
 * explanation of a run is a chain of tests where the first match wins, so their order is the
 * priority: specific causes come before the bare signal or exit code.
 */
#include "export/export_failure.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zx::exporting {

std::string SystemErrorKey(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "디스크 공간이 부족합니다";
        case EROFS:
        case EACCES:
        case EPERM:
            return "출력 폴더에 쓸 수 없습니다 (읽기 전용이거나 권한이 없습니다)";
        case ENOENT:
        case ENOTDIR:
            return "출력 폴더가 없습니다";
        case ENAMETOOLONG:
            return "파일 이름이 너무 깁니다";
        default:
            return "출력 파일을 만들 수 없습니다";
    }
}

namespace {

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

FailureReason ExplainFfmpegFailure(const RunOutcome& o, const FailureContext& c) {
    // Without a started process the other outcome fields have nothing to tell.
    if (o.spawnError != 0) return {"ffmpeg를 시작할 수 없습니다", std::strerror(o.spawnError)};
    const std::string& line = o.lastError;
    // ffmpeg's own words name the system error of the output first.
    if (o.signal == SIGXFSZ || Has(line, "No space left") || Has(line, "File too large") ||
        Has(line, "quota exceeded")) {
        return {"디스크 공간이 부족합니다", c.outputFolder};
    }
    if (Has(line, "File name too long")) return {"파일 이름이 너무 깁니다", line};
    struct stat st {};
    // Must come before the access test, which also fails for a missing folder and would blame
    // permissions. An empty outputFolder skips every folder check.
    if (!c.outputFolder.empty() &&
        (::stat(c.outputFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        return {"출력 폴더가 없습니다", c.outputFolder};
    }
    if (Has(line, "Read-only file system") || Has(line, "Permission denied") ||
        (!c.outputFolder.empty() && ::access(c.outputFolder.c_str(), W_OK | X_OK) != 0)) {
        return {"출력 폴더에 쓸 수 없습니다 (읽기 전용이거나 권한이 없습니다)", c.outputFolder};
    }
    struct statvfs fs {};
    // f_bavail counts the blocks open to unprivileged users, so it can be 0 while reserved blocks
    // remain.
    if (!c.outputFolder.empty() && ::statvfs(c.outputFolder.c_str(), &fs) == 0 &&
        fs.f_bavail == 0) {
        return {"디스크 공간이 부족합니다", c.outputFolder};
    }
    if (!c.changedSource.empty()) return {"원본 파일이 바뀌었거나 사라졌습니다", c.changedSource};
    if (o.signal != 0) {
        const char* name = ::strsignal(o.signal);
        const std::string detail =
            "signal " + std::to_string(o.signal) + (name ? std::string(" (") + name + ")" : "");
        // These signals come from faults or an abort within the process; others, such as SIGKILL
        // or SIGTERM, count as a forced end.
        const bool crashed = o.signal == SIGSEGV || o.signal == SIGBUS || o.signal == SIGILL ||
                             o.signal == SIGFPE || o.signal == SIGABRT;
        return {crashed ? "ffmpeg가 비정상 종료되었습니다" : "ffmpeg가 강제로 종료되었습니다",
                detail};
    }
    // With no error line, an exit code of 1 gives the detail "exit code 1".
    return {"ffmpeg 오류", line.empty() ? "exit code " + std::to_string(o.exitCode) : line};
}

}  // namespace zx::exporting
