#include "media/frame_extract.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "media/picture_size.h"
#include "media/tool_locks.h"
#include "media/tool_runner.h"

namespace zx::media {
namespace {

constexpr std::uint32_t kFfmpegTimeLimitMs = 30000;

// The scale filter: `targetHeight` rows with the aspect kept and an even width (pictures are
// enlarged to the height, as ffmpeg does), but never wider than kMaxWidthPerHeight x the
// height; a picture cut at that width gets the rows its aspect gives.
std::string ScaleFilter(int targetHeight) {
    const int maxWidth = kMaxWidthPerHeight * targetHeight;
    char filter[256];
    std::snprintf(filter, sizeof filter,
                  "scale=w='max(2,2*round(min(iw*%d/ih,%d)/2))':h='max(1,min(%d,round(ih*%d/iw)))'",
                  targetHeight, maxWidth, targetHeight, maxWidth);
    return filter;
}

}  // namespace

std::vector<std::string> FfmpegFrameArgs(const std::string& path, double time, int targetHeight) {
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.3f", time);
    // -copyts: without it the frames before the seek time are dropped and the picture is the
    // one after the keyframe the seek lands on.
    return {"-hide_banner",
            "-nostats",
            "-loglevel",
            "error",
            "-noaccurate_seek",
            "-copyts",
            "-ss",
            seek,
            "-an",
            "-sn",
            "-dn",
            "-i",
            MediaPathArg(path),
            "-map",
            "0:V:0",
            "-frames:v",
            "1",
            "-vf",
            ScaleFilter(targetHeight),
            "-f",
            "image2pipe",
            "-c:v",
            "png",
            "pipe:1"};
}

bool DecodePngBgra(std::string_view png, int maxWidth, int maxHeight, FrameImage& out) {
    if (png.empty() || maxWidth <= 0 || maxHeight <= 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(maxWidth) ||
        image.height > static_cast<png_uint_32>(maxHeight)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    out.pixels = std::move(pixels);
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return true;
}

bool ExtractFrameWithFfmpeg(const std::string& path, double time, int targetHeight,
                            FrameImage& out) {
    if (targetHeight <= 0) return false;
    const std::string ffmpeg = FindToolPath("ffmpeg");
    if (ffmpeg.empty()) return false;
    // ffmpeg would wait on a FIFO until the time limit, holding the tool lock.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::vector<std::string> argv = FfmpegFrameArgs(path, time, targetHeight);
    argv.insert(argv.begin(), ffmpeg);
    std::string png;
    bool ran;
    {
        std::lock_guard<std::mutex> lock(ToolLocks::ForCurrentThread());
        ran = RunCaptured(argv, png, kFfmpegTimeLimitMs);
    }
    if (!ran) return false;
    FrameImage picture;
    if (!DecodePngBgra(png, kMaxWidthPerHeight * targetHeight, targetHeight, picture)) return false;
    picture.time = time;
    out = std::move(picture);
    return true;
}

}  // namespace zx::media
