#pragma once
// SourcePresence: whether the file behind each library entry is still where it was imported
// from. One stat per entry and path, remembered until Forget (the window calls it when it
// regains focus and when the library comes back into view), so painting stays free of file
// system calls in between. UI thread only.
#include <string>
#include <unordered_map>

namespace zx::ui {

class SourcePresence {
  public:
    // True when `path` is not empty and no regular file is there (moved, deleted, or turned
    // into something else). The answer is kept for this id and path.
    bool Missing(int mediaId, const std::string& path);
    // The kept answer for this id, without asking the file system; false when none is kept.
    bool KnownMissing(int mediaId) const {
        auto it = known_.find(mediaId);
        return it != known_.end() && it->second.missing;
    }
    // Drops every kept answer; the next Missing asks the file system again.
    void Forget() { known_.clear(); }
    // How many stat calls were made so far.
    int Checks() const { return checks_; }

  private:
    struct Known {
        std::string path;
        bool missing = false;
    };
    std::unordered_map<int, Known> known_;
    int checks_ = 0;
};

}  // namespace zx::ui
