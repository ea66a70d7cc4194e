#include "app/base/export_folder.h"

#include <sys/stat.h>

#include "app/base/file_util.h"
#include "app/base/paths.h"
#include "app/base/settings_store.h"

namespace zx::app {
namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string DefaultExportFolder() {
    std::string last = ReadSetting("LastExportDir");
    if (!last.empty() && IsFolder(last)) return last;
    std::string videos = VideosDir();
    if (videos.size() > 1) videos.pop_back();  // drop the trailing '/'
    std::string folder = videos + "/Zolvex";
    // The Videos folder itself may not exist yet on a fresh account.
    if (MakeFolders(folder)) return folder;
    return videos;
}

}  // namespace zx::app
