#pragma once
// Filmstrip pictures for the library, the range bar and the timeline, and the player's preview
// picture. The panels do not know where pictures come from: they ask the medium's media source
// in UIContext::mediaSources, and without a source (demo entries, or no map) or while a picture
// is not decoded yet they draw the medium's hue placeholder. UI thread only.

#include "core/editor_state.h"
#include "gfx/i_renderer.h"

namespace zx::ui {

struct UIContext;

// One filmstrip picture: a renderer image and its size in pixels. `image` == kNoImage means the
// picture is not ready.
struct FilmstripTile {
    gfx::ImageId image = gfx::kNoImage;
    int width = 0;
    int height = 0;

    bool Ready() const { return image != gfx::kNoImage && width > 0 && height > 0; }
};

// The number of thumbnails in every filmstrip.
inline constexpr int kFilmstripTiles = 16;

// A file that has been analysed and carries no picture (audio only). Demo entries and media
// still being analysed are not audio-only: they show hue placeholders.
bool IsAudioOnly(const core::MediaItem& m);

// Thumbnail `index` of a strip of `count` thumbnails over the whole of medium `mediaId`, from
// its media source; not ready without one. Called during Paint for visible cells only; never
// blocks.
FilmstripTile TileFor(const UIContext& ctx, int mediaId, int index, int count);
// The preview picture of medium `mediaId` at `time` seconds. `throttled` during playback, where
// the source may answer with a recent picture instead of decoding this exact one.
FilmstripTile FrameFor(const UIContext& ctx, int mediaId, double time, bool throttled);

// Draws the tile scaled to cover `cell`, centred, with the excess cropped.
void DrawCoverTile(gfx::IRenderer& r, const FilmstripTile& tile, gfx::Rect cell);

}  // namespace zx::ui
