#pragma once
// Random-access reading of outside input for the container index readers: every read is
// bounds-checked against the size, and a short or failed read is reported, never guessed.
//
// FileByteSource keeps one small window of the file, so that the many small header reads of a
// walk over nearby elements cost one system call per window instead of one each. Neither class
// is shared between threads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx::media {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies `n` bytes from `offset`; false (nothing promised in `out`) past the end or on a
    // read error.
    virtual bool ReadAt(std::uint64_t offset, void* out, std::size_t n) = 0;
    // Up to `n` bytes from `offset` (fewer at the end of the data); false on a read error.
    bool ReadUpTo(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out);
};

class MemoryByteSource : public ByteSource {
  public:
    MemoryByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, void* out, std::size_t n) override;

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

class FileByteSource : public ByteSource {
  public:
    FileByteSource() = default;
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    // Opens a regular file for reading (special files such as FIFOs are refused: a read could
    // block for ever).
    bool Open(const std::string& path);
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, void* out, std::size_t n) override;

  private:
    // Headers sit a few bytes apart at most; every byte of a larger window is copied out of
    // the page cache for nothing when the next header is a video frame away (a walk of a long
    // Matroska file, measured: 16 KiB took three times as long as 1 KiB, the Cues check twice).
    static constexpr std::size_t kWindow = 1024;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t windowStart_ = 0;
    std::vector<std::uint8_t> window_;  // bytes of the file from windowStart_
};

// Big-endian integers from a byte array (callers check the bounds).
inline std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
inline std::uint64_t Be64(const std::uint8_t* p) {
    return (std::uint64_t{Be32(p)} << 32) | Be32(p + 4);
}

// A time in ticks of num/den seconds as ffprobe prints it ("%f") and read back, so that lists
// made here compare exactly with its output.
double PrintedTicks(std::int64_t ticks, std::int64_t num, std::int64_t den);

}  // namespace zx::media
