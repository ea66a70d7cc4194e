#pragma once
// Where the update check may put files and what it may start. The service names targets with
// placeholders; after expansion a target must lie inside one of the allowed folders, with no
// "." or ".." component and no symbolic link on the way that leads out of them. Any thread.
#include <optional>
#include <string>
#include <vector>

namespace zx::update {

// The allowed folders, absolute and without a trailing '/'.
struct UpdateFolders {
    std::string exeDir;      // %EXEDIR%: the program folder
    std::string installDir;  // %INST_DIR%: the InstallPath setting, else the program folder
    std::string tempDir;     // %TEMP%: the check's private temporary folder (mode 0700)
};

// Replaces every %EXEDIR%, then %INST_DIR%, then %TEMP%.
std::string ExpandPlaceholders(std::string text, const UpdateFolders& folders);

// The expanded target when it may be written or started; nullopt (and a warning logged by the
// caller) when it is relative, has "." or ".." components, or leaves the allowed folders
// through its text or a symbolic link.
std::optional<std::string> AllowedTarget(const std::string& path, const UpdateFolders& folders);

// Splits an argument text the way a POSIX shell splits words, without running one: blanks
// separate, single quotes keep everything, double quotes keep all but \" \\ \$ \`, a
// backslash outside quotes escapes the next character. No expansion of any kind. nullopt when
// a quote is not closed or the text ends in a lone backslash.
std::optional<std::vector<std::string>> SplitArguments(const std::string& text);

}  // namespace zx::update
