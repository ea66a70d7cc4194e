/*
 * Turns the argument list into an `Invocation` or a one-line error, and builds the help text. The
 * parser walks the arguments once from left to right. It looks an option up by name in a static
 * table and runs the row's action on the invocation being built; an action answers with an error
 * text, or with an empty one when it took the value. `--cut`, `--` and the help words are handled
 * outside the table, since they depend on the position in the line or end the parse. The help text
 * is made from the same rows, so a new row shows up in both.
 */
#include "app/cut/cut_options.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "core/time_text.h"

namespace zx::cut {
namespace {

// One row of the option table. `apply` returns an error text, or "" when the value was taken.
struct Option {
    // Compared as a whole, leading dashes included. The views point at string literals, so the
    // rows own no text.
    std::string_view name;
    std::string_view value;  // the value's placeholder in --help; empty for a flag
    std::string_view help;
    using Apply = std::function<std::string(Invocation&, const std::string&)>;
    // A flag's action is handed an empty string and ignores it.
    Apply apply;
};

// A word accepted on the command line and the value stored for it.
template <class T>
struct Choice {
    std::string_view word;
    T value;
};

// The match is exact and case-sensitive, so "H264" is refused where "h264" is listed. `out` is
// written only on a match, so a refused word leaves the setting as it was. N comes from the array,
// so a table can grow without a count to update.
template <class T, std::size_t N>
std::string PickChoice(const Choice<T> (&choices)[N], const std::string& word, T& out,
                       std::string_view option) {
    for (const auto& c : choices) {
        if (word == c.word) {
            out = c.value;
            return {};
        }
    }
    // The message lists the words in table order: for kModes and the word "slow" it reads "--mode:
    // 'slow' is not one of fast, convert".
    std::string allowed;
    for (const auto& c : choices) allowed += (allowed.empty() ? "" : ", ") + std::string(c.word);
    return std::string(option) + ": '" + word + "' is not one of " + allowed;
}

constexpr Choice<core::ExportMode> kModes[] = {{"fast", core::ExportMode::Fast},
                                               {"convert", core::ExportMode::Convert}};
constexpr Choice<core::VideoCodec> kVideoCodecs[] = {{"h264", core::VideoCodec::H264},
                                                     {"h265", core::VideoCodec::H265},
                                                     {"av1", core::VideoCodec::AV1}};
constexpr Choice<core::AudioCodec> kAudioCodecs[] = {{"aac", core::AudioCodec::AAC},
                                                     {"mp3", core::AudioCodec::MP3},
                                                     {"copy", core::AudioCodec::Copy}};
constexpr Choice<core::FrameRateChoice> kFrameRates[] = {
    {"original", core::FrameRateChoice::Original},
    {"30", core::FrameRateChoice::Fps30},
    {"60", core::FrameRateChoice::Fps60}};
constexpr Choice<core::ResolutionChoice> kHeights[] = {
    {"original", core::ResolutionChoice::Original},
    {"1080", core::ResolutionChoice::P1080},
    {"720", core::ResolutionChoice::P720},
    {"480", core::ResolutionChoice::P480}};
// Matched as words instead of parsed as a number, so "4", "-1" and "01" are refused by the same
// path as an unknown codec.
constexpr Choice<std::uint8_t> kQualities[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}};

// Both ends are allowed. The same limits stand as text in the help and the error message of
// --speed, so a change has to be made there too.
constexpr double kMinSpeed = 0.1, kMaxSpeed = 16.0;

// The action of a flag row: one bool of the settings, or of the invocation, set to `value`.
Option::Apply SetsSetting(bool core::ExportSettings::*field, bool value) {
    // The member pointer and the value are captured by copy, because the action is run long after
    // this call has returned.
    return [field, value](Invocation& v, const std::string&) {
        v.settings.*field = value;
        return std::string();
    };
}
Option::Apply Sets(bool Invocation::*field, bool value) {
    return [field, value](Invocation& v, const std::string&) {
        v.*field = value;
        return std::string();
    };
}

// Built on the first call and constant from then on, so pointers into it stay valid. The order of
// the rows is the order in --help.
const std::vector<Option>& Options() {
    static const std::vector<Option> table = {
        {"--out", "DIR", "output folder (default: the last export folder, else ~/Videos/Zolvex)",
         [](Invocation& v, const std::string& s) {
             // Any text is taken here, also the empty one of `--out=`.
             v.settings.outputDir = s;
             return std::string();
         }},
        {"--name", "NAME", "base name of the output file(s) instead of <first source>_cut",
         [](Invocation& v, const std::string& s) {
             // The value has to stay a single path component, so `--name a/b` is refused, as is
             // the empty `--name=`.
             if (s.empty() || s.find('/') != std::string::npos)
                 return std::string("--name: a file name without '/' is needed");
             v.settings.outputName = s;
             // Changed together with the name: giving an explicit name also turns the source's
             // name off.
             v.settings.keepSourceName = false;
             return std::string();
         }},
        {"--mode", "fast|convert", "stream copy (default) or re-encode",
         [](Invocation& v, const std::string& s) {
             return PickChoice(kModes, s, v.settings.mode, "--mode");
         }},
        {"--merge", "", "join all segments into one file (default)",
         SetsSetting(&core::ExportSettings::merge, true)},
        {"--no-merge", "", "write one file per segment",
         SetsSetting(&core::ExportSettings::merge, false)},
        {"--smart-cut", "",
         "fast mode: re-encode a segment's head so it starts on the exact "
         "frame (default)",
         SetsSetting(&core::ExportSettings::smartCut, true)},
        {"--no-smart-cut", "", "fast mode: start segments on the keyframe before them",
         SetsSetting(&core::ExportSettings::smartCut, false)},
        {"--video-codec", "h264|h265|av1", "convert mode: video encoder (default h264)",
         [](Invocation& v, const std::string& s) {
             return PickChoice(kVideoCodecs, s, v.settings.videoCodec, "--video-codec");
         }},
        {"--audio-codec", "aac|mp3|copy", "convert mode: audio encoding (default aac)",
         [](Invocation& v, const std::string& s) {
             return PickChoice(kAudioCodecs, s, v.settings.audioCodec, "--audio-codec");
         }},
        {"--quality", "0..3", "convert mode: 0 original (high, default), 1 high, 2 medium, 3 low",
         [](Invocation& v, const std::string& s) {
             return PickChoice(kQualities, s, v.settings.quality, "--quality");
         }},
        {"--fps", "original|30|60", "convert mode: output frame rate (default original)",
         [](Invocation& v, const std::string& s) {
             return PickChoice(kFrameRates, s, v.settings.frameRate, "--fps");
         }},
        {"--height", "original|1080|720|480", "convert mode: output height (default original)",
         [](Invocation& v, const std::string& s) {
             return PickChoice(kHeights, s, v.settings.resolution, "--height");
         }},
        {"--speed", "X", "convert mode: playback speed factor, 0.1 to 16 (default 1.0)",
         [](Invocation& v, const std::string& s) {
             char* end = nullptr;
             // strtod leaves `end` at the first character it could not use, so "2x" is refused at
             // the 'x' although 2 was read. The isfinite test is needed for "nan", which strtod
             // accepts and which would pass both range comparisons, as they are false for it.
             double x = std::strtod(s.c_str(), &end);
             if (s.empty() || *end != '\0' || !std::isfinite(x) || x < kMinSpeed || x > kMaxSpeed)
                 return "--speed: '" + s + "' is not a number from 0.1 to 16";
             v.settings.speed = x;
             return std::string();
         }},
        {"--mp3", "", "also write an MP3 file of every output",
         SetsSetting(&core::ExportSettings::extractMp3, true)},
        {"--remove-audio", "", "drop the audio track",
         SetsSetting(&core::ExportSettings::removeAudio, true)},
        {"--chapters", "", "with a merged output, write a chapter list beside it",
         SetsSetting(&core::ExportSettings::chapters, true)},
        {"--next-to-source", "", "write the outputs into the folder of the first source",
         SetsSetting(&core::ExportSettings::saveToSourceFolder, true)},
        {"--ranges", "", "export PROJECT: the ranges of its active media instead of the timeline",
         Sets(&Invocation::useRanges, true)},
        {"--verbose", "", "show the job's log lines", Sets(&Invocation::verbose, true)},
    };
    return table;
}

// Exact names only: a shortened "--verb" finds nothing and returns null.
const Option* FindOption(std::string_view name) {
    for (const auto& o : Options())
        if (o.name == name) return &o;
    return nullptr;
}

// `out` is left alone when the word is unknown. The dashed help forms are not listed here; the
// parser tests them before it calls this.
bool CommandFromWord(const std::string& word, Command& out) {
    static const struct {
        std::string_view word;
        Command command;
    } kCommands[] = {{"export", Command::Export},
                     {"probe", Command::Probe},
                     {"keyframes", Command::Keyframes},
                     {"check", Command::Check},
                     {"help", Command::Help}};
    for (const auto& c : kCommands) {
        if (word == c.word) {
            out = c.command;
            return true;
        }
    }
    return false;
}

// Strips spaces and tabs at both ends, but no line breaks; a text of blanks alone becomes empty.
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

// For "1:02.5-70" the dash is at index 6, giving a start of 62.5 and an end of 70. On false, `out`
// may already hold the text and the start, so it is to be used only after true.
bool ParseCut(const std::string& text, CutText& out) {
    // Also resets start to 0 and end to -1, whatever `out` held before.
    out = CutText{text};
    std::string t = Trim(text);
    // The separator is the first '-' after the first character, so a leading sign stays with
    // the start (and is then refused as a negative time).
    std::size_t dash = t.find('-', 1);
    // A lone time such as "62.5" has no separator and is refused instead of being read as an open
    // range.
    if (t.empty() || dash == std::string::npos) return false;
    auto start = core::ParseTime(t.substr(0, dash));
    if (!start || *start < 0) return false;
    out.start = *start;
    std::string endText = Trim(t.substr(dash + 1));
    // "10-" ends here with `end` still -1, which stands for the end of the media.
    if (endText.empty()) return true;
    auto end = core::ParseTime(endText);
    // Written as a negated "greater than", so equal times (an empty segment) are refused along
    // with reversed ones.
    if (!end || !(*end > *start)) return false;
    out.end = *end;
    return true;
}

// Stops at the first error. The invocation then keeps what was set before it, so `ok` has to be
// tested before the rest is used.
ParseOutcome ParseCommandLine(const std::vector<std::string>& args) {
    ParseOutcome r;
    Invocation& v = r.invocation;
    // Returns a copy of the outcome built so far, marked as failed, so that each check can leave
    // the function in one statement.
    auto fail = [&](std::string message) {
        r.ok = false;
        r.error = std::move(message);
        return r;
    };
    // Index 0 is the program name, so a command needs at least two entries.
    if (args.size() < 2) return fail("no command given (try --help)");
    const std::string& word = args[1];
    if (word == "--help" || word == "-h") {
        v.command = Command::Help;
        r.ok = true;
        return r;
    }
    if (!CommandFromWord(word, v.command)) return fail("unknown command '" + word + "'");
    // What follows the help command is not read, so even an unknown option after it gives no
    // error.
    if (v.command == Command::Help) {
        r.ok = true;
        return r;
    }
    // Set by "--". From then on each argument is an input path, which lets `export -- -clip.mp4`
    // name a file that begins with a dash; options and --cut are no longer recognised either.
    bool optionsEnded = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // Help overrides the command wherever it stands, unless an argument before it has already
        // failed.
        if (!optionsEnded && (a == "--help" || a == "-h")) {
            v.command = Command::Help;
            r.ok = true;
            return r;
        }
        // Kept out of the table because it acts on the latest input instead of the settings: in
        // `a.mp4 --cut 0-5 b.mp4` the segment goes to a.mp4 and b.mp4 stays whole.
        if (!optionsEnded && a == "--cut") {
            if (v.command != Command::Export) return fail("--cut belongs to the export command");
            if (i + 1 >= args.size()) return fail("--cut needs START-END");
            // The segment is added to inputs.back() below, which needs at least one input.
            if (v.inputs.empty()) return fail("--cut " + args[i + 1] + " comes before any media");
            CutText cut;
            if (!ParseCut(args[i + 1], cut))
                return fail("--cut: '" + args[i + 1] +
                            "' is not START-END with times such as 1:02.5 or 62.5");
            v.inputs.back().cuts.push_back(cut);
            // Steps over the range, which would otherwise be read as the next input.
            ++i;
            continue;
        }
        // A single "-" is too short for an option and becomes an input path.
        if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            std::string name = a, value;
            bool inlineValue = false;
            // Only names with two dashes are split, and at the first '=', so `--out=a=b` gives the
            // value "a=b".
            if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                // Kept apart from `value`, because `--out=` gives a value that is empty and must
                // not take the next argument.
                inlineValue = true;
            }
            const Option* o = FindOption(name);
            if (!o) return fail("unknown option '" + name + "'");
            // An unknown name is reported before this, so here the option exists but the command
            // is not export.
            if (v.command != Command::Export) return fail(name + " belongs to the export command");
            if (!o->value.empty() && !inlineValue) {
                if (i + 1 >= args.size()) return fail(name + " needs " + std::string(o->value));
                // The next argument is taken as it is, even with a leading dash: `--speed -1`
                // reaches the range check instead of being read as an option.
                value = args[++i];
            } else if (o->value.empty() && inlineValue) {
                return fail(name + " takes no value");
            }
            // Actions run in the order typed, so the later of two contrary options wins: `--merge
            // --no-merge` leaves merge off.
            if (std::string e = o->apply(v, value); !e.empty()) return fail(e);
            continue;
        }
        // Inputs keep the order typed, which is the order the segments are exported in.
        v.inputs.push_back(Input{a, {}});
    }
    if (v.inputs.empty()) return fail(word + ": no input file given");
    // Probe and export take one input or more.
    if ((v.command == Command::Keyframes || v.command == Command::Check) && v.inputs.size() != 1)
        return fail(word + " takes exactly one file");
    r.ok = true;
    return r;
}

std::string HelpText() {
    std::string h =
        "usage: zolvex-cut export PROJECT.zxp [--ranges] [options]\n"
        "       zolvex-cut export MEDIA [--cut START-END]... [MEDIA [--cut START-END]...]... "
        "[options]\n"
        "       zolvex-cut probe MEDIA...\n"
        "       zolvex-cut keyframes MEDIA\n"
        "       zolvex-cut check PROJECT.zxp\n"
        "\n"
        "export   cuts and joins: a project's timeline, or segments of media files in the order\n"
        "         given; each --cut belongs to the media before it, a media without --cut is\n"
        "         taken whole. Times: HH:MM:SS.cc, MM:SS or seconds; END may be left out for\n"
        "         the end of the media; a segment past the end is cut at the end. The files\n"
        "         made are printed, one a line.\n"
        "probe    one JSON object a line: path, duration, width, height, fps, video, audio\n"
        "keyframes  the keyframe times in seconds from the media's start (as --cut counts),\n"
        "         one a line, ascending\n"
        "check    reads a project file and prints it as it would be saved, or the error\n"
        "\n"
        "export options:\n";
    // The help column starts at 30. "  --out DIR" has 11 characters and is padded, while "
    // --height original|1080|720|480" has 32, so its help goes on the next line behind 30 spaces.
    auto add = [&](std::string_view left, std::string_view help) {
        std::string l = "  " + std::string(left);
        if (l.size() < 30)
            l.resize(30, ' ');
        else
            l += "\n" + std::string(30, ' ');
        h += l + std::string(help) + "\n";
    };
    // Added by hand, since --cut has no row in the table.
    add("--cut START-END", "a segment of the media before it (repeatable)");
    for (const auto& o : Options())
        add(o.value.empty() ? std::string(o.name)
                            : std::string(o.name) + " " + std::string(o.value),
            o.help);
    h += "\nexit codes: 0 success; 1 the export failed, was stopped or could not start;\n"
         "            2 bad usage or unreadable input\n";
    return h;
}

}  // namespace zx::cut
