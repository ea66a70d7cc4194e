#include "ui/source_presence.h"

#include <sys/stat.h>

namespace zx::ui {

bool SourcePresence::Missing(int mediaId, const std::string& path) {
    if (path.empty()) return false;  // the demo entries have no file
    auto it = known_.find(mediaId);
    if (it != known_.end() && it->second.path == path) return it->second.missing;
    struct stat st {};
    ++checks_;
    const bool missing = ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    known_[mediaId] = Known{path, missing};
    return missing;
}

}  // namespace zx::ui
