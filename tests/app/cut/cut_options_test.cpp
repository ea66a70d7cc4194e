/*
 * Checks the cutter's command-line parser from argument list to parsed invocation, and the text of
 * its progress bar. Parse puts a program name in front of the arguments and hands them to the
 * parser; the ok flag of the outcome tells whether the invocation or the error is the part to
 * read. The parser tests cover a full export command, the defaults, refused usage and help, while
 * the last test calls the bar formatter alone with fixed numbers. The media names are plain
 * strings that no test creates as files, so parsing has to succeed without them.
 */
#include "app/cut/cut_options.h"

#include <gtest/gtest.h>

#include "app/cut/cut_progress.h"

namespace zx::cut {
namespace {

// Takes the list by value, so the insertion leaves the caller's arguments alone. An empty list
// still reaches the parser with one element, the program name, which is the "no command" case.
ParseOutcome Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zolvex-cut");
    return ParseCommandLine(args);
}

TEST(CutOptions, EveryOptionReachesItsSettingsField) {
    // Order matters here: a cut belongs to the media named before it. Both cuts therefore land on
    // a.mp4, and b.mkv, which follows them, gets none.
    auto r = Parse({"export",
                    "a.mp4",
                    "--cut",
                    "1:00-1:30.5",
                    "--cut",
                    "2:00-",
                    "b.mkv",
                    "--out",
                    "/o",
                    "--name",
                    "trip",
                    "--mode",
                    "convert",
                    "--no-merge",
                    "--no-smart-cut",
                    "--video-codec",
                    "h265",
                    "--audio-codec",
                    "copy",
                    "--quality",
                    "2",
                    "--fps",
                    "60",
                    "--height",
                    "720",
                    "--speed",
                    "1.5",
                    "--mp3",
                    "--remove-audio",
                    "--chapters",
                    "--next-to-source",
                    "--verbose"});
    ASSERT_TRUE(r.ok) << r.error;
    const Invocation& v = r.invocation;
    EXPECT_EQ(v.command, Command::Export);
    ASSERT_EQ(v.inputs.size(), 2u);
    ASSERT_EQ(v.inputs[0].cuts.size(), 2u);
    EXPECT_DOUBLE_EQ(v.inputs[0].cuts[0].start, 60);
    // 1:30.5 is 1 * 60 + 30.5 = 90.5 seconds.
    EXPECT_DOUBLE_EQ(v.inputs[0].cuts[0].end, 90.5);
    EXPECT_DOUBLE_EQ(v.inputs[0].cuts[1].start, 120);
    // "2:00-" has no END, and a negative number stands in for it, so the sign has to be tested
    // before the end is used as a time.
    EXPECT_LT(v.inputs[0].cuts[1].end, 0) << "an open end means the end of the media";
    EXPECT_TRUE(v.inputs[1].cuts.empty());
    const core::ExportSettings& s = v.settings;
    EXPECT_EQ(s.outputDir, "/o");
    EXPECT_EQ(s.outputName, "trip");
    // No argument above asks for this directly: giving --name is what turns the source name off.
    EXPECT_FALSE(s.keepSourceName);
    EXPECT_EQ(s.mode, core::ExportMode::Convert);
    EXPECT_FALSE(s.merge);
    EXPECT_FALSE(s.smartCut);
    EXPECT_EQ(s.videoCodec, core::VideoCodec::H265);
    EXPECT_EQ(s.audioCodec, core::AudioCodec::Copy);
    EXPECT_EQ(s.quality, 2);
    EXPECT_EQ(s.frameRate, core::FrameRateChoice::Fps60);
    EXPECT_EQ(s.resolution, core::ResolutionChoice::P720);
    EXPECT_DOUBLE_EQ(s.speed, 1.5);
    EXPECT_TRUE(s.extractMp3 && s.removeAudio && s.chapters && s.saveToSourceFolder && v.verbose);
}

TEST(CutOptions, DefaultsAreTheExportDefaults) {
    auto r = Parse({"export", "a.mp4"});
    ASSERT_TRUE(r.ok);
    // The reference is a default-constructed settings object, not literals, so a default changed
    // in the struct needs no edit here, while a parser that sets its own value fails.
    const core::ExportSettings d;
    const core::ExportSettings& s = r.invocation.settings;
    EXPECT_EQ(s.mode, d.mode);
    EXPECT_EQ(s.merge, d.merge);
    EXPECT_EQ(s.smartCut, d.smartCut);
    EXPECT_EQ(s.keepSourceName, d.keepSourceName);
    EXPECT_EQ(s.quality, d.quality);
    EXPECT_EQ(s.speed, d.speed);
    EXPECT_TRUE(s.outputDir.empty());
}

TEST(CutOptions, BadUsageNamesWhatIsWrong) {
    // Each message is only a fragment of the expected error. In the "-5-2" row the dash does not
    // turn the value into an option: it is still read as the value of --cut and refused as a
    // range. "5-2" fails because the end lies before the start.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no command"},
        {{"cut", "a.mp4"}, "unknown command 'cut'"},
        {{"export"}, "no input file"},
        {{"export", "--cut", "1-2", "a.mp4"}, "comes before any media"},
        {{"export", "a.mp4", "--cut", "abc-2"}, "'abc-2' is not START-END"},
        {{"export", "a.mp4", "--cut", "5-2"}, "'5-2' is not START-END"},
        {{"export", "a.mp4", "--cut", "-5-2"}, "'-5-2' is not START-END"},
        {{"export", "a.mp4", "--cut"}, "--cut needs"},
        {{"export", "a.mp4", "--bogus"}, "unknown option '--bogus'"},
        {{"export", "a.mp4", "--quality", "4"}, "--quality: '4' is not one of 0, 1, 2, 3"},
        {{"export", "a.mp4", "--speed", "0"}, "--speed: '0'"},
        {{"export", "a.mp4", "--speed", "nan"}, "--speed: 'nan'"},
        {{"export", "a.mp4", "--mode"}, "--mode needs fast|convert"},
        {{"export", "a.mp4", "--mp3=yes"}, "--mp3 takes no value"},
        {{"export", "a.mp4", "--name", "x/y"}, "--name"},
        {{"probe", "a.mp4", "--mp3"}, "--mp3 belongs to the export command"},
        {{"keyframes", "a.mp4", "b.mp4"}, "exactly one file"},
    };
    for (const auto& c : cases) {
        auto r = Parse(c.args);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(CutOptions, HelpListsEveryOptionAndInlineValuesWork) {
    std::string help = HelpText();
    for (const char* name : {"--out DIR",
                             "--name NAME",
                             "--mode fast|convert",
                             "--merge",
                             "--no-merge",
                             "--smart-cut",
                             "--no-smart-cut",
                             "--video-codec",
                             "--audio-codec",
                             "--quality 0..3",
                             "--fps",
                             "--height",
                             "--speed X",
                             "--mp3",
                             "--remove-audio",
                             "--chapters",
                             "--next-to-source",
                             "--verbose",
                             "--cut START-END",
                             "--ranges"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
    // Covers the --name=value form, and "--", after which even a word with leading dashes is a
    // media path.
    auto r = Parse({"export", "a.mp4", "--mode=convert", "--", "--odd-name.mp4"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.invocation.settings.mode, core::ExportMode::Convert);
    ASSERT_EQ(r.invocation.inputs.size(), 2u);
    EXPECT_EQ(r.invocation.inputs[1].path, "--odd-name.mp4");
    // Help wins both without a command and after an otherwise complete export command.
    EXPECT_EQ(Parse({"--help"}).invocation.command, Command::Help);
    EXPECT_EQ(Parse({"export", "a.mp4", "--help"}).invocation.command, Command::Help);
}

TEST(CutProgress, BarShowsSegmentPercentAndRemainingTime) {
    // The first argument is in thousandths: 500 gives 50.0% and fills 5 of the 10 cells. The
    // segment index counts from zero, so 1 prints as 2/4, and 75 seconds print as 01:15.
    EXPECT_EQ(ProgressView::BarText(500, 1, 4, 75, 10),
              "[#####-----] segment 2/4  50.0% remaining 01:15");
    EXPECT_EQ(ProgressView::BarText(1000, 0, 1, 0, 4), "[####] segment 1/1 100.0% remaining 00:00");
    // A count of zero still prints as 1/1, and a negative time means unknown.
    EXPECT_EQ(ProgressView::BarText(0, 0, 0, -1, 4), "[----] segment 1/1   0.0% remaining --:--");
    // 1% of 4 cells is 0.04, so no cell is filled. 3725 = 3600 + 2 * 60 + 5, and the hour appears
    // only when there is one.
    EXPECT_EQ(ProgressView::BarText(10, 0, 1, 3725, 4),
              "[----] segment 1/1   1.0% remaining 1:02:05");
}

}  // namespace
}  // namespace zx::cut
