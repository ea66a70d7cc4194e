// Argument vectors of the tool runs and the quoting of commands for the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/ffprobe_probe.h"
#include "media/keyframe_map.h"
#include "media/tool_runner.h"

namespace zx::media {
namespace {

using Args = std::vector<std::string>;

// Pins the exact argument vectors for the ffprobe runs, since a changed flag or field would alter
// the output the parsers read. Media paths pass through MediaPathArg on their way into a vector,
// and ShellQuoteCommand turns a finished vector into one line of text.
TEST(ToolArgs, Golden) {
    EXPECT_EQ(FfprobeProbeArgs("/t/ffprobe", "/m/a b.mp4"),
              (Args{"/t/ffprobe", "-v", "error", "-show_entries",
                    "format=duration:stream=codec_type,width,height,avg_frame_rate:"
                    "stream_disposition=attached_pic",
                    "-of", "default=noprint_wrappers=0", "/m/a b.mp4"}));
    // The time is written with three decimals, and %+60 limits the reading to 60 seconds from
    // there.
    EXPECT_EQ(LastVideoFrameArgs("/t/ffprobe", "/m/x.mkv", 115.0),
              (Args{"/t/ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals",
                    "+115.000%+60", "-show_entries", "packet=pts_time:format=start_time", "-of",
                    "compact", "/m/x.mkv"}));
    EXPECT_EQ(KeyframeScanArgs("/t/ffprobe", "/m/x.ts"),
              (Args{"/t/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "packet=pts_time,flags", "-of", "csv=p=0", "/m/x.ts"}));
}

TEST(ToolArgs, MediaPathsNeverReadAsOptionsOrProtocols) {
    EXPECT_EQ(MediaPathArg("/abs/-x.mp4"), "/abs/-x.mp4");
    // An absolute path starts with a slash and can be neither option nor protocol; others get
    // file: in front, and an empty one stays empty.
    EXPECT_EQ(MediaPathArg("-i.mp4"), "file:-i.mp4");
    EXPECT_EQ(MediaPathArg("concat:a|b"), "file:concat:a|b");
    EXPECT_EQ(MediaPathArg("rel/a.mp4"), "file:rel/a.mp4");
    EXPECT_EQ(MediaPathArg(""), "");
    EXPECT_EQ(KeyframeScanArgs("ffprobe", "-h").back(), "file:-h");
}

TEST(ShellQuoteCommand, QuotesOnlyWhatNeedsIt) {
    // An apostrophe closes the quotes, is escaped and opens them again. An empty argument becomes
    // '' so that it isn't lost.
    EXPECT_EQ(ShellQuoteCommand(
                  {"/usr/bin/ffmpeg", "-ss", "1.5", "-i", "/v/My Clip's.mp4", "", "a$b", "x=y,z"}),
              "/usr/bin/ffmpeg -ss 1.5 -i '/v/My Clip'\\''s.mp4' '' 'a$b' x=y,z");
    EXPECT_EQ(ShellQuoteCommand({}), "");
}

}  // namespace
}  // namespace zx::media
