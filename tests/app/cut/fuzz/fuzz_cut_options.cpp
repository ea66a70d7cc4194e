// Fuzzes the command-line parser of zolvex-cut: the input's bytes, split at NUL bytes, are the
// arguments after the program name. Whatever is accepted must hold the parser's promises
// (valid cuts, settings inside their ranges); whatever is refused must say why.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cut/cut_options.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckCut(const zx::cut::CutText& cut) {
    Check(std::isfinite(cut.start) && cut.start >= 0);
    Check(cut.end < 0 || (std::isfinite(cut.end) && cut.end > cut.start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"zolvex-cut"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) args.push_back(current);

    for (std::size_t i = 1; i < args.size(); ++i) {
        zx::cut::CutText cut;
        if (zx::cut::ParseCut(args[i], cut)) CheckCut(cut);
        Check(cut.text == args[i]);
    }

    const zx::cut::ParseOutcome r = zx::cut::ParseCommandLine(args);
    if (!r.ok) {
        Check(!r.error.empty());
        return 0;
    }
    const zx::cut::Invocation& v = r.invocation;
    if (v.command == zx::cut::Command::Help) return 0;
    Check(!v.inputs.empty());
    if (v.command == zx::cut::Command::Keyframes || v.command == zx::cut::Command::Check)
        Check(v.inputs.size() == 1);
    for (const zx::cut::Input& input : v.inputs) {
        if (v.command != zx::cut::Command::Export) Check(input.cuts.empty());
        for (const zx::cut::CutText& cut : input.cuts) CheckCut(cut);
    }
    const zx::core::ExportSettings& s = v.settings;
    Check(std::isfinite(s.speed) && s.speed >= 0.1 && s.speed <= 16);
    Check(s.quality <= 3);
    Check(s.outputName.find('/') == std::string::npos);
    Check(s.keepSourceName || !s.outputName.empty());
    return 0;
}
