// CairoRenderer: fonts and text. Layouts are made once per (text, style[, cut width]) on the
// renderer's single Pango context and drawn with their alignment offset.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/base/paths.h"
#include "gfx/cairo_renderer.h"
#include "gfx/cairo_util.h"

namespace zx::gfx {

using app::kLogInfo;
using app::kLogWarn;
using app::Log;
using namespace cairo_detail;

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

int SizeTenths(const TextStyle& style) {
    const float size = std::isfinite(style.size) ? style.size : 13.0f;
    return static_cast<int>(std::lround(std::clamp(size, 0.1f, 10000.0f) * 10));
}

float Spacing(const TextStyle& style) {
    return std::isfinite(style.letterSpacing) ? style.letterSpacing : 0.0f;
}

bool HasFamily(PangoFontMap* map, const char* name) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), name) == 0;
    g_free(families);
    return found;
}

// Fontconfig keeps application fonts for the process; add each file once.
bool AddAppFontOnce(const std::string& path) {
    static std::set<std::string> added;
    if (added.count(path)) return true;
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
        return false;
    added.insert(path);
    // Pango caches the font set: without this the new family stays invisible.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    return true;
}

}  // namespace

// ---- fonts ----------------------------------------------------------------------------------

void CairoRenderer::LoadFonts(const std::string& fontFile) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (HasFamily(map, "JetBrains Mono")) monoFamily_ = "JetBrains Mono";

    std::string path = fontFile;
    if (path.empty()) {
        path = app::AssetsDir() + "fonts/PretendardVariable.ttf";
    }
    if (!FileExists(path)) {
        Log(kLogWarn, "Pretendard 폰트 없음 (%s) — sans-serif 폴백", path.c_str());
    } else if (AddAppFontOnce(path) && HasFamily(map, "Pretendard Variable")) {
        uiFamily_ = "Pretendard Variable";
        Log(kLogInfo, "Pretendard Variable 프라이빗 로드 완료");
    }

    pango_ = pango_font_map_create_context(map);
    // Without a language Hangul may fall back to a Japanese face in the C locale.
    pango_context_set_language(pango_, pango_language_from_string("ko"));
    // Unhinted metrics keep layouts identical at every scale, so they are made once in DIPs.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(pango_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pango_, FALSE);

    Log(kLogInfo, "CairoRenderer: UI 폰트=%s, 모노 폰트=%s", uiFamily_.c_str(),
        monoFamily_.c_str());
}

// ---- text
// ----------------------------------------------------------------------------------------

CairoRenderer::CachedLayout CairoRenderer::MakeLayout(std::string_view text,
                                                      const TextStyle& style) const {
    PangoLayout* layout = pango_layout_new(pango_);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(
        desc, style.font == FontKind::Mono ? monoFamily_.c_str() : uiFamily_.c_str());
    pango_font_description_set_weight(desc,
                                      static_cast<PangoWeight>(std::clamp(style.weight, 100, 900)));
    pango_font_description_set_absolute_size(desc, SizeTenths(style) / 10.0 * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // One line: line breaks show as glyphs instead of starting new lines.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const float spacing = Spacing(style);
    if (spacing != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(
                                          static_cast<int>(std::lround(spacing * PANGO_SCALE))));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // Pango warns about (and mangles) malformed UTF-8 on every call; hand it a repaired copy.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    } else {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    CachedLayout entry;
    entry.layout = layout;
    // Pango puts letter spacing only between characters; the spacing after the last one
    // belongs to the width too.
    entry.width = static_cast<float>(logical.width) / PANGO_SCALE + spacing;
    entry.height = static_cast<float>(logical.height) / PANGO_SCALE;
    entry.lastUse = frame_;
    return entry;
}

// boxWidth matters only for a style that cuts with an ellipsis; otherwise a text has one layout
// whatever box it is drawn in, and alignment is applied when drawing. The cut is made here, not
// by Pango: Pango stretches its ellipsis to fill the box, which would defeat alignment and give
// a measured width that is the box's rather than the text's.
const CairoRenderer::CachedLayout* CairoRenderer::Layout(std::string_view text,
                                                         const TextStyle& style, float boxWidth) {
    const bool cut = style.ellipsis && boxWidth > 0 && boxWidth < kUnlimited;
    const float spacing = Spacing(style);
    const int32_t widthKey = cut ? static_cast<int32_t>(std::lround(boxWidth * 64)) : -1;
    std::string key;
    key.reserve(text.size() + 24);
    key.append(text);
    key.push_back('\0');
    const int32_t fields[] = {static_cast<int32_t>(style.font), std::clamp(style.weight, 100, 900),
                              SizeTenths(style), widthKey};
    key.append(reinterpret_cast<const char*>(fields), sizeof fields);
    key.append(reinterpret_cast<const char*>(&spacing), sizeof spacing);

    auto it = layoutCache_.find(key);
    if (it != layoutCache_.end()) {
        it->second.lastUse = frame_;
        return &it->second;
    }
    if (!cut) return &layoutCache_.emplace(std::move(key), MakeLayout(text, style)).first->second;

    // Entries stay where they are while the map grows, so these pointers stay valid.
    const CachedLayout* full = Layout(text, style, static_cast<float>(kUnlimited));
    if (full->width <= boxWidth) return full;
    const float ellipsis = Layout(kEllipsis, style, static_cast<float>(kUnlimited))->width;

    // Character boundaries of the full line, longest prefix first, whose estimated width with
    // the ellipsis fits; each candidate is checked with its real layout (kerning may differ).
    // Work on the text as laid out, which is valid UTF-8 even when the input was not.
    const std::string_view laid = pango_layout_get_text(full->layout);
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(full->layout, &count);
    std::vector<size_t> boundaries;  // byte offsets
    size_t byte = 0;
    for (int i = 0; i < count && byte <= laid.size(); ++i) {
        if (i > 0 && attrs[i].is_cursor_position) boundaries.push_back(byte);
        if (byte >= laid.size()) break;
        byte = static_cast<size_t>(g_utf8_next_char(laid.data() + byte) - laid.data());
    }
    CachedLayout chosen{};
    for (auto b = boundaries.rbegin(); b != boundaries.rend(); ++b) {
        PangoRectangle pos;
        pango_layout_index_to_pos(full->layout, static_cast<int>(*b), &pos);
        if (static_cast<float>(pos.x) / PANGO_SCALE + spacing + ellipsis > boxWidth + 0.5f)
            continue;
        std::string candidate(laid.substr(0, *b));
        candidate.append(kEllipsis);
        CachedLayout l = MakeLayout(candidate, style);
        if (l.width <= boxWidth + 0.01f) {
            chosen = l;
            break;
        }
        g_object_unref(l.layout);
    }
    if (!chosen.layout) chosen = MakeLayout(kEllipsis, style);
    return &layoutCache_.emplace(std::move(key), chosen).first->second;
}

void CairoRenderer::DrawText(std::string_view text, Rect r, const TextStyle& style, Color color) {
    if (text.empty() || !Finite(r) || !Finite(color) || !CanDraw()) return;
    if (text.size() > static_cast<size_t>(INT32_MAX)) return;
    const CachedLayout* l = Layout(text, style, r.w);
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
    cairo_save(cr_);
    cairo_rectangle(cr_, r.x, r.y, std::max(r.w, 0.0f), std::max(r.h, 0.0f));
    cairo_clip(cr_);
    SetSourceColor(cr_, color);
    cairo_move_to(cr_, r.x + dx, r.y + dy);
    pango_cairo_show_layout(cr_, l->layout);
    cairo_restore(cr_);
}

SizeF CairoRenderer::MeasureText(std::string_view text, const TextStyle& style, float maxWidth) {
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) return {0, 0};
    const float box = maxWidth > 0 && Finite(maxWidth) ? maxWidth : static_cast<float>(kUnlimited);
    const CachedLayout* l = Layout(text, style, box);
    return SizeF{l->width, l->height};
}

}  // namespace zx::gfx
