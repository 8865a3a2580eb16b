/*
 * Lets many font buttons share one font dialog and one colour dialog, with active() naming the
 * button that receives their changes. A click toggles the button, and pushed turns that into
 * activate or deactivate. activate loads the dialogs with the button's own values before it
 * becomes the receiver. From then on each dialog change updates the button first and is then
 * reported through fontWellDidChange.
 */
#include "app/FontWell.h"

#include <QColorDialog>
#include <QEvent>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {

QList<FontWell*>& wells() {
    static QList<FontWell*> list;
    return list;
}

// A QPointer turns null when its well is destroyed, so the dialogs' handlers never meet a dangling
// pointer.
QPointer<FontWell>& active() {
    static QPointer<FontWell> well;
    return well;
}

} // namespace

FontWell::FontWell(QWidget* parent) : QPushButton(parent) {
    if (!wells().contains(this)) wells().append(this);
    setCheckable(true);
    setMinimumWidth(160);
    connect(this, &QPushButton::toggled, this, &FontWell::pushed);
    updateTitle();
}

FontWell::~FontWell() {
    if (active() == this) deactivate();
    wells().removeAll(this);
}

QFontDialog* FontWell::fontPanel() {
    // The dialog has no parent, so it outlives the well that first asked for it. If it is ever
    // deleted, the QPointer turns null and the next call makes a new one.
    static QPointer<QFontDialog> panel;
    if (!panel) {
        panel = new QFontDialog;
        panel->setOption(QFontDialog::NoButtons);
        panel->setOption(QFontDialog::DontUseNativeDialog);
        panel->setModal(false);
        panel->setWindowTitle(QObject::tr("Fonts"));
        QObject::connect(panel, &QFontDialog::currentFontChanged, panel, [](const QFont& font) {
            if (FontWell* well = active()) well->changeFont(font);
        });
        // Closing this dialog ends the editing. The colour dialog has no such connection, so
        // closing that one alone leaves the well on.
        QObject::connect(panel, &QDialog::finished, panel, [] {
            if (FontWell* well = active()) well->deactivate();
        });
    }
    return panel;
}

QColorDialog* FontWell::colorPanel() {
    static QPointer<QColorDialog> panel;
    if (!panel) {
        panel = new QColorDialog;
        panel->setOption(QColorDialog::NoButtons);
        panel->setOption(QColorDialog::DontUseNativeDialog);
        panel->setModal(false);
        panel->setWindowTitle(QObject::tr("Colors"));
        QObject::connect(panel, &QColorDialog::currentColorChanged, panel, [](const QColor& color) {
            if (FontWell* well = active()) well->changeColor(color);
        });
    }
    return panel;
}

FontWell* FontWell::activeWell() { return active(); }
bool FontWell::isActive() const { return active() == this; }

void FontWell::setWellFont(const QFont& font) {
    setFont(font);
    updateTitle();
}

void FontWell::setColor(const std::optional<QColor>& color) {
    color_ = color;
    updateTitle();
}

void FontWell::updateTitle() {
    // The size is rounded to a whole number for the title only: 12.6 points shows as "13", while
    // the font keeps 12.6.
    setText(font().family() + QString::asprintf(" %.0f", font().pointSizeF()));
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color_ ? *color_ : QColor(Qt::black));
    setPalette(p);
}

void FontWell::pushed(bool on) {
    if (on) activate();
    else deactivate();
}

void FontWell::activate() {
    // Every other well lets go of the dialogs first.
    for (FontWell* other : QList<FontWell*>(wells()))
        if (other != this && other->isActive()) other->deactivate();
    QFontDialog* fonts = fontPanel();
    QColorDialog* colors = colorPanel();
    active() = nullptr; // the dialogs take the well's values without reporting them back
    fonts->setCurrentFont(font());
    colors->setCurrentColor(color_ ? *color_ : QColor(Qt::black));
    active() = this;
    {
        // Without the blocker setChecked would emit toggled, and pushed would call activate again.
        const QSignalBlocker quiet(this);
        setChecked(true);
    }
    // The font dialog opens beside the well's window, the colour dialog
    // beside the font dialog.
    if (!fonts->isVisible()) {
        fonts->adjustSize();
        colors->adjustSize();
        QPoint at = window()->frameGeometry().topRight() + QPoint(8, 0);
        if (const QScreen* screen = window()->screen()) {
            const QRect room = screen->availableGeometry();
            const int width = fonts->width() + colors->width() + 24;
            // Keeps both dialogs on the screen: 24 is the 16 pixel gap between them plus 8 to
            // spare. With a right edge of 1919 and two dialogs 500 wide, x is at most 1919 - 1024
            // = 895. In a room that is too narrow the left edge wins.
            at.setX(std::max(room.left(), std::min(at.x(), room.right() - width)));
            at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - fonts->height())));
        }
        fonts->move(at);
        colors->move(at + QPoint(fonts->width() + 16, 0));
    }
    fonts->show();
    colors->show();
    fonts->raise();
    fonts->activateWindow();
    // Watches the window for Close and Hide. Qt does not add a filter twice, so activating again
    // is harmless.
    if (QWidget* w = window()) w->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
}

void FontWell::deactivate() {
    if (QWidget* w = window()) w->removeEventFilter(this);
    {
        const QSignalBlocker quiet(this);
        setChecked(false);
    }
    // A well that is not active only unchecks itself; the dialogs may be serving another one.
    if (active() != this) return;
    // Cleared before the dialogs are hidden, so that a signal raised by the hiding finds no active
    // well to change or turn off again.
    active() = nullptr;
    if (colorPanel()->isVisible()) colorPanel()->hide();
    if (fontPanel()->isVisible()) fontPanel()->hide();
}

bool FontWell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) deactivate();
    return QPushButton::eventFilter(watched, event);
}

void FontWell::changeFont(const QFont& font) {
    setWellFont(font);
    if (fontWellDidChange) fontWellDidChange(this);
}

void FontWell::changeColor(const QColor& color) {
    setColor(color);
    if (fontWellDidChange) fontWellDidChange(this);
}
