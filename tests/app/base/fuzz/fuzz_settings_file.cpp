// Fuzzes the settings store with arbitrary settings files. The input's first byte splits it:
// the rest up to that many bytes from the end is the file, the tail is a value to store. Reads
// must keep their promises whatever the file holds, and a write must read back while the
// other values of a sound file survive it.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/paths.h"
#include "app/base/settings_store.h"
#include "app/base/text_util.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsValidUtf8(const std::string& text) {
    return zx::app::WideToUtf8(zx::app::Utf8ToWide(text)) == text;
}

const char* const kNames[] = {"Theme", "Language", "LastExportDir", "a", ""};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zx::app::SetLogToStderr(false);
    char dir[] = "/tmp/zx-fuzz-settings-XXXXXX";
    Check(::mkdtemp(dir) != nullptr);
    ::setenv("XDG_CONFIG_HOME", dir, 1);
    Check(::mkdir(zx::app::ConfigDir().c_str(), 0700) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t tail = data[0] < input.size() ? data[0] : input.size();
    const std::string file = input.substr(0, input.size() - tail);
    const std::string value = input.substr(input.size() - tail);
    Check(zx::app::WriteFileAtomic(zx::app::SettingsFilePath(), file));

    std::string before[std::size(kNames)];
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        before[i] = zx::app::ReadSetting(kNames[i]);
        Check(zx::app::Utf8ToWide(before[i]).size() <= 1023);
        zx::app::ReadSettingNumber(kNames[i]);
    }

    const bool written = zx::app::WriteSetting("zx.fuzz", value);
    if (IsValidUtf8(value)) Check(written);
    if (written && zx::app::Utf8ToWide(value).size() <= 1023)
        Check(zx::app::ReadSetting("zx.fuzz") == value);
    Check(zx::app::WriteSettingNumber("zx.fuzz.n", 0xFFFFFFFFu));
    Check(zx::app::ReadSettingNumber("zx.fuzz.n") == 0xFFFFFFFFu);
    Check(zx::app::ReadSetting("zx.fuzz.n").empty());
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        Check(zx::app::ReadSetting(kNames[i]) == before[i]);

    zx::app::ResetSettings();
    Check(zx::app::ReadSetting("zx.fuzz").empty());
    return 0;
}
