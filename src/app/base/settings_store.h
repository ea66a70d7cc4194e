#pragma once
// User preferences: one JSON object of named values in ConfigDir()/settings.json. String
// values and 32-bit unsigned values are kept apart: a value of the other type reads as absent.
// Every read-modify-write holds an advisory lock (flock on settings.lock) against other
// processes and a mutex against other threads; the file is replaced atomically.
// Failures never reach the user: reads fall back to "" (or nothing), writes return false.
#include <cstdint>
#include <optional>
#include <string>

namespace zx::app {

// The text of a string value, or "" when it is absent, of another type, or longer than 1023
// UTF-16 code units.
std::string ReadSetting(const std::string& name);
bool WriteSetting(const std::string& name, const std::string& value);

// The 32-bit unsigned values (downloaded file versions).
std::optional<std::uint32_t> ReadSettingNumber(const std::string& name);
bool WriteSettingNumber(const std::string& name, std::uint32_t value);

// Removes every setting (the settings file).
void ResetSettings();

// The settings file in use.
std::string SettingsFilePath();

}  // namespace zx::app
