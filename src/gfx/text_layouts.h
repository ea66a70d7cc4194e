#pragma once
// TextLayouts: the fonts and the Pango layouts of one renderer. A layout is made once per
// (text, style[, cut width]) on one Pango context and kept; layouts are made in DIPs with
// unhinted metrics, so they never depend on the scale of the surface they are drawn on.
//
// Fonts: the UI font file is added to fontconfig privately (once per process); the UI family is
// "Pretendard Variable" when that worked, else "sans-serif"; the mono family is "JetBrains Mono"
// when installed, else "monospace".
//
// Thread: one thread at a time. An object may be made and filled on one thread and then handed
// to another through a synchronising hand-over (a join, a future): the start-up warm-up makes
// the fonts and the first screen's layouts on a worker while the window is being made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/i_renderer.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace zx::gfx {

class TextLayouts {
  public:
    struct Layout {
        PangoLayout* layout = nullptr;
        float width = 0;   // logical width in DIPs, trailing spaces and letter spacing included
        float height = 0;  // logical height in DIPs
        uint64_t lastUse = 0;
    };
    // What one cached layout was asked for; Get(text, Style(), boxWidth) gives it again.
    struct Entry {
        std::string text;
        FontKind font = FontKind::Ui;
        int32_t weight = 400;
        int32_t sizeTenths = 130;
        float letterSpacing = 0;
        float boxWidth = 0;  // > 0: the width an ellipsis style was cut to; 0: not cut
        TextStyle Style() const;
        bool operator==(const Entry&) const = default;
    };

    // Loads the fonts into `map` (referenced, not owned; null: the calling thread's default
    // Pango font map). fontFile: the UI font; empty means fonts/PretendardVariable.ttf in the
    // program's assets folder. Logs nothing: LogFonts() writes the outcome.
    TextLayouts(PangoFontMap* map, const std::string& fontFile);
    ~TextLayouts();
    TextLayouts(const TextLayouts&) = delete;
    TextLayouts& operator=(const TextLayouts&) = delete;

    // The log lines of the font loading: the missing font file or the private load, then the
    // chosen families.
    void LogFonts() const;

    const std::string& UiFamily() const { return uiFamily_; }
    const std::string& MonoFamily() const { return monoFamily_; }

    // The layout of `text` in `style`; boxWidth matters only for a style that cuts with an
    // ellipsis (kUnlimited or less than 0: no cut). The pointer stays valid until Trim removes
    // the entry. `frame` marks the entry as used.
    const Layout* Get(std::string_view text, const TextStyle& style, float boxWidth,
                      uint64_t frame);
    // Past `limit` entries, removes those not used in `frame` or the one before.
    void Trim(uint64_t frame, std::size_t limit);
    std::size_t Size() const { return cache_.size(); }
    // Every cached layout, in a stable order (by text, then style).
    std::vector<Entry> Entries() const;

  private:
    Layout Make(std::string_view text, const TextStyle& style, uint64_t frame) const;

    PangoFontMap* map_ = nullptr;
    PangoContext* context_ = nullptr;
    std::string uiFamily_ = "sans-serif";
    std::string monoFamily_ = "monospace";
    std::string missingFontFile_;  // set when the UI font file does not exist
    bool uiFontLoaded_ = false;
    std::unordered_map<std::string, Layout> cache_;
};

}  // namespace zx::gfx
