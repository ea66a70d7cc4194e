/*
 * Turns an editor snapshot into the project text in one pass, appending to a single string.
 * WriteProject lays out the scalar members first, then the media, ranges and clips arrays. Every
 * number goes through AppendProjectNumber and every text through AppendProjectString, so the two
 * helpers alone decide how values look. OpenElement shares a flag with the array loops to place
 * the commas between elements.
 */
#include "core/project_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zx::core {

// Whole values take the integer path, so 5.0 becomes "5" and negative zero becomes "0". A value
// such as 0.1 becomes "0.10000000000000001": 17 significant digits are enough to read back the
// same double.
void AppendProjectNumber(std::string& out, double value) {
    char buf[64];
    // The magnitude test comes first: converting a double outside the int64 range is undefined.
    if (std::isfinite(value) && std::fabs(value) < 1e15 &&
        value == static_cast<double>(static_cast<long long>(value))) {
        int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        // Below 1e15 the text is at most a sign and 15 digits, so n always fits the buffer.
        out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    // to_chars with a precision is "%.17g" in the C locale, whatever locale the process uses.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    // to_chars writes no terminator, so the text ends at result.ptr. The longest 17-digit form
    // takes about 24 characters, well within the 64.
    out.append(buf, result.ptr);
}

void AppendProjectString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test
        // below 0x20, so the comparison has to use the unsigned value.
        auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            default:
                if (byte < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", byte);
                    out.append(buf, 6);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

namespace {

// "\n    {" before the first element of an array, ",\n    {" before every later one.
void OpenElement(std::string& out, bool& first) {
    out.append(first ? "\n    {" : ",\n    {");
    first = false;
}

}  // namespace

std::string WriteProject(const EditorSnapshot& snapshot) {
    std::string out;
    out.reserve(1024);
    out.append("{\n  \"app\": \"Zolvex\",\n  \"version\": ");
    AppendProjectNumber(out, 1);
    out.append(",\n  \"projectName\": ");
    AppendProjectString(out, snapshot.projectName);
    out.append(",\n  \"activeId\": ");
    AppendProjectNumber(out, snapshot.activeId);
    out.append(",\n  \"speed\": ");
    AppendProjectNumber(out, snapshot.speed);
    out.append(",\n  \"volume\": ");
    AppendProjectNumber(out, snapshot.volume);
    out.append(",\n  \"muted\": ");
    out.append(snapshot.muted ? "true" : "false");
    out.append(",\n  \"zoom\": ");
    AppendProjectNumber(out, static_cast<double>(snapshot.zoom));

    out.append(",\n  \"media\": [");
    // OpenElement clears this flag at the first element. An array without elements gets no brace
    // or comma and stays valid.
    bool first = true;
    for (const MediaItem& m : snapshot.media) {
        OpenElement(out, first);
        out.append("\"id\": ");
        AppendProjectNumber(out, m.id);
        out.append(", \"path\": ");
        AppendProjectString(out, m.path);
        out.append(", \"name\": ");
        AppendProjectString(out, m.name);
        out.append(", \"ext\": ");
        AppendProjectString(out, m.ext);
        out.append(", \"dur\": ");
        AppendProjectNumber(out, m.dur);
        out.append(", \"sizeMB\": ");
        AppendProjectNumber(out, m.sizeMB);
        out.append(", \"w\": ");
        AppendProjectNumber(out, m.w);
        out.append(", \"h\": ");
        AppendProjectNumber(out, m.h);
        out.append(", \"fps\": ");
        AppendProjectNumber(out, static_cast<double>(m.fps));
        out.append(", \"hue\": ");
        AppendProjectNumber(out, static_cast<double>(m.hue));
        out.append(", \"hue2\": ");
        AppendProjectNumber(out, static_cast<double>(m.hue2));
        out.push_back('}');
    }

    out.append("\n  ],\n  \"ranges\": [");
    // Without this reset the next array would open with a comma whenever the previous one had
    // elements.
    first = true;
    // The lists are flattened: a media with two ranges gives two elements repeating its id, and
    // their order is kept from the list.
    for (const auto& [mediaId, list] : snapshot.ranges) {  // std::map: ascending media id
        for (const Range& r : list) {
            OpenElement(out, first);
            out.append("\"id\": ");
            AppendProjectNumber(out, mediaId);
            out.append(", \"s\": ");
            AppendProjectNumber(out, r.s);
            out.append(", \"e\": ");
            AppendProjectNumber(out, r.e);
            out.push_back('}');
        }
    }

    out.append("\n  ],\n  \"clips\": [");
    first = true;
    for (const Clip& c : snapshot.clips) {
        OpenElement(out, first);
        out.append("\"id\": ");
        AppendProjectNumber(out, c.id);
        out.append(", \"videoId\": ");
        AppendProjectNumber(out, c.videoId);
        out.append(", \"s\": ");
        AppendProjectNumber(out, c.s);
        out.append(", \"e\": ");
        AppendProjectNumber(out, c.e);
        out.push_back('}');
    }
    out.append("\n  ]\n}\n");
    return out;
}

}  // namespace zx::core
