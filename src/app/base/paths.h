#pragma once
// Where the program and the user's folders are. Every folder returned ends with '/'.
#include <string>

namespace zx::app {

// Folder of /proc/self/exe.
std::string ExeDir();
// The folder of the program's fonts and icons: assets/ next to the program (a build tree),
// else ../share/zolvex/ beside its bin/ folder (an installed program), else the source tree's
// assets/ folder. Empty when none of them exists.
std::string AssetsDir();
// $XDG_CONFIG_HOME/zolvex/ (default ~/.config/zolvex/); not created here.
std::string ConfigDir();
// $XDG_CACHE_HOME/zolvex/ (default ~/.cache/zolvex/); not created here.
std::string CacheDir();
// The XDG user folder VIDEOS from user-dirs.dirs, else ~/Videos/.
std::string VideosDir();
// $TMPDIR, else /tmp/.
std::string TempDir();
// $HOME, else the password database's home folder, else "/".
std::string HomeDir();

}  // namespace zx::app
