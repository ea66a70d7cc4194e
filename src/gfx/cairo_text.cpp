// CairoRenderer: fonts and text. The layouts come from TextLayouts (made there once per text
// and style) and are drawn with their alignment offset.
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/cairo_renderer.h"
#include "gfx/cairo_util.h"

namespace zx::gfx {

using namespace cairo_detail;

// ---- fonts ----------------------------------------------------------------------------------

TextLayouts& CairoRenderer::Text() {
    // The three sources are tried in order, and get() both blocks until the other thread is done
    // and leaves the future invalid, so it runs at most once. A null result falls through to
    // loading from fontFile_.
    if (!text_) {
        if (pendingText_.valid()) text_ = pendingText_.get();
        if (!text_) text_ = std::make_unique<TextLayouts>(nullptr, fontFile_);
        text_->LogFonts();
    }
    return *text_;
}

const std::string& CairoRenderer::UiFontFamily() {
    return Text().UiFamily();
}

const std::string& CairoRenderer::MonoFontFamily() {
    return Text().MonoFamily();
}

std::vector<TextLayouts::Entry> CairoRenderer::TextEntries() {
    return Text().Entries();
}

// ---- text -----------------------------------------------------------------------------------

void CairoRenderer::DrawText(std::string_view text, Rect r, const TextStyle& style, Color color) {
    // These checks come before Text(), so a call that draws nothing does not wait for the fonts.
    if (text.empty() || !Finite(r) || !Finite(color) || !CanDraw()) return;
    // Pango takes text lengths as int.
    if (text.size() > static_cast<size_t>(INT32_MAX)) return;
    const TextLayouts::Layout* l = Text().Get(text, style, r.w, frame_);
    // Offsets of the layout inside r: a 60 wide text in a 100 wide box moves by 20 centred and by
    // 40 trailing. A 120 wide text centred there gets -10, and the clip below cuts both ends
    // alike.
    double dx = 0, dy = 0;
    switch (style.hAlign) {
        case TextAlign::Leading:
            break;
        case TextAlign::Center:
            dx = (r.w - l->width) / 2;
            break;
        case TextAlign::Trailing:
            dx = r.w - l->width;
            break;
    }
    switch (style.vAlign) {
        case VAlign::Top:
            break;
        case VAlign::Middle:
            dy = (r.h - l->height) / 2;
            break;
        case VAlign::Bottom:
            dy = r.h - l->height;
            break;
    }
    // The save keeps the clip and colour from leaking into later drawing. cairo_clip also clears
    // the current path, so the move_to must follow it.
    cairo_save(cr_);
    cairo_rectangle(cr_, r.x, r.y, std::max(r.w, 0.0f), std::max(r.h, 0.0f));
    cairo_clip(cr_);
    SetSourceColor(cr_, color);
    cairo_move_to(cr_, r.x + dx, r.y + dy);
    pango_cairo_show_layout(cr_, l->layout);
    cairo_restore(cr_);
}

SizeF CairoRenderer::MeasureText(std::string_view text, const TextStyle& style, float maxWidth) {
    // A zero, negative or non-finite maxWidth becomes the kUnlimited box.
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) return {0, 0};
    const float box = maxWidth > 0 && Finite(maxWidth) ? maxWidth : static_cast<float>(kUnlimited);
    const TextLayouts::Layout* l = Text().Get(text, style, box, frame_);
    return SizeF{l->width, l->height};
}

}  // namespace zx::gfx
