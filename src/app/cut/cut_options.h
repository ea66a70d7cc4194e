#pragma once
// The command line of zolvex-cut: one table of options drives both the parser and --help.
// Parsing is pure (no files are looked at); the commands check paths and times against the
// media later.
#include <string>
#include <vector>

#include "export/export_settings.h"

namespace zx::cut {

enum class Command { Help, Export, Probe, Keyframes, Check };

// A segment as typed: START-END in any time form; an empty END means the end of the media.
struct CutText {
    std::string text;  // as given, for messages
    double start = 0;
    double end = -1;  // < 0: to the end of the media
};

// One input of `export`: a media file with its cuts, or a project file.
struct Input {
    std::string path;
    std::vector<CutText> cuts;  // media only; empty = the whole media
};

struct Invocation {
    Command command = Command::Help;
    std::vector<Input> inputs;
    bool useRanges = false;  // export PROJECT --ranges
    bool verbose = false;
    core::ExportSettings settings;
};

struct ParseOutcome {
    bool ok = false;
    Invocation invocation;
    std::string error;  // one line naming what was wrong, when !ok
};

// argv[0] is the program name and is not interpreted.
ParseOutcome ParseCommandLine(const std::vector<std::string>& args);
// Parses "START-END" (END may be empty). False when a time does not parse or START is not
// below END.
bool ParseCut(const std::string& text, CutText& out);
std::string HelpText();

}  // namespace zx::cut
