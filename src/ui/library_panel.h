#pragma once
// LibraryWidget: the media library column between the rail and the player. A vertical,
// scrollable list of cards (thumbnail, name, facts, split and remove buttons) under a title with
// the count, the import button and a caption about drag and drop. The active medium's card is
// marked; a card whose file is no longer there says so in place of its facts. UI thread only.
//
// Zones are recomputed by every paint (text widths decide nothing here, but the list and the
// scroll offset do), so input acts on what was last drawn.
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "ui/placeholder_images.h"
#include "ui/range_bar_tiles.h"
#include "ui/source_presence.h"
#include "ui/ui_context.h"
#include "ui/widget.h"

namespace zx::ui {

class LibraryWidget : public Widget {
  public:
    enum class Zone : uint8_t { None, Import, Card, Split, Remove };
    struct Hit {
        Zone zone = Zone::None;
        int index = -1;  // the card, for Card, Split and Remove
    };
    struct CardZones {
        int mediaId = 0;
        Rect card;
        Rect thumb;
        Rect split;
        Rect remove;
    };

    LibraryWidget(UIContext& context, const core::EditorSnapshot* doc);

    Hit HitAt(Pt p) const;
    const std::vector<CardZones>& Cards() const { return cards_; }
    Rect ImportButton() const { return import_; }
    Rect Viewport() const { return viewport_; }
    float Scroll() const { return scroll_; }
    float ContentHeight() const { return contentHeight_; }
    // Asks again, at the next paint, whether each entry's file is still there.
    void RecheckSources();
    const SourcePresence& Presence() const { return presence_; }

    // Widget operations. Layout does nothing beyond what Paint recomputes.
    void Layout() override;
    void Paint(gfx::IRenderer& r) override;
    bool OnMouse(const MouseEvent& e) override;
    Cursor CursorAt(Pt p) override;
    std::string TooltipAt(Pt p) override;
    bool IsDragArea(Pt p) override;

    // Text forms shown on the cards.
    static std::string DurationText(double seconds);  // "%d:%02d", minutes not split
    static std::string SizeText(double sizeMB);       // "%.1f GB" from 1000 MB, else "%d MB"

    static constexpr float kCardHeight = 155;
    static constexpr float kCardGap = 10;
    static constexpr int kThumbIndex = 2;

  private:
    void ComputeZones();
    void PaintCard(gfx::IRenderer& r, const core::MediaItem& m, const CardZones& z, int index);

    const core::EditorSnapshot* doc_;
    Hit hover_;
    float scroll_ = 0;
    float contentHeight_ = 0;
    Rect import_{};
    Rect viewport_{};
    std::vector<CardZones> cards_;
    PlaceholderImages placeholders_;
    SourcePresence presence_;
};

}  // namespace zx::ui
