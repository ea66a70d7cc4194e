// The main window's frames: device resources, scale, resize, render, compact mode, recreation.
#include "app/window/sdl_main_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/base/log.h"
#include "app/window/app_commands.h"
#include "app/window/render_path.h"
#include "app/window/sdl_main_window_sizes.h"
#include "app/window/window_playback.h"
#include "ui/modal_host.h"

namespace zx::platform {
namespace {

constexpr float kCompactMinWidthDips = 320;
constexpr float kCompactMinHeightDips = 240;

}  // namespace

// ---- display resources and the scale -------------------------------------------------------

bool MainWindow::CreateDisplayResources() {
    const RenderChoice choice = ChooseRenderPath();
    Log(app::kLogInfo, "표시 경로: %s (%s)", choice.software ? "software" : "accelerated",
        choice.reason.c_str());
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, PrepareRenderPath(choice.software));
    if (!sdlRenderer_ && choice.software) {
        Log(app::kLogWarn, "소프트웨어 렌더러 없음 (%s) → 가속 렌더러", SDL_GetError());
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, PrepareRenderPath(false));
    }
    if (!sdlRenderer_) {
        Log(app::kLogWarn, "가속 렌더러 없음 (%s) → 소프트웨어 렌더러", SDL_GetError());
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer_) {
        Log(app::kLogError, "SDL_CreateRenderer 실패 (%s)", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0) {
        Log(app::kLogInfo, "렌더러: %s (vsync=%d)", info.name ? info.name : "?",
            (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? 1 : 0);
    }
    // Frames never come faster than the display shows them, also where the present does not
    // wait for the vertical blank (software renderers, virtual displays).
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    const int hz =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : 60;
    minFrameInterval_ = 0.9 / hz;
    return true;
}

bool MainWindow::CreateTexture() {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(sdlRenderer_, &w, &h) != 0 || w < 1 || h < 1) {
        SDL_GetWindowSize(window_, &w, &h);
    }
    w = std::max(1, w);
    h = std::max(1, h);
    if (texture_) SDL_DestroyTexture(texture_);
    // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines: SDL's ARGB8888. The UI
    // is opaque, so the texture replaces what is under it.
    texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture_) {
        Log(app::kLogError, "SDL_CreateTexture 실패 (%s)", SDL_GetError());
        textureW_ = textureH_ = 0;
        return false;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    textureW_ = w;
    textureH_ = h;
    return true;
}

void MainWindow::UpdateScale() {
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    int pw = ww;
    int ph = wh;
    if (sdlRenderer_) SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
    pixelRatio_ = ww > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
    if (pixelRatio_ <= 0) pixelRatio_ = 1;
    const float xftDpi = ReadXftDpi(window_);
    scale_ = ChooseScale(std::getenv("ZOLVEX_SCALE"), pixelRatio_, xftDpi);
}

// ---- frames --------------------------------------------------------------------------------

void MainWindow::OnResize() {
    if (!ready_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return;
    uiContext_.maximized = IsMaximized();
    const float oldScale = scale_;
    UpdateScale();
    if (scale_ != oldScale) {
        Log(app::kLogInfo, "배율 변경 → dpi %u", static_cast<unsigned>(std::lround(96.0 * scale_)));
        // The minimum is a size in DIPs, so it follows the scale in both modes.
        if (compactMode_) {
            SetMinimumSize(kCompactMinWidthDips, kCompactMinHeightDips);
        } else {
            SetMinimumSize(kWindowWidthDips, kWindowHeightDips);
        }
    }
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    if (w <= 0 || h <= 0) return;
    Log(app::kLogDebug, "OnResize %ux%u (dpi=%u, zoomed=%d)", static_cast<unsigned>(w),
        static_cast<unsigned>(h), static_cast<unsigned>(std::lround(96.0 * scale_)),
        uiContext_.maximized ? 1 : 0);
    if (w != textureW_ || h != textureH_) {
        const bool ok = CreateTexture();
        Log(app::kLogDebug, "Texture Resize 완료 %ux%u (ok=%d)", static_cast<unsigned>(w),
            static_cast<unsigned>(h), ok ? 1 : 0);
        if (!ok && !RecreateDevice()) {
            Log(app::kLogError, "디바이스 복구 실패 — 종료");
            Destroy();
            return;
        }
    }
    renderer_->Resize(textureW_, textureH_, scale_);
    editorScreen_->bounds = {0, 0, static_cast<float>(textureW_) / scale_,
                             static_cast<float>(textureH_) / scale_};
    editorScreen_->Layout();
    Render();
}

bool MainWindow::Animating() {
    return editorScreen_ && (editorScreen_->IsAnimating() || (playback_ && playback_->Busy()));
}

void MainWindow::Render() {
    frameWanted_ = false;
    if (!ready_ || !editorScreen_ || destroyed_) return;
    // A minimised window shows nothing, so it draws nothing until it is restored (which asks
    // for a frame); the frame clock keeps its last time, so that frame catches the playhead up.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return;
    UpdateCompactMode();

    const double now = Now();
    if (Animating()) {
        if (lastFrameTime_ > 0 && now > lastFrameTime_) editorScreen_->Tick(now - lastFrameTime_);
        lastFrameTime_ = now;
    } else {
        lastFrameTime_ = 0;
    }
    const ui::Rect placedAt = pictureRect_ ? pictureRect_() : ui::Rect{};
    if (playback_) {
        // The command line's --pos: the next open starts at the playhead it set.
        if (commands_ && commands_->Pending().startAtPos) {
            commands_->Pending().startAtPos = false;
            playback_->Sync().startAtPos = true;
        }
        playback_->Synchronize(editorScreen_->Editor(), ViewOf(*editorScreen_, placedAt, scale_));
    }
    if (videoCovers_) videoCovers_(playback_ && playback_->Covers());

    renderer_->BeginFrame();
    editorScreen_->Paint(*renderer_);
    renderer_->EndFrame();
    bool ok = SDL_UpdateTexture(texture_, nullptr, renderer_->Pixels(), renderer_->Stride()) == 0;
    ok = ok && SDL_RenderCopy(sdlRenderer_, texture_, nullptr, nullptr) == 0;
    if (ok && playback_) playback_->Draw(sdlRenderer_);
    if (!ok) {
        Log(app::kLogWarn, "텍스처 갱신 실패 (%s) → Recreate", SDL_GetError());
        if (!RecreateDevice()) {
            Log(app::kLogError, "디바이스 복구 실패 — 종료");
            Destroy();
            return;
        }
        Invalidate();
        return;
    }
    SDL_RenderPresent(sdlRenderer_);
    ++framesDrawn_;
    lastPresentTime_ = Now();
    if (!firstFrameLogged_) {
        firstFrameLogged_ = true;
        Log(app::kLogInfo, "첫 프레임 표시 (%dx%d px)", textureW_, textureH_);
        if (textWarmup_) textWarmup_->Remember(renderer_->TextEntries(), scale_);
    }
    // The layer was placed at the picture of the previous paint. When this paint moved it (a
    // medium of another shape became active), one more frame puts the layer where it now lies.
    const ui::Rect paintedAt = pictureRect_ ? pictureRect_() : ui::Rect{};
    if (Animating() || (playback_ && (paintedAt.x != placedAt.x || paintedAt.y != placedAt.y ||
                                      paintedAt.w != placedAt.w || paintedAt.h != placedAt.h)))
        Invalidate();
}

void MainWindow::UpdateCompactMode() {
    auto* dialog = dynamic_cast<ui::ModalHost*>(editorScreen_->ActiveModal());
    const bool wanted = dialog && dialog->FillsScreen() && dialog->HidesEditor();
    if (wanted) {
        if (!compactMode_) {
            savedPlacement_.valid = true;
            savedPlacement_.maximized = IsMaximized();
            if (savedPlacement_.maximized) {
                SDL_RestoreWindow(window_);
                savedPlacement_.rect = normalRect_.w > 0 ? normalRect_ : CurrentRect();
            } else {
                savedPlacement_.rect = CurrentRect();
            }
            compactMode_ = true;
            SetMinimumSize(kCompactMinWidthDips, kCompactMinHeightDips);
            Log(app::kLogInfo, "내보내기 창 모드 진입 (편집 화면 숨김)");
        }
        const WindowRect current = CurrentRect();
        const WindowRect target = CompactPlacement(dialog->Width(), dialog->ContentHeight(),
                                                   scale_ / pixelRatio_, current, WorkArea());
        if (current.w != target.w || current.h != target.h) {
            SDL_SetWindowSize(window_, target.w, target.h);
            SDL_SetWindowPosition(window_, target.x, target.y);
        }
        return;
    }
    if (!compactMode_) return;
    compactMode_ = false;
    SetMinimumSize(kWindowWidthDips, kWindowHeightDips);
    if (savedPlacement_.valid) {
        const WindowRect& r = savedPlacement_.rect;
        SDL_SetWindowSize(window_, r.w, r.h);
        SDL_SetWindowPosition(window_, r.x, r.y);
        if (savedPlacement_.maximized) SDL_MaximizeWindow(window_);
    }
    savedPlacement_ = {};
    Log(app::kLogInfo, "내보내기 창 모드 종료 (편집 화면 복귀)");
}

bool MainWindow::RecreateDevice() {
    // The texture is made again; the renderer's generation changes, so every image is made
    // again from the pixels its holder kept.
    if (texture_) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (playback_) playback_->ReleaseTextures();
    if (!CreateTexture()) return false;
    if (renderer_) {
        if (!renderer_->Recreate()) return false;
        renderer_->Resize(textureW_, textureH_, scale_);
    }
    Invalidate();
    return true;
}

}  // namespace zx::platform
