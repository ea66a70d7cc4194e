#pragma once
// Four built-in library entries without files. They let the editor run without any media
// layer: they can be marked, split and put on the timeline, but not played or exported.
// Their ids 1 to 4 are why imported media start at 10.
#include <span>

#include "core/editor_state.h"

namespace zx::core {

// The entries in their fixed order; built once (thread-safe) and never changed.
std::span<const MediaItem> DemoLibrary();

}  // namespace zx::core
