/*
 * Works out folder paths from the environment, the password database and /proc, computing them
 * afresh on each call. Environment values that are not absolute count as unset, and the result
 * then falls back to a default, usually below the home folder. WithSlash keeps the trailing '/'
 * that lets callers append names directly.
 */
#include "app/base/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace zx::app {
namespace {

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string EnvDir(const char* name) {
    const char* v = std::getenv(name);
    // XDG says relative values are invalid and must be ignored.
    if (v && v[0] == '/') return WithSlash(v);
    return {};
}

}  // namespace

std::string HomeDir() {
    if (std::string home = EnvDir("HOME"); !home.empty()) return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return WithSlash(pw->pw_dir);
    return "/";
}

std::string ExeDir() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    auto pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(0, pos + 1);
}

std::string AssetsDir() {
    const std::string exe = ExeDir();
    const std::string candidates[] = {exe + "assets/", exe + "../share/zolvex/",
                                      WithSlash(ZX_SOURCE_ASSETS)};
    for (const std::string& dir : candidates) {
        struct stat st {};
        // With the program's folder unknown, the first two candidates would be relative or wrong,
        // so every candidate is skipped.
        if (!exe.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
    return {};
}

std::string ConfigDir() {
    std::string base = EnvDir("XDG_CONFIG_HOME");
    if (base.empty()) base = HomeDir() + ".config/";
    return base + "zolvex/";
}

std::string CacheDir() {
    std::string base = EnvDir("XDG_CACHE_HOME");
    if (base.empty()) base = HomeDir() + ".cache/";
    return base + "zolvex/";
}

std::string VideosDir() {
    std::string config = EnvDir("XDG_CONFIG_HOME");
    if (config.empty()) config = HomeDir() + ".config/";
    std::ifstream in(config + "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=\"";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        auto end = line.rfind('"');
        // A line with only the opening quote has it at index 15, below the key's 16 characters,
        // and is rejected.
        if (end == std::string::npos || end < key.size()) break;
        std::string value = line.substr(key.size(), end - key.size());
        // With home "/home/me/", the value "$HOME/Clips" becomes "/home/me" + "/Clips". The home
        // folder's slash is dropped first because the rest brings its own.
        if (value.rfind("$HOME", 0) == 0) {
            std::string home = HomeDir();
            home.pop_back();
            value = home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') return WithSlash(value);
        break;
    }
    return HomeDir() + "Videos/";
}

std::string TempDir() {
    std::string dir = EnvDir("TMPDIR");
    return dir.empty() ? std::string("/tmp/") : dir;
}

}  // namespace zx::app
