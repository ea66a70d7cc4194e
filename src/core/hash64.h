#pragma once
// The shared 64-bit byte hash: FNV-1a with its own initial value. It derives the media colour
// hues, names the thumbnail cache files and keys the renderer's caches, so its results must
// stay stable across versions. Pure; safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zx::core {

inline constexpr uint64_t kHash64Initial = 0x14650FB0739D0383ull;
inline constexpr uint64_t kHash64Prime = 0x100000001B3ull;

// For each byte: XOR it in, then multiply by the prime modulo 2^64. Pass a previous result as
// `h` to hash a sequence of pieces as if they were one.
constexpr uint64_t Hash64(std::string_view bytes, uint64_t h = kHash64Initial) {
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= kHash64Prime;
    }
    return h;
}

// The same over a raw buffer. A separate name, because an overload would capture calls such as
// Hash64("piece", previous) and read `previous` bytes.
uint64_t Hash64Bytes(const void* data, std::size_t size, uint64_t h = kHash64Initial);

}  // namespace zx::core
