// The tray icon, the status menu with its "Documents" submenu, and the dock
// menu (the tray's right-click menu).
#include "app/BVManager.h"
#include "app/DocumentCommands.h"
#include "app/KXAppDelegate.h"
#include "app/KXApplication.h"
#include "app/KXSearchWindow.h"
#include "notes/KXDocument.h"
#include "notes/KXEdgeDocumentController.h"
#include "settings/Settings.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"
#include "windowstate/DataModel.h"
#include "platform/Resources.h"

#include <QApplication>
#include <QCursor>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidgetAction>

namespace {

using platform::localizedString;

// A missing controller yields an empty list, so the menu builders below can loop without a check
// and then show their empty state.
QList<KXDocument*> documents() {
    KXDocumentController* controller = KXDocumentController::shared();
    return controller ? controller->kxDocuments() : QList<KXDocument*>();
}

// The key equivalent of a stored shortcut, shown beside its item.
void setKeyEquivalent(QAction* item, const std::optional<shortcut::Shortcut>& s) {
    // Each early return leaves the item without a key but still usable: no stored shortcut, a key
    // code with no character, or a character that gives no key sequence.
    if (!s) return;
    const QString character = shortcut::characterForVirtualKey(s->keyCode);
    if (character.isEmpty()) return;
    // Parsing the upper-case character turns it into a Qt key code: "d" becomes "D", and
    // sequence[0].key() is then Qt::Key_D. The stored modifiers are joined to that code below.
    const QKeySequence sequence = QKeySequence(character.toUpper()); // the key alone
    if (sequence.isEmpty()) return;
    item->setShortcut(QKeySequence(sequence[0].key() | shortcut::qtModifiersForFlags(s->modifierFlags)));
    // Shown only: the shortcuts themselves are matched by the delegate.
    item->setShortcutContext(Qt::WidgetShortcut);
    // Some platforms and styles leave shortcuts out of popped-up menus. Without this the key would
    // not be sure to appear beside the item.
    item->setShortcutVisibleInContextMenu(true);
}

// The note's colour dot: 32 x 32 points, a circle in (8, 8, 16, 16).
QImage colourDot(const QColor& colour) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(8, 8, 16, 16);
    if (colour.isValid()) {
        const QColor c = colour.toHsv();
        // Greys have no hue and Qt reports it as -1. Zero stands in for it, which does not change
        // the colour because the saturation of a grey is 0.
        const double h = c.hueF() < 0 ? 0 : c.hueF(), s = c.saturationF(), b = c.valueF();
        // The angle of -90 degrees runs from the top down.
        QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
        gradient.setColorAt(0, QColor::fromHsvF(h, 0.8 * s, b));
        gradient.setColorAt(0.5, QColor::fromHsvF(h, s, b));
        gradient.setColorAt(1, QColor::fromHsvF(h, s, 0.9 * b));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(circle);
    }
    // The thin outline, black at 51 of 255 (20 percent), is drawn for an invalid colour too. Such
    // a note gets an empty ring instead of a blank icon.
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 0, 0, 51));
    p.drawEllipse(circle);
    return image;
}

// The note's tab picture: 40 x 40 points, centred horizontally, from the bottom.
QImage notePicture(const QString& themeID) {
    // The result is always 40 x 40, and fully transparent when there is no theme manager or no
    // picture for the identifier. The menu rows therefore keep the same icon size.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    ThemeManager* themes = ThemeManager::sharedManager();
    const QImage source = themes ? themes->imageForThemeID(themeID, EdgeAnchor(4), nullptr) : QImage();
    if (!source.isNull()) {
        QPainter p(&image);
        const QSizeF size = source.deviceIndependentSize();
        // Sizes here are in points, while the source rectangle further down is in pixels. A
        // picture wider than 40 points gets a negative x and loses the same amount on both sides.
        const double x = (40 - size.width()) / 2;
        // The part of the picture from its bottom up to 40 points.
        const double visible = std::min(40.0, size.height());
        // Pixels per point, with the divisor held at 1 or more. A 60 x 100 pixel picture at ratio
        // 2 measures 30 x 50 points: x is 5, visible 40, scale 2, and the source part starts at
        // pixel row 100 - 80 = 20. A picture 24 points high is copied whole and starts at y 16, so
        // it stands on the bottom edge.
        const double scale = source.height() / std::max(1.0, size.height());
        p.drawImage(QRectF(x, 40 - visible, size.width(), visible), source,
                    QRectF(0, source.height() - visible * scale, source.width(), visible * scale));
    }
    return image;
}

// The style of the "Documents" submenu: the application's, with 40-point icons.
class DocumentsMenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Menus take their icon size from this metric. Every other metric goes to the base style,
        // so the submenu otherwise looks like the rest.
        if (metric == PM_SmallIconSize) return 40;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style object serves every rebuilt submenu, because QWidget::setStyle does not take ownership
// and a style per submenu would need its own cleanup. The application owns it, and the QPointer
// turns null if the application is destroyed, so a later call makes a new one.
QStyle* documentsMenuStyle() {
    static QPointer<DocumentsMenuStyle> style;
    if (!style) {
        style = new DocumentsMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

// The two choices are independent: small on a dark panel gives "QVRMenuIconSmallSelected", normal
// on a light one "QVRMenuIconNormal".
QString KXAppDelegate::menuIconName(bool small, bool darkPanel) {
    return QString::fromLatin1(small ? "QVRMenuIconSmall" : "QVRMenuIconNormal") +
           (darkPanel ? QStringLiteral("Selected") : QString());
}

// Makes the menu before the tray icon, so that statusMenu_ exists even where no icon is made. The
// menu is refilled each time it is about to show; the first fill here also gives popUpStatusMenu
// something to measure, since it asks for the size before the menu shows.
void KXAppDelegate::activateStatusMenu() {
    statusMenu_ = std::make_unique<QMenu>(QStringLiteral("Dock Menu"));
    connect(statusMenu_.get(), &QMenu::aboutToShow, this, &KXAppDelegate::updateStatusMenu);
    updateStatusMenu();
    // Qt's offscreen platform has no status area at all.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    theItem_ = std::make_unique<QSystemTrayIcon>();
    theItem_->setToolTip(BVManager().displayName());
    connect(theItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { popUpStatusMenu(reason == QSystemTrayIcon::Context); });
    // Must follow the creation of theItem_, as setUsesSmallMenuIcon sets no picture without it,
    // and come before show(), because Qt needs an icon to display a tray entry.
    setUsesSmallMenuIcon(settings::integerValue(QLatin1String(Settings::KXMiniMenuIcon)) != 0);
    theItem_->show();
}

// The choice is remembered even without a tray icon, so usesSmallMenuIcon still answers correctly.
// The panel is judged by the palette's window colour: a lightness below 128 counts as dark.
void KXAppDelegate::setUsesSmallMenuIcon(bool small) {
    smallIcon_ = small;
    if (!theItem_) return;
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    QIcon icon(platform::pathForResource(QStringLiteral("images/") + menuIconName(small, dark), QStringLiteral("svg")));
    // The picture for the opposite lightness serves the selected state, where the highlight
    // usually reverses the contrast.
    icon.addFile(platform::pathForResource(QStringLiteral("images/") + menuIconName(small, !dark),
                                           QStringLiteral("svg")),
                 QSize(), QIcon::Selected);
    theItem_->setIcon(icon);
}

bool KXAppDelegate::hasTray() const { return theItem_ && QSystemTrayIcon::isSystemTrayAvailable(); }

void KXAppDelegate::popUpStatusMenu(bool dock) {
    QMenu* menu = nullptr;
    if (dock) {
        // popup() returns while the menu is still open, so the menu has to outlive this call.
        // dockMenu_ keeps it until the next right click replaces it.
        dockMenu_.reset(applicationDockMenu());
        menu = dockMenu_.get();
    } else {
        menu = statusMenu_.get();
    }
    if (!menu) return;
    QPoint at = QCursor::pos();
    const QRect icon = theItem_ ? theItem_->geometry() : QRect();
    // Some tray hosts do not report a place for the icon; the pointer position then stands.
    if (icon.isValid() && !icon.isEmpty()) {
        // Below the icon, or above it when the panel is at the bottom.
        at = icon.bottomLeft() + QPoint(0, 1);
        if (const QScreen* screen = QGuiApplication::screenAt(icon.center())) {
            const QSize size = menu->sizeHint();
            // Example on a screen 1080 high (bottom 1079): an icon at y 1050, 24 high, puts the
            // menu at 1074. With a height of 200 it would end at 1274, so it moves up to 1050 -
            // 200 = 850.
            if (at.y() + size.height() > screen->geometry().bottom()) at = icon.topLeft() - QPoint(0, size.height());
        }
    }
    menu->popup(at);
}

// Rebuilds the whole menu from the current documents, shortcuts and settings, so nothing else has
// to keep its items up to date. Pointers to its actions must not be kept, since clear() deletes
// the actions the menu owns.
void KXAppDelegate::updateStatusMenu() {
    QMenu* menu = statusMenu_.get();
    if (!menu) return;
    menu->clear();
    const QList<KXDocument*> docs = documents();
    const QList<std::optional<shortcut::Shortcut>> stored = shortcut::storedShortcuts();

    // 1. The search field.
    auto* search = new QWidgetAction(menu);
    search->setText(QStringLiteral("Find Notes"));
    auto* view = new KXSearchMenuItemView;
    view->setMenu(menu);
    // The action takes ownership of the view, so the view goes when the action does.
    // searchMenuItemView_ is a QPointer and turns null by itself.
    search->setDefaultWidget(view);
    searchMenuItemView_ = view;
    connect(search, &QAction::triggered, this, &KXAppDelegate::findNotes);
    menu->addAction(search);
    menu->addSeparator();

    // 3. Bring to Front, hidden while the tabs float on top.
    QAction* front = menu->addAction(localizedString(QStringLiteral("Bring to Front")), this,
                                     &KXAppDelegate::bringToFront);
    // value() gives an empty optional past the end of the list, so a short list merely shows no
    // key. Position 0 belongs to this item and position 1 to the expand item.
    setKeyEquivalent(front, stored.value(0));
    front->setVisible(!settings::boolValue(QLatin1String(Settings::KXFloatOnTop)));

    // 4. Expand All or Collapse All.
    bool allExpanded = !docs.isEmpty();
    // A single collapsed document, or one without a model, makes the title "Expand All". Only the
    // title depends on this: both titles run the same expandAll command.
    for (KXDocument* document : docs) allExpanded = allExpanded && document->model() && document->model()->isExpanded();
    QAction* expand = menu->addAction(localizedString(allExpanded ? QStringLiteral("Collapse All")
                                                                  : QStringLiteral("Expand All")),
                                      this, &KXAppDelegate::expandAll);
    expand->setEnabled(!docs.isEmpty());
    setKeyEquivalent(expand, stored.value(1));

    // 5. The documents, filled as the submenu opens.
    auto* submenu = new QMenu(QStringLiteral("Documents"), menu);
    // The notes are told apart by their tab pictures: shown at 40 points.
    submenu->setStyle(documentsMenuStyle());
    submenu->setTitle(localizedString(QStringLiteral("Documents")));
    connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { fillDocumentsMenu(submenu); });
    documentSubmenu_ = submenu;
    menu->addMenu(submenu);
    menu->addSeparator();

    menu->addAction(localizedString(QStringLiteral("Preferences...")), this, &KXAppDelegate::showPreferences);
    menu->addSeparator();
    menu->addAction(localizedString(QStringLiteral("Quick Tutorial")), &KXApplication::showHelp);
    // No sharing services on this desktop: no "Tell Friends".
    menu->addAction(localizedString(QStringLiteral("Brenvale")), &KXApplication::showWebsite);
    menu->addSeparator();
    QString quit = localizedString(QStringLiteral("Quit %@"));
    // A translation may put the placeholder anywhere; in "Quit %@" it is at 5. A text without it
    // is used unchanged.
    const int at = quit.indexOf(QLatin1String("%@"));
    if (at >= 0) quit.replace(at, 2, BVManager().displayName());
    menu->addAction(quit, qApp, &QCoreApplication::quit);
}

// The result may be null; fillDocumentsMenu then leaves the item without a submenu.
QMenu* KXAppDelegate::documentsSubmenuFor(KXDocument* document) { return contextualMenuForDocument(document); }

void KXAppDelegate::fillDocumentsMenu(QMenu* menu) {
    menu->clear();
    // Documents that are neither notes nor folders go into neither list, so "No documents" can
    // appear although such a document is open.
    QList<KXDocument*> notes, folders;
    for (KXDocument* document : documents()) {
        if (KXDocument::isNoteType(document->fileType())) notes.append(document);
        else if (document->fileType() == kFolderDocumentType) folders.append(document);
    }
    auto addDocument = [&](KXDocument* document, const QString& title, const QIcon& icon) {
        QAction* item = menu->addAction(icon, title);
        // The document may be closed while the menu is open. The weak pointer makes a late click
        // do nothing instead of reaching a deleted object.
        QPointer<KXDocument> target = document;
        connect(item, &QAction::triggered, this, [target] {
            if (target) target->expand(nullptr);
        });
        if (QMenu* contextual = documentsSubmenuFor(document)) item->setMenu(contextual);
    };
    if (!notes.isEmpty()) {
        menu->addAction(localizedString(QStringLiteral("Notes List")))->setEnabled(false);
        for (KXDocument* document : notes) {
            const Theme* theme = document->model() ? document->model()->theme() : nullptr;
            const QString id = theme ? theme->identifier() : QString();
            // These notes are shown by colour dot and file name ("Plan.v2.txt" gives "Plan.v2").
            // The others show their tab picture alone, without a title; a note with no model or
            // theme has an empty identifier and takes that path too.
            if (id.startsWith(QLatin1String("TAB")))
                addDocument(document, QFileInfo(document->filePath()).completeBaseName(),
                            QIcon(QPixmap::fromImage(colourDot(document->backgroundColor()))));
            else addDocument(document, QString(), QIcon(QPixmap::fromImage(notePicture(id))));
        }
        if (!folders.isEmpty()) menu->addSeparator();
    }
    if (!folders.isEmpty()) {
        menu->addAction(localizedString(QStringLiteral("Quiver List")))->setEnabled(false);
        QFileIconProvider icons;
        for (KXDocument* document : folders) {
            const QUrl url = document->model() ? document->model()->folderURL() : QUrl();
            // A missing model or a URL that is not a local file gives an empty path, and the item
            // then has neither title nor icon.
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            const QIcon icon = path.isEmpty() ? QIcon() : icons.icon(QFileInfo(path));
            addDocument(document, path.isEmpty() ? QString() : QFileInfo(path).fileName(), QIcon(icon.pixmap(20, 20)));
        }
    }
    if (notes.isEmpty() && folders.isEmpty())
        menu->addAction(localizedString(QStringLiteral("No documents")))->setEnabled(false);
}

// Lists every document by display name in the controller's order, without the sorting by type that
// fillDocumentsMenu does. It is built afresh on each call and has no parent, so the caller must
// delete it.
QMenu* KXAppDelegate::applicationDockMenu() {
    auto* menu = new QMenu(QStringLiteral("Dock Menu"));
    for (KXDocument* document : documents()) {
        QPointer<KXDocument> target = document;
        menu->addAction(document->displayName(), this, [target] {
            if (target) target->expand(nullptr);
        });
    }
    menu->addSeparator();
    menu->addAction(localizedString(QStringLiteral("Expand All")), this, &KXAppDelegate::expandAll);
    return menu;
}
