/*
 * Builds a menu of the applications that can open a file. addOpenWithMenu() only creates an empty
 * submenu; fillOpenWithMenu() runs on its aboutToShow signal, looks up the file's MIME type and
 * adds the default application and then the others.
 */
#include "platform/OpenWithMenu.h"

#include "platform/Resources.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>

namespace platform {

void addApplicationToMenu(const DesktopApplication& application, QMenu* menu, const QString& file, bool isDefault) {
    if (application.name.isEmpty()) return;
    QString title = application.name;
    if (isDefault) title += localizedString(QStringLiteral(" (Default)"));
    QAction* action = menu->addAction(title);
    const QIcon icon = QIcon::fromTheme(application.icon);
    if (!icon.isNull()) action->setIcon(QIcon(icon.pixmap(20, 20)));
    action->setToolTip(application.path);
    // The handler holds its own copies of the application and path, so it does not depend on the
    // caller's; with the menu as context, the connection ends when the menu does.
    QObject::connect(action, &QAction::triggered, menu,
                     [application, file] { openFilesWithApplication(application, {file}); });
}

void fillOpenWithMenu(QMenu* menu, const QString& file) {
    menu->clear();
    menu->setToolTipsVisible(true);
    const QString type = QMimeDatabase().mimeTypeForFile(file).name();
    const DesktopApplication preferred = defaultApplicationForType(type);
    if (preferred.isValid()) addApplicationToMenu(preferred, menu, file, true);
    bool separated = false;
    for (const DesktopApplication& application : applicationsForType(type)) {
        if (application.id == preferred.id || application.name.isEmpty()) continue;
        // The separator waits for the first other application, so a default standing alone has
        // none below it.
        if (!separated && preferred.isValid()) menu->addSeparator();
        separated = true;
        addApplicationToMenu(application, menu, file, false);
    }
}

QMenu* addOpenWithMenu(QMenu* menu, const QString& title, const QString& file) {
    QMenu* openWith = menu->addMenu(title);
    QObject::connect(openWith, &QMenu::aboutToShow, openWith, [openWith, file] { fillOpenWithMenu(openWith, file); });
    return openWith;
}

} // namespace platform
