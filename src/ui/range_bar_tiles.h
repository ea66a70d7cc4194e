#pragma once
// Filmstrip pictures for the range bar and the timeline. The panels do not know where pictures
// come from: whoever owns the media sources installs a TileSource on each panel, and until then
// (or while a picture is not decoded yet) the panels draw the medium's hue placeholder.
// UI thread only.
#include <functional>

#include "core/editor_state.h"
#include "gfx/i_renderer.h"

namespace zx::ui {

// One filmstrip picture: a renderer image and its size in pixels. `image` == kNoImage means the
// picture is not ready.
struct FilmstripTile {
    gfx::ImageId image = gfx::kNoImage;
    int width = 0;
    int height = 0;

    bool Ready() const { return image != gfx::kNoImage && width > 0 && height > 0; }
};

// Thumbnail `index` of a strip of `count` thumbnails over the whole of medium `mediaId`. Called
// during Paint for visible cells only; it must not block (answer "not ready" instead).
using TileSource = std::function<FilmstripTile(int mediaId, int index, int count)>;

// The number of thumbnails in every filmstrip.
inline constexpr int kFilmstripTiles = 16;

// A file that has been analysed and carries no picture (audio only). Demo entries and media
// still being analysed are not audio-only: they show hue placeholders.
bool IsAudioOnly(const core::MediaItem& m);

// Asks the source for a tile, with the empty-callback rule applied.
FilmstripTile TileFor(const TileSource& source, int mediaId, int index, int count);

// Draws the tile scaled to cover `cell`, centred, with the excess cropped.
void DrawCoverTile(gfx::IRenderer& r, const FilmstripTile& tile, gfx::Rect cell);

}  // namespace zx::ui
