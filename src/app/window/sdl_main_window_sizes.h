#pragma once
// The main window's sizes in DIPs, shared by its creation and its frame code.

namespace zx::platform {

inline constexpr float kWindowWidthDips = 1240;
inline constexpr float kWindowHeightDips = 784;

}  // namespace zx::platform
