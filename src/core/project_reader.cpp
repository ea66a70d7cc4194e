// Sections: parser (strings, numbers, booleans, skipping, objects and arrays), members,
// normalisation after a successful parse.
#include "core/project_reader.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace zx::core {
namespace {

// These texts leave the parser untranslated. OpenProjectFromFile logs the reported one as it is
// and passes it through Tr for the status message.
constexpr const char* kSyntaxError = "구문 오류";
constexpr const char* kStringExpected = "문자열 기대";
constexpr const char* kStringCut = "문자열 잘림";
constexpr const char* kEscapeCut = "이스케이프 잘림";
constexpr const char* kUnknownEscape = "알 수 없는 이스케이프";
constexpr const char* kUnicodeCut = "\\u 잘림";
constexpr const char* kUnicodeHex = "\\u 16진수 오류";
constexpr const char* kNumberExpected = "숫자 기대";
constexpr const char* kBooleanExpected = "불리언 기대";
constexpr const char* kValueExpected = "값 기대";
constexpr const char* kNestingCut = "중첩 잘림";
constexpr const char* kNotAProject = "Zolvex 프로젝트 파일이 아닙니다";
constexpr const char* kBadVersion = "지원하지 않는 프로젝트 버전";

// The four whitespace characters of JSON, compared directly so that the user's locale has no say,
// as it would with isspace.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Numbers are read in the C locale: a project must open the same under any user locale.
locale_t CLocale() {
    // Created on the first call and kept for the rest of the run. Under a locale with a decimal
    // comma, plain strtod would stop at the point and read 1.5 as 1.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
int32_t ToInt(double v) {
    // Casting NaN or an out-of-range double to an integer is undefined, so those cases are settled
    // before the cast. 2.9 becomes 2, -2.9 becomes -2 and 1e12 becomes 2147483647.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Rounding to float; magnitudes beyond the float range become infinities.
float ToFloat(double v) {
    // A cast from beyond the float range is undefined, hence the explicit infinities. NaN fails
    // both tests and stays NaN; ClampOr deals with both during normalisation.
    if (v > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Saturates like ToInt and then limits the result to [0, kProjectMaxId]: -5 and NaN both give 0.
int32_t ToId(double v) {
    return std::clamp(ToInt(v), 0, kProjectMaxId);
}

// Three bytes are enough because the code point comes from four hex digits and cannot exceed
// 0xFFFF. For example, 0xAC00 is written as EA B0 80.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Returns -1 for a character that is not a hex digit, which ReadString turns into an error.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads over [p, end); *end must be a NUL byte so that strtod stops there. Every reader
// returns false after recording its error; the first error is the one reported.
class Parser {
  public:
    // Keeps pointers into the caller's buffer without copying it, so the buffer must outlive the
    // parser and stay unchanged.
    Parser(const char* begin, const char* end) : p_(begin), end_(end) {}

    const std::string& error() const { return error_; }

    // Returns false in every case, so a reader can record the error and give up in one return
    // statement. Later calls keep the earlier text, which lies closest to the cause.
    bool Fail(const char* text) {
        if (error_.empty()) error_ = text;
        return false;
    }

    void SkipSpace() {
        while (p_ < end_ && IsSpace(*p_)) ++p_;
    }

    // Skips whitespace and consumes `c` when it is next.
    bool Accept(char c) {
        // The whitespace stays consumed even when `c` is not next, so callers can try one
        // character after another.
        SkipSpace();
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    bool Expect(char c) { return Accept(c) || Fail(kSyntaxError); }

    // Copies plain text in whole runs up to the next quote or backslash, and decodes escapes one
    // at a time between the runs. `out` is cleared first, but after a failure it holds the part
    // read so far.
    bool ReadString(std::string& out) {
        SkipSpace();
        if (p_ >= end_ || *p_ != '"') return Fail(kStringExpected);
        ++p_;
        out.clear();
        for (;;) {
            const char* run = p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
            out.append(run, p_);
            // Checked after each run, so escapes added since the last check are counted as well.
            // The closing quote is reached only past this test, so a string that is accepted is
            // within the limit.
            if (out.size() > kProjectMaxStringBytes) return Fail(kProjectTooLarge);
            if (p_ >= end_) return Fail(kStringCut);
            // The run stopped at a quote or a backslash, and this consumes either one. A quote
            // ends the string; otherwise the character after the backslash selects the escape.
            if (*p_++ == '"') return true;
            if (p_ >= end_) return Fail(kEscapeCut);
            switch (char esc = *p_++) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(esc);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    // All four digits must lie before end_, since the loop below reads p_[0] to
                    // p_[3] without further checks.
                    if (end_ - p_ < 4) return Fail(kUnicodeCut);
                    unsigned cp = 0;
                    for (int i = 0; i < 4; ++i) {
                        int digit = HexValue(p_[i]);
                        if (digit < 0) return Fail(kUnicodeHex);
                        cp = cp * 16 + static_cast<unsigned>(digit);
                    }
                    p_ += 4;
                    // Surrogate halves are not paired; each is written as it stands.
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    return Fail(kUnknownEscape);
            }
        }
    }

    bool ReadNumber(double& out) {
        SkipSpace();
        char* stop = nullptr;
        // At the end of the text strtod meets the NUL and converts nothing, which the next line
        // reports. It also accepts words such as nan and inf, so later steps must cope with
        // non-finite values.
        double v = strtod_l(p_, &stop, CLocale());
        if (stop == p_) return Fail(kNumberExpected);
        // Keeps p_ from passing end_, which the length tests based on end_ - p_ rely on.
        p_ = std::min<const char*>(stop, end_);
        out = v;
        return true;
    }

    bool ReadInt(int32_t& out) {
        double v = 0;
        if (!ReadNumber(v)) return false;
        out = ToInt(v);
        return true;
    }

    bool ReadId(int32_t& out) {
        double v = 0;
        if (!ReadNumber(v)) return false;
        out = ToId(v);
        return true;
    }

    bool ReadFloat(float& out) {
        double v = 0;
        if (!ReadNumber(v)) return false;
        out = ToFloat(v);
        return true;
    }

    bool ReadBool(bool& out) {
        SkipSpace();
        // The length is tested before memcmp so that the comparison stays inside the text. What
        // follows the word is left to the caller: after "truex", ReadObject finds neither a comma
        // nor a brace and reports a syntax error.
        if (end_ - p_ >= 4 && std::memcmp(p_, "true", 4) == 0) {
            p_ += 4;
            out = true;
            return true;
        }
        if (end_ - p_ >= 5 && std::memcmp(p_, "false", 5) == 0) {
            p_ += 5;
            out = false;
            return true;
        }
        return Fail(kBooleanExpected);
    }

    // The value of a member nobody reads. Containers are skipped by counting their own kind of
    // bracket only (outside strings), without recursion, so nesting depth costs nothing.
    bool SkipValue() {
        SkipSpace();
        if (p_ >= end_) return Fail(kValueExpected);
        char open = *p_;
        if (open == '"') {
            std::string ignored;
            return ReadString(ignored);
        }
        if (open == '{' || open == '[') {
            char close = open == '{' ? '}' : ']';
            // The loop starts on the opening bracket itself, which raises depth to 1. In
            // {"a":[1,{}]} the braces take it to 1, 2, 1 and 0, and the square brackets are passed
            // over.
            std::size_t depth = 0;
            while (p_ < end_) {
                char c = *p_++;
                // Strings are stepped over whole, because a bracket inside one must not change
                // depth. An escaped character is skipped together with its backslash, so \" does
                // not end the string.
                if (c == '"') {
                    while (p_ < end_ && *p_ != '"') p_ += (*p_ == '\\' && end_ - p_ > 1) ? 2 : 1;
                    if (p_ >= end_) return Fail(kNestingCut);
                    ++p_;
                } else if (c == open) {
                    ++depth;
                } else if (c == close && --depth == 0) {
                    return true;
                }
            }
            return Fail(kNestingCut);
        }
        // Any other value runs up to a comma, a closing bracket or whitespace. An empty run, as in
        // {"a":,}, means the value is absent.
        const char* start = p_;
        while (p_ < end_ && *p_ != ',' && *p_ != ']' && *p_ != '}' && !IsSpace(*p_)) ++p_;
        return p_ != start || Fail(kValueExpected);
    }

    // An object: `member(key)` reads the value of each member.
    template <class Member>
    bool ReadObject(Member&& member) {
        if (!Expect('{')) return false;
        if (Accept('}')) return true;
        std::string key;
        // Members may come in any order. When a scalar key is repeated, the later value overwrites
        // the earlier one.
        for (;;) {
            if (!ReadString(key) || !Expect(':') || !member(key)) return false;
            // After a comma another key must follow, so a trailing comma as in {"a":1,} fails in
            // ReadString.
            if (Accept(',')) continue;
            if (Accept('}')) return true;
            return Fail(kSyntaxError);
        }
    }

    // An array of objects: `element()` reads each element.
    template <class Element>
    bool ReadArray(Element&& element) {
        if (!Expect('[')) return false;
        if (Accept(']')) return true;
        for (;;) {
            if (!element()) return false;
            if (Accept(',')) continue;
            if (Accept(']')) return true;
            return Fail(kSyntaxError);
        }
    }

  private:
    const char* p_;
    const char* end_;
    std::string error_;
};

// --- Members ---

struct RootValues {
    bool appIsOurs = false;
    double version = 0;
    std::size_t rangeCount = 0;  // range elements read so far, all media together
    std::size_t textBytes = 0;   // bytes of the media texts kept so far
};

bool ReadMediaElement(Parser& parser, EditorSnapshot& out, RootValues& root) {
    // Tested before the element is read, so a file with exactly kProjectMaxMedia entries still
    // loads and the next one fails.
    if (out.media.size() >= kProjectMaxMedia) return parser.Fail(kProjectTooLarge);
    MediaItem m;
    bool ok = parser.ReadObject([&](const std::string& key) {
        if (key == "id") return parser.ReadId(m.id);
        if (key == "path") return parser.ReadString(m.path);
        if (key == "name") return parser.ReadString(m.name);
        if (key == "ext") return parser.ReadString(m.ext);
        if (key == "dur") return parser.ReadNumber(m.dur);
        if (key == "sizeMB") return parser.ReadNumber(m.sizeMB);
        if (key == "w") return parser.ReadInt(m.w);
        if (key == "h") return parser.ReadInt(m.h);
        if (key == "fps") return parser.ReadFloat(m.fps);
        if (key == "hue") return parser.ReadFloat(m.hue);
        if (key == "hue2") return parser.ReadFloat(m.hue2);
        return parser.SkipValue();
    });
    if (!ok) return false;
    // The sizes are added before `m` is moved into the list, since the move may leave its strings
    // empty. The total spans all media, so many long texts fail together even if each is within
    // the string limit.
    root.textBytes += m.path.size() + m.name.size() + m.ext.size();
    if (root.textBytes > kProjectMaxTextBytes) return parser.Fail(kProjectTooLarge);
    out.media.push_back(std::move(m));
    return true;
}

bool ReadRangeElement(Parser& parser, EditorSnapshot& out, RootValues& root) {
    if (root.rangeCount >= kProjectMaxRanges) return parser.Fail(kProjectTooLarge);
    int32_t mediaId = 0;
    Range r;
    bool ok = parser.ReadObject([&](const std::string& key) {
        if (key == "id") return parser.ReadId(mediaId);
        if (key == "s") return parser.ReadNumber(r.s);
        if (key == "e") return parser.ReadNumber(r.e);
        return parser.SkipValue();
    });
    if (ok) {
        // The file holds one flat list in which each range names its media; here the ranges are
        // grouped by that id. Whether the media exists is settled in Normalise, because the
        // "ranges" array may come before "media".
        out.ranges[mediaId].push_back(r);
        ++root.rangeCount;
    }
    return ok;
}

// The unnamed parameter gives this reader the same signature as the other two, so ReadRoot can
// pass all three to its `array` helper.
bool ReadClipElement(Parser& parser, EditorSnapshot& out, RootValues&) {
    if (out.clips.size() >= kProjectMaxClips) return parser.Fail(kProjectTooLarge);
    Clip c;
    bool ok = parser.ReadObject([&](const std::string& key) {
        if (key == "id") return parser.ReadId(c.id);
        if (key == "videoId") return parser.ReadId(c.videoId);
        if (key == "s") return parser.ReadNumber(c.s);
        if (key == "e") return parser.ReadNumber(c.e);
        return parser.SkipValue();
    });
    if (ok) out.clips.push_back(c);
    return ok;
}

// Reads the values as they come and judges none of them: ReadProject checks app and version once
// the object is complete, and Normalise repairs the rest.
bool ReadRoot(Parser& parser, EditorSnapshot& out, RootValues& root) {
    return parser.ReadObject([&](const std::string& key) {
        if (key == "app") {
            std::string app;
            if (!parser.ReadString(app)) return false;
            root.appIsOurs = app == "Zolvex";
            return true;
        }
        if (key == "version") return parser.ReadNumber(root.version);
        if (key == "projectName") return parser.ReadString(out.projectName);
        // Read with ReadInt rather than ReadId, because -1 stands for no active media and ReadId
        // would turn it into 0.
        if (key == "activeId") return parser.ReadInt(out.activeId);
        if (key == "speed") return parser.ReadNumber(out.speed);
        if (key == "volume") return parser.ReadInt(out.volume);
        if (key == "muted") return parser.ReadBool(out.muted);
        if (key == "zoom") return parser.ReadFloat(out.zoom);
        // Adapts an element reader, which needs the parser, snapshot and totals, to the callback
        // without arguments that ReadArray expects.
        auto array = [&](auto readElement) {
            return parser.ReadArray([&] { return readElement(parser, out, root); });
        };
        if (key == "media") return array(ReadMediaElement);
        if (key == "ranges") return array(ReadRangeElement);
        if (key == "clips") return array(ReadClipElement);
        return parser.SkipValue();
    });
}

// --- Normalisation ---

template <class T>
T ClampOr(T v, T lo, T hi, T ifNaN) {
    // std::clamp would hand NaN back unchanged, since every comparison with it is false.
    // Infinities do clamp, to the nearer bound.
    return std::isnan(v) ? ifNaN : std::clamp(v, lo, hi);
}

double ClampTime(double t) {
    return std::clamp(t, 0.0, kProjectMaxSeconds);
}

// Bounds that are NaN make the span unusable; the others are brought into the time limits.
template <class Span>
bool RepairSpan(Span& span) {
    // Must come before the clamping, which lets NaN through. A span from -3 to 5 becomes 0 to 5
    // and is kept; one from -3 to -1 collapses to 0 to 0 and is rejected.
    if (std::isnan(span.s) || std::isnan(span.e)) return false;
    span.s = ClampTime(span.s);
    span.e = ClampTime(span.e);
    return span.e > span.s;
}

// Brings a parsed snapshot within the editor's limits by clamping or dropping values instead of
// failing. Media go first, because the clips, ranges and active id are all checked against the
// collected ids.
void Normalise(EditorSnapshot& out) {
    std::unordered_set<int32_t> mediaIds;
    for (MediaItem& m : out.media) {
        m.dur = ClampOr(m.dur, 0.0, kProjectMaxSeconds, 0.0);
        m.sizeMB = ClampOr(m.sizeMB, 0.0, kProjectMaxSizeMB, 0.0);
        m.w = std::clamp(m.w, 0, kProjectMaxFrameSide);
        m.h = std::clamp(m.h, 0, kProjectMaxFrameSide);
        m.fps = ClampOr(m.fps, 0.0f, kProjectMaxFps, 0.0f);
        m.hue = ClampOr(m.hue, 0.0f, kProjectMaxHue, 0.0f);
        m.hue2 = ClampOr(m.hue2, 0.0f, kProjectMaxHue, 0.0f);
        mediaIds.insert(m.id);
    }

    // Drops clips whose media is absent or whose span is unusable; the remaining clips keep their
    // order.
    std::erase_if(out.clips, [&](Clip& c) { return !mediaIds.count(c.videoId) || !RepairSpan(c); });

    for (auto it = out.ranges.begin(); it != out.ranges.end();) {
        std::vector<Range>& list = it->second;
        std::erase_if(list, [](Range& r) { return !RepairSpan(r); });
        // Sorted by start because the range edits take the entries before and after an index as
        // the neighbours in time. Ranges with equal starts keep their order in the file.
        std::stable_sort(list.begin(), list.end(),
                         [](const Range& a, const Range& b) { return a.s < b.s; });
        if (list.empty() || !mediaIds.count(it->first)) {
            it = out.ranges.erase(it);
        } else {
            ++it;
        }
    }

    // Index 0 is valid whenever an entry exists, since the loop above removed the empty lists. Ids
    // in the file's ranges are never negative, so an activeId of -1 selects nothing.
    out.selectedRange = out.ranges.count(out.activeId) ? 0 : -1;
    // -1 is left alone as a valid choice of no media. Any other id that no media carries falls
    // back to the first media, or to -1 when there is none.
    if (out.activeId != -1 && !mediaIds.count(out.activeId)) {
        out.activeId = out.media.empty() ? -1 : out.media.front().id;
    }

    // For speed and zoom the last argument applies only to NaN: a speed of 9 becomes 2.0, while
    // NaN becomes 1.0.
    out.speed = ClampOr(out.speed, 0.2, 2.0, 1.0);
    out.volume = std::clamp(out.volume, 0, 100);
    out.zoom = ClampOr(out.zoom, 0.3f, 5.0f, 1.0f);
    out.modified = false;
}

}  // namespace

// Parses first, then checks app and version, and normalises only a document that passed both. On
// failure `out` may already hold part of the file, so callers should pass a scratch snapshot, as
// OpenProjectFromFile does. `error` is written only on failure.
bool ReadProject(std::string_view text, EditorSnapshot& out, std::string& error) {
    // A private copy gives strtod the terminating NUL it needs at the end of the text.
    std::string buffer(text);
    Parser parser(buffer.data(), buffer.data() + buffer.size());
    RootValues root;
    if (!ReadRoot(parser, out, root)) {
        error = parser.error().empty() ? kSyntaxError : parser.error();
        return false;
    }
    if (!root.appIsOurs) {
        error = kNotAProject;
        return false;
    }
    // A file without a version member keeps the initial 0 and is rejected here. The number is
    // compared as a double, so 1 and 1.0 are the same version.
    if (root.version != 1.0) {
        error = kBadVersion;
        return false;
    }
    Normalise(out);
    return true;
}

}  // namespace zx::core
