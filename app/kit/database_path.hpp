// Where the snippets and the clipboard history live: "templates.db" in a folder of the user's data
// folder (XDG_DATA_HOME, else ~/.local/share) named after the application id, or
// "MorvantellixApp" when none is set. Every opener of the file forms its path here.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mvapp {

// The name the application's data goes by: its id, or "MorvantellixApp" when none is set.
std::string dataFolderName(const std::string& applicationId);

// The database file's path. The folder is created with its parents when missing (an existing
// folder is success). No path when there is no data folder, or when the folder cannot be made:
// then `folderFailed` is told what went wrong, for the caller's own line.
std::optional<std::string> databasePath(
    const std::string& applicationId,
    const std::function<void(const std::string& error)>& folderFailed);

}  // namespace mvapp
