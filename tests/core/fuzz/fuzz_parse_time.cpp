// ParseTime takes text typed by the user and given on the command line. Beyond not crashing,
// check the promises callers rely on: a success is finite, and parsing is pure.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<double> v = zx::core::ParseTime(text);
    if (v) {
        if (!std::isfinite(*v)) std::abort();
        const std::optional<double> again = zx::core::ParseTime(text);
        if (!again || *again != *v) std::abort();
        // What the editor shows for the value must read back.
        if (!zx::core::ParseTime(zx::core::FormatTime(*v))) std::abort();
    }
    return 0;
}
