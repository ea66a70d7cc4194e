/*
 * Answers from the kept entry while id and path both match; otherwise stats the file and
 * overwrites that id's entry.
 */
#include "ui/source_presence.h"

#include <filesystem>
#include <system_error>

namespace zx::ui {

bool SourcePresence::Missing(int mediaId, const std::string& path) {
    if (path.empty()) return false;  // the demo entries have no file
    auto it = known_.find(mediaId);
    if (it != known_.end() && it->second.path == path) return it->second.missing;
    ++checks_;
    std::error_code error;
    // With an error_code, a failed stat returns false and so counts as missing.
    const bool missing = !std::filesystem::is_regular_file(path, error);
    known_[mediaId] = Known{path, missing};
    return missing;
}

}  // namespace zx::ui
