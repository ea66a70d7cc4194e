// The grammar of ParseTime, tried in this order on the text without surrounding spaces/tabs:
//   H:M:S   integer ':' integer ':' real, nothing after it
//   M:S     integer ':' real, nothing after it
//   S       one real covering the whole text
// An integer field is optional white space, an optional sign and at least one digit; a real is
// whatever strtod accepts (in the C locale, so a user locale with a decimal comma cannot change
// the meaning of "12.5"). The colon must follow its field directly; white space may precede a
// field. This is the scanf "%d:%d:%lf%c" scheme written out by hand, because scanf's %d has
// undefined behaviour on overflow: here an integer field keeps its value however long it is.
#include "core/time_text.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zx::core {

namespace {

locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `p` walks a NUL-terminated buffer whose logical end is `end`.
bool ScanInt(const char*& p, const char* end, double& out) {
    const char* q = p;
    while (q < end && IsCSpace(*q)) ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    if (q >= end || *q < '0' || *q > '9') return false;
    double value = 0;
    while (q < end && *q >= '0' && *q <= '9') {
        value = value * 10 + (*q - '0');
        ++q;
    }
    out = negative ? -value : value;
    p = q;
    return true;
}

bool ScanColon(const char*& p, const char* end) {
    if (p < end && *p == ':') {
        ++p;
        return true;
    }
    return false;
}

bool ScanReal(const char*& p, double& out) {
    char* stop = nullptr;
    double value = strtod_l(p, &stop, CLocale());
    if (stop == p) return false;
    out = value;
    p = stop;
    return true;
}

std::optional<double> Finite(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::string FormatTime(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    double hundredths = std::floor(seconds * 100.0 + 0.5);
    // Past this the count no longer fits a signed 64-bit integer.
    constexpr double kMaxHundredths = 9e18;
    if (hundredths > kMaxHundredths) hundredths = kMaxHundredths;
    const auto total = static_cast<int64_t>(hundredths);
    const long long hours = total / 360000;
    const int minutes = static_cast<int>((total / 6000) % 60);
    const int secs = static_cast<int>((total / 100) % 60);
    const int cents = static_cast<int>(total % 100);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d.%02d", hours, minutes, secs, cents);
    return buf;
}

std::optional<double> ParseTime(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;

    const std::string buffer(text);  // strtod needs a terminator
    const char* const begin = buffer.c_str();
    const char* const end = begin + buffer.size();

    {
        const char* p = begin;
        double h = 0, m = 0, s = 0;
        if (ScanInt(p, end, h) && ScanColon(p, end) && ScanInt(p, end, m) && ScanColon(p, end) &&
            ScanReal(p, s) && p == end) {
            return Finite(h * 3600.0 + m * 60.0 + s);
        }
    }
    {
        const char* p = begin;
        double m = 0, s = 0;
        if (ScanInt(p, end, m) && ScanColon(p, end) && ScanReal(p, s) && p == end) {
            return Finite(m * 60.0 + s);
        }
    }
    const char* p = begin;
    double s = 0;
    if (ScanReal(p, s) && p == end) return Finite(s);
    return std::nullopt;
}

}  // namespace zx::core
