// TextWarmup: the worker, the list file's format and its writing.
//
// The list file, UTF-8 text, one record a line:
//   zolvex warmup texts 1
//   scale <pixels per DIP>
//   <font 0|1> <weight> <size in tenths> <letter spacing> <cut width, 0 = none> <text>
// The text runs to the end of the line, with "\\", "\n" and "\r" escaped by a backslash.
#include "gfx/text_warmup.h"

#include <cairo.h>
#include <fcntl.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/base/file_util.h"
#include "app/base/paths.h"

namespace zx::gfx {
namespace {

constexpr std::string_view kHeader = "zolvex warmup texts 1";
constexpr off_t kMaxFileSize = 512 * 1024;
constexpr std::size_t kMaxTextBytes = 4096;
// Glyphs are drawn once into a scratch surface this big; wider texts are warmed in part.
constexpr int kScratchWidth = 2048;
constexpr int kScratchHeight = 96;

// The whole file when it is a regular file of a sensible size; quietly false otherwise (a first
// start has no list).
bool ReadSmallFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return ok;
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                out.push_back('\\');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            default:
                return false;
        }
    }
    return true;
}

// Reads one space-terminated number from the front of `rest`.
template <typename T>
bool TakeNumber(std::string_view& rest, T& value) {
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return false;
    const char* end = rest.data() + space;
    const auto [ptr, ec] = std::from_chars(rest.data(), end, value);
    if (ec != std::errc() || ptr != end) return false;
    rest.remove_prefix(space + 1);
    return true;
}

bool ParseEntry(std::string_view line, TextLayouts::Entry& e) {
    int font = 0;
    if (!TakeNumber(line, font) || !TakeNumber(line, e.weight) || !TakeNumber(line, e.sizeTenths) ||
        !TakeNumber(line, e.letterSpacing) || !TakeNumber(line, e.boxWidth))
        return false;
    if (font != 0 && font != 1) return false;
    e.font = font == 1 ? FontKind::Mono : FontKind::Ui;
    if (e.weight < 100 || e.weight > 900 || e.sizeTenths < 1 || e.sizeTenths > 100000) return false;
    if (!std::isfinite(e.letterSpacing) || std::fabs(e.letterSpacing) > 1000) return false;
    if (!std::isfinite(e.boxWidth) || e.boxWidth < 0 || e.boxWidth > 1e6f) return false;
    return line.size() <= 2 * kMaxTextBytes && Unescape(line, e.text) && !e.text.empty() &&
           e.text.size() <= kMaxTextBytes;
}

}  // namespace

TextWarmup::TextWarmup(std::string listPath, std::string fontFile)
    : listPath_(std::move(listPath)), fontFile_(std::move(fontFile)) {
    future_ = promise_.get_future();
    worker_ = std::thread([this] { Run(); });
}

TextWarmup::~TextWarmup() {
    if (worker_.joinable()) worker_.join();
    if (writer_.joinable()) writer_.join();
}

std::future<std::unique_ptr<TextLayouts>> TextWarmup::Fonts() {
    return std::move(future_);
}

std::string TextWarmup::DefaultListPath() {
    return app::CacheDir() + "warmup_texts";
}

void TextWarmup::Run() {
    std::unique_ptr<TextLayouts> text;
    try {
        std::vector<TextLayouts::Entry> entries;
        float scale = 0;
        if (ReadSmallFile(listPath_, readText_)) Parse(readText_, entries, scale);
        // A font map of its own: Pango's default one belongs to the thread that asks for it.
        PangoFontMap* map = pango_cairo_font_map_new();
        text = std::make_unique<TextLayouts>(map, fontFile_);
        g_object_unref(map);
        // Drawing each layout once at the scale of the last start rasterises its glyphs into
        // Cairo's process-wide glyph caches, which the renderer's surface shares.
        cairo_surface_t* scratch =
            scale > 0 ? cairo_image_surface_create(CAIRO_FORMAT_A8, kScratchWidth, kScratchHeight)
                      : nullptr;
        cairo_t* cr = scratch ? cairo_create(scratch) : nullptr;
        if (cr) cairo_scale(cr, scale, scale);
        for (const TextLayouts::Entry& e : entries) {
            const TextLayouts::Layout* l = text->Get(e.text, e.Style(), e.boxWidth, 0);
            if (!cr) continue;
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, l->layout);
        }
        if (cr) cairo_destroy(cr);
        if (scratch) cairo_surface_destroy(scratch);
    } catch (...) {
        // Out of memory or the like: the renderer loads the fonts itself.
        text.reset();
    }
    promise_.set_value(std::move(text));
}

void TextWarmup::Remember(const std::vector<TextLayouts::Entry>& entries, float scale) {
    // Joining makes the worker's reading of the file visible here (it ended long ago).
    if (worker_.joinable()) worker_.join();
    if (writer_.joinable()) return;  // one write per run
    std::string text = Format(entries, scale);
    if (text == readText_) return;
    writer_ = std::thread([path = listPath_, text = std::move(text)] {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && !app::MakeFolders(path.substr(0, slash + 1), 0700))
            return;
        app::WriteFileAtomic(path, text);
    });
}

std::string TextWarmup::Format(const std::vector<TextLayouts::Entry>& entries, float scale) {
    std::string out(kHeader);
    char line[160];
    std::snprintf(line, sizeof line, "\nscale %.9g\n", static_cast<double>(scale));
    out += line;
    std::size_t count = 0;
    for (const TextLayouts::Entry& e : entries) {
        if (e.text.empty() || e.text.size() > kMaxTextBytes) continue;
        if (++count > kMaxEntries) break;
        std::snprintf(line, sizeof line, "%d %d %d %.9g %.9g ", e.font == FontKind::Mono ? 1 : 0,
                      e.weight, e.sizeTenths, static_cast<double>(e.letterSpacing),
                      static_cast<double>(e.boxWidth));
        out += line;
        out += Escape(e.text);
        out.push_back('\n');
    }
    return out;
}

bool TextWarmup::Parse(std::string_view text, std::vector<TextLayouts::Entry>& entries,
                       float& scale) {
    entries.clear();
    scale = 0;
    auto nextLine = [&text](std::string_view& line) {
        if (text.empty()) return false;
        const std::size_t end = text.find('\n');
        line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kHeader) return false;
    if (!nextLine(line) || line.rfind("scale ", 0) != 0) return false;
    std::string_view value = line.substr(6);
    float s = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), s);
    if (ec == std::errc() && ptr == value.data() + value.size() && std::isfinite(s) && s > 0 &&
        s <= 16)
        scale = s;
    while (entries.size() < kMaxEntries && nextLine(line)) {
        TextLayouts::Entry e;
        if (ParseEntry(line, e)) entries.push_back(std::move(e));
    }
    return true;
}

}  // namespace zx::gfx
