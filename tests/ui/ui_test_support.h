#pragma once
// Shared pieces of the widget tests: a context with a hand-driven clock and counters, a panel
// that records what it receives, and event builders.
#include <functional>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "gfx/recording_renderer.h"
#include "media/i_media_source.h"
#include "ui/range_bar_tiles.h"
#include "ui/root_widget.h"
#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui::test {

// A media source whose pictures come from the test's functions (either may be empty: then
// every answer is a placeholder).
class FakeSource : public media::IMediaSource {
  public:
    using Tiles = std::function<FilmstripTile(int id, int index, int count)>;
    using Frames = std::function<FilmstripTile(int id, double t, bool throttled)>;
    FakeSource(int id, const Tiles* tiles, const Frames* frames) : tiles_(tiles), frames_(frames) {
        item_.id = id;
    }
    const core::MediaItem& Item() const override { return item_; }
    media::MediaPicture FrameAt(double t) override { return Frame(t, false); }
    media::MediaPicture FrameAtThrottled(double t) override { return Frame(t, true); }
    media::MediaPicture Thumbnail(int i, int n) override {
        return Picture(tiles_ && *tiles_ ? (*tiles_)(item_.id, i, n) : FilmstripTile{});
    }

  private:
    media::MediaPicture Frame(double t, bool throttled) {
        return Picture(frames_ && *frames_ ? (*frames_)(item_.id, t, throttled) : FilmstripTile{});
    }
    static media::MediaPicture Picture(const FilmstripTile& t) {
        media::MediaPicture p;
        if (t.image != gfx::kNoImage) {
            p.kind = media::MediaPicture::kImage;
            p.image = t.image;
            p.width = t.width;
            p.height = t.height;
        }
        return p;
    }
    core::MediaItem item_;
    const Tiles* tiles_;
    const Frames* frames_;
};

// A UIContext whose clock only moves when the test says so.
struct TestContext {
    UIContext ctx;
    // Media sources: Pictures(id) gives the medium a source answering through tiles and frames.
    MediaSourceMap sources;
    FakeSource::Tiles tiles;
    FakeSource::Frames frames;
    void Pictures(int id) { sources[id] = std::make_unique<FakeSource>(id, &tiles, &frames); }
    double clock = 100.0;
    int invalidations = 0;
    int captureCalls = 0;
    std::vector<WindowCommand> commands;

    TestContext() {
        ctx.now = [this] { return clock; };
        ctx.invalidate = [this] { ++invalidations; };
        ctx.setCapture = [this](Widget* w) {
            ++captureCalls;
            ctx.captured = w;
        };
        ctx.windowCommand = [this](WindowCommand c) { commands.push_back(c); };
        ctx.mediaSources = &sources;
    }
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;
};

inline MouseEvent Mouse(MouseEventType type, float x, float y) {
    MouseEvent e;
    e.type = type;
    e.pos = {x, y};
    return e;
}
inline MouseEvent MoveTo(float x, float y) {
    return Mouse(MouseEventType::Move, x, y);
}
inline MouseEvent Down(float x, float y) {
    return Mouse(MouseEventType::LeftDown, x, y);
}
inline MouseEvent Up(float x, float y) {
    return Mouse(MouseEventType::LeftUp, x, y);
}
inline MouseEvent RightDown(float x, float y) {
    return Mouse(MouseEventType::RightDown, x, y);
}

// An analysed 160x90 video "a.mp4" at /media/a.mp4, as the strip panels' tests use it.
inline core::MediaItem VideoMedia(int id, double dur, float hue) {
    core::MediaItem m;
    m.id = id;
    m.name = "a.mp4";
    m.path = "/media/a.mp4";
    m.dur = dur;
    m.w = 160;
    m.h = 90;
    m.hue = hue;
    m.hue2 = hue + 38;
    return m;
}

inline KeyEvent KeyOf(Key k, bool ctrl = false, bool shift = false) {
    KeyEvent e;
    e.key = k;
    e.ctrl = ctrl;
    e.shift = shift;
    return e;
}

// One entry of a shared event journal, so tests can check the order across widgets.
struct Seen {
    std::string who;
    MouseEventType type;
    Pt pos;
};

// A panel that records every mouse event and key, answers with a fixed tooltip and cursor,
// takes the capture on LeftDown when asked to and releases it on LeftUp.
class ProbePanel : public Widget, public ITimeEntry {
  public:
    ProbePanel(UIContext& c, std::string name, std::vector<Seen>* journal)
        : Widget(c), name(std::move(name)), journal_(journal) {}

    void Paint(gfx::IRenderer& r) override {
        ++paints;
        r.FillRect(bounds, gfx::Color{0, 0, 0, 1});
    }
    bool OnMouse(const MouseEvent& e) override {
        if (journal_) journal_->push_back({name, e.type, e.pos});
        events.push_back(e);
        if (e.type == MouseEventType::LeftDown && capturesOnDown) {
            dragging = true;
            SetCapture(*ctx, this);
        } else if (e.type == MouseEventType::LeftUp && dragging) {
            dragging = false;
            dragEndedAt = e.pos;
            SetCapture(*ctx, nullptr);
        }
        if (onMouse) onMouse(e);
        return consumes;
    }
    bool OnKey(const KeyEvent& e) override {
        keys.push_back(e);
        return consumesKeys;
    }
    Cursor CursorAt(Pt) override { return cursor; }
    std::string TooltipAt(Pt) override { return tooltip; }
    bool InTimeEntry() override { return timeEntry; }
    void CommitTimeEntry() override {
        ++commits;
        if (journal_) journal_->push_back({name + ".commit", MouseEventType::Move, {}});
        timeEntry = false;
    }

    int CountOf(MouseEventType t) const {
        int n = 0;
        for (const MouseEvent& e : events) n += e.type == t ? 1 : 0;
        return n;
    }

    std::string name;
    std::vector<MouseEvent> events;
    std::vector<KeyEvent> keys;
    std::string tooltip;
    Cursor cursor = Cursor::Arrow;
    bool consumes = true;
    bool consumesKeys = false;
    bool capturesOnDown = false;
    bool dragging = false;
    Pt dragEndedAt{-1, -1};
    bool timeEntry = false;
    int commits = 0;
    int paints = 0;
    std::function<void(const MouseEvent&)> onMouse;

  private:
    std::vector<Seen>* journal_;
};

// Counts live instances so tests can tell when the root destroyed a modal.
struct LifeCounter {
    int alive = 0;
    int destroyed = 0;
};

}  // namespace zx::ui::test

#include "ui/modal_host.h"

namespace zx::ui::test {

// A dialog whose every answer the test can set; it counts its own lifetime.
class TestModal : public ModalHost {
  public:
    TestModal(UIContext& c, LifeCounter* life, float contentHeight = 200, float width = 400)
        : ModalHost(c, "Test dialog", width), contentHeight(contentHeight), life_(life) {
        if (life_) ++life_->alive;
    }
    ~TestModal() override {
        if (life_) {
            --life_->alive;
            ++life_->destroyed;
        }
    }

    float ContentHeight() override { return contentHeight; }
    void PaintContent(gfx::IRenderer&, Rect content) override {
        ++contentPaints;
        lastContent = content;
    }
    bool OnContentMouse(const MouseEvent& e) override {
        contentEvents.push_back(e);
        if (onContent) onContent(e);
        return true;
    }
    bool OnKey(const KeyEvent& e) override {
        keys.push_back(e);
        if (onKey) onKey(e);
        return handlesKeys;
    }
    bool ClosesOnOutsideClick(const MouseEvent&) override { return closesOutside; }
    bool HasMinimizeButton() override { return minimize; }
    bool HidesEditor() override { return hides; }
    bool OpaqueBackdrop() override { return opaque; }
    std::string ContentTooltip(Pt) override { return contentTip; }
    Cursor ContentCursor(Pt) override { return Cursor::IBeam; }
    void Close() override {
        ++closeCalls;
        ModalHost::Close();
    }

    float contentHeight;
    bool handlesKeys = false;
    bool closesOutside = true;
    bool minimize = false;
    bool hides = true;
    bool opaque = false;
    std::string contentTip;
    int contentPaints = 0;
    int closeCalls = 0;
    Rect lastContent{};
    std::vector<MouseEvent> contentEvents;
    std::vector<KeyEvent> keys;
    std::function<void(const MouseEvent&)> onContent;
    std::function<void(const KeyEvent&)> onKey;

  private:
    LifeCounter* life_;
};

}  // namespace zx::ui::test
