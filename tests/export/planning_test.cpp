/*
 * Checks the planning done before an export: which clips and ranges become export items, whether
 * they can be merged without conversion, and what names, folder and summary text the job gets. Two
 * tests start from an editor snapshot; the others build items directly with Item and Audio and
 * pass them, mostly with an ExportSettings, to the planning functions. Most cases sit in tables
 * whose first field labels the row in a failure message. The paths are plain strings that no test
 * creates on disk. The UI language is shared state: Korean texts are expected except while a
 * Language object is alive.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "core/text_table.h"
#include "export/export_planning.h"

namespace zx::exporting {
namespace {

using core::AudioCodec;
using core::ExportMode;

// The defaults give a source of 600 s and 600 MB, so one second of a cut weighs 1 MB and the
// expected sizes in the summary test can be read straight off the cut length: 0 to 60 gives 60 MB.
// Changing either default shifts those expectations.
ExportItem Item(std::string path, std::string ext, double start, double end, int w = 1920,
                int h = 1080, float fps = 30.0f, double duration = 600, double sizeMB = 600) {
    ExportItem item;
    item.path = std::move(path);
    item.ext = std::move(ext);
    item.start = start;
    item.end = end;
    item.duration = duration;
    item.sizeMB = sizeMB;
    item.width = w;
    item.height = h;
    item.fps = fps;
    return item;
}

// Zero width, height and frame rate are what set such an item apart from a video here; the
// extension alone does not. Duration and size keep the defaults of Item, 600 s and 600 MB.
ExportItem Audio(std::string path, std::string ext, double start, double end) {
    return Item(std::move(path), std::move(ext), start, end, 0, 0, 0.0f);
}

// Switches the UI language for one test and back to Korean afterwards.
struct Language {
    explicit Language(const char* code) { core::SetLanguage(code); }
    // Runs as well when a failed ASSERT leaves the test early, so the Korean texts expected by
    // later tests still match. It sets "ko" whatever was active before, so an inner object would
    // end the effect of an outer one. The object needs a name: a temporary would be destroyed at
    // the end of its own statement.
    ~Language() { core::SetLanguage("ko"); }
};

// The fixed values 120 s, 50 MB, 1280x720 and 25 fps are the ones the timeline test expects to
// find again in the built items, so both must change together.
core::MediaItem Media(int id, std::string path, std::string ext) {
    core::MediaItem m;
    m.id = id;
    m.path = std::move(path);
    m.ext = std::move(ext);
    m.dur = 120;
    m.sizeMB = 50;
    m.w = 1280;
    m.h = 720;
    m.fps = 25;
    return m;
}

// Of the seven clips only 100 and 106 survive. Clip 101 names a media id that does not exist, 102
// a media without a path, 103 has zero length (4 to 4), 104 runs backwards (6 to 2) and 105 starts
// at NaN.
TEST(PlanningItemsTest, TimelineItemsSkipUnknownPathlessAndEmptyClips) {
    core::EditorSnapshot doc;
    doc.media = {Media(10, "/v/a.mp4", "MP4"), Media(11, "", "MP4"),
                 Media(10, "/v/dup.mkv", "MKV")};
    // Each ordering comparison with NaN is false, so a filter written as "skip if end <= start"
    // would let this clip through; it has to require end > start instead.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    doc.clips = {{100, 10, 5, 9}, {101, 99, 0, 1},   {102, 11, 0, 1}, {103, 10, 4, 4},
                 {104, 10, 6, 2}, {105, 10, nan, 3}, {106, 10, 1, 2}};
    auto items = BuildTimelineItems(doc);
    ASSERT_EQ(items.size(), 2u);
    // The first media with the id wins; fields come from the media and the clip.
    EXPECT_EQ(items[0].path, "/v/a.mp4");
    EXPECT_EQ(items[0].ext, "MP4");
    EXPECT_EQ(items[0].mediaId, 10);
    EXPECT_EQ(items[0].start, 5);
    EXPECT_EQ(items[0].end, 9);
    EXPECT_EQ(items[0].duration, 120);
    EXPECT_EQ(items[0].sizeMB, 50);
    EXPECT_EQ(items[0].width, 1280);
    EXPECT_EQ(items[0].height, 720);
    EXPECT_EQ(items[0].fps, 25.0f);
    EXPECT_EQ(items[1].start, 1);
    EXPECT_EQ(items[1].end, 2);
}

// Ranges are stored per media id, and the active id picks the list. The empty range 3 to 3 is
// dropped, and the other two keep their order.
TEST(PlanningItemsTest, RangeItemsComeFromTheActiveMediaInStoredOrder) {
    core::EditorSnapshot doc;
    doc.media = {Media(10, "/v/a.mp4", "MP4"), Media(11, "", "MP4")};
    doc.ranges[10] = {{1, 2}, {3, 3}, {5, 8}};
    // A valid range, so that the empty result for media 11 below can come only from its missing
    // path.
    doc.ranges[11] = {{1, 2}};
    EXPECT_TRUE(BuildRangeItems(doc).empty());  // no active media
    doc.activeId = 11;
    EXPECT_TRUE(BuildRangeItems(doc).empty());  // no path
    doc.activeId = 10;
    auto items = BuildRangeItems(doc);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].start, 1);
    EXPECT_EQ(items[1].start, 5);
    EXPECT_EQ(items[1].end, 8);
    // The active media still exists and has a path, but there is no longer a range list under its
    // id; that gives no items rather than an error.
    doc.ranges.erase(10);
    EXPECT_TRUE(BuildRangeItems(doc).empty());
}

// The two functions must agree: in each row the blocker text is empty exactly when the items are
// compatible.
TEST(PlanningMergeTest, CompatibilityAndBlockerTable) {
    struct Case {
        const char* what;
        std::vector<ExportItem> items;
        bool compatible;
        const char* blocker;
    };
    // When several things differ, one reason is given. Mixed video and audio comes before the
    // format, as mp4 with mp3 shows, and the format before the size. The values in brackets are
    // listed once each, in order of first appearance. Frame rates are told apart by value but
    // printed rounded, so 29.97 and 30 both read "30 fps". In the last row the neighbours differ
    // by 0.008, within the 0.01 tolerance, but the third is 0.016 from the first and blocks the
    // merge.
    const Case cases[] = {
        {"empty", {}, true, ""},
        {"one", {Item("/a.mp4", "MP4", 0, 1)}, true, ""},
        {"case of extension ignored",
         {Item("/a.mp4", "MP4", 0, 1), Item("/b.mp4", "mp4", 0, 1)},
         true,
         ""},
        {"29.97 against 30",
         {Item("/a.mp4", "mp4", 0, 1, 1920, 1080, 29.97f), Item("/b.mp4", "mp4", 0, 1)},
         false,
         "프레임레이트가 다릅니다 (30 fps · 30 fps)"},
        {"rates within 0.01",
         {Item("/a.mp4", "mp4", 0, 1, 1920, 1080, 30.0f),
          Item("/b.mp4", "mp4", 0, 1, 1920, 1080, 30.005f)},
         true,
         ""},
        {"formats keep their case, each once",
         {Item("/a", "MP4", 0, 1), Item("/b", "mp4", 0, 1), Item("/c", "MKV", 0, 1),
          Item("/d", "", 0, 1), Item("/e", "MKV", 0, 1)},
         false,
         "파일 형식이 다릅니다 (MP4 · mp4 · MKV · ?)"},
        {"sizes",
         {Item("/a", "mp4", 0, 1), Item("/b", "mp4", 0, 1, 1280, 720), Item("/c", "mp4", 0, 1)},
         false,
         "해상도가 다릅니다 (1920x1080 · 1280x720)"},
        {"format before size",
         {Item("/a", "mp4", 0, 1), Item("/b", "mkv", 0, 1, 1280, 720)},
         false,
         "파일 형식이 다릅니다 (mp4 · mkv)"},
        {"mixed",
         {Item("/a", "mp4", 0, 1), Audio("/b", "mp3", 0, 1)},
         false,
         "영상과 오디오 파일이 섞여 있습니다"},
        {"each compared with the first, not the neighbour",
         {Item("/a", "mp4", 0, 1, 1920, 1080, 30.0f), Item("/b", "mp4", 0, 1, 1920, 1080, 30.008f),
          Item("/c", "mp4", 0, 1, 1920, 1080, 30.016f)},
         false,
         "프레임레이트가 다릅니다 (30 fps · 30 fps · 30 fps)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FastMergeCompatible(c.items), c.compatible);
        EXPECT_EQ(FastMergeBlocker(c.items), c.blocker);
    }
}

// Only the leading words are translated; the bracketed values keep the same form as in Korean.
TEST(PlanningMergeTest, BlockerLeadInFollowsTheLanguage) {
    Language en("en");
    EXPECT_EQ(FastMergeBlocker({Item("/a", "mp4", 0, 1), Item("/b", "mp4", 0, 1, 640, 480)}),
              "Resolutions differ (1920x1080 · 640x480)");
    EXPECT_EQ(FastMergeBlocker({Item("/a", "mp4", 0, 1), Audio("/b", "m4a", 0, 1)}),
              "Video and audio files are mixed");
}

// The extension is one answer for the whole job, while the names may carry different ones.
// Checking both on the same input shows where they part, as with "mkv" for the job and
// "X_cut_02.mp4" for its second file.
TEST(PlanningNamesTest, ExtensionsAndNamesTable) {
    struct Case {
        const char* what;
        ExportMode mode;
        AudioCodec audio;
        bool merge;
        double speed;
        std::vector<ExportItem> items;
        const char* extension;
        std::vector<std::string> names;
    };
    const std::vector<ExportItem> songs = {Audio("/m/song.flac", "FLAC", 0, 10),
                                           Audio("/m/b.flac", "FLAC", 0, 10),
                                           Audio("/m/c.flac", "FLAC", 0, 10)};
    // Source extensions, lower-cased, survive in fast mode and in an audio copy with separate
    // outputs at speed 1. Merging or changing the speed turns a copy into an encode, which gives
    // m4a. One video among the items makes a converted job mp4, even with MP3 chosen as the audio
    // codec. The stem comes from the first item, and a number is added only when there is more
    // than one output.
    const Case cases[] = {
        {"empty", ExportMode::Fast, AudioCodec::AAC, true, 1, {}, "mp4", {}},
        {"fast, merged, first extension",
         ExportMode::Fast,
         AudioCodec::AAC,
         true,
         1,
         {Item("/v/X.MKV", "MKV", 0, 1), Item("/v/y.mp4", "mp4", 0, 1)},
         "mkv",
         {"X_cut.mkv"}},
        {"fast, separate, each its own extension",
         ExportMode::Fast,
         AudioCodec::AAC,
         false,
         1,
         {Item("/v/X.mkv", "mkv", 0, 1), Item("/v/y.mp4", "MP4", 0, 1)},
         "mkv",
         {"X_cut_01.mkv", "X_cut_02.mp4"}},
        {"fast, separate, empty extension takes the output's",
         ExportMode::Fast,
         AudioCodec::AAC,
         false,
         1,
         {Item("/v/X.mov", "MOV", 0, 1), Item("/v/noext", "", 0, 1)},
         "mov",
         {"X_cut_01.mov", "X_cut_02.mov"}},
        {"fast, no extension at all",
         ExportMode::Fast,
         AudioCodec::AAC,
         true,
         1,
         {Item("/v/X", "", 0, 1)},
         "mp4",
         {"X_cut.mp4"}},
        {"convert audio copy, separate",
         ExportMode::Convert,
         AudioCodec::Copy,
         false,
         1,
         songs,
         "flac",
         {"song_cut_01.flac", "song_cut_02.flac", "song_cut_03.flac"}},
        {"convert audio copy, separate, each copy in its own container",
         ExportMode::Convert,
         AudioCodec::Copy,
         false,
         1,
         {Audio("/m/song.flac", "FLAC", 0, 10), Audio("/m/b.mp3", "MP3", 0, 10),
          Audio("/m/c", "", 0, 10)},
         "flac",
         {"song_cut_01.flac", "song_cut_02.mp3", "song_cut_03.flac"}},
        {"convert audio encoded to aac, separate: one extension",
         ExportMode::Convert,
         AudioCodec::AAC,
         false,
         1,
         {Audio("/m/song.flac", "FLAC", 0, 10), Audio("/m/b.mp3", "MP3", 0, 10)},
         "m4a",
         {"song_cut_01.m4a", "song_cut_02.m4a"}},
        {"convert audio copy at 2x is encoded: one extension",
         ExportMode::Convert,
         AudioCodec::Copy,
         false,
         2,
         {Audio("/m/song.flac", "FLAC", 0, 10), Audio("/m/b.mp3", "MP3", 0, 10)},
         "m4a",
         {"song_cut_01.m4a", "song_cut_02.m4a"}},
        {"convert audio copy, merged",
         ExportMode::Convert,
         AudioCodec::Copy,
         true,
         1,
         songs,
         "m4a",
         {"song_cut.m4a"}},
        {"convert audio copy at 1.5x",
         ExportMode::Convert,
         AudioCodec::Copy,
         false,
         1.5,
         {Audio("/m/song.flac", "FLAC", 0, 1)},
         "m4a",
         {"song_cut.m4a"}},
        {"convert audio mp3",
         ExportMode::Convert,
         AudioCodec::MP3,
         true,
         1,
         songs,
         "mp3",
         {"song_cut.mp3"}},
        {"convert video",
         ExportMode::Convert,
         AudioCodec::MP3,
         false,
         1,
         {Item("/v/a.mkv", "MKV", 0, 1), Audio("/m/b.flac", "FLAC", 0, 1)},
         "mp4",
         {"a_cut_01.mp4", "a_cut_02.mp4"}},
        {"hidden-file stem keeps its dot",
         ExportMode::Fast,
         AudioCodec::AAC,
         true,
         1,
         {Item("/v/.clip", "", 0, 1)},
         "mp4",
         {".clip_cut.mp4"}},
        {"stem cut at the last dot",
         ExportMode::Fast,
         AudioCodec::AAC,
         true,
         1,
         {Item("/v.d/a.b.ts", "TS", 0, 1)},
         "ts",
         {"a.b_cut.ts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each row keep the default keepSourceName, which is on; that is why
        // the expected names start with the first source's stem.
        ExportSettings s;
        s.mode = c.mode;
        s.audioCodec = c.audio;
        s.merge = c.merge;
        s.speed = c.speed;
        EXPECT_EQ(OutputExtension(s, c.items), c.extension);
        EXPECT_EQ(OutputNames(s, c.items), c.names);
    }
}

TEST(PlanningNamesTest, BaseNameRulesAndNumbering) {
    // 101 items take the numbering past two digits: numbers are padded to at least two places and
    // not cut, so index 0 gives 01, index 98 gives 99 and index 100 gives 101.
    std::vector<ExportItem> items(101, Item("/v/clip.mp4", "mp4", 0, 1));
    ExportSettings s;
    s.merge = false;
    s.outputName = "final";
    auto names = OutputNames(s, items);  // keepSourceName wins over outputName
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names[0], "clip_cut_01.mp4");
    EXPECT_EQ(names[98], "clip_cut_99.mp4");
    EXPECT_EQ(names[100], "clip_cut_101.mp4");
    s.keepSourceName = false;
    EXPECT_EQ(OutputNames(s, items)[9], "final_10.mp4");
    // With no typed name to use, the source stem and "_cut" come back although keepSourceName is
    // off.
    s.outputName = "";
    EXPECT_EQ(OutputNames(s, items)[0], "clip_cut_01.mp4");
    // A typed name never leads out of the output folder.
    s.merge = true;
    // Each slash becomes an underscore and the dots stay, so the result is a single file name and
    // not a path. A typed name gets no "_cut", and merging yields one name for the 101 items.
    s.outputName = "../../etc/x";
    EXPECT_EQ(OutputNames(s, items), std::vector<std::string>{".._.._etc_x.mp4"});
}

TEST(PlanningSummaryTest, SummaryTable) {
    struct Case {
        const char* what;
        ExportSettings settings;
        std::vector<ExportItem> items;
        const char* text;
    };
    ExportSettings fast;
    ExportSettings separate;
    separate.merge = false;
    ExportSettings convert;
    convert.mode = ExportMode::Convert;
    convert.quality = 2;
    convert.resolution = core::ResolutionChoice::P720;
    convert.speed = 2.0;
    ExportSettings convertAudio;
    convertAudio.mode = ExportMode::Convert;
    ExportSettings silent;
    silent.removeAudio = true;
    // Copied after the fields of convert are set, so it keeps convert mode and 720p; only the
    // quality and the speed differ.
    ExportSettings badQuality = convert;
    badQuality.quality = 7;
    badQuality.speed = 0;
    // Size is source size × cut length / source length, then the factors: 60 × 0.35 × 0.5 / 2 =
    // 5.25, shown as 5 MB. With the bad quality and speed 0 only the 0.5 for 720p remains, giving
    // 30 MB, and the total time is left undivided. Converted audio ignores the source size: 1000 s
    // × 192 kbit/s / 8 = 24 MB. 1536 MB is shown as 1.50 GB, so the step is 1024. Removing the
    // audio leaves 92 of 100 MB.
    const Case cases[] = {
        {"one 60 s segment of a 10-minute 600 MB source",
         fast,
         {Item("/v/a.mp4", "mp4", 0, 60)},
         "구간 1개 · 총 00:01:00.00 · 예상 크기 60 MB · 출력 1개 (mp4)"},
        {"separate outputs",
         separate,
         {Item("/v/a.mp4", "mp4", 0, 60), Item("/v/a.mp4", "mp4", 100, 130)},
         "구간 2개 · 총 00:01:30.00 · 예상 크기 90 MB · 출력 2개 (mp4)"},
        {"convert at 2x, quality 2, 720p: 60 × 0.35 × 0.5 / 2",
         convert,
         {Item("/v/a.mp4", "mp4", 0, 60)},
         "구간 1개 · 총 00:00:30.00 · 예상 크기 5 MB · 출력 1개 (mp4)"},
        {"unknown quality is neutral, speed 0 divides nothing",
         badQuality,
         {Item("/v/a.mp4", "mp4", 0, 60)},
         "구간 1개 · 총 00:01:00.00 · 예상 크기 30 MB · 출력 1개 (mp4)"},
        {"all audio at 192 kbit/s",
         convertAudio,
         {Audio("/m/a.flac", "FLAC", 0, 500), Audio("/m/b.flac", "FLAC", 0, 500)},
         "구간 2개 · 총 00:16:40.00 · 예상 크기 24 MB · 출력 1개 (m4a)"},
        {"gigabytes",
         fast,
         {Item("/v/a.mp4", "mp4", 0, 600, 1920, 1080, 30, 600, 1536)},
         "구간 1개 · 총 00:10:00.00 · 예상 크기 1.50 GB · 출력 1개 (mp4)"},
        {"removed audio",
         silent,
         {Item("/v/a.mp4", "mp4", 0, 600, 1920, 1080, 30, 600, 100)},
         "구간 1개 · 총 00:10:00.00 · 예상 크기 92 MB · 출력 1개 (mp4)"},
        {"unknown source duration adds no size",
         fast,
         {Item("/v/a.mp4", "mp4", 0, 60, 1920, 1080, 30, 0, 600)},
         "구간 1개 · 총 00:01:00.00 · 예상 크기 0 MB · 출력 1개 (mp4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExportSummary(c.settings, c.items), c.text);
    }
    // Created after the loop because the rows above expect Korean text.
    Language en("en");
    EXPECT_EQ(ExportSummary(fast, {Item("/v/a.mp4", "mp4", 0, 60)}),
              "Segment 1 segments · total 00:01:00.00 · estimated size 60 MB · output 1 "
              "segments (mp4)");
}

// Gives an empty string if the folder cannot be read or its path does not fit the buffer. The text
// is copied into the returned string before the buffer goes out of scope.
std::string Cwd() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

TEST(PlanningFolderTest, OutputFolderRules) {
    // Counts the calls so the table can require that the default folder is asked for once when it
    // is needed and not at all otherwise. The lambda holds it by reference, so the reset in the
    // loop takes effect for each row.
    int defaultCalls = 0;
    auto defaultFolder = [&] {
        ++defaultCalls;
        return std::string("/home/u/Videos/Zolvex");
    };
    struct Case {
        const char* what;
        std::string outputDir;
        bool sourceFolder;
        std::string firstPath;
        std::string folder;
        int defaultCalls;
    };
    // Saving beside the source takes precedence over a chosen folder. If the source then has no
    // path, the default is used and not the chosen "/out". A file directly under the root must
    // give "/", not an empty string.
    const Case cases[] = {
        {"chosen folder", "/out", false, "/v/a/clip.mp4", "/out", 0},
        {"empty falls back to the default", "", false, "/v/a/clip.mp4", "/home/u/Videos/Zolvex", 1},
        {"source folder wins", "/out", true, "/v/a/clip.mp4", "/v/a", 0},
        {"source in the root folder", "", true, "/clip.mp4", "/", 0},
        {"a bare file name lies in the current folder", "", true, "clip.mp4", Cwd(), 0},
        {"a source without a path uses the default", "/out", true, "", "/home/u/Videos/Zolvex", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaultCalls = 0;
        ExportSettings s;
        s.outputDir = c.outputDir;
        s.saveToSourceFolder = c.sourceFolder;
        EXPECT_EQ(ResolveOutputFolder(s, {Item(c.firstPath, "mp4", 0, 1)}, defaultFolder),
                  c.folder);
        EXPECT_EQ(defaultCalls, c.defaultCalls);
    }
    // A slash is added only where the folder does not already end in one, so the root gives
    // "/a.mp4" and not "//a.mp4".
    EXPECT_EQ(JoinPath("/out", "a.mp4"), "/out/a.mp4");
    EXPECT_EQ(JoinPath("/out/", "a.mp4"), "/out/a.mp4");
    EXPECT_EQ(JoinPath("/", "a.mp4"), "/a.mp4");
}

TEST(PlanningFolderTest, SplitExtensionLooksOnlyAtTheFileName) {
    // The suffix includes its dot, so stem and suffix joined give the input back in each row, even
    // for "name.". The last dot of the file name decides, but a leading dot as in ".hidden" starts
    // no extension, and the dot in the folder "/v.d" is ignored.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/v/clip.mp4", "/v/clip", ".mp4"},
        {"/v/a.b.mkv", "/v/a.b", ".mkv"},
        {"/v.d/name", "/v.d/name", ""},
        {"/v/.hidden", "/v/.hidden", ""},
        {"name.", "name", "."},
        {"plain", "plain", ""},
    };
    for (auto [path, stem, suffix] : cases) {
        StemSuffix parts = SplitExtension(path);
        EXPECT_EQ(parts.stem, stem) << path;
        EXPECT_EQ(parts.suffix, suffix) << path;
    }
}

}  // namespace
}  // namespace zx::exporting
