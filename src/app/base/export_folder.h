#pragma once
#include <string>

namespace zx::app {

// The folder exports go to when none was chosen: the setting "LastExportDir" when it names an
// existing folder, else "Zolvex" inside the user's Videos folder (created here), else the
// Videos folder itself. Ends without a trailing '/'.
std::string DefaultExportFolder();

}  // namespace zx::app
