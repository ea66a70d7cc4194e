/*
 * Formats a message on the stack, puts a local-time and level prefix before it, and sends the
 * finished line first to standard error and then to an observer. The standard error switch is an
 * atomic, while the observer and its user pointer change together under a mutex. That mutex stays
 * held during the observer's call.
 */
#include "app/base/log.h"

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace zx::app {
namespace {

constexpr std::size_t kMessageMax = 2048;  // bytes, terminator included

std::atomic<bool> g_toStderr{true};
std::mutex g_observerMutex;  // guards g_observer and g_observerUser
LogObserver g_observer = nullptr;
void* g_observerUser = nullptr;

// Backs up from `n` to the start of a UTF-8 sequence so a cut never splits a character.
std::size_t Utf8Boundary(const char* s, std::size_t n) {
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

const char* LogTag(int level) {
    switch (level) {
        case kLogInfo:
            return "INFO ";
        case kLogWarn:
            return "WARN ";
        case kLogError:
            return "ERROR";
        case kLogDebug:
            return "DEBUG";
        default:
            return "-----";
    }
}

void Log(int level, const char* format, ...) {
    char message[kMessageMax];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, which can exceed the buffer; a negative result
    // becomes an empty message.
    std::size_t length = n < 0 ? 0 : static_cast<std::size_t>(n);
    if (length >= kMessageMax) length = Utf8Boundary(message, kMessageMax - 1);
    message[length] = '\0';

    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);

    // The prefix takes 23 bytes, so "hello" makes a line of 23 + 5 + 1 = 29 bytes.
    char line[64 + kMessageMax + 1];
    int prefix = std::snprintf(line, 64, "[%02d:%02d:%02d.%03d] [%s] ", local.tm_hour, local.tm_min,
                               local.tm_sec, static_cast<int>(tv.tv_usec / 1000), LogTag(level));
    if (prefix < 0) return;
    std::size_t total = static_cast<std::size_t>(prefix);
    for (std::size_t i = 0; i < length; ++i) line[total++] = message[i];
    line[total++] = '\n';

    if (g_toStderr.load(std::memory_order_relaxed)) {
        ssize_t written = ::write(STDERR_FILENO, line, total);
        (void)written;  // nowhere to report a failed diagnostic write
    }
    std::lock_guard<std::mutex> lock(g_observerMutex);
    // The length leaves out the line end, and the line has no terminating zero. The observer must
    // not call Log or SetLogObserver, which would lock the same mutex again.
    if (g_observer) g_observer(level, line, total - 1, g_observerUser);
}

// Waits for a running observer call to finish, so the old user data is no longer in use once this
// returns.
void SetLogObserver(LogObserver observer, void* user) {
    std::lock_guard<std::mutex> lock(g_observerMutex);
    g_observer = observer;
    g_observerUser = user;
}

void SetLogToStderr(bool enabled) {
    g_toStderr.store(enabled, std::memory_order_relaxed);
}

}  // namespace zx::app
