/*
 * Runs the hash over a raw buffer byte by byte; a zero size returns `h` unchanged.
 */
#include "core/hash64.h"

namespace zx::core {

uint64_t Hash64Bytes(const void* data, std::size_t size, uint64_t h) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= kHash64Prime;
    }
    return h;
}

}  // namespace zx::core
