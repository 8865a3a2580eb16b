/*
 * Checks the folder paths the platform layer gives against a temporary XDG tree, which the fixture
 * offers as xdg_. The tests change XDG variables at run time and expect the next call to follow,
 * so an answer can't be fixed at first use. A test that changes a variable saves the old value
 * first and puts it back at its end.
 */
#include "TestEnvironment.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

class PathsTest : public testing_support::IsolatedTest {};

TEST_F(PathsTest, FollowTheXdgVariables) {
    EXPECT_EQ(platform::applicationName(), "Quiver");
    EXPECT_EQ(platform::dataHome(), QDir::cleanPath(xdg_->dataHome()));
    EXPECT_EQ(platform::configFolder(), QDir::cleanPath(xdg_->configHome()) + "/Quiver");
    EXPECT_EQ(platform::defaultDocumentsFolder(), platform::dataHome() + "/Quiver");
    EXPECT_EQ(platform::folderRecordsFolder(), platform::dataHome() + "/Quiver Folders");
    EXPECT_EQ(platform::customThemesFolder(), platform::dataHome() + "/Quiver Custom Themes");
    EXPECT_EQ(platform::versionsFolder(), platform::dataHome() + "/Quiver Versions");
    EXPECT_EQ(platform::runtimeFolder(), xdg_->root() + "/runtime");
}

TEST_F(PathsTest, FallBackUnderHomeWhenUnsetOrRelative) {
    const QByteArray data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config"); // relative values are ignored
    EXPECT_EQ(platform::dataHome(), QDir::cleanPath(QDir::homePath() + "/.local/share"));
    EXPECT_EQ(platform::configFolder(), QDir::cleanPath(QDir::homePath() + "/.config") + "/Quiver");
    // Paths are cleaned: data/../data// under the root collapses to data, the same folder the
    // fixture names.
    qputenv("XDG_DATA_HOME", xdg_->root().toUtf8() + "/data/../data//");
    EXPECT_EQ(platform::dataHome(), QDir::cleanPath(xdg_->dataHome()));
    qputenv("XDG_DATA_HOME", data);
    qputenv("XDG_CONFIG_HOME", config);
}

TEST_F(PathsTest, RuntimeFolderFallsBackToTemp) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // The variable names a folder that doesn't exist, so the temp folder is expected in its place.
    qputenv("XDG_RUNTIME_DIR", xdg_->root().toUtf8() + "/missing");
    EXPECT_EQ(platform::runtimeFolder(), QDir::tempPath());
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST_F(PathsTest, EnsureFolder) {
    const QString deep = xdg_->dataHome() + "/a/b/c";
    EXPECT_TRUE(platform::ensureFolder(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(platform::ensureFolder(deep)); // already there
    EXPECT_FALSE(platform::ensureFolder(QString()));
    ASSERT_TRUE(testing_support::writeFile(xdg_->dataHome() + "/file", "x"));
    // A regular file stands where the parent folder should be, so nothing can be created beneath
    // it.
    EXPECT_FALSE(platform::ensureFolder(xdg_->dataHome() + "/file/sub"));
}

} // namespace
