/*
 * Turns the program's arguments into a CommandLine of paths and checked option values.
 * ParseCommandLine walks the arguments once, handing values to ParseSplitCount, ParseInterval and
 * ReadPos and everything path-like to one helper that decodes file URIs or prefixes the working
 * directory. A bad value does not stop the parse: it is logged and ends up in optionMessage.
 * AsksForHelp scans the same arguments separately and has to skip option values just as the parser
 * does, so a new option that takes a value needs a change in both.
 */
#include "app/window/command_line.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/base/log.h"
#include "app/base/text_util.h"
#include "core/text_table.h"
#include "core/time_text.h"

namespace zx::platform {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kPosEquals = "--pos=";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit, which lets the caller refuse a broken escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Joins text only: "b.mp4" with cwd "/a" gives "/a/b.mp4", and ".." parts stay as they are. An
// empty path stays empty rather than becoming the directory.
std::string Absolute(std::string path, const std::string& cwd) {
    if (path.empty() || path[0] == '/') return path;
    std::string out = cwd;
    if (out.empty() || out.back() != '/') out += '/';
    return out + path;
}

void SplitError(CommandLine& c, const std::string& option) {
    c.optionMessage = core::Tr("--split/--interval 값이 잘못되었습니다");
    app::Log(app::kLogWarn, "명령행 옵션 값 오류: %s", option.c_str());
}

// The last --pos wins in both directions: a valid one clears an earlier error, and a bad one
// discards an earlier valid position. Zero is valid, so -1 can mark "none".
void ReadPos(CommandLine& c, const std::string& value) {
    const std::optional<double> t = core::ParseTime(value);
    if (t && std::isfinite(*t) && *t >= 0) {
        c.pos = *t;
        c.posError = false;
    } else {
        app::Log(app::kLogWarn, "명령행 --pos 값 오류: \"%s\"", value.c_str());
        c.pos = -1;
        c.posError = true;
    }
}

}  // namespace

// Signs, spaces and fractions are refused because each character must be a digit. `count` is
// written only on success.
bool ParseSplitCount(std::string_view text, int& count) {
    if (text.empty()) return false;
    long long v = 0;
    for (const char ch : text) {
        if (!IsDigit(ch)) return false;
        // Saturates: the split refuses a count beyond its limit with its own message.
        if (v < std::numeric_limits<int>::max()) v = v * 10 + (ch - '0');
    }
    // The loop stops adding digits once v reaches the int limit, so v cannot overflow. For
    // "99999999999" it stops at 9999999999, which becomes 2147483647 here.
    if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
    if (v < 2) return false;
    count = static_cast<int>(v);
    return true;
}

// Checks the syntax by hand before converting, because strtod alone would also take leading
// spaces, signs, hex numbers, "inf" and "nan". "1.5e2" gives 150, and ".5" and "5." pass.
bool ParseInterval(std::string_view text, double& seconds) {
    size_t i = 0;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // Counts digits on both sides of the point, so a lone "." or an exponent without a number is
    // refused.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t expStart = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == expStart) return false;
    }
    if (i != text.size()) return false;
    // strtod needs a terminated string, which a string_view does not guarantee.
    const std::string copy(text);
    const double v = std::strtod(copy.c_str(), nullptr);
    // Catches what the syntax check lets through: "1e999" overflows to infinity, and "0" or
    // "1e-999" comes out as zero.
    if (!std::isfinite(v) || v <= 0) return false;
    seconds = v;
    return true;
}

bool PathFromFileUri(std::string_view uri, std::string& path) {
    if (uri.substr(0, kFileScheme.size()) != kFileScheme) return false;
    std::string_view rest = uri.substr(kFileScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return false;
    // Keeps the slash that ended the host, so the decoded path is absolute.
    rest = rest.substr(slash);
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out += rest[i];
            continue;
        }
        // Both hex digits must be present: "%4" at the end is refused, while "%41" at the end
        // passes.
        if (i + 2 >= rest.size()) return false;
        const int hi = HexValue(rest[i + 1]);
        const int lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const char byte = static_cast<char>(hi * 16 + lo);
        // A zero byte would cut the path short wherever it is used as a C string.
        if (byte == '\0') return false;
        out += byte;
        // Skips the two hex digits; the loop's own step passes the percent sign.
        i += 2;
    }
    path = std::move(out);
    return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd) {
    CommandLine c;
    bool optionsEnded = false;
    // Shared by plain arguments and those after "--", so file URIs are decoded in both places.
    auto addPath = [&](const std::string& arg) {
        if (arg.substr(0, kFileScheme.size()) == kFileScheme) {
            std::string path;
            if (PathFromFileUri(arg, path)) {
                c.paths.push_back(std::move(path));
                return;
            }
            // Kept as given: the import then says it cannot open it.
            app::Log(app::kLogWarn, "명령행 주소를 경로로 바꿀 수 없음: %s", arg.c_str());
            c.paths.push_back(arg);
            return;
        }
        c.paths.push_back(Absolute(arg, cwd));
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded) {
            addPath(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--split" || arg == "--interval") {
            if (i + 1 >= args.size()) {
                SplitError(c, arg);
                continue;
            }
            // The next argument is always taken as the value, even if it starts with "--";
            // "--split --pos" is therefore a bad count, not two options.
            const std::string& value = args[++i];
            if (arg == "--split") {
                int count = 0;
                if (ParseSplitCount(value, count)) {
                    c.splitMode = 1;
                    c.splitValue = count;
                } else {
                    SplitError(c, arg);
                }
            } else {
                double seconds = 0;
                if (ParseInterval(value, seconds)) {
                    c.splitMode = 2;
                    c.splitValue = seconds;
                } else {
                    SplitError(c, arg);
                }
            }
        } else if (arg == "--pos") {
            // A missing value becomes an empty string and is left to ReadPos to judge.
            ReadPos(c, i + 1 < args.size() ? args[++i] : std::string());
        } else if (arg.compare(0, kPosEquals.size(), kPosEquals) == 0) {
            ReadPos(c, arg.substr(kPosEquals.size()));
        } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') {
            app::Log(app::kLogWarn, "알 수 없는 명령행 옵션: %s", arg.c_str());
        } else {
            addPath(arg);
        }
    }
    // Added only after the loop, since a later valid --pos clears the error. The separator is a
    // middle dot in UTF-8.
    if (c.posError) {
        if (!c.optionMessage.empty()) c.optionMessage += " \xC2\xB7 ";
        c.optionMessage += core::Tr("--pos 값이 잘못되었습니다");
    }
    return c;
}

// Stops at "--" because what follows are paths, so "-- --help" names a file.
bool AsksForHelp(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") return false;
        if (arg == "--help") return true;
        // Steps over the value without checking it, so "--pos --help" does not ask for help.
        if (arg == "--split" || arg == "--interval" || arg == "--pos") ++i;  // its value
    }
    return false;
}

// The view points at a string literal and stays valid for the whole run.
std::string_view UsageText() {
    return "usage: zolvex [--split N | --interval SECONDS] [--pos TIME] [--] [MEDIA...]\n"
           "       zolvex PROJECT.zxp\n"
           "       zolvex --version\n"
           "       zolvex --help\n"
           "\n"
           "Opens the editor window. Media files given are imported; a single .zxp file is\n"
           "opened as the project instead.\n"
           "\n"
           "  --split N           split the first imported medium into N equal parts (N >= 2)\n"
           "  --interval SECONDS  split the first imported medium into pieces of SECONDS each\n"
           "  --pos TIME          start with the playhead at TIME (HH:MM:SS.cc, MM:SS or\n"
           "                      seconds); also written --pos=TIME\n"
           "  --                  every argument after it is a path\n"
           "  --version           print the version and exit\n"
           "  --help              print this help and exit\n"
           "\n"
           "Environment: ZOLVEX_FFMPEG_DIR  folder holding ffmpeg and ffprobe\n"
           "             ZOLVEX_SCALE       interface scale, for example 1.25 or 2\n";
}

// A project given together with other paths does not count as one; two ".zxp" paths return false.
bool IsProjectCommandLine(const CommandLine& c) {
    return c.paths.size() == 1 && app::HasProjectExtension(c.paths[0]);
}

}  // namespace zx::platform
