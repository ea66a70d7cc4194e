// What an output carries over from its source besides the pictures and the sound: the title,
// the creation time and the streams' languages, alike in every mode (an output of pieces
// would otherwise hold the pieces' tags); no chapters of the source (they lie on its
// timeline, not the cut's); H.265 in MP4 tagged hvc1. Read back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "export/export_itest_media.h"

namespace zx::exporting::itest {
namespace {

struct Tags {
    std::string title, created, videoLanguage, audioLanguage, chapters;
};

Tags TagsOf(const std::string& path) {
    Tags t;
    t.title = Probe(path, "v:0", "format_tags=title");
    t.created = Probe(path, "v:0", "format_tags=creation_time");
    t.videoLanguage = Probe(path, "v:0", "stream_tags=language");
    t.audioLanguage = Probe(path, "a:0", "stream_tags=language");
    auto r =
        zx::test::RunProgram({"ffprobe", "-v", "error", "-show_chapters", "-of", "csv=p=0", path});
    t.chapters = r.out;
    return t;
}

// The number of the first frame shown at or after `t` (within 5 ms) on the scale cuts count
// on, from the container start, as ffprobe lists the packets.
int FirstFrameAt(const std::string& path, double t) {
    const double start = std::atof(Probe(path, "v:0", "format=start_time").c_str());
    auto r = zx::test::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                   "-show_entries", "packet=pts_time", "-of", "csv=p=0", path});
    std::vector<double> pts;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) pts.push_back(std::atof(line.c_str()));
    std::sort(pts.begin(), pts.end());
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (pts[i] - start >= t - 0.005) return static_cast<int>(i);
    return -1;
}

// A 3 s source (keyframes at 0, 1 and 2 s) with a title, a creation time, a language on each
// stream and two chapters; with `longComment` also a comment longer than one argument of a
// command may be.
bool MakeTaggedSource(const std::string& path, const zx::test::TempDir& dir,
                      const std::string& codec = "h264", bool longComment = false) {
    const std::string plain = dir / ("plain_" + codec + ".mkv");
    SourceSpec spec;
    spec.codec = codec;
    spec.seconds = 3.0;
    spec.keyint = 25;
    if (!MakeSource(plain, spec)) return false;
    const std::string chapters = dir / "chapters.txt";
    zx::test::WriteFile(
        chapters,
        ";FFMETADATA1\n" +
            (longComment ? "comment=" + std::string(200 * 1024, 'x') + "\n" : std::string()) +
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\n"
            "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\n"
            "title=Two\n");
    return zx::test::Ffmpeg({"-i",
                             plain,
                             "-i",
                             chapters,
                             "-map",
                             "0",
                             "-map_chapters",
                             "1",
                             "-map_metadata",
                             "1",
                             "-c",
                             "copy",
                             "-metadata",
                             "title=Trip to the sea",
                             "-metadata",
                             "creation_time=2024-05-06T07:08:09.000000Z",
                             "-metadata:s:v:0",
                             "language=kor",
                             "-metadata:s:a:0",
                             "language=jpn",
                             path});
}

// One item per cut of the 3 s source.
std::vector<core::ExportItem> ItemsOf(const std::string& src,
                                      const std::vector<std::pair<double, double>>& cuts) {
    std::vector<core::ExportItem> items;
    for (auto [a, b] : cuts) {
        items.push_back(Item(src, a, b));
        items.back().duration = 3.0;
    }
    return items;
}

TEST(SourceTags, EveryModeKeepsTheSourcesTagsAndLeavesItsChaptersOut) {
    zx::test::TempDir dir;
    for (const char* ext : {"mp4", "mkv"}) {
        const std::string src = dir / (std::string("tagged.") + ext);
        // Matroska holds a comment of any length (MP4 only short ones); one longer than an
        // argument of a command may be must not fail the commands that pass the tags on.
        const bool longComment = std::string(ext) == "mkv";
        ASSERT_TRUE(MakeTaggedSource(src, dir, "h264", longComment));
        const struct {
            const char* name;
            core::ExportMode mode;
            bool smartCut;
            std::vector<std::pair<double, double>> cuts;
        } runs[] = {
            {"smart cut", core::ExportMode::Fast, true, {{0.5, 1.7}}},
            {"plain copy", core::ExportMode::Fast, false, {{0.5, 1.7}}},
            {"smart join", core::ExportMode::Fast, true, {{0.5, 1.2}, {1.6, 2.5}}},
            {"convert", core::ExportMode::Convert, true, {{0.5, 1.7}}},
            {"convert join", core::ExportMode::Convert, true, {{0.5, 1.2}, {1.6, 2.5}}},
        };
        for (const auto& r : runs) {
            SCOPED_TRACE(std::string(ext) + " " + r.name);
            core::ExportSettings settings;
            settings.mode = r.mode;
            settings.smartCut = r.smartCut;
            const std::vector<core::ExportItem> items = ItemsOf(src, r.cuts);
            zx::test::TempDir out;
            JobRun run = Export(settings, items, out.path());
            ASSERT_TRUE(run.result.ok) << run.result.message;
            ASSERT_EQ(run.result.outputs.size(), 1u);
            const Tags t = TagsOf(run.result.outputs[0]);
            EXPECT_EQ(t.title, "Trip to the sea");
            EXPECT_EQ(t.created, "2024-05-06T07:08:09.000000Z");
            EXPECT_EQ(t.videoLanguage, "kor");
            EXPECT_EQ(t.audioLanguage, "jpn");
            EXPECT_EQ(t.chapters, "");
        }
    }
}

// A smart cut of H.265 in MP4 (a re-encoded head, a copied group, a re-encoded end, with their
// own parameter sets each), a join of two and a convert to H.265 are all tagged hvc1 and
// decode cleanly with the right frames.
TEST(SourceTags, HevcInMp4IsTaggedHvc1AndDecodesWhole) {
    zx::test::TempDir dir;
    const std::string src = dir / "hevc.mp4";
    ASSERT_TRUE(MakeTaggedSource(src, dir, "h265"));
    const struct {
        const char* name;
        core::ExportMode mode;
        std::vector<std::pair<double, double>> cuts;
    } runs[] = {
        {"smart cut", core::ExportMode::Fast, {{0.3, 2.7}}},
        {"smart join", core::ExportMode::Fast, {{0.3, 1.3}, {1.5, 2.7}}},
        {"convert", core::ExportMode::Convert, {{0.3, 1.3}}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        std::vector<int> firstFrames;
        for (auto [a, b] : r.cuts) firstFrames.push_back(FirstFrameAt(src, a));
        core::ExportSettings settings;
        settings.mode = r.mode;
        settings.videoCodec = core::VideoCodec::H265;
        const std::vector<core::ExportItem> items = ItemsOf(src, r.cuts);
        zx::test::TempDir out;
        JobRun run = Export(settings, items, out.path());
        ASSERT_TRUE(run.result.ok) << run.result.message;
        ASSERT_EQ(run.result.outputs.size(), 1u);
        const std::string path = run.result.outputs[0];
        EXPECT_EQ(Probe(path, "v:0", "stream=codec_name,codec_tag_string"), "hevc,hvc1");
        EXPECT_EQ(DecodeErrors(path), "");
        const std::vector<int> frames = ReadBarcodes(path);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), firstFrames.front());
        std::size_t piece = 0;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames[i] == frames[i - 1] + 1) continue;
            ASSERT_LT(++piece, firstFrames.size()) << ::testing::PrintToString(frames);
            EXPECT_EQ(frames[i], firstFrames[piece]) << ::testing::PrintToString(frames);
        }
        EXPECT_EQ(piece + 1, firstFrames.size()) << ::testing::PrintToString(frames);
    }
}

}  // namespace
}  // namespace zx::exporting::itest
