/*
 * Builds the database path from the generic data location, the application-id folder and the fixed
 * file name. The folder is created first, so openers can rely on it existing.
 */
#include "kit/database_path.hpp"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace mvapp {

std::string dataFolderName(const std::string& applicationId) {
    return applicationId.empty() ? "MorvantellixApp" : applicationId;
}

std::optional<std::string> databasePath(
    const std::string& applicationId,
    const std::function<void(const std::string& error)>& folderFailed) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location means Qt found no writable data folder, so no folder is attempted.
    if (base.isEmpty()) return std::nullopt;
    const QString folder =
        QDir(base).filePath(QString::fromStdString(dataFolderName(applicationId)));
    std::error_code error;
    // The error_code overload reports failure instead of throwing. An already existing folder
    // leaves the error clear.
    std::filesystem::create_directories(folder.toStdString(), error);
    if (error) {
        if (folderFailed) folderFailed(error.message());
        return std::nullopt;
    }
    return QDir(folder).filePath(QStringLiteral("templates.db")).toStdString();
}

}  // namespace mvapp
