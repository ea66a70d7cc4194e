/*
 * Joins a lazily created mpv graph to the UI thread's frame loop. The graph's wake-up callback
 * pushes an SDL event, and Update answers it; Synchronize brings graph and editor into step, and
 * Draw then copies the current picture into a streaming texture and onto the renderer. Covers
 * holds the one test of whether the layer shows, and Draw relies on it. The wake-up flag and event
 * type are atomic because the callback may run on the graph's threads.
 */
#include "app/window/window_playback.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/base/log.h"
#include "playback/deferred_playback_graph.h"
#include "playback/mpv_playback_graph.h"

namespace zx::platform {
namespace {

std::unique_ptr<playback::IPlaybackGraph> MakeGraph() {
    std::vector<std::pair<std::string, std::string>> options;
    if (const char* ao = std::getenv("ZOLVEX_AUDIO_OUTPUT"); ao && *ao)
        options.emplace_back("ao", ao);
    // The player core (and libmpv) only once a file is to be shown.
    return std::make_unique<playback::DeferredPlaybackGraph>(
        [options = std::move(options)]() mutable -> std::unique_ptr<playback::IPlaybackGraph> {
            // The move empties the captured options: they go to the first graph made here.
            return std::make_unique<playback::MpvPlaybackGraph>(std::move(options));
        });
}

}  // namespace

PlaybackView ViewOf(ui::EditorScreen& screen, ui::Rect pictureRect, float scale) {
    PlaybackView v;
    if (ui::Widget* modal = screen.ActiveModal()) {
        v.modalOpen = true;
        v.modalFillsScreen = modal->FillsScreen();
        v.modalBounds = modal->bounds;
    }
    v.pictureRect = pictureRect;
    v.scale = scale;
    return v;
}

WindowPlayback::WindowPlayback() : sync_(MakeGraph()) {
    const uint32_t type = SDL_RegisterEvents(1);
    // Without an event type no wake-up is installed and OwnsEvent matches nothing; the graph is
    // then updated only through direct calls such as the one in Synchronize.
    if (type == static_cast<uint32_t>(-1)) {
        app::Log(app::kLogWarn, "PlaybackGraph: SDL_RegisterEvents 실패 (%s)", SDL_GetError());
        return;
    }
    // Stored before the callback is installed, so that its first run already finds a type.
    event_ = type;
    sync_.Graph()->SetWakeup([this] {
        // exchange lets one caller through until Update clears the flag; a burst of reports
        // therefore queues a single event.
        if (wakePending_.exchange(true)) return;
        SDL_Event e{};
        e.type = event_.load();
        if (e.type == 0) return;
        // A push that failed or was filtered brings no Update to clear the flag, so it is cleared
        // here, or later reports would stay silent.
        if (SDL_PushEvent(&e) <= 0) wakePending_ = false;
    });
}

WindowPlayback::~WindowPlayback() {
    Shutdown();
    // SDL_DestroyRenderer frees the renderer's textures as well, so this must run before the
    // renderer goes.
    ReleaseTextures();
}

bool WindowPlayback::Update() {
    // Cleared first: a report that comes while we update pushes a fresh event.
    wakePending_ = false;
    return sync_.Graph()->Update();
}

void WindowPlayback::Synchronize(core::EditorState& editor, const PlaybackView& view) {
    // Timers of a settling seek run in Update; every frame gives them a chance.
    sync_.Graph()->Update();
    sync_.Synchronize(editor, view);
}

bool WindowPlayback::Busy() const {
    return sync_.Graph()->IsOpen() && sync_.Graph()->Settling();
}

bool WindowPlayback::Covers() const {
    const PixelRect r = sync_.VideoRect();
    if (!sync_.LayerVisible() || r.right <= r.left || r.bottom <= r.top) return false;
    if (sync_.FirstPictureDue()) return false;
    // A held picture lives only in the texture: after ReleaseTextures the layer covers nothing
    // until the graph has a picture again. This is also why Draw can use `texture_` unchecked when
    // the graph has none.
    return sync_.Graph()->Picture() || (sync_.HoldsPicture() && texture_);
}

void WindowPlayback::Draw(SDL_Renderer* renderer) {
    if (!Covers()) return;
    const PixelRect r = sync_.VideoRect();
    const SDL_Rect dst{r.left, r.top, r.right - r.left, r.bottom - r.top};
    const playback::VideoPicture* pic = sync_.Graph()->Picture();
    if (!pic) {
        // The next clip's file is still opening: its last picture stays.
        SDL_RenderCopy(renderer, texture_, nullptr, &dst);
        return;
    }
    // The texture has the picture's own size, and RenderCopy scales it to `dst`; resizing the
    // window alone does not remake it.
    if (!texture_ || textureW_ != pic->width || textureH_ != pic->height) {
        ReleaseTextures();
        texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     pic->width, pic->height);
        if (!texture_) {
            app::Log(app::kLogWarn, "PlaybackGraph: 비디오 텍스처 실패 (%s)", SDL_GetError());
            return;
        }
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        textureW_ = pic->width;
        textureH_ = pic->height;
        uploaded_ = 0;
    }
    if (uploaded_ != pic->serial) {
        // On failure the serial stays unrecorded, so the next Draw tries the upload again.
        if (SDL_UpdateTexture(texture_, nullptr, pic->pixels, pic->stride) != 0) return;
        uploaded_ = pic->serial;
    }
    SDL_RenderCopy(renderer, texture_, nullptr, &dst);
}

void WindowPlayback::ReleaseTextures() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    textureW_ = textureH_ = 0;
    uploaded_ = 0;
}

void WindowPlayback::Shutdown() {
    if (!sync_.Graph()) return;
    // The callback uses this object, so it is detached before the graph closes. Zeroing `event_`
    // last makes OwnsEvent refuse wake-ups still in SDL's queue. The destructor comes through here
    // again after an explicit call.
    sync_.Graph()->SetWakeup({});
    sync_.Graph()->Close();
    event_ = 0;
}

}  // namespace zx::platform
