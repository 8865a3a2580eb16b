/*
 * Carries a note search from the menu item to a floating panel and back. A click on the menu view
 * opens a KXSearchWindow holding a MySearchField, and each change of the text goes through
 * setStringValue to the document controller. Losing activation, a menu showing or the view's
 * answer to Escape all lead to resignKeyWindow, which fades the panel and then closes it.
 */
#include "app/KXSearchWindow.h"

#include "app/BVManager.h"
#include "notes/KXDocumentController.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {

QString findNotesPlaceholder() { return platform::localizedString(QStringLiteral("Find Notes")); }

} // namespace

// ---------------------------------------------------------------- field

bool MySearchField::performKeyEquivalent(int key) {
    // Only Escape in an empty field is taken here. With text present the key goes on to QLineEdit
    // like any other.
    if (key != Qt::Key_Escape || !text().isEmpty()) return false;
    // The delegate can be any QObject, so the method is looked up by its exact signature. It must
    // be a slot or Q_INVOKABLE to be found.
    if (delegate_ && delegate_->metaObject()->indexOfMethod("searchShouldEnd(QObject*)") >= 0)
        QMetaObject::invokeMethod(delegate_, "searchShouldEnd", Q_ARG(QObject*, this));
    else setText(QString());
    return true;
}

void MySearchField::keyPressEvent(QKeyEvent* event) {
    if (performKeyEquivalent(event->key())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- panel

KXSearchWindow::KXSearchWindow(const QRect& rect, bool independentWindow) : independent_(independentWindow) {
    Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
    if (independent_) flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
    else flags |= Qt::FramelessWindowHint;
    setWindowFlags(flags);
    // The panel deletes itself once closed, so whoever keeps a pointer to it must expect it to
    // vanish.
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(rect);
    if (independent_) {
        BVManager manager;
        setWindowTitle(manager.displayName());
        const QImage icon = manager.appIcon();
        if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    } else {
        setAutoFillBackground(true);
    }
    // Any menu showing ends the search.
    qApp->installEventFilter(this);
}

KXSearchWindow::~KXSearchWindow() = default;

void KXSearchWindow::setStringValue(const QString& value) {
    // A null string becomes an empty one, and findNotes is called for it too, so clearing the
    // field also reaches the controller.
    stringValue_ = value.isNull() ? QStringLiteral("") : value;
    if (auto* controller = KXDocumentController::shared()) controller->findNotes(stringValue_);
}

void KXSearchWindow::resignKeyWindow() {
    // Several triggers can arrive for one closing, and close() may itself cause another
    // deactivation. The flag lets only the first start the fade and the timer.
    if (closing_) return;
    closing_ = true;
    qApp->removeEventFilter(this);
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(int(kFadeSeconds * 1000));
    fade->setEndValue(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    platform::runAfter(kCloseDelay, this, [this] {
        // Listeners hear of the closing while the panel still exists, since close() leads to its
        // deletion.
        emit closed();
        close();
    });
}

bool KXSearchWindow::event(QEvent* event) {
    // A deactivation that arrives while the panel is hidden does not start the closing.
    if (event->type() == QEvent::WindowDeactivate && isVisible()) resignKeyWindow();
    return QWidget::event(event);
}

bool KXSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched) && isVisible()) resignKeyWindow();
    // The filter sees the events of the whole application and only watches, so the menu still gets
    // its Show event.
    return false;
}

// ---------------------------------------------------------------- menu view

KXSearchMenuItemView::KXSearchMenuItemView(QWidget* parent) : QWidget(parent) {
    resize(100, 30);
    setMinimumSize(100, 30);
    setFocusPolicy(Qt::NoFocus);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(findNotesPlaceholder());
    field_->setFocusPolicy(Qt::NoFocus);
    activatingButton_ = new QPushButton(this);
    activatingButton_->setFlat(true);
    activatingButton_->setFocusPolicy(Qt::NoFocus);
    activatingButton_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(activatingButton_, &QPushButton::clicked, this, &KXSearchMenuItemView::focus);
    // Places the children at once. The handler ignores its argument, so null is fine.
    resizeEvent(nullptr);
}

void KXSearchMenuItemView::resizeEvent(QResizeEvent*) {
    field_->setGeometry(10, 0, width() - 20, 30);
    activatingButton_->setGeometry(rect());
}

MySearchField* KXSearchMenuItemView::openSearchWindow(bool independent, QRect rect) {
    // 4 points lower and 8 taller: 4 more above and 4 more below the item.
    if (!independent) rect = QRect(rect.x(), rect.y() - 4, rect.width(), rect.height() + 8);
    auto* panel = new KXSearchWindow(rect, independent);
    auto* field = new MySearchField(panel);
    // The same side margins of 10 as in resizeEvent, so the real field appears over the one in the
    // menu. The panel is its parent and deletes it.
    field->setGeometry(10, 0, panel->width() - 20, panel->height());
    field->setPlaceholderText(findNotesPlaceholder());
    field->setClearButtonEnabled(true);
    panel->setSearchBox(field);
    // Every keystroke searches.
    QObject::connect(field, &QLineEdit::textChanged, panel, &KXSearchWindow::setStringValue);
    panel->show();
    panel->raise();
    panel->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    return field;
}

void KXSearchMenuItemView::focus() {
    // Read while the menu is still open, because the button's place on the screen depends on it.
    const QRect global(activatingButton_->mapToGlobal(QPoint(0, 0)), activatingButton_->size());
    MySearchField* field = openSearchWindow(false, global);
    if (menu_) menu_->close();
    auto* panel = static_cast<KXSearchWindow*>(field->window());
    // Closing the menu can take the activation away again, so the panel and its field claim it a
    // second time.
    panel->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->setDelegate(this);
    searchWindow_ = panel;
}

void KXSearchMenuItemView::searchShouldEnd(QObject*) {
    if (searchWindow_) searchWindow_->resignKeyWindow();
    // Forgotten at once, so another Escape during the fade finds no panel to close.
    searchWindow_ = nullptr;
}
