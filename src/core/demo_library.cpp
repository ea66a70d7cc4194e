/*
 * Builds the table of built-in entries on the first call and hands out a view into it. Each entry
 * has a positive duration and leaves analyzing false, so IsReady accepts it at once, while its
 * empty path makes ExportSelection refuse it.
 */
#include "core/demo_library.h"

#include <vector>

namespace zx::core {

namespace {

MediaItem Demo(int32_t id, const char* name, const char* ext, double dur, double sizeMB, float hue,
               float hue2) {
    MediaItem m;
    m.id = id;
    m.name = name;
    m.ext = ext;
    m.dur = dur;
    m.sizeMB = sizeMB;
    m.hue = hue;
    m.hue2 = hue2;
    return m;
}

}  // namespace

std::span<const MediaItem> DemoLibrary() {
    static const std::vector<MediaItem> entries = {
        Demo(1, "Vlog_Tokyo_Trip_4K.mov", "MOV", 504.0, 1228.8, 206, 244),
        Demo(2, "Tokyo_Subway_Timelapse.mov", "MOV", 135.0, 337.9, 158, 188),
        Demo(3, "Game_League_Match_08.mkv", "MKV", 1268.0, 2969.6, 262, 300),
        Demo(4, "Penta_Kill_Replay.mp4", "MP4", 58.0, 96.0, 16, 44),
    };
    return entries;
}

}  // namespace zx::core
