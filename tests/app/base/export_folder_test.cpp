// The default export folder: the remembered folder while it exists, else Zolvex inside the
// Videos folder, created with whatever is missing above it.
#include "app/base/export_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/base/settings_store.h"
#include "support/test_support.h"

namespace zx::app {
namespace {

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(ExportFolderTest, RememberedFolderElseVideosZolvexWithItsParents) {
    test::TempDir dir;
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::mkdir((dir / "config").c_str(), 0755);
    // The Videos folder of user-dirs.dirs does not exist yet, nor its parent.
    test::WriteFile(dir / "config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/media/Videos\"\n");

    EXPECT_EQ(DefaultExportFolder(), dir / "media/Videos/Zolvex");
    EXPECT_TRUE(IsDir(dir / "media/Videos/Zolvex"));

    ::mkdir((dir / "chosen").c_str(), 0755);
    ASSERT_TRUE(WriteSetting("LastExportDir", dir / "chosen"));
    EXPECT_EQ(DefaultExportFolder(), dir / "chosen");
    ::rmdir((dir / "chosen").c_str());  // deleted since
    EXPECT_EQ(DefaultExportFolder(), dir / "media/Videos/Zolvex");
}

}  // namespace
}  // namespace zx::app
