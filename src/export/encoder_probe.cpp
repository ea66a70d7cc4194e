#include "export/encoder_probe.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "export/ffmpeg_args.h"
#include "media/tool_runner.h"

namespace zx::exporting {

namespace {

constexpr std::uint32_t kEncoderTestLimitMs = 10000;

struct CachedTest {
    std::once_flag once;
    bool available = false;
};

std::mutex gTestsMutex;  // guards gTests (the map only; each entry has its own once flag)
std::map<std::string, std::unique_ptr<CachedTest>> gTests;
std::atomic<int> gTestRuns{0};

bool RunEncoderTest(const std::string& encoderName) {
    const std::string ffmpeg = media::FindToolPath("ffmpeg");
    if (ffmpeg.empty()) return false;
    gTestRuns.fetch_add(1);
    Args argv = EncoderTestArgs(encoderName);
    argv.insert(argv.begin(), ffmpeg);
    // The failure text of a missing driver is expected; keep it out of the program's log.
    std::string out;
    return media::RunCaptured(argv, out, kEncoderTestLimitMs, true);
}

}  // namespace

bool EncoderAvailable(const std::string& encoderName) {
    CachedTest* test = nullptr;
    {
        std::lock_guard<std::mutex> lock(gTestsMutex);
        auto& slot = gTests[encoderName];
        if (!slot) slot = std::make_unique<CachedTest>();
        test = slot.get();
    }
    std::call_once(test->once, [&] { test->available = RunEncoderTest(encoderName); });
    return test->available;
}

int EncoderTestRuns() {
    return gTestRuns.load();
}

}  // namespace zx::exporting
