// Where an app's save folder lies by default, so that each game on the engine keeps
// its own save.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace uc {

// The app whose folder SaveFile::directory() gives by default.
inline constexpr const char* kDefaultSaveApp = "undercover";

// $XDG_DATA_HOME/<app> (an absolute XDG_DATA_HOME only, as the XDG rules ask), else
// ~/.local/share/<app>; empty when neither can be found.
std::filesystem::path defaultSaveFolder(std::string_view app);

// Names the app whose default folder SaveFile::directory() gives from now on (empty:
// back to kDefaultSaveApp). A folder set with SaveFile::setDirectory, or
// $UC_SAVE_DIR, still comes first. Call it before the first SaveFile::shared().
void setSaveApp(std::string app);

}  // namespace uc
