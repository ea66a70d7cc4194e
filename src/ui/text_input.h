#pragma once
// ITextInput: a widget's text field that can hold the keyboard's text focus. While a field is
// active the main window turns the platform's text input (and with it the input method) on,
// places the input method's candidate window at the field and forwards the composition, the
// text the input method is still building (a Hangul syllable being typed), to the field.
// Committed text keeps arriving as Char key events. UI thread only.
#include <string_view>

#include "ui/widget.h"

namespace zx::ui {

class ITextInput {
  public:
    virtual ~ITextInput() = default;
    // True while the field takes typed text.
    virtual bool TextInputActive() = 0;
    // The field's rectangle in DIPs, as placed by the last paint.
    virtual Rect TextInputRect() = 0;
    // The input method's uncommitted text, shown but not part of the field's value; `cursor`
    // is the input method's cursor in code points into it. Empty text ends the composition.
    virtual void SetComposition(std::string_view text, int cursor) = 0;
};

}  // namespace zx::ui
