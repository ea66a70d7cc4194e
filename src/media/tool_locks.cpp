/*
 * Hands out two static mutexes, picked by the lowest bit of an index or thread id.
 */
#include "media/tool_locks.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace zx::media {

std::mutex& ToolLocks::Lock(int index) {
    static std::mutex locks[2];
    return locks[index & 1];
}

std::mutex& ToolLocks::ForCurrentThread() {
    return Lock(static_cast<int>(::syscall(SYS_gettid) & 1));
}

}  // namespace zx::media
