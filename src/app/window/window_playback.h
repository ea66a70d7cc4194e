#pragma once
// WindowPlayback: the main window's playback — the libmpv graph, the synchronisation with the
// editor model and the video layer, a texture of its own drawn over the UI texture at the
// player's picture rectangle, between the UI and the present.
//
// The graph wakes the UI thread through an SDL event of its own type (at most one
// outstanding); the window hands that event to Update, which renders a new picture when one
// is due. The layer's texture is opaque (RGB888): the pad byte of the graph's pictures is
// undefined and must never reach a blend.
//
// Created after SDL_Init, used and destroyed on the UI thread.
#include <atomic>
#include <cstdint>

#include "app/window/playback_sync.h"
#include "ui/editor_screen.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace zx::platform {

// The view the sync needs from the editor screen: its modal and the player's picture.
PlaybackView ViewOf(ui::EditorScreen& screen, ui::Rect pictureRect, float scale);

class WindowPlayback {
  public:
    // The mpv graph with the embedded defaults; ZOLVEX_AUDIO_OUTPUT, when set, names mpv's
    // audio output (tests and machines without sound use "null").
    WindowPlayback();
    ~WindowPlayback();
    WindowPlayback(const WindowPlayback&) = delete;
    WindowPlayback& operator=(const WindowPlayback&) = delete;

    bool OwnsEvent(uint32_t type) const { return type != 0 && type == event_.load(); }
    // Handles the graph's reports; true when the picture or the graph's state changed.
    bool Update();
    void Synchronize(core::EditorState& editor, const PlaybackView& view);
    // A seek or step still waits for its frame: frames should keep coming.
    bool Busy() const;
    // The layer will draw a picture over the player's picture rectangle this frame (the
    // graph's, or the last one while the next clip's file opens).
    bool Covers() const;
    // Draws the layer when it covers the picture.
    void Draw(SDL_Renderer* renderer);
    // The texture is made again at the next Draw (device reset).
    void ReleaseTextures();
    // Closes the graph and stops its wake-ups (window teardown).
    void Shutdown();

    PlaybackSync& Sync() { return sync_; }

  private:
    PlaybackSync sync_;
    std::atomic<uint32_t> event_{0};  // the wake-up event type; read by the graph's threads
    std::atomic<bool> wakePending_{false};
    SDL_Texture* texture_ = nullptr;
    int textureW_ = 0;
    int textureH_ = 0;
    uint64_t uploaded_ = 0;  // serial of the picture in the texture
};

}  // namespace zx::platform
