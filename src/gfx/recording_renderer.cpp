/*
 * Stands in for a drawing surface by writing each drawing call into calls_ as a RecordedCall, so
 * that the list can be searched afterwards. Add stamps a call with the current origin and push
 * depth, and the method then fills in the fields its operation needs. Pushes save the origin on
 * stack_ and Pop restores it, which keeps origin_ equal to the sum of the open translations. Text
 * is measured by a simple width model without fonts, so results depend on the text, style and
 * width limit alone. Image ids are tracked in live_, which tells a draw whether its id was valid
 * at that moment.
 */
#include "gfx/recording_renderer.h"

#include <cmath>

namespace zx::gfx {

namespace {

// Decodes one code point at text[i] and advances i; a malformed byte counts as one code point.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    // The lead byte gives the length and the top bits of the code point: C3 A9 starts as 3 with
    // length 2, then becomes (3 << 6) | 0x29 = 0xE9. A stray continuation byte, or one from F8 up,
    // keeps length 1 and is returned as its own value. The caller must ensure i < text.size().
    const auto b0 = static_cast<unsigned char>(text[i]);
    int len = 1;
    uint32_t cp = b0;
    if (b0 >= 0xF0 && b0 < 0xF8) {
        len = 4;
        cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
        len = b0 < 0xF0 ? 3 : 1;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    }
    // A sequence cut off by the end of the text counts as malformed, which also keeps the loop
    // below inside the text.
    if (len == 1 || i + len > text.size()) {
        ++i;
        return b0;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is skipped here, so the byte that broke the sequence is decoded
        // afresh by the next call.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

float CodePointWidth(uint32_t cp, const TextStyle& style) {
    // Code points from U+1100 up are a full style.size wide, lower ones half. The ellipsis is
    // U+2026, so it counts as full width.
    const float glyph = cp >= 0x1100 ? style.size : style.size * 0.5f;
    return glyph + style.letterSpacing;
}

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

}  // namespace

const char* RecordedOpName(RecordedOp op) {
    // Indexed by the value of RecordedOp, so the names must stay in the enum's order. A value past
    // the table gives "?".
    static const char* const kNames[] = {
        "Clear",           "PushClip",    "PushRoundClip", "PushTranslate", "PushScale",
        "PushOpacity",     "Pop",         "FillRect",      "FillRoundRect", "StrokeRect",
        "StrokeRoundRect", "FillEllipse", "DrawLine",      "FillPath",      "StrokePath",
        "DrawText",        "CreateImage", "ReleaseImage",  "DrawImageRect", "DrawImage",
    };
    const auto index = static_cast<size_t>(op);
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "?";
}

RecordingRenderer::RecordingRenderer(SizeF size, float scale) : size_(size), scale_(scale) {}

float RecordingRenderer::Snap(float v) const {
    // A scale that is not positive counts as 1, which avoids dividing by zero. At scale 2, 1.3
    // becomes 2.6, rounds to 3 and returns 1.5.
    const float s = scale_ > 0 ? scale_ : 1.0f;
    return std::round(v * s) / s;
}

RecordedCall& RecordingRenderer::Add(RecordedOp op) {
    // The depth is taken before the caller touches stack_: an outermost push is recorded at depth
    // 0 and its Pop at depth 1. The returned reference is meant to be filled in before the next
    // Add.
    RecordedCall& c = calls_.emplace_back();
    c.op = op;
    c.origin = origin_;
    c.depth = static_cast<int>(stack_.size());
    return c;
}

void RecordingRenderer::Clear(Color color) {
    Add(RecordedOp::Clear).color = color;
}

void RecordingRenderer::PushClip(Rect r) {
    Add(RecordedOp::PushClip).rect = r;
    stack_.push_back({RecordedOp::PushClip, origin_});
}

void RecordingRenderer::PushRoundClip(const RoundRect& r) {
    RecordedCall& c = Add(RecordedOp::PushRoundClip);
    c.rect = r.rect;
    c.radius = r.radius;
    stack_.push_back({RecordedOp::PushRoundClip, origin_});
}

void RecordingRenderer::PushTranslate(float dx, float dy) {
    Add(RecordedOp::PushTranslate).a = Pt{dx, dy};
    // The origin is saved before it moves, so Pop brings back the value from outside this
    // translation.
    stack_.push_back({RecordedOp::PushTranslate, origin_});
    origin_.x += dx;
    origin_.y += dy;
}

void RecordingRenderer::PushScale(float sx, float sy) {
    Add(RecordedOp::PushScale).a = Pt{sx, sy};
    stack_.push_back({RecordedOp::PushScale, origin_});
}

void RecordingRenderer::PushOpacity(float alpha) {
    Add(RecordedOp::PushOpacity).opacity = alpha;
    stack_.push_back({RecordedOp::PushOpacity, origin_});
}

void RecordingRenderer::Pop() {
    Add(RecordedOp::Pop);
    // An unmatched Pop is still recorded, but it is counted and leaves the origin alone.
    if (stack_.empty()) {
        ++unmatchedPops_;
        return;
    }
    origin_ = stack_.back().origin;
    stack_.pop_back();
}

void RecordingRenderer::FillRect(Rect r, const Fill& fill) {
    RecordedCall& c = Add(RecordedOp::FillRect);
    c.rect = r;
    c.fill = fill;
}

void RecordingRenderer::FillRoundRect(const RoundRect& r, const Fill& fill) {
    RecordedCall& c = Add(RecordedOp::FillRoundRect);
    c.rect = r.rect;
    c.radius = r.radius;
    c.fill = fill;
}

void RecordingRenderer::StrokeRect(Rect r, const Fill& fill, float width) {
    RecordedCall& c = Add(RecordedOp::StrokeRect);
    c.rect = r;
    c.fill = fill;
    c.width = width;
}

void RecordingRenderer::StrokeRoundRect(const RoundRect& r, const Fill& fill, float width) {
    RecordedCall& c = Add(RecordedOp::StrokeRoundRect);
    c.rect = r.rect;
    c.radius = r.radius;
    c.fill = fill;
    c.width = width;
}

void RecordingRenderer::FillEllipse(Pt centre, float rx, float ry, const Fill& fill) {
    RecordedCall& c = Add(RecordedOp::FillEllipse);
    c.a = centre;
    // The radii travel in b as an x, y pair, not as a second point.
    c.b = Pt{rx, ry};
    c.fill = fill;
}

void RecordingRenderer::DrawLine(Pt a, Pt b, const Fill& fill, float width) {
    RecordedCall& c = Add(RecordedOp::DrawLine);
    c.a = a;
    c.b = b;
    c.fill = fill;
    c.width = width;
}

void RecordingRenderer::FillPath(const PathData& path, const Fill& fill) {
    RecordedCall& c = Add(RecordedOp::FillPath);
    c.path = path;
    c.fill = fill;
}

void RecordingRenderer::StrokePath(const PathData& path, const Fill& fill, float width) {
    RecordedCall& c = Add(RecordedOp::StrokePath);
    c.path = path;
    c.fill = fill;
    c.width = width;
}

void RecordingRenderer::DrawText(std::string_view text, Rect r, const TextStyle& style,
                                 Color color) {
    RecordedCall& c = Add(RecordedOp::DrawText);
    // Copied because the view may not outlive the call, while the record does.
    c.text = std::string(text);
    c.rect = r;
    c.style = style;
    c.color = color;
}

float RecordingRenderer::ModelWidth(std::string_view text, const TextStyle& style) {
    float w = 0;
    for (size_t i = 0; i < text.size();) w += CodePointWidth(NextCodePoint(text, i), style);
    return w;
}

SizeF RecordingRenderer::MeasureText(std::string_view text, const TextStyle& style,
                                     float maxWidth) {
    if (text.empty()) return {0, 0};
    const float height = style.size * 1.25f;
    const float full = ModelWidth(text, style);
    // Without an ellipsis style, maxWidth has no effect and the full width is returned.
    if (!style.ellipsis || maxWidth <= 0 || full <= maxWidth) return {full, height};
    const float ellipsis = ModelWidth(kEllipsis, style);
    float kept = 0;
    // Keeps leading code points while they and the ellipsis fit. With size 10, no spacing and
    // maxWidth 22, "abcdef" is 30 wide; two letters give 10 + 10 = 20, a third would need 25, so
    // the result is 20. If nothing fits, the ellipsis width alone is returned, even when it
    // exceeds maxWidth.
    for (size_t i = 0; i < text.size();) {
        const float w = CodePointWidth(NextCodePoint(text, i), style);
        if (kept + w + ellipsis > maxWidth) break;
        kept += w;
    }
    return {kept + ellipsis, height};
}

ImageId RecordingRenderer::CreateImage(int width, int height, const uint8_t* pixels) {
    // A refused image uses up no id and leaves no record. The pixels are only tested for null,
    // never read.
    if (width < 1 || height < 1 || pixels == nullptr) return kNoImage;
    const ImageId id = nextImage_++;
    live_.insert(id);
    RecordedCall& c = Add(RecordedOp::CreateImage);
    c.image = id;
    c.src = Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
    return id;
}

ImageId RecordingRenderer::CreateImageRgba(int width, int height, const uint8_t* pixels) {
    return CreateImage(width, height, pixels);
}

ImageId RecordingRenderer::CreateImageBgra(int width, int height, const uint8_t* pixels) {
    return CreateImage(width, height, pixels);
}

void RecordingRenderer::ReleaseImage(ImageId id) {
    // Recorded even for an id that is not live; erasing such an id changes nothing.
    Add(RecordedOp::ReleaseImage).image = id;
    live_.erase(id);
}

void RecordingRenderer::DrawImageRect(ImageId id, Rect dst, Rect src, float opacity) {
    RecordedCall& c = Add(RecordedOp::DrawImageRect);
    c.image = id;
    c.rect = dst;
    c.src = src;
    c.opacity = opacity;
    // Decided at the time of the draw, so a later release or generation change does not alter the
    // record.
    c.imageKnown = IsLive(id);
}

void RecordingRenderer::DrawImage(ImageId id, Rect dst, float opacity) {
    RecordedCall& c = Add(RecordedOp::DrawImage);
    c.image = id;
    c.rect = dst;
    c.opacity = opacity;
    c.imageKnown = IsLive(id);
}

void RecordingRenderer::BumpGeneration() {
    // nextImage_ is not reset, so images made afterwards get new ids and the old ones stay
    // unknown. The recorded calls are kept.
    ++generation_;
    live_.clear();
}

int RecordingRenderer::Count(RecordedOp op) const {
    int n = 0;
    for (const RecordedCall& c : calls_) n += c.op == op ? 1 : 0;
    return n;
}

const RecordedCall* RecordingRenderer::First(RecordedOp op) const {
    // The result points into calls_ itself, not to a copy; null means the operation was not
    // recorded.
    for (const RecordedCall& c : calls_)
        if (c.op == op) return &c;
    return nullptr;
}

std::vector<const RecordedCall*> RecordingRenderer::All(RecordedOp op) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls_)
        if (c.op == op) out.push_back(&c);
    return out;
}

std::vector<std::string> RecordingRenderer::Texts() const {
    std::vector<std::string> out;
    for (const RecordedCall& c : calls_)
        if (c.op == RecordedOp::DrawText) out.push_back(c.text);
    return out;
}

const RecordedCall* RecordingRenderer::FindText(std::string_view text) const {
    // Matches the whole string byte for byte and returns the earliest such call; a part of a drawn
    // text is not found.
    for (const RecordedCall& c : calls_)
        if (c.op == RecordedOp::DrawText && c.text == text) return &c;
    return nullptr;
}

}  // namespace zx::gfx
