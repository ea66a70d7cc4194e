// A phone video keeps its pictures as the sensor took them and says in its display matrix how
// to turn them. Exports that copy some pictures and encode others must leave every picture as
// stored, with the source's sample aspect ratio and colour description, and give the output
// the source's rotation (pieces that pass through MPEG-TS carry none). Convert mode turns the
// pictures instead and leaves no rotation behind.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "export/export_itest_media.h"

namespace zx::exporting::itest {
namespace {

enum class Mode { Smart, Plain, Convert };

struct TurnCase {
    const char* name;
    const char* ext;
    const char* codec;     // h264, h265 (open GOP)
    int rotate;            // the tag the source is made with
    const char* rotation;  // what ffprobe reports for it
    Mode mode;
    std::vector<std::pair<double, double>> cuts;  // several: joined
};

// 25 fps, a keyframe every second: every cut below has a head, a copy and an end piece.
const TurnCase kCases[] = {
    {"mp4_h264_quarter_turn_smart_cut", "mp4", "h264", 90, "90", Mode::Smart, {{0.5, 2.7}}},
    {"mov_h265_open_gop_three_quarter_turn_smart_cut",
     "mov",
     "h265",
     270,
     "-90",
     Mode::Smart,
     {{0.5, 2.7}}},
    {"mp4_h264_half_turn_smart_cut_join",
     "mp4",
     "h264",
     180,
     "-180",
     Mode::Smart,
     {{0.5, 1.5}, {2.2, 3.6}}},
    {"mp4_h264_quarter_turn_plain_copy_join",
     "mp4",
     "h264",
     90,
     "90",
     Mode::Plain,
     {{0.5, 1.5}, {2.2, 3.6}}},
    {"mp4_h264_quarter_turn_convert", "mp4", "h264", 90, "90", Mode::Convert, {{0.5, 2.7}}},
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

bool MakeTurnedSource(const std::string& path, const TurnCase& c) {
    SourceSpec spec;
    spec.seconds = 4.0;
    spec.keyint = 25;
    std::vector<std::string> a{"-f", "lavfi",    "-i",  BarcodeFilter(spec), "-f", "lavfi",
                               "-i", "sine=d=4", "-vf", "setsar=4/3"};
    if (std::string(c.codec) == "h265") {
        Append(a, {"-c:v", "libx265", "-x265-params",
                   "keyint=25:min-keyint=25:scenecut=0:bframes=3:open-gop=1:log-level=error"});
    } else {
        Append(a, {"-c:v", "libx264", "-bf", "3", "-x264-params",
                   "keyint=25:min-keyint=25:scenecut=0"});
    }
    // The rotation is set by a copy (the encoder keeps none).
    const std::string upright = path + ".upright." + c.ext;
    Append(a, {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
               "-color_range", "tv", "-c:a", "aac", "-shortest", upright});
    return zx::test::Ffmpeg(a) && zx::test::Ffmpeg({"-i", upright, "-c", "copy", "-metadata:s:v:0",
                                                    "rotate=" + std::to_string(c.rotate), path});
}

// Each decoded picture's size, aspect and colour description, one text per frame.
std::vector<std::string> FramePictures(const std::string& path) {
    auto r = zx::test::RunProgram(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "frame=width,height,sample_aspect_ratio,color_range,color_space,color_primaries,"
         "color_transfer",
         "-of", "csv=p=0", path});
    std::vector<std::string> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // Frames with side data list it after their fields (and print empty lines).
        if (const auto sd = line.find(",side_data"); sd != std::string::npos) line.resize(sd);
        while (!line.empty() && line.back() == ',') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

class TurnedSource : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnedSource, PicturesStayAsStoredAndTheOutputKeepsTheRotation) {
    const TurnCase& c = GetParam();
    zx::test::TempDir dir;
    const std::string src = dir / (std::string("src.") + c.ext);
    ASSERT_TRUE(MakeTurnedSource(src, c));
    ASSERT_EQ(Probe(src, "v:0", "stream_side_data=rotation"), c.rotation);
    const std::vector<std::string> stored = FramePictures(src);
    ASSERT_FALSE(stored.empty());
    ASSERT_EQ(stored.front(), "160,90,4:3,tv,bt709,bt709,bt709");

    core::ExportSettings settings;
    settings.mode = c.mode == Mode::Convert ? core::ExportMode::Convert : core::ExportMode::Fast;
    settings.smartCut = c.mode == Mode::Smart;
    settings.merge = c.cuts.size() > 1;
    std::vector<core::ExportItem> items;
    for (auto [start, end] : c.cuts) {
        core::ExportItem it = Item(src, start, end);
        it.duration = 4.0;
        items.push_back(it);
    }
    JobRun run = Export(settings, items, dir.path());
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.result.ok) << run.result.message;
    ASSERT_EQ(run.result.outputs.size(), 1u);
    const std::string out = run.result.outputs[0];
    EXPECT_EQ(DecodeErrors(out), "");
    EXPECT_EQ(Probe(out, "v:0", "stream_side_data=rotation"),
              c.mode == Mode::Convert ? "" : c.rotation);

    const std::vector<std::string> pictures = FramePictures(out);
    ASSERT_FALSE(pictures.empty());
    if (c.mode == Mode::Convert) {
        // Turned a quarter: the stored width becomes the height, the aspect its inverse.
        for (const auto& p : pictures) EXPECT_EQ(p, "90,160,3:4,tv,bt709,bt709,bt709");
        return;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i], stored.front()) << "frame " << i;
    EXPECT_EQ(Probe(out, "v:0", "stream=sample_aspect_ratio,color_space,color_primaries"),
              Probe(src, "v:0", "stream=sample_aspect_ratio,color_space,color_primaries"));

    // The frames, read as stored: each piece from its first frame (a plain copy from the
    // keyframe before it), one after the other.
    const std::vector<int> frames = ReadBarcodes(out, kW, kH, true);
    ASSERT_EQ(frames.size(), pictures.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < c.cuts.size(); ++k) {
        const auto [start, end] = c.cuts[k];
        const int a = static_cast<int>(std::lround(start * 25));
        const int b = static_cast<int>(std::lround(end * 25));
        const int first = c.mode == Mode::Plain ? a / 25 * 25 : a;
        ASSERT_LT(at, frames.size()) << "piece " << k;
        EXPECT_EQ(frames[at], first) << "piece " << k << ": " << ::testing::PrintToString(frames);
        while (at + 1 < frames.size() && frames[at + 1] == frames[at] + 1) ++at;
        if (c.mode == Mode::Smart) {
            EXPECT_EQ(frames[at], b - 1) << "piece " << k;
        } else {
            EXPECT_GE(frames[at], b - 1) << "piece " << k;
        }
        ++at;
    }
    EXPECT_EQ(at, frames.size()) << ::testing::PrintToString(frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurnedSource, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zx::exporting::itest
