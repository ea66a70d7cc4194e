// Sections: text forms, layout, input, painting.
#include "ui/library_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text_table.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {
namespace {

// Distance from the top of one card to the top of the next: 155 + 10 = 165.
constexpr float kCardStride = LibraryWidget::kCardHeight + LibraryWidget::kCardGap;
// Scroll distance for a wheelY of 1.
constexpr float kWheelStep = 48;
constexpr float kCardRadius = 10;
constexpr Color kWhite{1, 1, 1, 1};

}  // namespace

// ---- text forms ---------------------------------------------------------------------------

std::string LibraryWidget::DurationText(double seconds) {
    // NaN, infinite, zero and negative lengths all become 0. The upper limit keeps the conversion
    // to an integer below within range.
    const double s = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e9) : 0.0;
    // Fractions are cut off, not rounded: 125.9 shows as 2:05. Hours stay in the minutes, so 3725
    // shows as 62:05.
    const auto whole = static_cast<long long>(s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", whole / 60, whole % 60);
    return buf;
}

std::string LibraryWidget::SizeText(double sizeMB) {
    const double mb = std::isfinite(sizeMB) && sizeMB > 0 ? std::min(sizeMB, 1e12) : 0.0;
    char buf[32];
    // The switch comes at 1000 but the divisor is 1024, so 1000 MB gives 0.977 and prints as "1.0
    // GB".
    if (mb >= 1000) {
        std::snprintf(buf, sizeof buf, "%.1f GB", mb / 1024);
    } else {
        std::snprintf(buf, sizeof buf, "%d MB", static_cast<int>(std::lround(mb)));
    }
    return buf;
}

// ---- layout -------------------------------------------------------------------------------

LibraryWidget::LibraryWidget(UIContext& context, const core::EditorSnapshot* doc)
    : Widget(context), doc_(doc) {}

void LibraryWidget::Layout() {
    ComputeZones();
}

// Derives every rectangle from the bounds, the document and the scroll offset. A null document
// counts as an empty list.
void LibraryWidget::ComputeZones() {
    const Rect& b = bounds;
    import_ = {b.x + 14, b.y + 42, b.w - 28, 38};
    // The list starts below the caption, which ends at 88 + 14 = 102. It is 1 narrower than the
    // widget to leave the border line on the right uncovered.
    viewport_ = {b.x, b.y + 102, b.w - 1, b.h - 102};
    const std::size_t n = doc_ ? doc_->media.size() : 0;
    const float nf = static_cast<float>(n);
    // The 26 is 12 above the first card, as used for z.card below, and 14 after the last. Three
    // cards give 26 + 465 + 20 = 511. The test for n > 0 avoids a negative gap for an empty list.
    contentHeight_ = 26 + (n > 0 ? nf * kCardHeight + (nf - 1) * kCardGap : 0);
    // Pulls the offset back when the list has become shorter or the viewport taller. It must come
    // before the cards are placed, since their positions use it. The inner max keeps the upper
    // limit from falling below the lower one.
    scroll_ = std::clamp(scroll_, 0.0f, std::max(0.0f, contentHeight_ - viewport_.h));
    cards_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        CardZones& z = cards_[i];
        z.mediaId = doc_->media[i].id;
        // With an offset of 100 the third card (i = 2) starts at 12 - 100 + 330 = 242 below the
        // viewport's top.
        z.card = {b.x + 14, viewport_.y + 12 - scroll_ + static_cast<float>(i) * kCardStride,
                  b.w - 28, kCardHeight};
        const Rect& c = z.card;
        z.thumb = {c.x + 7, c.y + 7, c.w - 14, 104};
        // Both buttons sit below the thumbnail, which ends at 7 + 104 = 111. Split is 33 further
        // left than remove, which leaves 7 between them.
        z.remove = {c.x + c.w - 35, c.y + 119.5f, 26, 26};
        z.split = {c.x + c.w - 68, c.y + 119.5f, 26, 26};
    }
}

LibraryWidget::Hit LibraryWidget::HitAt(Pt p) const {
    // Tests against the zones of the last ComputeZones call, so a point is matched with the
    // positions computed then.
    if (!bounds.Contains(p)) return {};
    if (import_.Contains(p)) return {Zone::Import, -1};
    // Cards scrolled out of the list's viewport can't be hit through the header.
    if (!viewport_.Contains(p)) return {};
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const CardZones& z = cards_[i];
        const int index = static_cast<int>(i);
        // Only the buttons and the thumbnail count as hits. The rest of the card, including its
        // name and facts, gives None, so it doesn't select the card and belongs to the drag area.
        if (z.remove.Contains(p)) return {Zone::Remove, index};
        if (z.split.Contains(p)) return {Zone::Split, index};
        if (z.thumb.Contains(p)) return {Zone::Card, index};
    }
    return {};
}

// ---- input --------------------------------------------------------------------------------

bool LibraryWidget::OnMouse(const MouseEvent& e) {
    core::EditorState* ed = ctx->editor;
    switch (e.type) {
        // Only a plain press acts: the second press of a double click arrives as its own
        // type, and acting on it would hit whatever card has moved under the pointer since
        // the first press (after a removal, the next card's remove button).
        case MouseEventType::LeftDown: {
            const Hit hit = HitAt(e.pos);
            if (hit.zone == Zone::None) return false;
            // Without an editor the press is still reported as handled, because it did land on a
            // control.
            if (!ed) return true;
            if (hit.zone == Zone::Import) {
                // Real import needs both the picker and the importer; if either is unset, the
                // button loads the demo content.
                if (ctx->pickMediaFiles && ctx->importFiles) {
                    // The callback holds the context pointer, not the widget, so the context must
                    // still exist when it runs. It tests importFiles again at that time, and an
                    // empty selection does nothing.
                    ctx->pickMediaFiles([c = ctx](std::vector<std::string> paths) {
                        if (!paths.empty() && c->importFiles) c->importFiles(paths);
                    });
                } else {
                    ed->LoadDemo();
                }
                return true;
            }
            // The card as it was drawn; the zones keep its id, not a reference into the list.
            const int id = cards_[static_cast<std::size_t>(hit.index)].mediaId;
            if (hit.zone == Zone::Card) ed->SelectMedia(id);
            if (hit.zone == Zone::Split) ed->OpenSplit(id);
            if (hit.zone == Zone::Remove) ed->RemoveMedia(id);
            return true;
        }
        case MouseEventType::Move:
        case MouseEventType::Leave: {
            // Leaving counts as hitting nothing, which clears the highlight.
            const Hit hit = e.type == MouseEventType::Move ? HitAt(e.pos) : Hit{};
            // Repaints only when the zone or the card changes, not for each movement inside the
            // same button.
            if (hit.zone != hover_.zone || hit.index != hover_.index) {
                hover_ = hit;
                Invalidate(*ctx);
            }
            return false;
        }
        case MouseEventType::Wheel: {
            const float range = contentHeight_ - viewport_.h;
            // A list that fits its viewport doesn't take the wheel, so the event stays unhandled.
            if (!bounds.Contains(e.pos) || !(range > 0)) return false;
            // A positive wheelY moves towards the top of the list. The card rectangles follow at
            // the next ComputeZones.
            const float next = std::clamp(scroll_ - e.wheelY * kWheelStep, 0.0f, range);
            if (next != scroll_) {
                scroll_ = next;
                Invalidate(*ctx);
            }
            // Also handled when the list is already at its end and the offset didn't change.
            return true;
        }
        default:
            return false;
    }
}

Cursor LibraryWidget::CursorAt(Pt p) {
    return HitAt(p).zone != Zone::None ? Cursor::Hand : Cursor::Arrow;
}

std::string LibraryWidget::TooltipAt(Pt p) {
    switch (HitAt(p).zone) {
        case Zone::Import:
            return std::string(core::Tr("미디어 파일 가져오기"));
        case Zone::Split:
            return std::string(core::Tr("영상 나누기"));
        case Zone::Remove:
            return std::string(core::Tr("목록에서 삭제"));
        default:
            return {};
    }
}

bool LibraryWidget::IsDragArea(Pt p) {
    // The complement of what LeftDown acts on, so a press inside the widget either works a control
    // or may drag.
    return bounds.Contains(p) && HitAt(p).zone == Zone::None;
}

void LibraryWidget::RecheckSources() {
    presence_.Forget();
}

// ---- painting -----------------------------------------------------------------------------

void LibraryWidget::Paint(gfx::IRenderer& r) {
    // Has to run first: it makes cards_ as long as the document's media list, and the card loop
    // below indexes both with the same i.
    ComputeZones();
    const Palette& p = Pal();
    const Rect& b = bounds;
    r.FillRect(b, p.libraryBackground);
    r.FillRect({b.Right() - 1, b.y, 1, b.h}, p.ink06);

    // Title and count badge.
    const gfx::TextStyle titleStyle = UiText(kType.title, 800);
    const std::string_view title = core::Tr("미디어 라이브러리");
    const float titleW = r.MeasureText(title, titleStyle).w;
    const Rect titleRect{b.x + 14, b.y + 14, titleW + 2, 18};
    r.DrawText(title, titleRect, titleStyle, p.text);
    const std::string count = std::to_string(doc_ ? doc_->media.size() : 0);
    const gfx::TextStyle countStyle = MonoText(kType.small, 700, gfx::TextAlign::Center);
    const gfx::SizeF countSize = r.MeasureText(count, countStyle);
    const float badgeH = countSize.h + 4;
    // Centred on the title, whose line is 18 high; a radius of half the height makes the ends
    // fully round.
    const Rect badge{titleRect.x + titleW + 8, titleRect.y + 9 - badgeH / 2, countSize.w + 14,
                     badgeH};
    r.FillRoundRect({badge, badgeH / 2}, p.surface);
    r.DrawText(count, badge, countStyle, p.textTertiary);

    // Import button: glyph and label centred together.
    const bool importHot = hover_.zone == Zone::Import;
    PaintPrimaryButton(r, import_, 9, importHot, true);
    const gfx::TextStyle importStyle = UiText(kType.title, 700);
    const std::string_view importLabel = core::Tr("미디어 가져오기");
    const float labelW = r.MeasureText(importLabel, importStyle).w;
    // The group is a 15 wide icon, a gap of 7 and the label. In a 200 wide button a 100 wide label
    // gives a margin of (200 - 122) / 2 = 39; the label then starts 22 after groupX.
    const float groupX = import_.x + (import_.w - (15 + 7 + labelW)) / 2;
    DrawIcon(r, Glyph::Import, {groupX + 7.5f, import_.y + import_.h / 2}, 15, kWhite);
    r.DrawText(importLabel, {groupX + 22, import_.y, labelW + 2, import_.h}, importStyle, kWhite);

    gfx::TextStyle captionStyle = UiText(kType.small, 400);
    captionStyle.ellipsis = true;  // the English caption is longer than the column
    r.DrawText(core::Tr("MP4 · MKV · MP3 · M4A 등 · 드래그 앤 드롭 지원"),
               {b.x + 14, b.y + 88, b.w - 28, 14}, captionStyle, p.textDisabled);

    // Cards.
    if (doc_ && !cards_.empty()) {
        // Keeps a partly scrolled card from painting over the header.
        r.PushClip(viewport_);
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            const Rect& c = cards_[i].card;
            // Skips cards entirely outside the viewport, so they cost no text measuring and no
            // tile lookup.
            if (c.Bottom() <= viewport_.y || c.y >= viewport_.Bottom()) continue;
            PaintCard(r, doc_->media[i], cards_[i], static_cast<int>(i));
        }
        r.Pop();
    }

    // Scrollbar.
    const float range = contentHeight_ - viewport_.h;
    // The test also guards the division by range. For a viewport of 400, content of 1000 and an
    // offset of 300, the thumb is 160 high and starts at 300 / 600 × 240 = 120, the middle of its
    // travel.
    if (range > 0) {
        const float vh = viewport_.h;
        const float thumbH = std::max(24.0f, vh * vh / contentHeight_);
        const float top = viewport_.y + scroll_ / range * (vh - thumbH);
        r.FillRoundRect({{b.x + b.w - 5, top, 4, thumbH}, 2}, p.ink.WithAlpha(0.12f));
    }
}

void LibraryWidget::PaintCard(gfx::IRenderer& r, const core::MediaItem& m, const CardZones& z,
                              int index) {
    const Palette& p = Pal();
    // Paint calls this only with a document, so doc_ isn't tested again.
    const bool active = doc_->activeId == m.id;
    const Rect& c = z.card;
    r.FillRoundRect({c, kCardRadius}, p.surface);
    StrokeInsetRound(r, c, kCardRadius, active ? p.accent : p.ink07, 1.5f);

    // Thumbnail.
    const Rect& t = z.thumb;
    r.PushClip(t);
    const bool audioOnly = IsAudioOnly(m);
    // Audio has no picture, so no tile is looked up for it.
    const FilmstripTile tile =
        audioOnly ? FilmstripTile{} : TileFor(*ctx, m.id, kThumbIndex, kFilmstripTiles);
    if (audioOnly) {
        DrawAudioPlaceholder(r, t, m.hue, 30);
    } else {
        if (tile.Ready()) {
            DrawCoverTile(r, tile, t);
        } else {
            // Stands in until the tile is ready, in the item's own two hues.
            placeholders_.Draw(r, t, m.hue, m.hue2, 0.15f, 0.5f);
        }
        // Frame edges, as on a strip of film.
        for (float x = t.x + 42; x < t.Right(); x += 43.5f) {
            r.FillRect({x - 0.75f, t.y, 1.5f, t.h}, Color{0, 0, 0, 0.25f});
        }
    }
    r.Pop();

    const Color pill = p.playerBackground.WithAlpha(0.72f);
    if (active) {
        const gfx::TextStyle s = UiText(kType.caption, 700);
        const std::string_view label = core::Tr("편집 중");
        const float w = r.MeasureText(label, s).w;
        // From the left: 8 of padding, a dot 5 wide, a gap of 6, the label and 9 of padding. Hence
        // the dot's centre at 8 + 2.5 = 10.5 and the label at 19.
        const Rect badge{t.x + 6, t.y + 6, 8 + 5 + 6 + w + 9, 20};
        r.FillRoundRect({badge, 10}, pill);
        r.FillEllipse({badge.x + 10.5f, badge.y + 10}, 2.5f, 2.5f, p.accent);
        r.DrawText(label, {badge.x + 19, badge.y, w + 2, badge.h}, s, p.accentPale);
    }

    const std::string dur = DurationText(m.dur);
    const gfx::TextStyle durStyle = MonoText(kType.small, 600, gfx::TextAlign::Center);
    const gfx::SizeF durSize = r.MeasureText(dur, durStyle);
    // Anchored 6 from the thumbnail's right and bottom edges, so a longer time grows to the left.
    const Rect durPill{t.Right() - 6 - (durSize.w + 12), t.Bottom() - 6 - (durSize.h + 3),
                       durSize.w + 12, durSize.h + 3};
    r.FillRoundRect({durPill, 5}, pill);
    r.DrawText(dur, durPill, durStyle, p.ink);

    // Name and facts.
    const float textW = std::max(0.0f, z.split.x - 7 - (c.x + 9));
    gfx::TextStyle nameStyle = UiText(kType.emphasis, 600);
    nameStyle.ellipsis = true;
    r.DrawText(m.name, {c.x + 9, c.y + 118, textW, 15}, nameStyle, active ? p.accentPale : p.text);
    std::string facts;
    // While an item is being analysed its file isn't checked, so the progress text takes
    // precedence over the missing notice.
    const bool missing = !m.analyzing && presence_.Missing(m.id, m.path);
    if (m.analyzing) {
        facts = std::string(core::Tr("분석 중… · ")) + SizeText(m.sizeMB);
    } else if (missing) {
        facts = std::string(core::Tr("원본 파일을 찾을 수 없음"));
    } else {
        facts = dur + " · " + SizeText(m.sizeMB) + " · " + m.ext;
    }
    gfx::TextStyle factsStyle = UiText(kType.small, missing ? 600 : 400);
    factsStyle.ellipsis = true;
    r.DrawText(facts, {c.x + 9, c.y + 134, textW, 13}, factsStyle, missing ? kDanger : p.textMuted);

    // Split and remove.
    const bool splitHot = hover_.zone == Zone::Split && hover_.index == index;
    if (splitHot) r.FillRoundRect({z.split, 7}, p.ink.WithAlpha(0.09f));
    DrawIcon(r, Glyph::Split, z.split.Center(), 18, splitHot ? p.text : p.textTertiary);
    const bool removeHot = hover_.zone == Zone::Remove && hover_.index == index;
    if (removeHot) r.FillRoundRect({z.remove, 7}, kDanger.WithAlpha(0.14f));
    DrawIcon(r, Glyph::Remove, z.remove.Center(), 18, removeHot ? kDanger : p.textTertiary);
}

}  // namespace zx::ui
