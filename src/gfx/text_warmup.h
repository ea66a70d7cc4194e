#pragma once
// TextWarmup: makes the renderer's fonts and the first screen's text layouts ready on a worker
// thread while the window is being made, so that the first paint finds them done (fontconfig's
// set-up, the private UI font, and Pango's per-font work for each weight and size cost more than
// the rest of the first frame together).
//
// What to prepare is the list of layouts that the previous start had made by the end of its
// first frame, kept in a small file in the cache folder together with the scale they were drawn
// at; the worker makes those layouts and draws them once at that scale, which fills the glyph
// caches as well. Without the file only the fonts are loaded. After the first frame the window
// hands back the layouts it made, and the file is written again when they differ. The file is
// only a hint: a missing, stale or damaged one costs time, never a wrong picture.
//
// Threads: constructed, Fonts(), Remember() and destroyed on the UI thread. The worker uses only
// its own Pango font map and context until the hand-over through the future; the destructor
// joins every thread this object started.
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gfx/text_layouts.h"

namespace zx::gfx {

class TextWarmup {
  public:
    // Starts the worker. listPath: the list file (see DefaultListPath); fontFile: the UI font as
    // for TextLayouts (empty: the bundled one).
    explicit TextWarmup(std::string listPath, std::string fontFile = {});
    ~TextWarmup();
    TextWarmup(const TextWarmup&) = delete;
    TextWarmup& operator=(const TextWarmup&) = delete;

    // The prepared fonts and layouts, for CairoRenderer; once only (later calls return a future
    // that is not valid). The value is null only when the worker could not make them.
    std::future<std::unique_ptr<TextLayouts>> Fonts();

    // After the first frame: the layouts made until then and the scale they were drawn at. Writes
    // the list file on a thread of its own when it differs from the one read at the start.
    void Remember(const std::vector<TextLayouts::Entry>& entries, float scale);

    // $XDG_CACHE_HOME/zolvex/warmup_texts.
    static std::string DefaultListPath();

    // The list file's text, and its reading. Parse keeps the well-formed entries (at most
    // kMaxEntries) and returns false when the text is not a list at all.
    static constexpr std::size_t kMaxEntries = 2000;
    static std::string Format(const std::vector<TextLayouts::Entry>& entries, float scale);
    static bool Parse(std::string_view text, std::vector<TextLayouts::Entry>& entries,
                      float& scale);

  private:
    void Run();

    std::string listPath_;
    std::string fontFile_;
    std::promise<std::unique_ptr<TextLayouts>> promise_;
    std::future<std::unique_ptr<TextLayouts>> future_;
    std::string readText_;  // the list file as read; written by the worker before it ends
    std::thread worker_;
    std::thread writer_;
};

}  // namespace zx::gfx
