/*
 * Covers a screen with a dark overlay that lets the user tick which of its edges are enabled.
 * showInScreen() fills the checkboxes from edgeMask_, so the mask has to be set before it; done()
 * reads them back into edgeMask_, takes the overlay down and tells the delegate. Nothing here
 * writes the mask to the settings.
 */
#include "notes/KXEdgeClickSettingViewController.h"

#include "platform/Resources.h"
#include "platform/Window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The same bits as KXEdgeClickManager::anchorsForMask() tests; the two have to agree.
constexpr int kLeft = 1, kRight = 2, kBottom = 4, kTop = 8;

// A mixed checkbox counts as off.
bool isOn(const QCheckBox* box) { return box && box->checkState() == Qt::Checked; }

QCheckBox* edgeBox(const QString& label, bool on, QWidget* parent) {
    auto* box = new QCheckBox(label, parent);
    box->setChecked(on);
    box->setStyleSheet(QStringLiteral("QCheckBox { color: white; font-size: 15px; }"));
    return box;
}

} // namespace

KXEdgeClickSettingViewController::KXEdgeClickSettingViewController() = default;

KXEdgeClickSettingViewController::~KXEdgeClickSettingViewController() {
    // Stopped first, so that no fade step runs while the window is being closed.
    fadeTimer_.stop();
    if (window_) window_->close();
}

QString KXEdgeClickSettingViewController::descriptionLabel() {
    return platform::localizedString(QStringLiteral("Choose edges you want to enable for Click to Create"));
}
QString KXEdgeClickSettingViewController::doneLabel() {
    return platform::localizedString(QStringLiteral("Done Editing Edge"));
}
QString KXEdgeClickSettingViewController::topLabel() { return platform::localizedString(QStringLiteral("Top")); }
QString KXEdgeClickSettingViewController::bottomLabel() { return platform::localizedString(QStringLiteral("Bottom")); }
QString KXEdgeClickSettingViewController::rightLabel() { return platform::localizedString(QStringLiteral("Right")); }
QString KXEdgeClickSettingViewController::leftLabel() { return platform::localizedString(QStringLiteral("Left")); }

void KXEdgeClickSettingViewController::showInScreen(const platform::ScreenInfo& screen) {
    const QVector<platform::ScreenInfo> screens = platform::Screens::instance().screens();
    // The position in the screens' list; a screen that equals no entry gets kNotFound and, not
    // being number 0, shows no Done button either.
    const qsizetype index = screens.indexOf(screen);
    screenNumber_ = index < 0 ? kNotFound : long(index);

    // Replaces, and so destroys, the window of an earlier call. The button members are then set to
    // the widgets of the new one.
    window_ = std::make_unique<platform::Window>(screen.frame);
    auto* root = new QWidget;
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(24, 24, 24, 24);
    auto* description = new QLabel(descriptionLabel(), root);
    description->setAlignment(Qt::AlignCenter);
    description->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 20px; }"));
    topButton_ = edgeBox(topLabel(), edgeMask_ & kTop, root);
    bottomButton_ = edgeBox(bottomLabel(), edgeMask_ & kBottom, root);
    leftButton_ = edgeBox(leftLabel(), edgeMask_ & kLeft, root);
    rightButton_ = edgeBox(rightLabel(), edgeMask_ & kRight, root);
    doneButton_ = new QPushButton(doneLabel(), root);
    QObject::connect(doneButton_, &QPushButton::clicked, this, [this] { done(doneButton_); });
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(description);
    middle->addWidget(doneButton_, 0, Qt::AlignHCenter);
    middle->addStretch();
    // Each checkbox by its edge.
    grid->addWidget(topButton_, 0, 1, Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(leftButton_, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(rightButton_, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(bottomButton_, 2, 1, Qt::AlignHCenter | Qt::AlignBottom);
    // The middle cell takes all the spare room, which pushes the four checkboxes out to the
    // borders of the overlay.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    // Only the first screen's overlay has the Done button.
    if (screenNumber_ != 0) doneButton_->setVisible(false);
    window_->setContentView(root);
    // Adding 0.5 before the cut to int rounds to the nearest step: an alpha of 0.5 would give 128,
    // not 127.
    window_->setBackgroundColor(QColor(0, 0, 0, int(255 * kBackgroundAlpha + 0.5)));
    window_->setOpaque(false);
    window_->setHasShadow(false);
    window_->setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
    window_->setLevel(platform::kMainMenuWindowLevel + 5);
    // Set before the window is ordered front, so it doesn't flash at full strength before the
    // fade.
    window_->setAlphaValue(0.0);
    window_->orderFront();
    window_->takeFocus();
    // Fades in.
    fadeStart_ = platform::monotonicNow();
    // The opacity comes from the time elapsed, not from a count of ticks, so late ticks don't
    // lengthen the fade. Halfway through kFadeDuration t is 0.5; a tick past the end is cut to
    // 1.0, and that full value is set before the timer stops.
    fadeTimer_.startRepeating(1.0 / 60, this, [this] {
        const double t = (platform::monotonicNow() - fadeStart_) / kFadeDuration;
        if (window_) window_->setAlphaValue(std::min(1.0, t));
        if (t >= 1.0) fadeTimer_.stop();
    });
}

// Builds the mask from nothing, so bits other than the four edges are lost: left and top ticked
// give 1 + 8 = 9. The sender is ignored.
void KXEdgeClickSettingViewController::done(QObject*) {
    int mask = 0;
    if (isOn(leftButton_)) mask |= kLeft;
    if (isOn(rightButton_)) mask |= kRight;
    if (isOn(bottomButton_)) mask |= kBottom;
    if (isOn(topButton_)) mask |= kTop;
    // Without a window (never shown) the mask keeps only its edge bits.
    if (!window_) mask = edgeMask_ & (kLeft | kRight | kBottom | kTop);
    edgeMask_ = mask;
    fadeTimer_.stop();
    if (window_) {
        window_->close();
        // The button that sent this lives in the window: let go of it later.
        window_.release()->deleteLater();
    }
    // Comes last: the delegate finds the new edgeMask_ in place and the window closed, and no
    // member is touched after the call.
    if (delegate_) delegate_->edgeClickSettingViewControllerDidEnd(this);
}
