#include "export/source_tags.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "app/base/text_util.h"
#include "export/timed_input.h"
#include "media/tool_runner.h"

namespace zx::exporting {
namespace {

// Each tag becomes one argument of the command, and one argument may hold at most 128 KiB:
// a longer value (an embedded document, not a title) is left out rather than failing the run.
constexpr std::size_t kLongestValue = 32 * 1024;

std::vector<Tag> TagsOf(const AVDictionary* dict) {
    std::vector<Tag> out;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (!e->key || !e->value || MakeUpTag(e->key)) continue;
        if (std::strlen(e->value) > kLongestValue || std::strlen(e->key) > 256) continue;
        out.emplace_back(e->key, e->value);
    }
    return out;
}

void AddTags(Args& args, const std::string& option, const std::vector<Tag>& tags) {
    for (const auto& [key, value] : tags) Append(args, {option, key + "=" + value});
}

}  // namespace

bool MakeUpTag(std::string_view key) {
    // Matroska writers append the language to their statistics tags ("BPS-eng").
    std::string name = app::AsciiLower(std::string(key.substr(0, key.find('-'))));
    if (name.rfind("_statistics", 0) == 0) return true;
    static constexpr std::array<std::string_view, 9> kMakeUp = {
        "major_brand", "minor_version",    "compatible_brands", "encoder",  "duration",
        "bps",         "number_of_frames", "number_of_bytes",   "vendor_id"};
    return std::find(kMakeUp.begin(), kMakeUp.end(), name) != kMakeUp.end();
}

SourceTags ReadSourceTags(const std::string& path) {
    SourceTags tags;
    const TimedInput format(path, std::chrono::seconds(5));
    if (!format) return tags;
    tags.container = TagsOf(format->metadata);
    bool video = false;
    bool audio = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        if (!video && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            tags.video = TagsOf(s->metadata);
            video = true;
        } else if (!audio && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            tags.audio = TagsOf(s->metadata);
            audio = true;
        }
    }
    return tags;
}

Args OutputTagArgs(const SourceTags& tags, bool hevcInMp4) {
    Args a{"-map_metadata", "-1", "-map_chapters", "-1"};
    AddTags(a, "-metadata", tags.container);
    // A specifier that matches no stream of the output (no sound kept) sets nothing.
    AddTags(a, "-metadata:s:v:0", tags.video);
    AddTags(a, "-metadata:s:a:0", tags.audio);
    if (hevcInMp4) Append(a, {"-tag:v", "hvc1"});
    return a;
}

void InsertBeforeOutput(Args& args, const std::string& output, const Args& more) {
    const std::string named = media::MediaPathArg(output);
    auto at = std::find(args.rbegin(), args.rend(), named);
    args.insert(at == args.rend() ? args.end() : std::prev(at.base()), more.begin(), more.end());
}

}  // namespace zx::exporting
