#include "ui/range_bar_tiles.h"

#include <algorithm>

#include "media/i_media_source.h"
#include "ui/ui_context.h"

namespace zx::ui {

bool IsAudioOnly(const core::MediaItem& m) {
    // The duration plays no part: a probed sound file whose duration could not be read is still
    // a file without pictures, and asking for its tiles would only fail.
    return !m.path.empty() && !m.analyzing && m.w <= 0 && m.h <= 0;
}

namespace {

media::IMediaSource* SourceOf(const UIContext& ctx, int mediaId) {
    if (!ctx.mediaSources) return nullptr;
    auto it = ctx.mediaSources->find(mediaId);
    return it == ctx.mediaSources->end() ? nullptr : it->second.get();
}

FilmstripTile AsTile(const media::MediaPicture& p) {
    if (!p.IsImage()) return {};
    return {p.image, p.width, p.height};
}

}  // namespace

FilmstripTile TileFor(const UIContext& ctx, int mediaId, int index, int count) {
    media::IMediaSource* source = SourceOf(ctx, mediaId);
    return source ? AsTile(source->Thumbnail(index, count)) : FilmstripTile{};
}

FilmstripTile FrameFor(const UIContext& ctx, int mediaId, double time, bool throttled) {
    media::IMediaSource* source = SourceOf(ctx, mediaId);
    if (!source) return {};
    return AsTile(throttled ? source->FrameAtThrottled(time) : source->FrameAt(time));
}

void DrawCoverTile(gfx::IRenderer& r, const FilmstripTile& tile, gfx::Rect cell) {
    if (!tile.Ready() || cell.w <= 0 || cell.h <= 0) return;
    const float tw = static_cast<float>(tile.width);
    const float th = static_cast<float>(tile.height);
    const float scale = std::max(cell.w / tw, cell.h / th);
    const float sw = cell.w / scale;
    const float sh = cell.h / scale;
    r.DrawImageRect(tile.image, cell, {(tw - sw) / 2, (th - sh) / 2, sw, sh}, 1.0f);
}

}  // namespace zx::ui
