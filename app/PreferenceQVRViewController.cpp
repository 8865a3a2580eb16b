/*
 * Builds the folder-popup pane and ties its controls to the stored settings. A slider movement
 * goes through the matching setter into one storing helper, which makes the number safe to store
 * and then has the expanded folders updated. The mini-tab box stores its flag and passes the
 * switch on through the pane hooks. The getters read the settings again at each call, so the pane
 * keeps no copy of a value; the sliders are set from them once, during construction.
 */
#include "app/PreferenceQVRViewController.h"

#include "app/PaneControls.h"
#include "app/PreferencePaneHooks.h"
#include "settings/Settings.h"
#include "folderpopup/KXAliasSolverWindowController.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using pane::key;

// Shared by the three size setters. The fraction is cut off, not rounded: 63.9 is stored as 63, -5
// as 0, and NaN or infinity as 0. The folders are updated after the store, so that they can read
// the new number.
void storeSize(const char* settingKey, double value) {
    // This test has to come before the clamp: NaN compares false with both limits and would pass
    // through it unchanged.
    double v = std::isfinite(value) ? value : 0;
    // Converting a double outside the range of unsigned int is undefined behaviour, so the value
    // is limited before the cast below.
    v = std::clamp(v, 0.0, double(std::numeric_limits<unsigned int>::max()));
    settings::setInteger(key(settingKey), qint64(static_cast<unsigned int>(v)));
    pane::updateExpandedFolders();
}

// A null pixmap gives an empty label, which is how the list size row does without pictures.
QLabel* picture(const QPixmap& pixmap, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap);
    return l;
}

} // namespace

PreferenceQVRViewController::PreferenceQVRViewController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);

    // A slider between two pictures, writing through a setter.
    auto slider = [this, grid](int row, const char* textKey, const char* settingKey, int min, int max, double value,
                               const QPixmap& low, const QPixmap& high,
                               void (PreferenceQVRViewController::*setter)(double)) {
        grid->addWidget(pane::label(tr_(QLatin1String(textKey)), this), row, 0);
        auto* s = new QSlider(Qt::Horizontal, this);
        // The setting's key doubles as the object name, so the control can be found by it.
        s->setObjectName(QLatin1String(settingKey));
        // A stored value beyond the usual range is shown as it is.
        s->setRange(std::min(min, int(value)), std::max(max, int(value)));
        s->setValue(int(value));
        // Connected after the initial setValue, so building the pane writes nothing back to the
        // settings. With QSlider's default tracking, the signal fires throughout a drag and each
        // new position is stored at once. The setter is captured by value because the connection
        // outlives this call.
        connect(s, &QSlider::valueChanged, this, [this, setter](int v) { (this->*setter)(v); });
        auto* line = new QHBoxLayout;
        line->addWidget(picture(low, this));
        line->addWidget(s, 1);
        line->addWidget(picture(high, this));
        grid->addLayout(line, row, 1);
        return s;
    };
    // One folder icon drawn at 16 and at 32 pixels marks the small and the large end of the icon
    // size slider.
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    iconSizeSlider_ = slider(0, "qvrIconSizeLabel", Settings::QVRIconSize, 60, 256, iconSize(), folder.pixmap(16),
                             folder.pixmap(32), &PreferenceQVRViewController::setIconSize);
    iconSpacingSlider_ =
        slider(1, "qvrIconSpacingLabel", Settings::QVRIconSpacing, 0, 100, iconSpacing(),
               QPixmap(platform::pathForResource(QStringLiteral("images/IconSpacingSmall"), QStringLiteral("png"))),
               QPixmap(platform::pathForResource(QStringLiteral("images/IconSpacingLarge"), QStringLiteral("png"))),
               &PreferenceQVRViewController::setIconSpacing);
    listSizeSlider_ = slider(2, "qvrListSizeLabel", Settings::QVRListSize, 16, 64, listSize(), QPixmap(), QPixmap(),
                             &PreferenceQVRViewController::setListSize);
    layout->addLayout(grid);

    auto* mini = new QCheckBox(tr_(QStringLiteral("useMiniQVRLabel")), this);
    mini->setObjectName(key(Settings::KXMiniQVR));
    mini->setChecked(useMiniQVR());
    // The clicked signal comes from the user's action and not from setChecked, so showing the
    // stored state above does not switch the tabs.
    connect(mini, &QCheckBox::clicked, this, &PreferenceQVRViewController::setUseMiniQVR);
    layout->addWidget(mini);
    layout->addWidget(pane::boundCheckBox(tr_(QStringLiteral("includeRevealInFinderLabel")),
                                          Settings::KXIncludeRevealInFinder, this));
    layout->addWidget(pane::boundCheckBox(tr_(QStringLiteral("openFolderAliasInFinderLabel")),
                                          Settings::KXOpenFolderAliasInFinder, this));

    layout->addSpacing(10);
    auto* access = new QLabel(tr_(QStringLiteral("accessibleFoldersLabel")), this);
    QFont bold = access->font();
    bold.setBold(true);
    access->setFont(bold);
    layout->addWidget(access);
    auto* line = new QHBoxLayout;
    line->addWidget(pane::label(tr_(QStringLiteral("accessibleFoldersDescriptionLabel")), this, true), 1);
    auto* edit = new QPushButton(tr_(QStringLiteral("editLabel")), this);
    edit->setObjectName(QStringLiteral("openAliasSolver"));
    connect(edit, &QPushButton::clicked, this, &PreferenceQVRViewController::openAliasSolver);
    line->addWidget(edit, 0, Qt::AlignTop);
    layout->addLayout(line);
    // Takes up the spare height, so the controls stay together at the top of a taller pane.
    layout->addStretch(1);
}

double PreferenceQVRViewController::iconSize() const {
    return double(settings::integerValue(key(Settings::QVRIconSize)));
}
void PreferenceQVRViewController::setIconSize(double size) { storeSize(Settings::QVRIconSize, size); }

double PreferenceQVRViewController::iconSpacing() const {
    return double(settings::integerValue(key(Settings::QVRIconSpacing)));
}
void PreferenceQVRViewController::setIconSpacing(double spacing) { storeSize(Settings::QVRIconSpacing, spacing); }

double PreferenceQVRViewController::listSize() const {
    return double(settings::integerValue(key(Settings::QVRListSize)));
}
void PreferenceQVRViewController::setListSize(double size) { storeSize(Settings::QVRListSize, size); }

bool PreferenceQVRViewController::useMiniQVR() const {
    return platform::UserDefaults::standardUserDefaults().boolForKey(key(Settings::KXMiniQVR));
}

// The flag is stored before the tabs are told, so code that reads the setting during the switch
// already finds the new state.
void PreferenceQVRViewController::setUseMiniQVR(bool mini) {
    platform::UserDefaults::standardUserDefaults().setBool(mini, key(Settings::KXMiniQVR));
    PreferencePaneHooks::instance().toggleMiniTheme(mini);
}

void PreferenceQVRViewController::openAliasSolver() { KXAliasSolverWindowController::sharedController()->openWindow(); }
