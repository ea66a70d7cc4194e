/*
 * Fetches text or files over HTTPS with libcurl and hashes files with libcrypto. GetText and
 * Download each prepare a Sink and pass it to Transfer, which runs one blocking request while
 * OnData moves the received bytes into the Sink and OnProgress polls the caller's abort flag.
 * Download writes to a temporary file and renames it to the target only after the transfer, close,
 * size and digest steps have passed in that order, so the target name does not show a partial
 * file.
 */
#include "update/https_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/base/log.h"

namespace zx::update {
namespace {

constexpr double kMaxDownloadBytes = 1024.0 * 1024.0 * 1024.0;

// OnData appends to text when it is non-null and otherwise writes to fd, so a caller sets one of
// the two. A chunk is added to written only once it is stored in full.
struct Sink {
    std::string* text = nullptr;  // the answer, or
    int fd = -1;                  // the download's file
    size_t limit = 0;
    size_t written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

// Returning 0 for a non-empty chunk makes curl_easy_perform fail with a write error; that is how
// both the size limit and a failed disk write end the transfer.
size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Tested before storing, so the limit is not overshot: with limit 100 and 90 written, a chunk
    // of 10 passes and one of 11 is dropped whole.
    if (sink->written + n > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    if (sink->text) {
        sink->text->append(data, n);
    } else {
        // write may take fewer bytes than asked, so each round resumes at the first unwritten
        // byte.
        for (size_t done = 0; done < n;) {
            const ssize_t w = write(sink->fd, data + done, n - done);
            if (w <= 0) {
                sink->writeFailed = true;
                return 0;
            }
            done += static_cast<size_t>(w);
        }
    }
    sink->written += n;
    return n;
}

// A non-zero return makes libcurl abort the transfer. A null flag means the transfer cannot be
// cancelled.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* abort = static_cast<const std::atomic<bool>*>(user);
    return abort && abort->load() ? 1 : 0;
}

bool IsHttps(const std::string& url) {
    return url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
}

// One transfer into `sink`; logs and returns false unless it completed with a 2xx status.
bool Transfer(const std::string& url, const std::string& userAgent, long timeoutSeconds, Sink* sink,
              const std::atomic<bool>* abort) {
    if (!IsHttps(url)) {
        app::Log(app::kLogWarn, "UpdateCheck: https 가 아닌 주소 거부 (%s)", url.c_str());
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv("ZOLVEX_UPDATE_CA_FILE"); ca && *ca) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Keeps libcurl from using signals for its timeouts, which matters because the update check
    // runs transfers on its own thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    // libcurl leaves the progress callback off by default; without this line OnProgress would not
    // run and the abort flag would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        app::Log(app::kLogWarn, "UpdateCheck: 전송 실패 (%s)%s", curl_easy_strerror(rc),
                 sink->tooLarge ? " — 크기 제한 초과" : "");
        return false;
    }
    // libcurl reports CURLE_OK for an HTTP error page too. Its body has already reached the sink
    // by now, so callers must discard the sink when this returns false.
    if (status < 200 || status > 299) {
        app::Log(app::kLogWarn, "UpdateCheck: HTTP 상태 %ld", status);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> HttpsClient::GetText(const std::string& url,
                                                const std::string& userAgent) {
    std::string body;
    Sink sink;
    sink.text = &body;
    sink.limit = kMaxAnswerBytes;
    if (!Transfer(url, userAgent, 15, &sink, abort_)) return std::nullopt;
    return body;
}

bool HttpsClient::Download(const std::string& url, const std::string& target,
                           const std::string& userAgent, double expectedSize,
                           const std::string& sha256) {
    // Only the length is tested here. The later comparison is exact, so the digits must be lower
    // case to match.
    if (sha256.size() != 64) {
        app::Log(app::kLogWarn, "UpdateCheck: SHA-256 없는 다운로드 거부 (%s)", url.c_str());
        return false;
    }
    // Staying in the target's folder keeps the final rename on one file system: "/a/b.deb" gives
    // "/a/.zolvex-download-XXXXXX", whose X characters mkostemp replaces in place.
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) return false;
    std::string temp = target.substr(0, slash + 1) + ".zolvex-download-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        app::Log(app::kLogWarn, "UpdateCheck: 임시 파일 생성 실패 (%s)", temp.c_str());
        return false;
    }
    Sink sink;
    sink.fd = fd;
    // A given size is also the limit, so a longer body already fails during the transfer and the
    // comparison below catches the shorter ones.
    sink.limit = static_cast<size_t>(expectedSize > 0 ? expectedSize : kMaxDownloadBytes);
    bool ok = Transfer(url, userAgent, 120, &sink, abort_) && !sink.writeFailed;
    // close stands first so that the descriptor is released even when the transfer failed; its own
    // error fails the download as well.
    ok = close(fd) == 0 && ok;
    if (ok && expectedSize > 0 && static_cast<double>(sink.written) != expectedSize) {
        app::Log(app::kLogWarn, "UpdateCheck: 크기 불일치 (%zu != %.0f)", sink.written,
                 expectedSize);
        ok = false;
    }
    if (ok && FileSha256(temp) != sha256) {
        app::Log(app::kLogWarn, "UpdateCheck: SHA-256 불일치 — 파일 삭제 (%s)", url.c_str());
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        app::Log(app::kLogWarn, "UpdateCheck: 이동 실패 %s -> %s", temp.c_str(), target.c_str());
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

std::string FileSha256(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    char buf[65536];
    // A read of 0 is the end of the file and leaves ok true, so an empty file still gets a digest.
    for (ssize_t n; ok && (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            ok = false;
            break;
        }
        ok = EVP_DigestUpdate(ctx, buf, static_cast<size_t>(n)) == 1;
    }
    close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
        // High four bits first: the byte 0xAF becomes "af".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

}  // namespace zx::update
