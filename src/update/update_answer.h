#pragma once
// The update service's answer and the request that asks for it. Pure functions, any thread.
//
// Answer (JSON): {"result": "success", "data": {...}} with the keys read below; a missing key
// takes its default, a key of the wrong JSON type makes the whole answer unusable. Next to
// every "download_url" the service sends "download_sha256": the SHA-256 of the file as 64
// hexadecimal digits; a download without it is never used.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::update {

// The running version, major × 10000 + minor × 100 + patch.
constexpr int kLocalVersion = 10400;

struct UpdateFile {
    std::string name;
    std::uint32_t version = 0;  // 0: not versioned (downloaded at every check, never recorded)
    std::string downloadUrl;
    double downloadFilesize = 0;  // bytes; 0 when not given
    std::string downloadSha256;   // lower-case hexadecimal
    std::string downloadSaveAs;
    std::string runCmd;
    std::string runArg;
};

struct UpdateInfo {
    bool available = false;
    bool forced = false;
    std::int64_t latestVersion = 0;
    std::int64_t minVersion = 0;
    std::string downloadUrl;
    double downloadFilesize = 0;
    std::string downloadSha256;
    std::string downloadSaveAs;
    std::string runCmd;
    std::string runArg;
    std::string releaseDate;
    std::string releaseNotes;
    std::vector<UpdateFile> files;
};

// False when the body is not JSON, "result" is not "success", "data" is not an object or a
// present key has the wrong type (then *info is unchanged).
bool ParseUpdateAnswer(std::string_view body, UpdateInfo* info);

// base + "/api/zolvex/v1/checkUpdate?platform=linux&arch=x86_64&appver=10400" + "&tp=" +
// trigger when the trigger is not empty. A base ending in '/' loses that slash.
std::string CheckUrl(const std::string& base, const std::string& trigger);

// "Zolvex/10400".
std::string UserAgent();

// The question box text: the release notes (or the default question when empty) with each
// two-character backslash-n turned into a line break.
std::string QuestionText(const std::string& releaseNotes);

}  // namespace zx::update
