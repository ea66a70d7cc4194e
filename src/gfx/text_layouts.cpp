// TextLayouts: font loading, the layout cache and the ellipsis cut.
#include "gfx/text_layouts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

#include "app/base/log.h"
#include "app/base/paths.h"
#include "gfx/cairo_util.h"

namespace zx::gfx {

using app::kLogInfo;
using app::kLogWarn;
using app::Log;
using namespace cairo_detail;

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

// The fields after the text and its terminating zero in a cache key.
struct KeyFields {
    int32_t font;
    int32_t weight;
    int32_t sizeTenths;
    int32_t widthKey;  // box width × 64 for a cut layout, else -1
    float spacing;
};
static_assert(sizeof(KeyFields) == 20);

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

// Fontconfig keeps application fonts for the process; each file is added once, from whichever
// thread comes first. True when the file is among them.
bool AddAppFontOnce(const std::string& path, PangoFontMap* map) {
    static std::mutex lock;
    static std::set<std::string> added;
    std::lock_guard<std::mutex> hold(lock);
    if (added.count(path)) return true;
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
        return false;
    added.insert(path);
    // A font map that already read the font list keeps it: without this the new family stays
    // invisible there.
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    return true;
}

}  // namespace

TextStyle TextLayouts::Entry::Style() const {
    TextStyle s;
    s.font = font;
    s.weight = weight;
    s.size = static_cast<float>(sizeTenths) / 10.0f;
    s.letterSpacing = letterSpacing;
    s.ellipsis = boxWidth > 0;
    return s;
}

// ---- fonts ----------------------------------------------------------------------------------

TextLayouts::TextLayouts(PangoFontMap* map, const std::string& fontFile) {
    map_ = map ? map : pango_cairo_font_map_get_default();
    g_object_ref(map_);
    if (HasFamily(map_, "JetBrains Mono")) monoFamily_ = "JetBrains Mono";

    std::string path = fontFile;
    if (path.empty()) path = app::AssetsDir() + "fonts/PretendardVariable.ttf";
    if (!FileExists(path)) {
        missingFontFile_ = path;
    } else if (AddAppFontOnce(path, map_) && HasFamily(map_, "Pretendard Variable")) {
        uiFamily_ = "Pretendard Variable";
        uiFontLoaded_ = true;
    }

    context_ = pango_font_map_create_context(map_);
    // Without a language Hangul may fall back to a Japanese face in the C locale.
    pango_context_set_language(context_, pango_language_from_string("ko"));
    // Unhinted metrics keep layouts identical at every scale, so they are made once in DIPs.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
}

TextLayouts::~TextLayouts() {
    for (auto& [key, entry] : cache_) g_object_unref(entry.layout);
    if (context_) g_object_unref(context_);
    if (map_) g_object_unref(map_);
}

void TextLayouts::LogFonts() const {
    if (!missingFontFile_.empty()) {
        Log(kLogWarn, "Pretendard 폰트 없음 (%s) — sans-serif 폴백", missingFontFile_.c_str());
    } else if (uiFontLoaded_) {
        Log(kLogInfo, "Pretendard Variable 프라이빗 로드 완료");
    }
    Log(kLogInfo, "CairoRenderer: UI 폰트=%s, 모노 폰트=%s", uiFamily_.c_str(),
        monoFamily_.c_str());
}

// ---- layouts ----------------------------------------------------------------------------------

TextLayouts::Layout TextLayouts::Make(std::string_view text, const TextStyle& style,
                                      uint64_t frame) const {
    PangoLayout* layout = pango_layout_new(context_);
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
    Layout entry;
    entry.layout = layout;
    // Pango puts letter spacing only between characters; the spacing after the last one
    // belongs to the width too.
    entry.width = static_cast<float>(logical.width) / PANGO_SCALE + spacing;
    entry.height = static_cast<float>(logical.height) / PANGO_SCALE;
    entry.lastUse = frame;
    return entry;
}

// boxWidth matters only for a style that cuts with an ellipsis; otherwise a text has one layout
// whatever box it is drawn in, and alignment is applied when drawing. The cut is made here, not
// by Pango: Pango stretches its ellipsis to fill the box, which would defeat alignment and give
// a measured width that is the box's rather than the text's.
const TextLayouts::Layout* TextLayouts::Get(std::string_view text, const TextStyle& style,
                                            float boxWidth, uint64_t frame) {
    const bool cut = style.ellipsis && boxWidth > 0 && boxWidth < kUnlimited;
    const KeyFields fields{
        static_cast<int32_t>(style.font), std::clamp(style.weight, 100, 900), SizeTenths(style),
        cut ? static_cast<int32_t>(std::lround(boxWidth * 64)) : -1, Spacing(style)};
    std::string key;
    key.reserve(text.size() + 1 + sizeof fields);
    key.append(text);
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(&fields), sizeof fields);

    auto it = cache_.find(key);
    if (it != cache_.end()) {
        it->second.lastUse = frame;
        return &it->second;
    }
    if (!cut) return &cache_.emplace(std::move(key), Make(text, style, frame)).first->second;

    // Entries stay where they are while the map grows, so these pointers stay valid.
    const Layout* full = Get(text, style, static_cast<float>(kUnlimited), frame);
    if (full->width <= boxWidth) return full;
    const float ellipsis = Get(kEllipsis, style, static_cast<float>(kUnlimited), frame)->width;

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
    const float spacing = fields.spacing;
    Layout chosen{};
    for (auto b = boundaries.rbegin(); b != boundaries.rend(); ++b) {
        PangoRectangle pos;
        pango_layout_index_to_pos(full->layout, static_cast<int>(*b), &pos);
        if (static_cast<float>(pos.x) / PANGO_SCALE + spacing + ellipsis > boxWidth + 0.5f)
            continue;
        std::string candidate(laid.substr(0, *b));
        candidate.append(kEllipsis);
        Layout l = Make(candidate, style, frame);
        if (l.width <= boxWidth + 0.01f) {
            chosen = l;
            break;
        }
        g_object_unref(l.layout);
    }
    if (!chosen.layout) chosen = Make(kEllipsis, style, frame);
    return &cache_.emplace(std::move(key), chosen).first->second;
}

void TextLayouts::Trim(uint64_t frame, std::size_t limit) {
    if (cache_.size() <= limit) return;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.lastUse + 1 < frame) {
            g_object_unref(it->second.layout);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<TextLayouts::Entry> TextLayouts::Entries() const {
    std::vector<Entry> out;
    out.reserve(cache_.size());
    for (const auto& [key, layout] : cache_) {
        if (key.size() < 1 + sizeof(KeyFields)) continue;
        KeyFields fields;
        std::memcpy(&fields, key.data() + key.size() - sizeof fields, sizeof fields);
        Entry e;
        e.text = key.substr(0, key.size() - 1 - sizeof fields);
        e.font =
            fields.font == static_cast<int32_t>(FontKind::Mono) ? FontKind::Mono : FontKind::Ui;
        e.weight = fields.weight;
        e.sizeTenths = fields.sizeTenths;
        e.letterSpacing = fields.spacing;
        e.boxWidth = fields.widthKey >= 0 ? static_cast<float>(fields.widthKey) / 64.0f : 0.0f;
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.text, a.font, a.weight, a.sizeTenths, a.letterSpacing, a.boxWidth) <
               std::tie(b.text, b.font, b.weight, b.sizeTenths, b.letterSpacing, b.boxWidth);
    });
    return out;
}

}  // namespace zx::gfx
