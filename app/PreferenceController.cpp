#include "app/PreferenceController.h"

#include "app/PaneControls.h"

#include "settings/Settings.h"
#include "windowstate/DataModel.h"
#include "windowstate/WindowLevel.h"
#include "framework/CGColor.h"
#include "framework/CGColorAdditions.h"
#include "notes/KXDocument.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "platform/WindowLevels.h"
#include "platform/documents/DocumentController.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

PreferenceController::PreferenceController() = default;
PreferenceController::~PreferenceController() = default;

PreferenceController* PreferenceController::sharedPreferenceController() {
    // Made at the first use and kept for the whole run: it is never released
    // (a parent would delete it, and its alert panel, with the application
    // object, after the window system has gone). The defaults are installed
    // by the application at start (settings::installDefaults), not here.
    static PreferenceController* shared = new PreferenceController();
    return shared;
}

int PreferenceController::updateUserDefaults() { return settings::installDefaults(); }

int PreferenceController::updateUserDefaultsFrom(const QString& listPath) {
    return settings::installDefaultsFrom(listPath);
}

long PreferenceController::windowLevelForAnchor(long anchor) const { return ::windowLevelForAnchor(anchor); }

std::optional<QFont> PreferenceController::defaultFont() const {
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QString family = defaults.stringForKey(QLatin1String(Settings::KXDefaultFontFamilyName));
    const QString name = defaults.stringForKey(QLatin1String(Settings::KXDefaultFontName));
    const double size = double(defaults.integerForKey(QLatin1String(Settings::KXDefaultFontPointSize)));
    auto sized = [size](QFont f) {
        // A size of 0 asks for the platform's default size.
        if (size > 0) f.setPointSizeF(size);
        return f;
    };
    const QStringList families = QFontDatabase::families();
    if (!name.isEmpty()) {
        // A font name is "Family" or "Family-Style" ("DejaVuSans-Bold").
        const QString base = name.section(QLatin1Char('-'), 0, 0);
        const QString style = name.contains(QLatin1Char('-')) ? name.section(QLatin1Char('-'), 1) : QString();
        for (const QString& f : families) {
            QString compact = f;
            compact.remove(QLatin1Char(' '));
            if (f == name || compact == name || f == base || compact == base) {
                QFont font(f);
                if (!style.isEmpty()) {
                    font.setBold(style.contains(QLatin1String("Bold"), Qt::CaseInsensitive));
                    font.setItalic(style.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
                                   style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive));
                }
                return sized(font);
            }
        }
        return std::nullopt;
    }
    if (!family.isEmpty()) {
        if (!families.contains(family)) return std::nullopt;
        return sized(QFont(family));
    }
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    return font;
}

std::optional<QColor> PreferenceController::defaultTextColor() const {
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(
        QLatin1String(Settings::KXDefaultFontColor));
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    const QColor color = CGColorAdditions::colorWithHexString(stored.toString());
    if (!color.isValid()) return std::nullopt;
    return color;
}

void PreferenceController::setIconSize(double size) {
    // Only whole points from 0 up reach the stored value.
    double clamped = std::isfinite(size) ? size : 0;
    clamped = std::clamp(clamped, 0.0, double(std::numeric_limits<unsigned int>::max()));
    settings::setInteger(QLatin1String(Settings::QVRIconSize), qint64(static_cast<unsigned int>(clamped)));
    // Expanded folders lay their grids out again; collapsed ones and notes
    // read the size when they next open.
    pane::updateExpandedFolders();
    emit iconSizeChanged();
}

// ---------------------------------------------------------------- one-time alert

void PreferenceController::loadAlertWindow() {
    if (alertWindow_) return;
    alertWindow_ = std::make_unique<platform::Window>(platform::Rect(0, 0, 420, 130));
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    alertMessageField_ = new QLabel(view);
    alertMessageField_->setWordWrap(true);
    alertMessageField_->setTextFormat(Qt::PlainText);
    alertMessageField_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(alertMessageField_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    doNotShowAgainButton_ = new QPushButton(view);
    okButton_ = new QPushButton(view);
    okButton_->setDefault(true);
    buttons->addWidget(doNotShowAgainButton_);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);
    alertWindow_->setContentView(view);
    connect(doNotShowAgainButton_, &QPushButton::clicked, this, &PreferenceController::doNotShowAgainButtonClicked);
    connect(okButton_, &QPushButton::clicked, this, &PreferenceController::okClicked);
}

void PreferenceController::showAlertWithMessgae(const QString& message, const QString& key) {
    currentAlertKey_ = Settings::preferenceAlertKey(key);
    if (platform::UserDefaults::standardUserDefaults().boolForKey(currentAlertKey_)) return;
    loadAlertWindow();
    alertMessageField_->setText(message);
    doNotShowAgainButton_->setText(platform::localizedString(QStringLiteral("Do not show this again")));
    okButton_->setText(platform::localizedString(QStringLiteral("OK")));
    // Centred on the main screen, a little above the middle as alert panels stand.
    if (const std::optional<platform::ScreenInfo> screen = platform::Screens::instance().primary()) {
        const platform::Rect visible = screen->visibleFrame;
        const platform::Size size = alertWindow_->frame().size;
        const double x = std::round(visible.midX() - size.width / 2);
        const double y = std::round(visible.minY() + (visible.height() - size.height) * 2 / 3);
        alertWindow_->setFrame(platform::Rect(x, y, size.width, size.height));
    }
    alertWindow_->setLevel(platform::kMainMenuWindowLevel + 5);
    // An alert silenced or dismissed meanwhile is not brought back.
    platform::runAfter(1.0, this, [this] {
        if (alertWindow_ && !currentAlertKey_.isNull()) alertWindow_->orderFront();
    });
}

void PreferenceController::doNotShowAgainButtonClicked() {
    if (!currentAlertKey_.isNull()) platform::UserDefaults::standardUserDefaults().setBool(true, currentAlertKey_);
    currentAlertKey_ = QString();
    if (alertWindow_) alertWindow_->close();
}

void PreferenceController::okClicked() {
    if (alertWindow_) alertWindow_->close();
    currentAlertKey_ = QString();
}
