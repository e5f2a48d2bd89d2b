// The database-path rule every opener of templates.db shares, under the data-folder settings a
// user may have: XDG_DATA_HOME set, empty or unset (then HOME's ~/.local/share).
#include "kit/database_path.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // Remembers any current value so the destructor can restore it; an empty optional unsets the
    // variable, which is different from setting it to an empty string.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back the remembered value, or unsets the variable if there was none before.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Not copyable, so the restore runs exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Each case sets the data home relative to a fresh root and expects a root-relative path; an empty
// application id falls back to a fixed default folder name.
TEST(DatabasePath, FollowsTheDataFolderAndTheApplicationId) {
    const struct {
        const char* name;
        const char* xdgDataHome;  // relative to the case's root; nullptr: unset
        std::string applicationId;
        const char* expected;  // relative to the case's root
    } cases[] = {
        {"data home, no id", "data", "", "data/MorvantellixApp/templates.db"},
        {"data home, an id", "data", "com.example.expander",
         "data/com.example.expander/templates.db"},
        {"data home with a trailing slash", "data/", "", "data/MorvantellixApp/templates.db"},
        {"data home not there yet", "a/b/c", "", "a/b/c/MorvantellixApp/templates.db"},
        {"data home unset", nullptr, "", "home/.local/share/MorvantellixApp/templates.db"},
        {"data home empty", "", "app", "home/.local/share/app/templates.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const std::string base = root.path().toStdString() + "/";
        // HOME points inside the root, so the unset and empty data-home cases resolve to
        // root/home/.local/share.
        const ScopedEnv home("HOME", base + "home");
        // nullptr unsets XDG_DATA_HOME, an empty literal sets it to the empty string, and anything
        // else is made absolute under the root.
        const ScopedEnv dataHome("XDG_DATA_HOME", c.xdgDataHome == nullptr ? std::nullopt
                                                  : *c.xdgDataHome == '\0'
                                                      ? std::optional<std::string>("")
                                                      : std::optional(base + c.xdgDataHome));
        std::vector<std::string> errors;
        const auto report = [&](const std::string& error) { errors.push_back(error); };

        const auto path = mvapp::databasePath(c.applicationId, report);
        EXPECT_EQ(path, base + c.expected);
        ASSERT_TRUE(path);
        // The folder, including missing parents such as a/b/c, is created by the call, but the
        // database file is not.
        EXPECT_TRUE(QFileInfo(QString::fromStdString(*path)).dir().exists());  // made on the way
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(*path)));        // the file is not
        // A second call, with the folder now present, gives the same path and reports no error.
        EXPECT_EQ(mvapp::databasePath(c.applicationId, report),
                  path);  // an existing folder is fine
        EXPECT_TRUE(errors.empty());
    }
}

// A plain file placed on the folder's path makes creation fail with "not a directory".
TEST(DatabasePath, NoPathWhenTheFolderCannotBeMade) {
    // The expected text is the system message for that error, compared whole.
    const std::string notADirectory = std::make_error_code(std::errc::not_a_directory).message();
    const struct {
        const char* name;
        const char* file;  // a plain file, relative to the root
        const char* xdgDataHome;
    } cases[] = {
        {"a file where the folder goes", "data/MorvantellixApp", "data"},
        {"a file where the data home goes", "data", "data"},
        {"a file on the way to the data home", "data", "data/deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString file = root.filePath(QString::fromLatin1(c.file));
        // Makes the file's parent folders, then creates the file empty as the blocker.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile blocker(file);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const ScopedEnv dataHome("XDG_DATA_HOME", root.filePath(c.xdgDataHome).toStdString());
        std::vector<std::string> errors;

        // No path is returned and exactly one error is reported.
        EXPECT_EQ(mvapp::databasePath("", [&](const std::string& e) { errors.push_back(e); }),
                  std::nullopt);
        EXPECT_EQ(errors, std::vector<std::string>{notADirectory});
    }
}

}  // namespace
