/*
 * Checks on the real file system what a drop onto a folder or an application entry does, and how
 * desktop entries turn into command lines and menus. A table of sources, masks and targets is fed
 * to dropFilesOnto(), and the disk is compared with the created paths and errors it returns. The
 * application tests first point the XDG variables at folders of their own and write entries there,
 * because the lookups follow those variables. The last test joins the two halves by dropping a
 * file onto an installed entry.
 */
#include "folderpopup/FolderDrop.h"
#include "platform/DesktopApplications.h"
#include "platform/OpenWithMenu.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// A plain rename cannot cross devices, so a move between them needs a copy and a removal;
// comparing device numbers tells which of the two a row exercises. A failed stat gives dev_t(-1).
dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// QFileInfo returns the target as an absolute path, so it can be compared with the source whatever
// form the link has on disk.
QString linkTarget(const QString& path) { return QFileInfo(path).symLinkTarget(); }

enum class Source { File, Folder };
enum class Where { SameDevice, OtherDevice };
// Where the drop goes relative to the source. Itself and Descendant drop a folder inside its own
// tree; ItsOwnFolder places the source directly in the target, so that it is dropped where it
// already lies.
enum class Into { Target, Itself, Descendant, ItsOwnFolder };

// One drop and its expected result: the fields up to into describe the setup, the rest what must
// hold afterwards.
struct DropRow {
    const char* name;
    Source source;
    Where where;
    // Zero means move. With the copy and link bits both set, copy wins.
    unsigned mask;
    // An entry with the source's name is put in the target first, so the new one has to take a
    // suffix: a.txt becomes a-2.txt and Box becomes Box-2.
    bool nameTaken;
    Into into;
    // What the folder holds afterwards: the entry at "<target>/<made>", what
    // it is ('f' file with the source's bytes, 'd' folder holding the source's
    // child, 'l' link to the source); empty: nothing new.
    const char* made;
    char kind;
    // False just for moves that took place. Copies, links, refused drops and a move to where the
    // file already is all leave the source alone.
    bool sourceStays;
    // Refused means that the outcome carries an error. A move of a file already in the folder
    // makes nothing either, but is not an error.
    bool refused;
};

// clang-format off
const DropRow kDropRows[] = {
    {"move file", Source::File, Where::SameDevice, 0, false, Into::Target, "a.txt", 'f', false, false},
    {"move file, name taken", Source::File, Where::SameDevice, 0, true, Into::Target, "a-2.txt", 'f', false, false},
    {"move file across devices", Source::File, Where::OtherDevice, 0, false, Into::Target, "a.txt", 'f', false, false},
    {"move folder across devices, name taken", Source::Folder, Where::OtherDevice, 0, true, Into::Target, "Box-2", 'd',
     false, false},
    {"copy file, name taken", Source::File, Where::SameDevice, kDropMaskCopy, true, Into::Target, "a-2.txt", 'f', true,
     false},
    {"copy folder across devices", Source::Folder, Where::OtherDevice, kDropMaskCopy, false, Into::Target, "Box", 'd',
     true, false},
    {"copy and link bits copy", Source::File, Where::SameDevice, kDropMaskCopy | kDropMaskLink, false, Into::Target,
     "a.txt", 'f', true, false},
    {"link file, name taken", Source::File, Where::SameDevice, kDropMaskLink, true, Into::Target, "a-2.txt", 'l', true,
     false},
    {"link across devices", Source::Folder, Where::OtherDevice, kDropMaskLink, false, Into::Target, "Box", 'l', true,
     false},
    {"copy of a file into its own folder", Source::File, Where::SameDevice, kDropMaskCopy, false, Into::ItsOwnFolder,
     "a-2.txt", 'f', true, false},
    {"move of a file already there", Source::File, Where::SameDevice, 0, false, Into::ItsOwnFolder, "", 0, true, false},
    {"move folder into itself", Source::Folder, Where::SameDevice, 0, false, Into::Itself, "", 0, true, true},
    {"copy folder into itself", Source::Folder, Where::SameDevice, kDropMaskCopy, false, Into::Itself, "", 0, true, true},
    {"move folder into a descendant", Source::Folder, Where::SameDevice, 0, false, Into::Descendant, "", 0, true, true},
    {"copy folder into a descendant", Source::Folder, Where::SameDevice, kDropMaskCopy, false, Into::Descendant, "", 0,
     true, true},
    {"link folder into itself", Source::Folder, Where::SameDevice, kDropMaskLink, false, Into::Itself, "", 0, true,
     true},
};
// clang-format on

class DropTest : public IsolatedTest {};

} // namespace

TEST_F(DropTest, DroppedItemsLandOnDiskAsAsked) {
    // On Linux /dev/shm is usually a memory file system and so a different device from the test's
    // folder. Where it is missing or on the same device, the rows that need it are skipped with a
    // message.
    QTemporaryDir other(QStringLiteral("/dev/shm/quiver-drop-XXXXXX"));
    const bool haveOtherDevice = other.isValid() && deviceOf(other.path()) != deviceOf(xdg_->root());
    for (const DropRow& row : kDropRows) {
        SCOPED_TRACE(row.name);
        if (row.where == Where::OtherDevice && !haveOtherDevice) {
            std::cout << "no second file system at /dev/shm: skipping " << row.name << '\n';
            continue;
        }
        // Fresh folders for every row, so an entry left by one drop cannot take a name that a
        // later row expects to be free.
        QTemporaryDir base(xdg_->root() + QStringLiteral("/row-XXXXXX"));
        QTemporaryDir away(other.isValid() ? other.path() + QStringLiteral("/row-XXXXXX") : QString());
        // The target is always under base, so a source under away has to cross devices. Rows that
        // use away were skipped above if the second device is not available.
        const QString home = row.where == Where::SameDevice ? base.path() : away.path();
        const QString target = base.path() + QStringLiteral("/Target");
        QDir().mkpath(target);
        QString source;
        if (row.source == Source::File) {
            source = (row.into == Into::ItsOwnFolder ? target : home) + QStringLiteral("/a.txt");
            ASSERT_TRUE(writeFile(source, "source bytes"));
            // No row combines a taken name with ItsOwnFolder; there this write would land on the
            // source itself.
            if (row.nameTaken) {
                ASSERT_TRUE(writeFile(target + QStringLiteral("/a.txt"), "already here"));
            }
        } else {
            source = home + QStringLiteral("/Box");
            // Inner serves as the target of the Descendant rows and also shows that a folder is
            // carried over with its sub-folders.
            ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/Inner")));
            ASSERT_TRUE(writeFile(source + QStringLiteral("/child.txt"), "child"));
            if (row.nameTaken) {
                ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/Box")));
            }
        }
        QString into = target;
        if (row.into == Into::Itself) into = source;
        if (row.into == Into::Descendant) into = source + QStringLiteral("/Inner");
        // System adds broken links and special files to the listing, so such a leftover would be
        // noticed in the comparison too.
        const QStringList before = QDir(into).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        const FolderDropOutcome outcome = dropFilesOnto({source}, into, row.mask);

        EXPECT_EQ(!outcome.errors.isEmpty(), row.refused) << outcome.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(QFileInfo::exists(source), row.sourceStays);
        if (row.sourceStays && row.source == Source::File) {
            // Existence alone would not show a source that was truncated or overwritten, so its
            // bytes are compared as well.
            EXPECT_EQ(readFile(source), "source bytes");
        }
        if (row.sourceStays && row.source == Source::Folder) {
            EXPECT_EQ(readFile(source + QStringLiteral("/child.txt")), "child");
        }
        if (row.nameTaken && row.source == Source::File) {
            // The entry that held the name first must keep its contents; the suffix goes to the
            // newcomer.
            EXPECT_EQ(readFile(target + QStringLiteral("/a.txt")), "already here");
        }
        if (!*row.made) {
            EXPECT_TRUE(outcome.created.isEmpty());
            // A refused drop must leave no partly copied folder behind, so the whole listing has
            // to match the one from before.
            EXPECT_EQ(QDir(into).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
            continue;
        }
        const QString made = into + QLatin1Char('/') + QString::fromLatin1(row.made);
        // The outcome reports the final name: with a.txt taken, the created path ends in a-2.txt.
        EXPECT_EQ(outcome.created, QStringList{made});
        switch (row.kind) {
        case 'f':
            // Reading through a link would return the same bytes, so a link has to be ruled out
            // before the contents prove a real file.
            EXPECT_FALSE(QFileInfo(made).isSymLink());
            EXPECT_EQ(readFile(made), "source bytes");
            break;
        case 'd':
            EXPECT_FALSE(QFileInfo(made).isSymLink());
            EXPECT_EQ(readFile(made + QStringLiteral("/child.txt")), "child");
            EXPECT_TRUE(QFileInfo(made + QStringLiteral("/Inner")).isDir());
            break;
        case 'l':
            EXPECT_TRUE(QFileInfo(made).isSymLink());
            EXPECT_EQ(linkTarget(made), source);
            break;
        }
    }
}

TEST_F(DropTest, OneFailedItemDoesNotStopTheOthers) {
    const QString target = xdg_->root() + QStringLiteral("/Target");
    QDir().mkpath(target);
    const QString good = xdg_->root() + QStringLiteral("/good.txt");
    writeFile(good, "g");
    // The missing file comes first, so the good one is reached only if the loop goes on after an
    // error.
    const FolderDropOutcome outcome = dropFilesOnto({xdg_->root() + QStringLiteral("/missing.txt"), good}, target,
                                                    kDropMaskCopy);
    EXPECT_EQ(outcome.errors.size(), 1);
    EXPECT_EQ(outcome.created, QStringList{target + QStringLiteral("/good.txt")});
}

// Control alone copies and Control with Shift links. Shift or Alt without Control changes nothing
// and leaves a move, mask 0. Each mask must also map to the matching Qt action.
TEST_F(DropTest, ModifiersChooseTheOperation) {
    const struct {
        Qt::KeyboardModifiers modifiers;
        unsigned mask;
        Qt::DropAction action;
    } rows[] = {
        {Qt::NoModifier, 0, Qt::MoveAction},
        {Qt::ShiftModifier, 0, Qt::MoveAction},
        {Qt::AltModifier, 0, Qt::MoveAction},
        {Qt::ControlModifier, kDropMaskCopy, Qt::CopyAction},
        {Qt::ControlModifier | Qt::ShiftModifier, kDropMaskLink, Qt::LinkAction},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(dropMaskForModifiers(row.modifiers), row.mask);
        EXPECT_EQ(dropActionForMask(row.mask), row.action);
    }
}

// ---------------------------------------------------------------- applications

namespace {

// Private application folders: $XDG_DATA_DIRS points into the test's folder.
class ApplicationsTest : public IsolatedTest {
protected:
    void SetUp() override {
        saved_ = qgetenv("XDG_DATA_DIRS");
        system_ = xdg_->root() + QStringLiteral("/system");
        QDir().mkpath(system_ + QStringLiteral("/applications"));
        // The MIME database is found through the same variable.
        QFile::link(QStringLiteral("/usr/share/mime"), system_ + QStringLiteral("/mime"));
        // The user's own applications folder, which entry() fills when user is true.
        QDir().mkpath(xdg_->dataHome() + QStringLiteral("/applications"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system_));
        // Keeps the machine's own mimeapps.list out of the lookup, since its defaults would change
        // the results.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(xdg_->root() + QStringLiteral("/etc")));
    }
    // The environment belongs to the whole process, so values left behind would steer tests that
    // run later.
    void TearDown() override {
        qputenv("XDG_DATA_DIRS", saved_);
        qunsetenv("XDG_CONFIG_DIRS");
    }
    // Writes a desktop entry whose file name is its id, among the system's entries or the user's,
    // and returns its path. The type list ends each type with a semicolon.
    QString entry(const QString& id, const QString& name, const QString& exec, const QString& types,
                  bool user = false) {
        const QString path = (user ? xdg_->dataHome() : system_) + QStringLiteral("/applications/") + id;
        // arg() with several strings replaces all markers in one pass, so a percent code inside
        // exec, such as %f, is written out untouched.
        writeFile(path, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3\n")
                            .arg(name, exec, types)
                            .toUtf8());
        return path;
    }
    QByteArray saved_;
    QString system_;
};

} // namespace

TEST_F(ApplicationsTest, ExecLinesBecomeArgumentVectors) {
    const struct {
        const char* exec;
        QStringList files;
        // Empty when the line cannot be parsed, as with an unclosed quote: nothing is run rather
        // than a guess at the arguments.
        QList<QStringList> lines;
    } rows[] = {
        {"edit %F", {"/a b", "/c"}, {{"edit", "/a b", "/c"}}},
        {"edit %f", {"/a", "/c"}, {{"edit", "/a"}, {"edit", "/c"}}},
        {"view --new %U", {"/a b"}, {{"view", "--new", "file:///a%20b"}}},
        {"\"/opt/my app/run\" %u", {"/x"}, {{"/opt/my app/run", "file:///x"}}},
        {"run \"quoted \\\"word\\\"\" 100%% %f", {"/x"}, {{"run", "quoted \"word\"", "100%", "/x"}}},
        {"tool %d %m %f", {"/x"}, {{"tool", "/x"}}},
        {"tool", {"/x", "/y"}, {{"tool"}}},
        {"sh -c \"rm -rf ~\" %f", {"/x;$(id)"}, {{"sh", "-c", "rm -rf ~", "/x;$(id)"}}},
        {"broken \"quote %f", {"/x"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.exec);
        platform::DesktopApplication app;
        app.id = QStringLiteral("t.desktop");
        app.exec = QString::fromLatin1(row.exec);
        EXPECT_EQ(platform::commandLinesForFiles(app, row.files), row.lines);
    }
}

TEST_F(ApplicationsTest, TerminalApplicationsRunInTheTerminalOrNotAtAll) {
    platform::DesktopApplication app;
    app.id = QStringLiteral("vi.desktop");
    app.exec = QStringLiteral("vi %F");
    app.terminal = true;
    const QByteArray savedPath = qgetenv("PATH");
    const QString bin = xdg_->root() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    // PATH leads only to an empty folder, so no terminal can be found and the first check must
    // give no command at all.
    qputenv("PATH", QFile::encodeName(bin));
    EXPECT_TRUE(platform::commandLinesForFiles(app, {"/x"}).isEmpty());
    const QString terminal = bin + QStringLiteral("/x-terminal-emulator");
    writeFile(terminal, "#!/bin/sh\n");
    // The search needs an executable file, so writing the script is not enough without the
    // permission.
    QFile::setPermissions(terminal, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(platform::commandLinesForFiles(app, {"/x"}), (QList<QStringList>{{terminal, "-e", "vi", "/x"}}));
    // Reached even when a check above fails, since EXPECT does not leave the test. Later tests
    // need the real PATH to find sh.
    qputenv("PATH", savedPath);
}

TEST_F(ApplicationsTest, OpenWithListsTheDefaultFirstThenTheOthersOnce) {
    entry(QStringLiteral("editor.desktop"), QStringLiteral("Editor"), QStringLiteral("editor %F"),
          QStringLiteral("text/plain;"));
    entry(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("viewer %f"),
          QStringLiteral("text/plain;image/png;"));
    entry(QStringLiteral("removed.desktop"), QStringLiteral("Removed"), QStringLiteral("gone %f"),
          QStringLiteral("text/plain;"));
    entry(QStringLiteral("extra.desktop"), QStringLiteral("Extra"), QStringLiteral("extra %f"),
          QStringLiteral("image/png;"), true);
    // missing.desktop has no entry on disk, so the default falls through to viewer.desktop. Extra
    // declares only image/png but is added for text/plain, and Removed declares text/plain but is
    // taken out. Viewer leads as the default and is not repeated among the others.
    writeFile(xdg_->configHome() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\ntext/plain=missing.desktop;viewer.desktop;\n"
              "[Added Associations]\ntext/plain=extra.desktop;\n"
              "[Removed Associations]\ntext/plain=removed.desktop;\n");
    const QString file = xdg_->root() + QStringLiteral("/notes.txt");
    writeFile(file, "hello");

    EXPECT_EQ(platform::defaultApplicationForType(QStringLiteral("text/plain")).id, QStringLiteral("viewer.desktop"));
    QMenu menu;
    platform::fillOpenWithMenu(&menu, file);
    QStringList titles;
    // Separators are turned into "--" so that their position is compared along with the titles.
    for (QAction* action : menu.actions()) titles << (action->isSeparator() ? QStringLiteral("--") : action->text());
    EXPECT_EQ(titles, (QStringList{"Viewer (Default)", "--", "Extra", "Editor"}));
    EXPECT_EQ(menu.actions().first()->toolTip(), system_ + QStringLiteral("/applications/viewer.desktop"));

    // Without a default, no separator leads the list.
    writeFile(xdg_->configHome() + QStringLiteral("/mimeapps.list"), "");
    // The same menu is filled again, so the old actions have to go first. With the associations
    // emptied, Removed is back, Extra is out because it declares only image/png, and no entry is
    // marked as default.
    platform::fillOpenWithMenu(&menu, file);
    titles.clear();
    for (QAction* action : menu.actions()) titles << (action->isSeparator() ? QStringLiteral("--") : action->text());
    EXPECT_EQ(titles, (QStringList{"Editor", "Removed", "Viewer"}));
}

TEST_F(ApplicationsTest, OnlyInstalledEntriesOpenDroppedFiles) {
    // The entry writes the name it was given beside it, without a shell
    // reading that name.
    const QString marker = xdg_->root() + QStringLiteral("/opened");
    // The quotes around $1 are escaped twice, once for the entry's string value and once for the
    // quoted Exec argument. The second sh fills $0, so the dropped path arrives as $1 and is
    // written to the marker unchanged.
    const QString exec = QStringLiteral("sh -c \"printf %s \\\\\"$1\\\\\" > '%1'\" sh %f").arg(marker);
    // The entry declares no MIME type and the drop below still opens with it: a drop on an
    // application does not depend on the types it lists.
    const QString installed = entry(QStringLiteral("writer.desktop"), QStringLiteral("Writer"), exec, {});
    const QString stray = xdg_->root() + QStringLiteral("/stray.desktop");
    // The copy has the same contents as the installed entry, so only its place outside the
    // applications folders can explain the different outcome.
    QFile::copy(installed, stray);
    // If a shell evaluated this name, the command inside it would run and the marker would not
    // hold the name as given.
    const QString dropped = xdg_->root() + QStringLiteral("/$(touch pwned); x.txt");
    writeFile(dropped, "x");

    FolderDropOutcome outcome = dropFilesOnto({dropped}, stray, 0);
    EXPECT_FALSE(outcome.openedWithApplication);
    EXPECT_TRUE(outcome.created.isEmpty());

    outcome = dropFilesOnto({dropped}, installed, 0);
    EXPECT_TRUE(outcome.openedWithApplication);
    // The application runs as a process of its own, so the marker is polled for up to 10 seconds
    // of real time. The loop waits for contents, not existence, because the redirection creates an
    // empty file before printf writes to it.
    QElapsedTimer waited;
    waited.start();
    while (readFile(marker).isEmpty() && waited.elapsed() < 10000) QThread::msleep(20);
    EXPECT_EQ(QString::fromUtf8(readFile(marker)), dropped);
    EXPECT_FALSE(QFileInfo::exists(xdg_->root() + QStringLiteral("/pwned")));
    EXPECT_TRUE(QFileInfo::exists(dropped)); // opened, not moved
}
