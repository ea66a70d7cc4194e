/*
 * Expands the placeholders in a target, decides whether the result may be used, and cuts an
 * argument text into words. Expansion has to come first: the decision wants an absolute path, and
 * a text such as %TEMP%/a does not begin with a slash. It judges the text alone, then the real
 * folders on disk, and hands back the path as it was given, not the resolved one. No function
 * keeps state between calls.
 */
#include "update/update_paths.h"

#include <limits.h>
#include <stdlib.h>

namespace zx::update {
namespace {

// The search goes on behind the inserted value, so a value that contains the key is not expanded
// again and the loop ends. The key must not be empty.
void ReplaceAll(std::string* text, const std::string& key, const std::string& value) {
    for (size_t pos = text->find(key); pos != std::string::npos;
         pos = text->find(key, pos + value.size())) {
        text->replace(pos, key.size(), value);
    }
}

bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    // The character after the prefix must be a slash: /opt/zx2/a begins with /opt/zx, but its next
    // character is '2', so it lies outside.
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// The real path of a folder, or "" when it cannot be resolved.
std::string Real(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

std::string ExpandPlaceholders(std::string text, const UpdateFolders& folders) {
    ReplaceAll(&text, "%EXEDIR%", folders.exeDir);
    ReplaceAll(&text, "%INST_DIR%", folders.installDir);
    ReplaceAll(&text, "%TEMP%", folders.tempDir);
    return text;
}

std::optional<std::string> AllowedTarget(const std::string& path, const UpdateFolders& folders) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    // Components: no "." or "..", no empty ones but the leading one and doubled slashes.
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    if (path.back() == '/') return std::nullopt;
    const std::string roots[] = {folders.exeDir, folders.installDir, folders.tempDir};
    for (const std::string& root : roots) {
        if (root.empty() || !Inside(path, root) || path == root) continue;
        // Resolve the deepest existing ancestor: a link on the way must still land inside the
        // root's real folder. The target itself, when it exists, must not be a link that
        // points out either.
        const std::string realRoot = Real(root);
        if (realRoot.empty()) continue;
        std::string probe = path;
        std::string resolved;
        // With root /opt/zx and no folder "new" yet, /opt/zx/new/a is tried, then /opt/zx/new,
        // then /opt/zx, which resolves. If "new" were a link to /etc, the result would begin with
        // /etc and this root would refuse it.
        while (Inside(probe, root)) {
            resolved = Real(probe);
            if (!resolved.empty()) break;
            probe = probe.substr(0, probe.rfind('/'));
        }
        if (!resolved.empty() && Inside(resolved, realRoot)) return path;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> SplitArguments(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the quotes are read, so '' alone still yields an empty word. Touching pieces
        // join: a'b c'd is the single word "ab cd".
        inWord = true;
        if (c == '\'') {
            const size_t close = text.find('\'', i + 1);
            if (close == std::string::npos) return std::nullopt;
            word += text.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                // Before any other character the backslash itself is kept.
                if (text[j] == '\\' && j + 1 < text.size() &&
                    (text[j + 1] == '"' || text[j + 1] == '\\' || text[j + 1] == '$' ||
                     text[j + 1] == '`')) {
                    ++j;
                }
                word += text[j];
            }
            if (j >= text.size()) return std::nullopt;
            i = j;
        } else if (c == '\\') {
            if (i + 1 >= text.size()) return std::nullopt;
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace zx::update
