#pragma once
// Hue placeholders kept as images. A placeholder is a linear gradient over the whole cell, and
// rasterising a large gradient every frame costs milliseconds at high scales; a picture of it
// at the cell's pixel size is drawn for the price of a copy. The picture is made on first use
// and kept while cells of that size and colour keep being drawn (an LRU set whose capacity
// should cover the cells one paint draws, or every paint makes them again).
//
// Pictures belong to the renderer they were made with: a paint with another renderer, or after
// the renderer's generation changed, makes them again. UI thread only.
#include <cstdint>
#include <vector>

#include "gfx/i_renderer.h"

namespace zx::ui {

class PlaceholderImages {
  public:
    static constexpr std::size_t kCapacity = 48;
    explicit PlaceholderImages(std::size_t capacity = kCapacity) : capacity_(capacity) {}

    // Draws the placeholder of PlaceholderFill(cell, hue, hue2, t, shade). `t` is used in
    // steps of 1/512, which no eye tells apart, so a playhead moving through a long medium
    // does not make a new picture every frame.
    void Draw(gfx::IRenderer& r, gfx::Rect cell, float hue, float hue2, float t, float shade);

    std::size_t Size() const { return entries_.size(); }
    std::size_t Capacity() const { return capacity_; }

  private:
    struct Entry {
        const gfx::IRenderer* owner = nullptr;
        uint64_t generation = 0;
        int width = 0;  // pixels
        int height = 0;
        float hue = 0;
        float hue2 = 0;
        int tStep = 0;
        float shade = 0;
        gfx::ImageId image = gfx::kNoImage;
        uint64_t lastUse = 0;
    };

    gfx::ImageId Make(gfx::IRenderer& r, int width, int height, float hue, float hue2, float t,
                      float shade);

    std::size_t capacity_;
    std::vector<Entry> entries_;
    uint64_t uses_ = 0;
    // The renderer and generation of the last paint: the set is swept for pictures of an
    // earlier generation only when these change, not for every cell.
    const gfx::IRenderer* lastOwner_ = nullptr;
    uint64_t lastGeneration_ = 0;
};

}  // namespace zx::ui
