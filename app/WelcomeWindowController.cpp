/*
 * Builds the welcome window in code on first request and keeps that one window for the
 * controller's life. Both showWindow and outside callers go through window(), which runs
 * windowDidLoad once; until then the label and button pointers are null. The two buttons lead to
 * showTutorial, which leaves the window alone, and to start, which stores the login choice and
 * closes it.
 */
#include "app/WelcomeWindowController.h"

#include "app/BVManager.h"
#include "app/KXApplication.h"
#include "app/PreferenceController.h"
#include "platform/Resources.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

WelcomeWindowController::WelcomeWindowController() = default;
WelcomeWindowController::~WelcomeWindowController() = default;

QWidget* WelcomeWindowController::window() {
    if (!window_) windowDidLoad();
    return window_.get();
}

void WelcomeWindowController::windowDidLoad() {
    using platform::localizedString;
    window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    BVManager manager;
    window_->setWindowTitle(manager.displayName());
    auto* layout = new QGridLayout(window_.get());
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setHorizontalSpacing(18);
    iconView_ = new QLabel(window_.get());
    const QImage icon = manager.appIcon();
    if (!icon.isNull())
        iconView_->setPixmap(QPixmap::fromImage(icon.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Spans rows 0 to 3, beside the title, the tutorial text, the login row and the buttons; a row
    // added below needs a larger span.
    layout->addWidget(iconView_, 0, 0, 4, 1, Qt::AlignTop);
    titleLabel_ = new QLabel(localizedString(QStringLiteral("Welcome Message")), window_.get());
    QFont big = titleLabel_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    titleLabel_->setFont(big);
    layout->addWidget(titleLabel_, 0, 1);
    tutorialLabel_ =
        new QLabel(localizedString(QStringLiteral(
                       "Do you want to watch quick tutorial video?  It will be opened in your web browser.")),
                   window_.get());
    tutorialLabel_->setWordWrap(true);
    layout->addWidget(tutorialLabel_, 1, 1);
    loginLabel_ = new QLabel(localizedString(QStringLiteral("Do you want to start on launch?")), window_.get());
    loginLabel_->setWordWrap(true);
    auto* loginRow = new QHBoxLayout;
    // The box has no text of its own because a QCheckBox does not wrap; the label beside it does.
    loginButton_ = new QCheckBox(window_.get());
    loginRow->addWidget(loginButton_);
    loginRow->addWidget(loginLabel_, 1);
    layout->addLayout(loginRow, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    tutorialButton_ = new QPushButton(localizedString(QStringLiteral("Watch Tutorial")), window_.get());
    startButton_ = new QPushButton(localizedString(QStringLiteral("Skip Tutorial")), window_.get());
    startButton_->setDefault(true);
    buttons->addWidget(tutorialButton_);
    buttons->addWidget(startButton_);
    layout->addLayout(buttons, 3, 1);
    connect(tutorialButton_, &QPushButton::clicked, this, &WelcomeWindowController::showTutorial);
    connect(startButton_, &QPushButton::clicked, this, &WelcomeWindowController::start);
    // The width is fixed first, so that adjustSize works out the height of the wrapped labels at
    // 520 pixels.
    window_->setFixedWidth(520);
    window_->adjustSize();
}

void WelcomeWindowController::showWindow() {
    QWidget* w = window();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The size is already set by windowDidLoad. In an area of 1920 x 1040 at the origin the
        // centre is (959, 519), so a 520 x 300 window goes to (699, 369).
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void WelcomeWindowController::showTutorial() { KXApplication::showHelp(); }

void WelcomeWindowController::start() {
    // With no window built there is no check box, and false is stored.
    PreferenceController::sharedPreferenceController()->setLaunchOnStartup(loginButton_ && loginButton_->isChecked());
    // Closing only hides the widget, so a later showWindow brings back the same one with its box
    // as it was left.
    if (window_) window_->close();
}
