#pragma once
// The main window's geometry rules, pure so they are tested without a display: the scale in
// pixels per DIP and where the window goes on the desktop.

namespace zx::platform {

// Pixels per DIP: `envScale` (ZOLVEX_SCALE) when it is a number in [0.5, 8]; else the drawable
// to window size ratio when the platform reports a high-DPI drawable (> 1); else Xft.dpi / 96
// when the X resource is set; else 1.
float ChooseScale(const char* envScale, float pixelRatio, float xftDpi);

// The value of "Xft.dpi" in an X resource string (as from XResourceManagerString); 0 when
// absent or not a positive number.
float ParseXftDpi(const char* resources);

struct WindowRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// A window of w × h centred in the work area; never left of or above it.
WindowRect CentredIn(const WindowRect& work, int w, int h);

// The compact window for a dialog: width × (content height + 52) DIPs in window units
// (rounded), centred on `current`'s centre, or in `work` when `current` has no size.
WindowRect CompactPlacement(float dialogWidth, float contentHeight, float unitsPerDip,
                            const WindowRect& current, const WindowRect& work);

}  // namespace zx::platform
