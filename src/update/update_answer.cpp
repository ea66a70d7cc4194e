/*
 * Converts the update service's JSON answer into an UpdateInfo and builds the texts for the
 * request and the question box. ParseUpdateAnswer checks the outer object, then reads each field
 * through the Read overload chosen by the destination's type, with ReadFile doing the same for the
 * elements of "files". A Read function fails on an unusable value but not on an absent key, so the
 * condition chains stop at the first bad field while missing ones keep their defaults.
 */
#include "update/update_answer.h"

#include <nlohmann/json.hpp>

namespace zx::update {
namespace {

using Json = nlohmann::json;

// Reads one key into `out` when present; false when it is present with another type.
bool Read(const Json& obj, const char* key, bool* out) {
    const auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_boolean()) return false;
    *out = it->get<bool>();
    return true;
}

// A number written as 5.0 is a floating-point value in JSON terms here and is refused.
bool Read(const Json& obj, const char* key, std::int64_t* out) {
    const auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_number_integer()) return false;
    *out = it->get<std::int64_t>();
    return true;
}

// Reading through 64 bits lets out-of-range values be refused and not wrapped: 4294967295 passes,
// 4294967296 and -1 fail. An absent key stores 0.
bool Read(const Json& obj, const char* key, std::uint32_t* out) {
    std::int64_t v = 0;
    if (!Read(obj, key, &v)) return false;
    if (v < 0 || v > 0xFFFFFFFFll) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

// Takes integers and fractions alike. A negative number fails although it has already been stored,
// so the caller must drop the destination on false.
bool Read(const Json& obj, const char* key, double* out) {
    const auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_number()) return false;
    *out = it->get<double>();
    return *out >= 0;
}

bool Read(const Json& obj, const char* key, std::string* out) {
    const auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
}

// Lower-casing matches the form FileSha256 returns, which Download compares exactly. The length is
// not tested here; an absent digest stays empty and Download then refuses the file.
bool ReadDigest(const Json& obj, std::string* out) {
    if (!Read(obj, "download_sha256", out)) return false;
    for (char& c : *out) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return true;
}

// The object test must come first: find on another JSON type simply finds nothing, so such an
// element would pass with all defaults.
bool ReadFile(const Json& obj, UpdateFile* f) {
    return obj.is_object() && Read(obj, "name", &f->name) && Read(obj, "version", &f->version) &&
           Read(obj, "download_url", &f->downloadUrl) &&
           Read(obj, "download_filesize", &f->downloadFilesize) &&
           ReadDigest(obj, &f->downloadSha256) &&
           Read(obj, "download_save_as", &f->downloadSaveAs) && Read(obj, "run_cmd", &f->runCmd) &&
           Read(obj, "run_arg", &f->runArg);
}

}  // namespace

bool ParseUpdateAnswer(std::string_view body, UpdateInfo* info) {
    // The final false turns exceptions off; malformed text gives a discarded value, tested next.
    const Json doc = Json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    const auto result = doc.find("result");
    if (result == doc.end() || !result->is_string() || result->get<std::string>() != "success") {
        return false;
    }
    const auto data = doc.find("data");
    if (data == doc.end() || !data->is_object()) return false;
    const Json& d = *data;
    UpdateInfo u;
    if (!Read(d, "update_available", &u.available) || !Read(d, "force_update", &u.forced) ||
        !Read(d, "latest_version", &u.latestVersion) || !Read(d, "min_version", &u.minVersion) ||
        !Read(d, "download_url", &u.downloadUrl) ||
        !Read(d, "download_filesize", &u.downloadFilesize) || !ReadDigest(d, &u.downloadSha256) ||
        !Read(d, "download_save_as", &u.downloadSaveAs) || !Read(d, "run_cmd", &u.runCmd) ||
        !Read(d, "run_arg", &u.runArg) || !Read(d, "release_date", &u.releaseDate) ||
        !Read(d, "release_notes", &u.releaseNotes)) {
        return false;
    }
    if (const auto files = d.find("files"); files != d.end()) {
        if (!files->is_array()) return false;
        for (const Json& f : *files) {
            UpdateFile file;
            // One bad element rejects the whole answer, and since u is local the caller's info
            // stays untouched.
            if (!ReadFile(f, &file)) return false;
            u.files.push_back(std::move(file));
        }
    }
    *info = std::move(u);
    return true;
}

std::string CheckUrl(const std::string& base, const std::string& trigger) {
    std::string url = base;
    if (!url.empty() && url.back() == '/') url.pop_back();
    url += "/api/zolvex/v1/checkUpdate?platform=linux&arch=x86_64&appver=" +
           std::to_string(kLocalVersion);
    // The trigger is appended without escaping, so it must already be valid in a query string.
    if (!trigger.empty()) url += "&tp=" + trigger;
    return url;
}

std::string UserAgent() {
    return "Zolvex/" + std::to_string(kLocalVersion);
}

std::string QuestionText(const std::string& releaseNotes) {
    const std::string text =
        releaseNotes.empty() ? "새 버전이 있습니다. 지금 업데이트하시겠습니까?" : releaseNotes;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bounds test keeps a lone backslash at the end of the text as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace zx::update
