#pragma once
// The application's command line: media paths, one project path and the options --split N,
// --interval S and --pos T, read into values the main window acts on. Pure apart from its log
// lines; any thread.
//
// Options (exact, case-sensitive):
//   --split N      N equal parts of the first started media; N is digits only, ≥ 2 (a count
//                  too large for an int saturates, and the split then refuses it itself)
//   --interval S   parts of S seconds; S is a plain decimal number (digits, an optional
//                  fraction, an optional exponent), finite and > 0
//   --pos T, --pos=T   start with the playhead at T (any form the time parser accepts, ≥ 0)
//   --             everything after it is a path
//   --help         (seen before the window opens) print the usage and exit
// An argument beginning with "file://" is a path given as a URI (desktop entries pass them);
// it is decoded. Relative paths are taken relative to `cwd`. Any other argument that begins
// with "--" is logged and ignored; everything else (a single dash included) is a path.
#include <string>
#include <string_view>
#include <vector>

namespace zx::platform {

struct CommandLine {
    std::vector<std::string> paths;  // absolute, in command-line order
    int splitMode = 0;               // 0 none, 1 equal parts, 2 interval
    double splitValue = 0;
    double pos = -1;  // -1 while no valid --pos was given
    bool posError = false;
    std::string optionMessage;  // translated option errors, "" when there are none
};

// `args` are the arguments after entry 0; `cwd` ends with or without '/'.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd);

// The value checks of the options, for their own tests.
bool ParseSplitCount(std::string_view text, int& count);
bool ParseInterval(std::string_view text, double& seconds);
// The path in a file:// URI (percent escapes decoded); false for another host or a bad escape.
bool PathFromFileUri(std::string_view uri, std::string& path);

// True when "--help" stands among the options: not after "--" and not as the value of
// --split, --interval or --pos.
bool AsksForHelp(const std::vector<std::string>& args);
// The usage the window program prints for --help.
std::string_view UsageText();

// What the command line does with its paths: exactly one path ending in ".zxp" (any case) is a
// project, anything else goes to the import.
bool IsProjectCommandLine(const CommandLine& c);

}  // namespace zx::platform
