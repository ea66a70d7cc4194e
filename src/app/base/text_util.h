#pragma once
// Text and path routines without state; safe on any thread. Paths are UTF-8 byte strings.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zx::app {

// UTF-8 → UTF-16. Invalid byte sequences become U+FFFD, one per maximal invalid subpart.
std::u16string Utf8ToWide(std::string_view utf8);
// UTF-16 → UTF-8. A lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view wide);

// Position of the last '/'; none for an empty text or a text without one.
std::optional<std::size_t> LastSeparator(std::string_view path);
// The last component without its last extension. A dot at the very start of the component
// does not count, and a component without a dot is returned whole.
std::string PathStem(std::string_view path);
// The last component (everything after the last '/').
std::string PathFileName(std::string_view path);
// True when the path is longer than four bytes and ends in ".zxp" in any letter case.
bool HasProjectExtension(std::string_view path);

// ASCII lower case; other bytes unchanged.
std::string AsciiLower(std::string_view text);

}  // namespace zx::app
