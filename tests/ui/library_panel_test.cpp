// The library panel: its cards and their texts, the import button with and without an import
// service, selecting by the thumbnail, the split and remove buttons of each card, scrolling
// and the scrollbar.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/demo_library.h"
#include "gfx/recording_renderer.h"
#include "support/test_support.h"
#include "ui/library_panel.h"
#include "ui/placeholder_images.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace zx::ui::test {
namespace {

using gfx::RecordedOp;
using gfx::RecordingRenderer;

// Fixture that wires a real editor to the panel and records what it paints. The member order
// matters: the editor's clock reads tc, and the panel is built from tc.ctx and the address of
// editor.doc, so both must exist before it and outlive it.
class LibraryTest : public ::testing::Test {
  protected:
    // The editor pointer goes into the context after the panel is constructed but before any paint
    // or press. Bounds are set before Layout; they put the right edge at 56 + 256 = 312 and the
    // bottom at 46 + 738 = 784, numbers the later checks build on.
    LibraryTest() : editor([this] { return tc.clock; }), lib(tc.ctx, &editor.doc) {
        tc.ctx.editor = &editor;
        lib.bounds = {56, 46, 256, 738};
        lib.Layout();
    }
    // Clears the recorded calls first, so counts and text searches see a single frame. Pointers
    // into the recorded calls must therefore not be kept across a Paint.
    void Paint() {
        rec.ClearCalls();
        lib.Paint(rec);
    }
    // Paints once after all the loads, so the card zones match the document when a test reads
    // them. In a fresh fixture the media get the ids 1 to n, which makes Card(i) medium i + 1.
    void LoadDemos(int n) {
        for (int i = 0; i < n; ++i) editor.LoadDemo();
        Paint();
    }
    Pt Centre(Rect r) const { return r.Center(); }
    // at() throws on an index outside the list, and a negative one turns into a huge size_t and
    // throws too. The zones come from the last paint, so a test repaints after changing the list
    // or the scroll position before it asks again.
    const LibraryWidget::CardZones& Card(int i) const {
        return lib.Cards().at(static_cast<size_t>(i));
    }

    TestContext tc;
    core::EditorState editor;
    LibraryWidget lib;
    RecordingRenderer rec;
};

TEST(LibraryText, DurationsAndSizes) {
    struct Dur {
        double s;
        const char* want;
    };
    // Seconds are cut off, not rounded: 59.99 stays 0:59. Minutes run on without an hour field, so
    // 4500 s gives 75:00, and a negative length is shown as zero.
    for (const Dur& c : {Dur{0, "0:00"}, Dur{58, "0:58"}, Dur{504, "8:24"}, Dur{4500, "75:00"},
                         Dur{59.99, "0:59"}, Dur{-3, "0:00"}}) {
        EXPECT_EQ(LibraryWidget::DurationText(c.s), c.want) << c.s;
    }
    struct Size {
        double mb;
        const char* want;
    };
    // The unit changes at 1000 MB but the division is by 1024: 1000 / 1024 = 0.98 shows as 1.0 GB.
    // The last case tells the two divisors apart, as 2969.6 / 1024 is 2.9 while dividing by 1000
    // would round to 3.0.
    for (const Size& c : {Size{96, "96 MB"}, Size{337.9, "338 MB"}, Size{999, "999 MB"},
                          Size{1000, "1.0 GB"}, Size{1228.8, "1.2 GB"}, Size{2969.6, "2.9 GB"}}) {
        EXPECT_EQ(LibraryWidget::SizeText(c.mb), c.want) << c.mb;
    }
}

TEST_F(LibraryTest, CardsAreLaidOutAndDrawnWithTheirFacts) {
    LoadDemos(4);
    ASSERT_EQ(lib.Cards().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto& z = Card(i);
        EXPECT_EQ(z.mediaId, i + 1);
        EXPECT_FLOAT_EQ(z.card.x, 70);
        // The first card starts at 160: panel top 46, header 102, padding 12. The step of 165 is a
        // card of 155 plus a gap of 10.
        EXPECT_FLOAT_EQ(z.card.y, 46 + 102 + 12 + i * 165.0f);
        EXPECT_FLOAT_EQ(z.card.w, 228);
        EXPECT_FLOAT_EQ(z.thumb.h, 104);
        EXPECT_FLOAT_EQ(z.remove.x, 70 + 228 - 35);
        EXPECT_FLOAT_EQ(z.split.x, 70 + 228 - 68);
    }
    // 26 + 620 + 30 = 676. The 26 is the padding of 12 above the first card and 14 left after the
    // last.
    EXPECT_FLOAT_EQ(lib.ContentHeight(), 26 + 4 * 155 + 3 * 10);
    EXPECT_NE(rec.FindText("4"), nullptr);  // the count badge
    EXPECT_NE(rec.FindText("미디어 라이브러리"), nullptr);
    // The four cards fit on 738 - 102 DIPs except the last, which is clipped by the viewport.
    EXPECT_NE(rec.FindText("Vlog_Tokyo_Trip_4K.mov"), nullptr);
    EXPECT_NE(rec.FindText("8:24 · 1.2 GB · MOV"), nullptr);
    EXPECT_NE(rec.FindText("2:15 · 338 MB · MOV"), nullptr);
    EXPECT_NE(rec.FindText("21:08 · 2.9 GB · MKV"), nullptr);
    EXPECT_NE(rec.FindText("0:58 · 96 MB · MP4"), nullptr);
    EXPECT_EQ(rec.FindText("편집 중"), nullptr);  // nothing active yet

    // A medium being analysed says so; the active one is marked and outlined in the accent.
    editor.doc.media[1].analyzing = true;
    // Ids start at 1 and cards at 0, so medium 3 is Card(2) below.
    editor.SelectMedia(3);
    Paint();
    // During analysis the notice takes the place of the duration and the format drops out, while
    // the size stays.
    EXPECT_NE(rec.FindText("분석 중… · 338 MB"), nullptr);
    const auto* badge = rec.FindText("편집 중");
    ASSERT_NE(badge, nullptr);
    EXPECT_GE(badge->rect.y, Card(2).thumb.y);
    EXPECT_LT(badge->rect.y, Card(2).thumb.y + 30);
    int accentOutlines = 0;
    for (const auto* c : rec.All(RecordedOp::StrokeRoundRect)) {
        // Exact float comparison works here because the recorder hands back the values the panel
        // passed in.
        if (c->width == 1.5f && c->fill.color.r == Pal().accent.r &&
            c->fill.color.b == Pal().accent.b) {
            ++accentOutlines;
            // A stroke is centred on its path, so half of the 1.5 width is the inset that keeps
            // the outline inside the card.
            EXPECT_FLOAT_EQ(c->rect.y, Card(2).card.y + 0.75f);
        }
    }
    EXPECT_EQ(accentOutlines, 1);
    // Whatever the paint nests has to be undone by its end, or it would leak into what is drawn
    // after the panel.
    EXPECT_EQ(rec.Depth(), 0);
}

TEST_F(LibraryTest, ACardWhoseFileWentAwaySaysSoAfterARecheck) {
    zx::test::TempDir dir;
    const std::vector<std::string> names = {"kept.mp4", "moved.mp4", "deleted.mp4"};
    for (const std::string& n : names) {
        // The temporary stream closes at the end of this statement, so the file is on disk before
        // its medium is added. The size shown later comes from the 1.0 in the request, not from
        // this single byte.
        std::ofstream(dir / n) << "x";
        const int id = editor.AddMedia(core::ImportRequest{dir / n, n, "MP4", 1.0});
        editor.ApplyAnalysis(id, true, 12, 160, 90, 25);
    }
    editor.LoadDemo();  // no file behind it: never marked
    const std::string missing = "원본 파일을 찾을 수 없음";
    Paint();
    EXPECT_EQ(rec.FindText(missing), nullptr);
    // One check for each of the three media with a file; the demo adds none.
    EXPECT_EQ(lib.Presence().Checks(), 3);

    ASSERT_EQ(std::rename((dir / "moved.mp4").c_str(), (dir / "elsewhere.mp4").c_str()), 0);
    ASSERT_EQ(std::remove((dir / "deleted.mp4").c_str()), 0);
    Paint();  // painting alone asks the file system nothing
    EXPECT_EQ(rec.FindText(missing), nullptr);
    EXPECT_EQ(lib.Presence().Checks(), 3);

    // The explicit recheck looks at the same three files again, so the count goes from 3 to 6.
    // Only now can the mark appear.
    lib.RecheckSources();
    Paint();
    EXPECT_EQ(lib.Presence().Checks(), 6);
    // Collected in drawing order, which is top to bottom, so the two entries can be compared with
    // cards 1 and 2. A renamed file and a deleted one are marked alike.
    std::vector<float> markedAt;
    for (const gfx::RecordedCall* c : rec.All(RecordedOp::DrawText)) {
        if (c->text != missing) continue;
        markedAt.push_back(c->rect.y);
        EXPECT_FLOAT_EQ(c->color.r, kDanger.r);
        EXPECT_FLOAT_EQ(c->color.g, kDanger.g);
    }
    ASSERT_EQ(markedAt.size(), 2u);
    EXPECT_TRUE(lib.Presence().KnownMissing(Card(1).mediaId));
    EXPECT_FALSE(lib.Presence().KnownMissing(Card(0).mediaId));
    EXPECT_FLOAT_EQ(markedAt[0], Card(1).card.y + 134);
    EXPECT_FLOAT_EQ(markedAt[1], Card(2).card.y + 134);
    EXPECT_NE(rec.FindText("0:12 · 1 MB · MP4"), nullptr);  // the kept file's facts

    // The file comes back: the mark goes at the next recheck.
    ASSERT_EQ(std::rename((dir / "elsewhere.mp4").c_str(), (dir / "moved.mp4").c_str()), 0);
    lib.RecheckSources();
    Paint();
    int marks = 0;
    // The comparison adds 0 or 1 for each text. The renamed file is back and the deleted one is
    // not, which leaves one mark.
    for (const gfx::RecordedCall* c : rec.All(RecordedOp::DrawText)) marks += c->text == missing;
    EXPECT_EQ(marks, 1);
}

TEST_F(LibraryTest, ThumbnailsComeFromTheMediaSourceOrArePlaceholders) {
    std::vector<std::pair<int, int>> asked;
    tc.Pictures(1);
    tc.Pictures(2);
    // Medium 1 gets a real tile and every other id an empty one, which sends the panel to its
    // placeholder. The panel asks for the third of 16 tiles, index 2.
    tc.tiles = [&](int id, int index, int count) {
        asked.emplace_back(id, index);
        EXPECT_EQ(count, 16);
        return id == 1 ? FilmstripTile{7, 320, 180} : FilmstripTile{};
    };
    LoadDemos(2);
    // Two media and a single paint: one request for each card, in card order.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    // The two sources can be told apart by the operation: a media tile is drawn with
    // DrawImageRect, a placeholder with DrawImage.
    ASSERT_EQ(rec.Count(RecordedOp::DrawImageRect), 1);
    EXPECT_EQ(rec.First(RecordedOp::DrawImageRect)->image, 7u);
    // The second card draws its hue placeholder, a picture made for its thumbnail's size.
    ASSERT_EQ(rec.Count(RecordedOp::DrawImage), 1);
    const auto* placeholder = rec.First(RecordedOp::DrawImage);
    EXPECT_TRUE(placeholder->imageKnown);
    EXPECT_FLOAT_EQ(placeholder->rect.y, Card(1).thumb.y);
    EXPECT_FLOAT_EQ(placeholder->rect.w, Card(1).thumb.w);
    Paint();  // kept for the next frame
    EXPECT_EQ(rec.Count(RecordedOp::CreateImage), 0);
    EXPECT_EQ(rec.Count(RecordedOp::DrawImage), 1);

    // An analysed file without a picture is audio only: no tile request.
    asked.clear();
    core::MediaItem audio = core::DemoLibrary()[0];
    audio.id = 50;
    audio.path = "/music/a.mp3";
    // A width and height of zero are what stand for a missing picture; the other facts still come
    // from the demo item.
    audio.w = audio.h = 0;
    editor.doc.media = {audio};
    Paint();
    EXPECT_TRUE(asked.empty());
}

TEST_F(LibraryTest, ImportButtonUsesTheImportServiceOrLoadsTheDemo) {
    Paint();
    const Pt import = Centre(lib.ImportButton());
    // No picker is set in the context yet, so this press takes the fallback and loads a demo
    // medium.
    EXPECT_TRUE(lib.OnMouse(Down(import.x, import.y)));
    ASSERT_EQ(editor.doc.media.size(), 1u);
    EXPECT_EQ(editor.doc.media[0].name, "Vlog_Tokyo_Trip_4K.mov");
    EXPECT_EQ(editor.doc.statusText, "Vlog_Tokyo_Trip_4K.mov 불러옴");

    std::vector<std::string> picked;
    std::vector<std::vector<std::string>> imported;
    // The stub answers at once, inside the press, so the result can be checked on the next line.
    // It captures picked by reference: empty now, which plays a cancelled dialog, and filled
    // before the following press.
    tc.ctx.pickMediaFiles = [&](std::function<void(std::vector<std::string>)> done) {
        done(picked);
    };
    tc.ctx.importFiles = [&](const std::vector<std::string>& p) { imported.push_back(p); };
    EXPECT_TRUE(lib.OnMouse(Down(import.x, import.y)));  // cancelled: nothing
    EXPECT_TRUE(imported.empty());
    picked = {"/v/a.mp4", "/v/b.mkv"};
    lib.OnMouse(Down(import.x, import.y));
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0], picked);
    EXPECT_EQ(editor.doc.media.size(), 1u);  // the demo is only the fallback

    EXPECT_EQ(lib.TooltipAt(import), "미디어 파일 가져오기");
    EXPECT_EQ(lib.CursorAt(import), Cursor::Hand);
    EXPECT_FALSE(lib.IsDragArea(import));
    // A point in the header, which spans y 46 to 148, away from the button.
    EXPECT_TRUE(lib.IsDragArea({100, 60}));
}

TEST_F(LibraryTest, ThePressOnTheThumbnailSelectsButNotOnTheNameOrFacts) {
    LoadDemos(3);
    // Copies, not references, so the coordinates stay usable whatever the presses do to the card
    // list.
    const Rect thumb = Card(1).thumb;
    const Rect card = Card(1).card;
    // The thumbnail is 104 high, so offsets 125 and 140 lie below it. The panel returns false
    // there to leave the press to others, which is why the same spot counts as a drag area.
    EXPECT_FALSE(lib.OnMouse(Down(card.x + 20, card.y + 125)));  // the name
    EXPECT_FALSE(lib.OnMouse(Down(card.x + 20, card.y + 140)));  // the facts
    EXPECT_EQ(editor.doc.activeId, -1);
    EXPECT_TRUE(lib.IsDragArea({card.x + 20, card.y + 125}));
    EXPECT_TRUE(lib.OnMouse(Down(thumb.x + 3, thumb.y + 3)));
    EXPECT_EQ(editor.doc.activeId, 2);
    EXPECT_EQ(lib.CursorAt(Centre(thumb)), Cursor::Hand);
    EXPECT_EQ(lib.TooltipAt(Centre(thumb)), "");
}

TEST_F(LibraryTest, SplitAndRemoveActOnTheirOwnCard) {
    LoadDemos(3);
    // Gives media 1 and 2 one clip each, then makes medium 3 active. The removal below can thus
    // show that it takes the clip of its own medium, spares the other clip and leaves the
    // selection alone.
    editor.SelectMedia(1);
    editor.MarkIn();
    editor.SeekSource(20);
    editor.MarkOut();
    editor.AddRangesToTimeline();
    editor.SelectMedia(2);
    editor.SeekSource(5);
    editor.MarkIn();
    editor.SeekSource(9);
    editor.MarkOut();
    editor.AddRangesToTimeline();
    ASSERT_EQ(editor.doc.clips.size(), 2u);
    editor.SelectMedia(3);
    Paint();

    std::vector<int> splits;
    editor.onOpenSplit = [&](int id) { splits.push_back(id); };
    // Medium 3 is active, yet the split must open for medium 1: the id comes from the card
    // pressed, not from the selection.
    EXPECT_TRUE(lib.OnMouse(Down(Centre(Card(0).split).x, Centre(Card(0).split).y)));
    EXPECT_EQ(splits, std::vector<int>{1});
    EXPECT_EQ(lib.TooltipAt(Centre(Card(0).split)), "영상 나누기");

    // Removing the first card removes medium 1 and its clip, not the active medium 3.
    EXPECT_EQ(lib.TooltipAt(Centre(Card(0).remove)), "목록에서 삭제");
    EXPECT_TRUE(lib.OnMouse(Down(Centre(Card(0).remove).x, Centre(Card(0).remove).y)));
    ASSERT_EQ(editor.doc.media.size(), 2u);
    EXPECT_EQ(editor.doc.media[0].id, 2);
    EXPECT_EQ(editor.doc.activeId, 3);
    ASSERT_EQ(editor.doc.clips.size(), 1u);
    EXPECT_EQ(editor.doc.clips[0].videoId, 2);
    EXPECT_EQ(editor.doc.statusText, "목록에서 삭제했습니다 (연결된 타임라인 구간 포함)");

    // A medium still being analysed is refused by the split.
    Paint();
    // Set after the paint, so the refusal has to come from the state of the document at the press.
    // The refused press leaves the list of splits as it was and only changes the status text.
    editor.doc.media[0].analyzing = true;
    lib.OnMouse(Down(Centre(Card(0).split).x, Centre(Card(0).split).y));
    EXPECT_EQ(splits, std::vector<int>{1});
    EXPECT_EQ(editor.doc.statusText, "아직 분석 중인 미디어입니다");
}

TEST_F(LibraryTest, DoubleClickOnRemoveTakesOnlyItsOwnCard) {
    LoadDemos(3);
    // Kept as a fixed point, as the pointer stays put while the cards move up beneath it.
    const Pt remove = Centre(Card(0).remove);
    EXPECT_TRUE(lib.OnMouse(Down(remove.x, remove.y)));
    lib.OnMouse(Up(remove.x, remove.y));
    Paint();  // the next card now sits under the pointer
    // The second press of a double click arrives as its own event type after the first down and
    // up. Treated as another press, it would remove medium 2 as well.
    lib.OnMouse(Mouse(MouseEventType::LeftDoubleClick, remove.x, remove.y));
    ASSERT_EQ(editor.doc.media.size(), 2u);
    EXPECT_EQ(editor.doc.media[0].id, 2);

    // Likewise the import button asks for files once.
    int picks = 0;
    tc.ctx.pickMediaFiles = [&](std::function<void(std::vector<std::string>)> done) {
        ++picks;
        done({});
    };
    // Both services are set, so the button uses the picker and not the demo fallback.
    tc.ctx.importFiles = [](const std::vector<std::string>&) {};
    const Pt import = Centre(lib.ImportButton());
    lib.OnMouse(Down(import.x, import.y));
    lib.OnMouse(Up(import.x, import.y));
    lib.OnMouse(Mouse(MouseEventType::LeftDoubleClick, import.x, import.y));
    EXPECT_EQ(picks, 1);
}

TEST_F(LibraryTest, HoverRepaintsOnlyOnChange) {
    LoadDemos(1);
    // Taken after loading, so that only the repaints asked for by hovering count.
    const int before = tc.invalidations;
    const Pt remove = Centre(Card(0).remove);
    EXPECT_FALSE(lib.OnMouse(MoveTo(remove.x, remove.y)));
    // One DIP further is still the same button, so the hover state does not change and no second
    // repaint is asked for.
    lib.OnMouse(MoveTo(remove.x + 1, remove.y));
    EXPECT_EQ(tc.invalidations, before + 1);
    Paint();
    bool danger = false;
    for (const auto* c : rec.All(RecordedOp::FillRoundRect)) {
        // The hover fill is recognised by the left edge of the remove button together with its
        // alpha.
        danger |= c->rect.x == Card(0).remove.x && c->fill.color.a == 0.14f;
    }
    EXPECT_TRUE(danger);
    // Leaving clears the hover, which is a change again and costs one more repaint.
    lib.OnMouse(Mouse(MouseEventType::Leave, 0, 0));
    EXPECT_EQ(tc.invalidations, before + 2);
}

TEST_F(LibraryTest, WheelScrollsToTheLastCardOnly) {
    MouseEvent wheel = Mouse(MouseEventType::Wheel, 150, 400);
    wheel.wheelY = -1;
    Paint();
    EXPECT_FALSE(lib.OnMouse(wheel));  // empty library

    LoadDemos(4);  // 676 of content in a 636 viewport
    EXPECT_TRUE(lib.OnMouse(wheel));
    // The scroll range is 676 - 636 = 40. The second notch is still consumed at the end of the
    // range but moves nothing.
    EXPECT_FLOAT_EQ(lib.Scroll(), 40);
    EXPECT_TRUE(lib.OnMouse(wheel));
    EXPECT_FLOAT_EQ(lib.Scroll(), 40);
    Paint();
    EXPECT_FLOAT_EQ(Card(0).card.y, 46 + 102 + 12 - 40);
    // A card scrolled under the header can't be pressed through it.
    const Rect thumb = Card(0).thumb;
    ASSERT_LT(thumb.y, lib.Viewport().y);
    // After scrolling, the card starts at y 120 and the viewport at 148. The point at 147 is
    // inside the thumbnail's rectangle but outside the viewport, and the viewport decides.
    EXPECT_EQ(lib.HitAt({thumb.x + 5, lib.Viewport().y - 1}).zone, LibraryWidget::Zone::None);
    wheel.wheelY = 3;
    lib.OnMouse(wheel);
    // Scrolling up stops at zero, however far the wheel turns.
    EXPECT_FLOAT_EQ(lib.Scroll(), 0);

    // Many media: the scrollbar thumb keeps its minimum height, and cards far below the
    // viewport are not drawn.
    std::vector<core::MediaItem> many;
    for (int i = 0; i < 200; ++i) {
        core::MediaItem m = core::DemoLibrary()[static_cast<size_t>(i % 4)];
        m.id = 100 + i;
        many.push_back(m);
    }
    editor.doc.media = many;
    Paint();
    const Rect vp = lib.Viewport();
    const gfx::RecordedCall* bar = nullptr;
    for (const auto* c : rec.All(RecordedOp::FillRoundRect)) {
        // The bar is found by its left edge, 5 in from the panel's right edge: 312 - 5 = 307.
        if (c->rect.x == 56 + 256 - 5) bar = c;
    }
    ASSERT_NE(bar, nullptr);
    // The content is 26 + 200 * 155 + 199 * 10 = 33016 high. In proportion the thumb would be
    // about 636 * 636 / 33016 = 12, so the minimum of 24 applies.
    EXPECT_FLOAT_EQ(bar->rect.h, 24);
    EXPECT_FLOAT_EQ(bar->rect.y, vp.y);
    // Far more than the content, to reach the end in one event and test the clamp there.
    wheel.wheelY = -1e6f;
    lib.OnMouse(wheel);
    EXPECT_FLOAT_EQ(lib.Scroll(), lib.ContentHeight() - vp.h);
    Paint();
    // With a step of 165 about four or five cards fit in 636. Drawing the names of all 200 would
    // already go far past this limit.
    EXPECT_LT(rec.Texts().size(), 40u);
    EXPECT_NE(rec.FindText(many.back().name), nullptr);
    // Looked up again because the repaint cleared the calls of the frame before.
    for (const auto* c : rec.All(RecordedOp::FillRoundRect)) {
        if (c->rect.x == 56 + 256 - 5) bar = c;
    }
    EXPECT_FLOAT_EQ(bar->rect.y + bar->rect.h, vp.Bottom());
}

// ---- placeholder pictures ----

// Keeps the pixels of every picture it is given.
class PixelKeeper : public RecordingRenderer {
  public:
    using RecordingRenderer::RecordingRenderer;
    // Copies the pixels before passing them on, as the buffer belongs to the caller. Rows are
    // packed without padding, 4 bytes to a pixel, and a later picture replaces the earlier one.
    gfx::ImageId CreateImageBgra(int w, int h, const uint8_t* px) override {
        last.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        lastW = w;
        lastH = h;
        return RecordingRenderer::CreateImageBgra(w, h, px);
    }
    // Reads a pixel of the last picture, so one must have been created and x and y must lie inside
    // it. Bytes are in the order blue, green, red, alpha, hence p[2] for red. In a picture 200
    // wide, (199, 0) starts at byte 796.
    Color At(int x, int y) const {
        const uint8_t* p =
            &last[(static_cast<size_t>(y) * static_cast<size_t>(lastW) + static_cast<size_t>(x)) *
                  4];
        return Color{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
    }
    std::vector<uint8_t> last;
    int lastW = 0;
    int lastH = 0;
};

TEST(PlaceholderImages, PictureHoldsTheGradientAtThePixelSize) {
    // At a scale of 2 the cell of 100 by 50 needs a picture of 200 by 100 pixels.
    PixelKeeper rec({1240, 784}, 2.0f);
    PlaceholderImages cache;
    // The fractional x must neither widen the picture nor be rounded when it is drawn.
    const Rect cell{10.25f, 20, 100, 50};
    cache.Draw(rec, cell, 206, 244, 0.15f, 0.5f);
    ASSERT_EQ(rec.lastW, 200);
    ASSERT_EQ(rec.lastH, 100);
    const auto* drawn = rec.First(RecordedOp::DrawImage);
    ASSERT_NE(drawn, nullptr);
    EXPECT_FLOAT_EQ(drawn->rect.x, cell.x);
    EXPECT_FLOAT_EQ(drawn->rect.w, cell.w);
    // The gradient runs from its first colour at the top right to its second at the bottom
    // left, as the direct fill does.
    const gfx::Fill f = PlaceholderFill(cell, 206, 244, 0.15f, 0.5f);
    const Color a = f.stops.front().color;
    const Color b = f.stops.back().color;
    // Allows about 5 of 255 levels, for 8-bit rounding and because a corner pixel's centre lies
    // slightly inside the gradient's end. Alpha must be exactly 1.
    const auto near = [](Color x, Color y) {
        return std::abs(x.r - y.r) < 0.02f && std::abs(x.g - y.g) < 0.02f &&
               std::abs(x.b - y.b) < 0.02f && x.a == 1.0f;
    };
    EXPECT_TRUE(near(rec.At(199, 0), a));
    EXPECT_TRUE(near(rec.At(0, 99), b));
    // Next to the centre, where the two end colours mix in equal parts.
    const Color mid = rec.At(100, 50);
    EXPECT_TRUE(near(mid, Color{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 1}));
}

TEST(PlaceholderImages, PicturesAreKeptPerSizeAndColourAndMadeAgainAfterAReset) {
    RecordingRenderer rec;
    PlaceholderImages cache;
    const Rect cell{0, 0, 80, 40};
    cache.Draw(rec, cell, 10, 48, 0.5f, 0);
    // Position is not part of the key, and a difference of 0.0001 in the fraction is too small to
    // make a new picture, while the step to 0.6 below is enough.
    cache.Draw(rec, {300, 300, 80, 40}, 10, 48, 0.5f + 1e-4f, 0);  // same picture elsewhere
    EXPECT_EQ(rec.Count(RecordedOp::CreateImage), 1);
    cache.Draw(rec, cell, 10, 48, 0.6f, 0);            // another point of the medium
    cache.Draw(rec, {0, 0, 81, 40}, 10, 48, 0.5f, 0);  // another size
    cache.Draw(rec, cell, 10, 48, 0.5f, 0.25f);        // another shade
    EXPECT_EQ(rec.Count(RecordedOp::CreateImage), 4);
    EXPECT_EQ(cache.Size(), 4u);

    // A new generation makes the renderer's earlier image ids worthless. The next draw drops all
    // four old entries, so the cache holds one afterwards, not five.
    rec.BumpGeneration();
    rec.ClearCalls();
    cache.Draw(rec, cell, 10, 48, 0.5f, 0);
    EXPECT_EQ(rec.Count(RecordedOp::CreateImage), 1);
    EXPECT_TRUE(rec.First(RecordedOp::DrawImage)->imageKnown);
    EXPECT_EQ(cache.Size(), 1u);

    // The least recently drawn picture makes room and is released.
    for (size_t i = 0; i < PlaceholderImages::kCapacity + 5; ++i) {
        cache.Draw(rec, cell, static_cast<float>(i), 48, 0.5f, 0);
    }
    EXPECT_EQ(cache.Size(), PlaceholderImages::kCapacity);
    // Equal to the cache size, so evicted pictures were destroyed in the renderer and not merely
    // forgotten.
    EXPECT_EQ(rec.LiveImageCount(), PlaceholderImages::kCapacity);

    // Another renderer gets pictures of its own.
    RecordingRenderer other;
    // The same cache with a second renderer: an id from the first would mean nothing here, so the
    // picture is created anew.
    cache.Draw(other, cell, 0, 48, 0.5f, 0);
    EXPECT_EQ(other.Count(RecordedOp::CreateImage), 1);
    EXPECT_TRUE(other.First(RecordedOp::DrawImage)->imageKnown);
    // The entry that made room belonged to the first renderer, which is never called while
    // another one paints: its picture stays with that renderer.
    EXPECT_EQ(rec.LiveImageCount(), PlaceholderImages::kCapacity);
    // The capacity is shared by all renderers, so the new entry pushed out an old one.
    EXPECT_EQ(cache.Size(), PlaceholderImages::kCapacity);
}

}  // namespace
}  // namespace zx::ui::test
