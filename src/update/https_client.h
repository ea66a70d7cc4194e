#pragma once
// HTTPS transfers of the update check, on libcurl: the https scheme only, for the request and
// for every redirect (at most 5), peer and host verified, a 2xx status required. The text
// answer is limited to 1 MiB; a download is limited by its expected size (else 1 GiB), goes
// to a temporary file made with mkstemp beside the target, is checked against its SHA-256 and
// only then renamed into place. `abort` stops a running transfer within about a second.
// The CA bundle is the system's; ZOLVEX_UPDATE_CA_FILE names another one (tests).
// One client per thread.
#include <atomic>
#include <optional>
#include <string>

namespace zx::update {

constexpr size_t kMaxAnswerBytes = 1 << 20;

class HttpsClient {
  public:
    explicit HttpsClient(const std::atomic<bool>* abort) : abort_(abort) {}

    // The body of a GET, nullopt on any failure (logged).
    std::optional<std::string> GetText(const std::string& url, const std::string& userAgent);

    // Downloads `url` to `target`. `expectedSize` > 0 must match exactly; `sha256` (64 lower-case
    // hex digits) must match or nothing is kept. False on any failure (logged); no temporary
    // file is left behind.
    bool Download(const std::string& url, const std::string& target, const std::string& userAgent,
                  double expectedSize, const std::string& sha256);

  private:
    const std::atomic<bool>* abort_;
};

// The SHA-256 of a file as 64 lower-case hex digits, "" when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace zx::update
