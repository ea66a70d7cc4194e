/*
 * Keeps settings in one JSON file that is loaded again for each access, with no copy held in
 * memory. Each operation takes the process mutex first and then the file lock. Writers go through
 * Modify, which holds both from loading to replacing the file, so a change made by another process
 * in between is not lost.
 */
#include "app/base/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/paths.h"
#include "app/base/text_util.h"

namespace zx::app {
namespace {

constexpr std::size_t kMaxValueUnits = 1023;

std::mutex g_mutex;  // serialises the store's file access within the process

// Holds the inter-process lock for the lifetime of the object.
class FileLock {
  public:
    // Readers pass false and create nothing; if the lock file cannot be opened, the object holds
    // no lock. The lock sits on a separate file because each save replaces settings.json with a
    // new one, and a lock on the old file would not exclude users of the new.
    explicit FileLock(bool create) {
        std::string dir = ConfigDir();
        if (create) MakeFolders(dir);
        fd_ = ::open((dir + "settings.lock").c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0),
                     0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    // Inside this class the name hides the file_util function. Folders are made at each '/', so
    // the last one depends on the trailing slash of ConfigDir; new ones are open to the owner
    // only.
    static void MakeFolders(const std::string& dir) {
        for (std::size_t pos = 1; pos < dir.size(); ++pos) {
            if (dir[pos] != '/') continue;
            std::string part = dir.substr(0, pos);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
        }
    }
    int fd_ = -1;
};

// Call with both locks held. A missing file is normal before the first save, and the stat keeps it
// from being logged as a failed read.
nlohmann::json LoadObject() {
    std::string bytes;
    struct stat st {};
    if (::stat(SettingsFilePath().c_str(), &st) != 0) return nlohmann::json::object();
    if (!ReadWholeFile(SettingsFilePath(), bytes)) return nlohmann::json::object();
    nlohmann::json j = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    // A parse error yields a discarded value, which is not an object either.
    if (!j.is_object()) {
        Log(kLogWarn, "설정 파일 형식 오류: %s", SettingsFilePath().c_str());
        return nlohmann::json::object();
    }
    return j;
}

// The change must not call the store's public read or write functions, since g_mutex is not
// recursive. Text is produced before the file is touched, so a failed dump leaves the old settings
// in place.
template <class Fn>
bool Modify(Fn&& change) {
    std::lock_guard<std::mutex> guard(g_mutex);
    FileLock lock(/*create=*/true);
    nlohmann::json j = LoadObject();
    change(j);
    std::string text;
    try {
        text = j.dump(2) + "\n";
    } catch (const nlohmann::json::exception& e) {
        // JSON holds only UTF-8; a value of other bytes (a path, say) cannot be stored.
        Log(kLogWarn, "설정 저장 실패: %s", e.what());
        return false;
    }
    return WriteFileAtomic(SettingsFilePath(), text);
}

}  // namespace

std::string SettingsFilePath() {
    return ConfigDir() + "settings.json";
}

std::string ReadSetting(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_mutex);
    FileLock lock(/*create=*/false);
    nlohmann::json j = LoadObject();
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return {};
    const std::string& value = it->get_ref<const std::string&>();
    if (Utf8ToWide(value).size() > kMaxValueUnits) return {};
    return value;
}

bool WriteSetting(const std::string& name, const std::string& value) {
    return Modify([&](nlohmann::json& j) { j[name] = value; });
}

std::optional<std::uint32_t> ReadSettingNumber(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_mutex);
    FileLock lock(/*create=*/false);
    nlohmann::json j = LoadObject();
    auto it = j.find(name);
    // Negative numbers and fractions read as absent; 4294967295 is the largest value accepted.
    if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
    std::uint64_t v = it->get<std::uint64_t>();
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

bool WriteSettingNumber(const std::string& name, std::uint32_t value) {
    return Modify([&](nlohmann::json& j) { j[name] = value; });
}

// The lock file stays, because removing it would let two processes lock different files.
void ResetSettings() {
    std::lock_guard<std::mutex> guard(g_mutex);
    FileLock lock(/*create=*/false);
    ::unlink(SettingsFilePath().c_str());
}

}  // namespace zx::app
