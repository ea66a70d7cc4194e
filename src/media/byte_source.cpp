/*
 * Serves byte ranges from memory or from a file, refusing a range that leaves the data. ReadUpTo
 * trims a request to Size() and passes it to the class's ReadAt. The file source takes its size
 * once in Open, then answers from its window, refills it, or reads large ranges directly.
 */
#include "media/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zx::media {

// With 100 bytes of data, 64 bytes from offset 90 give 10, offset 100 gives an empty success, and
// offset 101 fails.
bool ByteSource::ReadUpTo(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out) {
    out.clear();
    const std::uint64_t size = Size();
    if (offset > size) return false;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
    out.resize(take);
    return take == 0 || ReadAt(offset, out.data(), take);
}

bool MemoryByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t n) {
    // Testing the offset first keeps the subtraction from wrapping; offset + n could overflow.
    if (offset > size_ || n > size_ - offset) return false;
    if (n > 0) std::memcpy(out, data_ + offset, n);
    return true;
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileByteSource::Open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    window_.clear();
    if (path.empty()) return false;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the check on the open
    // descriptor then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool FileByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t n) {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    auto* dst = static_cast<std::uint8_t*>(out);
    if (offset >= windowStart_ && offset + n <= windowStart_ + window_.size()) {
        std::memcpy(dst, window_.data() + (offset - windowStart_), n);
        return true;
    }
    if (n > kWindow) {  // large reads go straight through
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got =
                ::pread(fd_, dst + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            // A result of 0 means the file is now shorter than it was at Open, so the full range
            // cannot be delivered.
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    // The window starts at the requested offset and is cut at the end of the file: offset 4800 of
    // 5000 gives 200 bytes. It covers `n`, which is at most kWindow here.
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - offset)));
    windowStart_ = offset;
    std::size_t done = 0;
    while (done < window_.size()) {
        const ssize_t got = ::pread(fd_, window_.data() + done, window_.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    // Only bytes really read may stay, or a later hit would return the zeros or old bytes behind
    // them.
    window_.resize(done);
    if (done < n) return false;
    std::memcpy(dst, window_.data(), n);
    return true;
}

// For example, 1001 ticks of 1/30000 s print as "0.033367" and come back as 0.033367.
double PrintedTicks(std::int64_t ticks, std::int64_t num, std::int64_t den) {
    char text[64];
    const double unit = static_cast<double>(num) / static_cast<double>(den);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(ticks) * unit);
    return std::strtod(text, nullptr);
}

}  // namespace zx::media
